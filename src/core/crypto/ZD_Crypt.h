#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QIODevice;
class ServerParameters;

// Type field of an encrypted buffer; AES-256 over independent 16-byte blocks is the only one.
enum EncryptionType {
    AES256 = 0,
};

enum PaddingType {
    ANSI_X923 = 0,
    PKCS7 = 1,
    NO_PADDING = 2, // the caller guarantees whole 16-byte blocks
};

// The process-wide cryptographic service: the encrypted-buffer format, the file container,
// CRC-32, digests, the password credential and random data. The format operations keep no
// state and may run on any thread.
class ZD_Crypt : public QObject {
    Q_OBJECT
public:
    using Crc32Context = quint32;

    // Bytes in one piece of the file container; fixed by the files already stored.
    static constexpr int FilePieceSize = 1048576;

    static ZD_Crypt *instance();
    explicit ZD_Crypt(QObject *parent = nullptr);

    // Encrypted buffer: 00 00 ‖ AES-256-ECB(CRC-32 LE ‖ payload ‖ padding).
    static QByteArray encrypt(const QByteArray &data, const QByteArray &key,
                              EncryptionType type = AES256, PaddingType padding = PKCS7);
    static QByteArray decrypt(const QByteArray &data, const QByteArray &key);

    // File container: the buffer format streamed in 1 MiB pieces with one CRC for the file.
    // The writer reads `in` from its current position to its end.
    static bool encrypt(QIODevice *in, QIODevice *out, const QByteArray &key);
    // On false `out` holds unverified data that the caller must discard.
    static bool decrypt(QIODevice *in, QIODevice *out, const QByteArray &key);

    static QByteArray Encrypt_1(const QByteArray &data, const QByteArray &key,
                                PaddingType padding);
    static void encryptBlocks(const QByteArray &data, const QByteArray &key, QByteArray &out,
                              PaddingType padding);
    static QByteArray decryptBlocks(const QByteArray &data, const QByteArray &key,
                                    bool keepPadding);
    static QByteArray encryptChunk(const QByteArray &chunk, const QByteArray &key,
                                   EncryptionType type, PaddingType padding);
    // `data` starts with 4 bytes reserved for the CRC, which are overwritten.
    static void encrypt_mem_opimized(QByteArray &data, const QByteArray &key,
                                     EncryptionType type, QByteArray &out);

    static QByteArray CRC32(const QByteArray &data);
    static Crc32Context CRC32(Crc32Context crc, const QByteArray &data);

    static void padPkcs7(QByteArray &data);
    static void padAnsiX923(QByteArray &data);

    // Digests and the password credential.
    static QByteArray sha256Salted(const QByteArray &data);
    static QByteArray passwordHash(const QByteArray &data);
    static QByteArray md5(const QByteArray &data);
    static QByteArray sha1(const QByteArray &data);
    static QByteArray sha512(const QByteArray &data);
    static QString toHex(const QByteArray &bytes);
    static QByteArray fromHex(const QByteArray &text);

    // Random data from the library's generator; empty when the generator refuses.
    static QByteArray randomBytes(int n);
    static QByteArray randomData(int size, bool raw);

private:
    QMap<int, std::function<void()>> pendingKeyCallbacks;
    ServerParameters *serverParameters;
};
