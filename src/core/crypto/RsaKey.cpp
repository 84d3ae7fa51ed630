/*
 * Loads, generates, encodes and uses RSA keys through OpenSSL's provider-style interface. Failures
 * come back as an empty RsaKey or empty bytes, without exceptions or error details. Loading looks
 * in a process-wide cache first: many public keys by their PEM, one private key by a digest.
 * cacheMutex guards both caches but is not held while a PEM is parsed. Keys are shared pointers,
 * so a key taken from the cache outlives its removal there.
 */
#include "core/crypto/RsaKey.h"

#include <QCache>
#include <QMutex>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// Takes over the caller's reference; the key is freed when the last RsaKey or cache entry holding
// it goes.
std::shared_ptr<EVP_PKEY> own(EVP_PKEY *key)
{
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

// The BIO reads the bytes in place, so pem must outlive it.
Bio memoryBio(const QByteArray &pem)
{
    return Bio(BIO_new_mem_buf(pem.constData(), pem.size()));
}

// Never prompts: a password-protected PEM simply fails to load.
int refusePassword(char *, int, int, void *)
{
    return -1;
}

// The PEM readers also accept other key types, such as elliptic-curve keys, which the OAEP code
// here cannot use.
bool isRsa(EVP_PKEY *key)
{
    return key && EVP_PKEY_is_a(key, "RSA");
}

// Reads the "RSA PUBLIC KEY" form of PEM, which publicPem() writes. key stays null if decoding
// fails; the caller owns the result.
EVP_PKEY *decodePkcs1Public(const QByteArray &pem)
{
    EVP_PKEY *key = nullptr;
    OSSL_DECODER_CTX *dctx = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA",
                                                           EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    if (!dctx)
        return nullptr;
    // The decoder advances both the pointer and the length, hence the local copies.
    const auto *data = reinterpret_cast<const unsigned char *>(pem.constData());
    size_t len = size_t(pem.size());
    OSSL_DECODER_from_data(dctx, &data, &len);
    OSSL_DECODER_CTX_free(dctx);
    return key;
}

// Both directions must agree on OAEP with SHA-1 for the label digest and for MGF1, or decryption
// fails. The operation has to be initialised before its parameters can be set.
PkeyCtx oaepContext(EVP_PKEY *key, bool encrypting)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx)
        return nullptr;
    const int init = encrypting ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    char sha1[] = "SHA1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_PAD_MODE,
                                         const_cast<char *>(OSSL_PKEY_RSA_PAD_MODE_OAEP), 0),
        OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_OAEP_DIGEST, sha1, 0),
        OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_MGF1_DIGEST, sha1, 0),
        OSSL_PARAM_construct_end()};
    if (init != 1 || EVP_PKEY_CTX_set_params(ctx.get(), params) != 1)
        return nullptr;
    return ctx;
}

QMutex cacheMutex;
// QCache deletes the objects it evicts; this wrapper makes that drop one reference instead of the
// key itself.
struct CachedKey {
    std::shared_ptr<EVP_PKEY> key;
};
// Entries have the default cost of 1, so up to 256 keys stay, and the least recently used goes
// first.
QCache<QByteArray, CachedKey> publicKeys(256);
// The account's own key decrypts every conversation key; a freshly loaded key pays its
// set-up again on each use. Known by a digest of its PEM, not by the PEM itself.
QByteArray privateDigest;
// Changes together with privateDigest, under cacheMutex; null means that no private key is cached.
std::shared_ptr<EVP_PKEY> privateKey;

QByteArray digestOf(const QByteArray &pem)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(pem.constData(), size_t(pem.size()), md, &len, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(len));
}

} // namespace

RsaKey RsaKey::generate(int bits)
{
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    // The steps run in order and stop at the first that fails.
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1
        || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) != 1
        || EVP_PKEY_generate(ctx.get(), &key) != 1)
        return RsaKey();
    return RsaKey(own(key));
}

