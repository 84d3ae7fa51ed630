#pragma once

#include <QByteArray>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

// An RSA key of the library, read from or written to PEM, with RSA-OAEP (SHA-1, MGF1 SHA-1,
// empty label). Safe to use from any thread; one object is not shared between threads.
class RsaKey {
public:
    RsaKey() = default;

    // 4096-bit modulus, exponent 65537; null on failure.
    static RsaKey generate(int bits = 4096);

    // SubjectPublicKeyInfo PEM, else PKCS#1 "RSA PUBLIC KEY" PEM. Parsed keys are cached, since
    // the same contact keys are used over and over.
    static RsaKey fromPublicPem(const QByteArray &pem);
    // Unencrypted PKCS#1 or PKCS#8; an encrypted PEM is refused without asking for a password.
    static RsaKey fromPrivatePem(const QByteArray &pem);

    // Drops every parsed key kept for reuse (log-out).
    static void forgetCachedKeys();
    // Whether a parsed private key is kept for reuse; after log-out none may be.
    static bool holdsCachedPrivateKey();

    bool isNull() const { return !key; }
    // Bytes of the modulus, which is what every ciphertext for the key is; 0 without a key.
    int size() const;

    // PKCS#1 PEM texts as the library writes them; empty on failure.
    QByteArray publicPem() const;
    QByteArray privatePem() const;

    // Empty on failure (no key, data too long for the key, wrong key, damaged ciphertext).
    QByteArray encrypt(const QByteArray &data) const;
    QByteArray decrypt(const QByteArray &ciphertext) const;

private:
    explicit RsaKey(std::shared_ptr<EVP_PKEY> key) : key(std::move(key)) {}
    QByteArray encode(int selection) const;

    std::shared_ptr<EVP_PKEY> key;
};