// PEMs that fail to load are not cached and are parsed anew each time. Two spellings of one key,
// say with different line ends, take two entries.
RsaKey RsaKey::fromPublicPem(const QByteArray &pem)
{
    if (pem.isEmpty())
        return RsaKey();
    {
        QMutexLocker lock(&cacheMutex);
        // The shared pointer is copied while the lock is held, since another thread's insert could
        // evict the entry right after.
        if (CachedKey *hit = publicKeys.object(pem))
            return RsaKey(hit->key);
    }
    Bio bio = memoryBio(pem);
    EVP_PKEY *key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, refusePassword, nullptr) : nullptr;
    if (!key)
        key = decodePkcs1Public(pem);
    if (!isRsa(key)) {
        EVP_PKEY_free(key);
        return RsaKey();
    }
    auto shared = own(key);
    // Two threads may both have parsed the same PEM by now. The later insert replaces the earlier
    // entry, and both returned keys stay usable.
    QMutexLocker lock(&cacheMutex);
    publicKeys.insert(pem, new CachedKey{shared});
    return RsaKey(shared);
}

// There is one slot: loading a different private key replaces the cached one.
RsaKey RsaKey::fromPrivatePem(const QByteArray &pem)
{
    if (pem.isEmpty())
        return RsaKey();
    const QByteArray digest = digestOf(pem);
    {
        QMutexLocker lock(&cacheMutex);
        if (privateKey && digest == privateDigest)
            return RsaKey(privateKey);
    }
    Bio bio = memoryBio(pem);
    EVP_PKEY *key =
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, refusePassword, nullptr) : nullptr;
    if (!isRsa(key)) {
        EVP_PKEY_free(key);
        return RsaKey();
    }
    auto shared = own(key);
    QMutexLocker lock(&cacheMutex);
    privateDigest = digest;
    privateKey = shared;
    return RsaKey(shared);
}

// RsaKey objects already handed out keep working, and the key memory is released with the last of
// them.
void RsaKey::forgetCachedKeys()
{
    QMutexLocker lock(&cacheMutex);
    publicKeys.clear();
    privateKey.reset();
    privateDigest.clear();
}

bool RsaKey::holdsCachedPrivateKey()
{
    QMutexLocker lock(&cacheMutex);
    return bool(privateKey);
}

// The modulus length in bytes, 256 for a 2048-bit key, which is also the length of a ciphertext; 0
// without a key.
int RsaKey::size() const
{
    return key ? EVP_PKEY_get_size(key.get()) : 0;
}

QByteArray RsaKey::encode(int selection) const
{
    if (!key)
        return QByteArray();
    // For RSA, "type-specific" means the PKCS#1 layout; selection decides whether the private part
    // is written.
    OSSL_ENCODER_CTX *ectx =
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), selection, "PEM", "type-specific", nullptr);
    if (!ectx)
        return QByteArray();
    unsigned char *data = nullptr;
    size_t len = 0;
    QByteArray pem;
    if (OSSL_ENCODER_to_data(ectx, &data, &len) == 1)
        pem = QByteArray(reinterpret_cast<const char *>(data), int(len));
    // Wipes the buffer before freeing it, as it may hold a private key. A null buffer after a
    // failed encoding is accepted.
    OPENSSL_clear_free(data, len);
    OSSL_ENCODER_CTX_free(ectx);
    return pem;
}

QByteArray RsaKey::publicPem() const
{
    return encode(EVP_PKEY_PUBLIC_KEY);
}

QByteArray RsaKey::privatePem() const
{
    return encode(EVP_PKEY_KEYPAIR);
}

// OAEP with SHA-1 takes 42 bytes of the block, so a 2048-bit key encrypts at most 256 - 42 = 214
// bytes; longer data gives an empty result.
QByteArray RsaKey::encrypt(const QByteArray &data) const
{
    if (!key)
        return QByteArray();
    PkeyCtx ctx = oaepContext(key.get(), true);
    size_t len = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    // With a null output this call just reports the buffer size needed.
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), nullptr, &len, in, size_t(data.size())) != 1)
        return QByteArray();
    QByteArray out(int(len), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len, in,
                         size_t(data.size()))
        != 1)
        return QByteArray();
    out.truncate(int(len));
    return out;
}

QByteArray RsaKey::decrypt(const QByteArray &ciphertext) const
{
    if (!key || ciphertext.isEmpty())
        return QByteArray();
    PkeyCtx ctx = oaepContext(key.get(), false);
    if (!ctx)
        return QByteArray();
    QByteArray out(ciphertext.size(), Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the plaintext's length: a 256-byte
    // ciphertext holding 32 bytes is cut to 32 below.
    size_t len = size_t(out.size());
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &len,
                         reinterpret_cast<const unsigned char *>(ciphertext.constData()),
                         size_t(ciphertext.size()))
        != 1)
        return QByteArray();
    out.truncate(int(len));
    return out;
}
