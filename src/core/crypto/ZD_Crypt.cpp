#include "core/crypto/ZD_Crypt.h"

#include "app/ServerParameters.h"
#include "core/crypto/Crc32.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/Logging.h"
#include "core/crypto/RsaKey.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr int BlockSize = 16;
constexpr int KeySize = 32;
constexpr int CrcSize = 4;
constexpr int TypeSize = 2;

// Appended before SHA-256 in every installation: the server compares credentials made with it.
const char Salt[] = "tnb62ue9rhzxwv5yjg";

// Mixed into the generator before each draw; adds no entropy.
const char SeedSupplement[8] = {'k', 'v', '7', 'R', 'n', '2', 'x', 'Q'};

const EVP_CIPHER *aes256Ecb()
{
    // Fetched once: implicit fetches on every init cost more than a small buffer's cipher work.
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    return cipher;
}

// AES-256 over independent 16-byte blocks, with the first 32 bytes of the key.
class Aes256Ecb {
public:
    Aes256Ecb(const QByteArray &key, bool encrypting)
    {
        if (key.size() < KeySize) {
            qCCritical(lcCrypto) << "key shorter than 32 bytes";
            return;
        }
        ctx.reset(EVP_CIPHER_CTX_new());
        if (!ctx
            || EVP_CipherInit_ex(ctx.get(), aes256Ecb(),
                                 nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                                 nullptr, encrypting ? 1 : 0)
                != 1
            || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
            qCCritical(lcCrypto) << "cipher set-up failed";
            ctx.reset();
        }
    }

    bool isValid() const { return bool(ctx); }

    // len is a whole number of blocks; in and out may be the same buffer.
    bool run(const char *in, char *out, qint64 len)
    {
        Q_ASSERT(len % BlockSize == 0);
        constexpr qint64 Step = 1 << 30;
        while (len > 0) {
            const int n = int(std::min(len, Step));
            int written = 0;
            if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out), &written,
                                 reinterpret_cast<const unsigned char *>(in), n)
                    != 1
                || written != n)
                return false;
            in += n;
            out += n;
            len -= n;
        }
        return true;
    }

private:
    struct Free {
        void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
    };
    std::unique_ptr<EVP_CIPHER_CTX, Free> ctx;
};

qint64 paddingLength(qint64 length, PaddingType padding)
{
    return padding == NO_PADDING ? 0 : BlockSize - length % BlockSize;
}

void fillPadding(char *at, int n, PaddingType padding)
{
    if (padding == PKCS7) {
        memset(at, n, size_t(n));
    } else if (padding == ANSI_X923) {
        memset(at, 0, size_t(n - 1));
        at[n - 1] = char(n);
    }
}

// Appends the encryption of head ‖ body ‖ padding to out without copying the body: only the
// blocks that straddle the head or hold the padding go through a scratch block.
bool encryptJoined(Aes256Ecb &aes, const char *head, int headLen, const char *body,
                   qint64 bodyLen, PaddingType padding, QByteArray &out)
{
    Q_ASSERT(headLen <= BlockSize);
    const qint64 total = headLen + bodyLen;
    if (padding == NO_PADDING && total % BlockSize != 0) {
        qCCritical(lcCrypto) << "data is not a whole number of blocks";
        return false;
    }
    const qint64 start = out.size();
    out.resize(start + total + paddingLength(total, padding));
    char *dst = out.data() + start;
    auto streamByte = [&](qint64 pos) { return pos < headLen ? head[pos] : body[pos - headLen]; };

    char block[BlockSize];
    qint64 done = 0;
    while (done < headLen && done + BlockSize <= total) {
        for (int i = 0; i < BlockSize; ++i)
            block[i] = streamByte(done + i);
        if (!aes.run(block, dst + done, BlockSize))
            return false;
        done += BlockSize;
    }
    if (done >= headLen) {
        const qint64 whole = (total - done) / BlockSize * BlockSize;
        if (whole > 0 && !aes.run(body + (done - headLen), dst + done, whole))
            return false;
        done += whole;
    }
    const int rest = int(total - done);
    if (padding == NO_PADDING)
        return rest == 0;
    for (int i = 0; i < rest; ++i)
        block[i] = streamByte(done + i);
    fillPadding(block + rest, BlockSize - rest, padding);
    return aes.run(block, dst + done, BlockSize);
}

// Bytes of a buffer's payload walked at a time: the CRC reads a piece and the cipher takes it while
// it is still in the first-level cache, so the payload is read from memory once.
constexpr qint64 PassPiece = 16 * 1024;

// The buffer format's body, CRC-32 LE ‖ payload ‖ padding, encrypted into dst in one pass. The
// blocks are independent, so all but the first go as the CRC folds their bytes in; the first,
// which holds the CRC, goes last. dst has room for CrcSize + n + paddingLength(CrcSize + n).
bool encryptWithCrc(Aes256Ecb &aes, const char *payload, qint64 n, PaddingType padding,
                    char *dst, quint32 *crcOut = nullptr)
{
    const qint64 total = CrcSize + n;
    if (padding == NO_PADDING && total % BlockSize != 0) {
        qCCritical(lcCrypto) << "data is not a whole number of blocks";
        return false;
    }
    constexpr int InFirst = BlockSize - CrcSize;
    const qint64 head = std::min<qint64>(n, InFirst);
    quint32 crc = Crc32::update(0xFFFFFFFFu, payload, head);

    // Whole blocks after the first: payload[InFirst + k] lands at dst[BlockSize + k].
    qint64 done = head;
    const qint64 whole = n > InFirst ? (n - InFirst) / BlockSize * BlockSize : 0;
    for (qint64 k = 0; k < whole; k += PassPiece) {
        const qint64 len = std::min(PassPiece, whole - k);
        crc = Crc32::update(crc, payload + done, len);
        if (!aes.run(payload + done, dst + CrcSize + done, len))
            return false;
        done += len;
    }

    // The bytes after the whole blocks and the padding; in the first block when n is short.
    const qint64 rest = n - done;
    crc = Crc32::update(crc, payload + done, rest);
    crc = ~crc;
    if (crcOut)
        *crcOut = crc;
    char block[BlockSize];
    if (n >= InFirst && (rest > 0 || padding != NO_PADDING)) {
        memcpy(block, payload + done, size_t(rest));
        fillPadding(block + rest, int(BlockSize - rest), padding);
        if (!aes.run(block, dst + CrcSize + done, BlockSize))
            return false;
    }

    qToLittleEndian(crc, block);
    memcpy(block + CrcSize, payload, size_t(head));
    if (n < InFirst)
        fillPadding(block + CrcSize + head, int(InFirst - head), padding);
    return aes.run(block, dst, BlockSize);
}

QByteArray crcBytes(quint32 crc)
{
    QByteArray bytes(CrcSize, Qt::Uninitialized);
    qToLittleEndian(crc, bytes.data());
    return bytes;
}

quint32 crcOf(const char *data, qint64 size)
{
    return ~Crc32::update(0xFFFFFFFFu, data, size);
}

// The type field reads each byte as a signed 8-bit value.
int typeField(const char *p)
{
    return int(qint8(p[0])) * 256 + int(qint8(p[1]));
}

// How many bytes the last-byte rule takes off a decrypted run of `length` bytes.
qint64 strippedLength(char last, qint64 length)
{
    const int v = qint8(last);
    return v > 0 ? std::min<qint64>(v, length) : 0;
}

void logWrongCrc(quint32 computed, const QByteArray &stored)
{
    qCCritical(lcCrypto) << "wrong crc" << crcBytes(computed).toHex() << "expected:"
                         << stored.toHex();
}

// A failed read must not leave unverified plaintext behind.
void discardOutput(QIODevice *out)
{
    if (auto *file = qobject_cast<QFileDevice *>(out)) {
        file->resize(0);
    } else if (auto *buffer = qobject_cast<QBuffer *>(out)) {
        buffer->buffer().clear();
        buffer->seek(0);
    }
}

// A reused output may be longer than what was written: cut it there, so that no stale bytes
// follow the verified content.
bool truncateAt(QIODevice *out, qint64 length)
{
    if (auto *file = qobject_cast<QFileDevice *>(out))
        return file->size() == length || file->resize(length);
    if (auto *buffer = qobject_cast<QBuffer *>(out)) {
        buffer->buffer().truncate(int(length));
        return true;
    }
    return out->size() == length;
}

bool writeAll(QIODevice *out, const char *data, qint64 size)
{
    if (out->write(data, size) == size)
        return true;
    qCCritical(lcCrypto) << "failed to write the output:" << out->errorString();
    return false;
}

QByteArray digest(const EVP_MD *md, const QByteArray &a, const QByteArray &b = QByteArray())
{
    QByteArray result(EVP_MD_get_size(md), Qt::Uninitialized);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                &EVP_MD_CTX_free);
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1
        || EVP_DigestUpdate(ctx.get(), a.constData(), size_t(a.size())) != 1
        || EVP_DigestUpdate(ctx.get(), b.constData(), size_t(b.size())) != 1
        || EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(result.data()), &len)
            != 1) {
        qCCritical(lcCrypto) << "digest failed";
        return QByteArray();
    }
    return result;
}

bool hasCurrentKey(const ZDBaseChat *item)
{
    return item->holdsUsableKey(item->lastKeyVersion());
}

// What the conversation holds after a reply serves a request for `version` when it holds that
// key, or when the server named that version or a newer one: asking again would bring no more.
// A request for no version in particular wants a usable newest key.
bool serves(const ZDBaseChat *item, std::optional<int> version)
{
    if (!version)
        return hasCurrentKey(item);
    return item->holdsUsableKey(*version) || item->serverKeyVersion() >= *version;
}

} // namespace

ZD_Crypt *ZD_Crypt::instance()
{
    static ZD_Crypt *crypt = new ZD_Crypt();
    return crypt;
}

ZD_Crypt::ZD_Crypt(QObject *parent)
    : QObject(parent)
    , unwrapQueue(new KeyUnwrapQueue(this))
    , serverParameters(ServerParameters::instance())
{
}

QByteArray ZD_Crypt::encrypt(const QByteArray &data, const QByteArray &key, EncryptionType type,
                             PaddingType padding)
{
    qCInfo(lcCrypto) << "QByteArray ZD_Crypt::encrypt(QByteArray, QByteArray, EncryptionType, "
                        "PaddingType)"
                     << data.size();
    if (type != AES256) {
        qCCritical(lcCrypto) << "wrong enc type" << int(type);
        return QByteArray();
    }
    Aes256Ecb aes(key, true);
    if (!aes.isValid())
        return QByteArray();
    const qint64 body = CrcSize + data.size();
    QByteArray result(int(TypeSize + body + paddingLength(body, padding)), Qt::Uninitialized);
    result[0] = '\0';
    result[1] = '\0';
    if (!encryptWithCrc(aes, data.constData(), data.size(), padding, result.data() + TypeSize))
        return QByteArray();
    return result;
}

QByteArray ZD_Crypt::decrypt(const QByteArray &data, const QByteArray &key)
{
    qCInfo(lcCrypto) << "QByteArray ZD_Crypt::decrypt(QByteArray, QByteArray)" << data.size();
    if (data.size() <= 6)
        return QByteArray();
    const int type = typeField(data.constData());
    if (type != AES256) {
        qCCritical(lcCrypto) << "wrong enc type" << type;
        return QByteArray();
    }
    const char *body = data.constData() + TypeSize;
    const qint64 n = data.size() - TypeSize;
    if (n % BlockSize != 0) {
        qCCritical(lcCrypto) << "body is not a whole number of blocks";
        return QByteArray();
    }
    Aes256Ecb aes(key, false);
    if (!aes.isValid())
        return QByteArray();

    // Decrypt the last block first to learn how much the padding takes off, then put the
    // payload straight into the result with the CRC in front cut away.
    char block[BlockSize];
    if (!aes.run(body + n - BlockSize, block, BlockSize))
        return QByteArray();
    const qint64 kept = n - strippedLength(block[BlockSize - 1], n);
    if (kept < CrcSize) {
        QByteArray stored;
        if (kept > 0 && aes.run(body, block, BlockSize))
            stored = QByteArray(block, int(kept));
        logWrongCrc(crcOf(nullptr, 0), stored);
        return QByteArray();
    }

    QByteArray payload(int(kept - CrcSize), Qt::Uninitialized);
    char *dst = payload.data();
    if (!aes.run(body, block, BlockSize))
        return QByteArray();
    const QByteArray stored(block, CrcSize);
    const qint64 inFirst = std::min<qint64>(BlockSize, kept) - CrcSize;
    memcpy(dst, block + CrcSize, size_t(inFirst));
    quint32 crc = Crc32::update(0xFFFFFFFFu, dst, inFirst);
    // Blocks 1 .. whole-1 lie completely inside the kept bytes; each piece is folded into the
    // CRC while it is still in the cache.
    const qint64 whole = kept / BlockSize;
    for (qint64 at = BlockSize; at < whole * BlockSize; at += PassPiece) {
        const qint64 len = std::min(PassPiece, whole * BlockSize - at);
        char *plain = dst + at - CrcSize;
        if (!aes.run(body + at, plain, len))
            return QByteArray();
        crc = Crc32::update(crc, plain, len);
    }
    if (whole >= 1 && kept % BlockSize != 0) {
        if (!aes.run(body + whole * BlockSize, block, BlockSize))
            return QByteArray();
        char *plain = dst + whole * BlockSize - CrcSize;
        memcpy(plain, block, size_t(kept % BlockSize));
        crc = Crc32::update(crc, plain, kept % BlockSize);
    }

    const quint32 computed = ~crc;
    if (crcBytes(computed) != stored) {
        logWrongCrc(computed, stored);
        return QByteArray();
    }
    return payload;
}

bool ZD_Crypt::encrypt(QIODevice *in, QIODevice *out, const QByteArray &key)
{
    qCInfo(lcCrypto) << "bool ZD_Crypt::encrypt(QIODevice*, QIODevice*, QByteArray)"
                     << "size:" << in->size();
    Aes256Ecb aes(key, true);
    if (!aes.isValid())
        return false;

    const qint64 start = in->pos();
    QByteArray piece(FilePieceSize, Qt::Uninitialized);
    quint32 crc = 0xFFFFFFFFu;
    for (;;) {
        const qint64 n = in->read(piece.data(), FilePieceSize);
        if (n < 0) {
            qCCritical(lcCrypto) << "failed to read the input:" << in->errorString();
            return false;
        }
        if (n == 0)
            break;
        crc = Crc32::update(crc, piece.constData(), n);
    }
    if (!in->seek(start))
        return false;

    const QByteArray head = crcBytes(~crc);
    if (!writeAll(out, "\0\0", TypeSize))
        return false;
    QByteArray cipher;
    cipher.reserve(FilePieceSize + BlockSize);
    bool first = true;
    for (;;) {
        const qint64 want = first ? FilePieceSize - CrcSize : FilePieceSize;
        const qint64 n = in->read(piece.data(), want);
        if (n < 0) {
            qCCritical(lcCrypto) << "failed to read the input:" << in->errorString();
            return false;
        }
        if (n == 0 && !first)
            break;
        const bool more = n == want && !in->atEnd();
        cipher.resize(0);
        if (!encryptJoined(aes, head.constData(), first ? CrcSize : 0, piece.constData(), n,
                           more ? NO_PADDING : PKCS7, cipher)
            || !writeAll(out, cipher.constData(), cipher.size()))
            return false;
        first = false;
        if (!more)
            break;
    }
    return true;
}

bool ZD_Crypt::decrypt(QIODevice *in, QIODevice *out, const QByteArray &key)
{
    qCInfo(lcCrypto) << "bool ZD_Crypt::decrypt(QIODevice*, QIODevice*, QByteArray)"
                     << "size:" << in->size();
    if (in->size() <= 6) {
        qCCritical(lcCrypto) << "ecnryptedData->size() <= 6";
        return false;
    }
    if (!in->seek(0) || !out->seek(0))
        return false;
    char typeBytes[TypeSize];
    if (in->read(typeBytes, TypeSize) != TypeSize)
        return false;
    const int type = typeField(typeBytes);
    if (type != AES256) {
        qCCritical(lcCrypto) << "wrong enc type" << type;
        return false;
    }
    Aes256Ecb aes(key, false);
    if (!aes.isValid())
        return false;

    // The CRC is folded in as each piece is written, which is what reading the output back
    // would give, without a second pass.
    QByteArray piece(FilePieceSize, Qt::Uninitialized);
    QByteArray stored;
    quint32 crc = 0xFFFFFFFFu;
    bool first = true;
    for (;;) {
        const qint64 n = in->read(piece.data(), FilePieceSize);
        if (n < 0) {
            qCCritical(lcCrypto) << "failed to read the input:" << in->errorString();
            discardOutput(out);
            return false;
        }
        if (n == 0)
            break;
        if (n % BlockSize != 0) {
            qCCritical(lcCrypto) << "container is not a whole number of blocks";
            discardOutput(out);
            return false;
        }
        char *plain = piece.data();
        if (!aes.run(plain, plain, n)) {
            discardOutput(out);
            return false;
        }
        const bool keepPadding = n == FilePieceSize && !in->atEnd();
        qint64 length = keepPadding ? n : n - strippedLength(plain[n - 1], n);
        if (first) {
            const qint64 crcLength = std::min<qint64>(CrcSize, length);
            stored = QByteArray(plain, int(crcLength));
            plain += crcLength;
            length -= crcLength;
            first = false;
        }
        if (!writeAll(out, plain, length)) {
            discardOutput(out);
            return false;
        }
        crc = Crc32::update(crc, plain, length);
    }
    crc = ~crc;
    if (crcBytes(crc) != stored) {
        logWrongCrc(crc, stored);
        discardOutput(out);
        return false;
    }
    if (!truncateAt(out, out->pos())) {
        qCCritical(lcCrypto) << "failed to cut the output to the written length:"
                             << out->errorString();
        discardOutput(out);
        return false;
    }
    return true;
}

QByteArray ZD_Crypt::Encrypt_1(const QByteArray &data, const QByteArray &key, PaddingType padding)
{
    qCInfo(lcCrypto) << "QByteArray ZD_Crypt::Encrypt_1(QByteArray&, QByteArray, PaddingType)"
                     << data.size();
    qCInfo(lcCrypto) << "after padding" << data.size() + paddingLength(data.size(), padding);
    QByteArray out;
    encryptBlocks(data, key, out, padding);
    return out;
}

void ZD_Crypt::encryptBlocks(const QByteArray &data, const QByteArray &key, QByteArray &out,
                             PaddingType padding)
{
    Aes256Ecb aes(key, true);
    if (!aes.isValid())
        return;
    const int before = out.size();
    if (!encryptJoined(aes, nullptr, 0, data.constData(), data.size(), padding, out))
        out.truncate(before);
}

QByteArray ZD_Crypt::decryptBlocks(const QByteArray &data, const QByteArray &key, bool keepPadding)
{
    if (data.size() % BlockSize != 0) {
        qCCritical(lcCrypto) << "data is not a whole number of blocks";
        return QByteArray();
    }
    Aes256Ecb aes(key, false);
    if (!aes.isValid() || data.isEmpty())
        return QByteArray();
    QByteArray plain(data.size(), Qt::Uninitialized);
    if (!aes.run(data.constData(), plain.data(), data.size()))
        return QByteArray();
    if (!keepPadding)
        plain.chop(int(strippedLength(plain.at(plain.size() - 1), plain.size())));
    return plain;
}

QByteArray ZD_Crypt::encryptChunk(const QByteArray &chunk, const QByteArray &key,
                                  EncryptionType type, PaddingType padding)
{
    if (type != AES256)
        return QByteArray();
    QByteArray out;
    encryptBlocks(chunk, key, out, padding);
    return out;
}

void ZD_Crypt::encrypt_mem_opimized(QByteArray &data, const QByteArray &key, EncryptionType type,
                                    QByteArray &out)
{
    qCInfo(lcCrypto) << "void ZD_Crypt::encrypt_mem_opimized(QByteArray&, QByteArray, "
                        "EncryptionType, QByteArray&)";
    if (data.size() < CrcSize) {
        qCCritical(lcCrypto) << "no room for the crc";
        return;
    }
    Aes256Ecb aes(key, true);
    if (!aes.isValid() || type != AES256)
        return;
    const int before = out.size();
    const qint64 n = data.size() - CrcSize;
    out.resize(int(before + TypeSize + data.size() + paddingLength(data.size(), PKCS7)));
    char *dst = out.data() + before;
    dst[0] = '\0';
    dst[1] = '\0';
    quint32 crc = 0;
    if (!encryptWithCrc(aes, data.constData() + CrcSize, n, PKCS7, dst + TypeSize, &crc)) {
        out.truncate(before);
        return;
    }
    qToLittleEndian(crc, data.data());
}

QByteArray ZD_Crypt::CRC32(const QByteArray &data)
{
    qCInfo(lcCrypto) << "QByteArray ZD_Crypt::CRC32(QByteArray)" << data.size();
    return crcBytes(crcOf(data.constData(), data.size()));
}

ZD_Crypt::Crc32Context ZD_Crypt::CRC32(Crc32Context crc, const QByteArray &data)
{
    qCInfo(lcCrypto) << "ZD_Crypt::Crc32Context ZD_Crypt::CRC32(ZD_Crypt::Crc32Context, QByteArray)"
                     << data.size();
    return Crc32::update(crc, data.constData(), data.size());
}

void ZD_Crypt::padPkcs7(QByteArray &data)
{
    const int n = int(paddingLength(data.size(), PKCS7));
    data.append(n, char(n));
}

void ZD_Crypt::padAnsiX923(QByteArray &data)
{
    const int n = int(paddingLength(data.size(), ANSI_X923));
    data.append(n - 1, '\0');
    data.append(char(n));
}

QByteArray ZD_Crypt::sha256Salted(const QByteArray &data)
{
    return digest(EVP_sha256(), data, QByteArray::fromRawData(Salt, int(sizeof(Salt) - 1)));
}

QByteArray ZD_Crypt::passwordHash(const QByteArray &data)
{
    return digest(EVP_sha512(), data, sha256Salted(data));
}

QByteArray ZD_Crypt::md5(const QByteArray &data)
{
    return digest(EVP_md5(), data);
}

QByteArray ZD_Crypt::sha1(const QByteArray &data)
{
    return digest(EVP_sha1(), data);
}

QByteArray ZD_Crypt::sha512(const QByteArray &data)
{
    return digest(EVP_sha512(), data);
}

QString ZD_Crypt::toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray ZD_Crypt::fromHex(const QByteArray &text)
{
    return QByteArray::fromHex(text.toLower());
}

QByteArray ZD_Crypt::randomBytes(int n)
{
    if (n <= 0)
        return QByteArray();
    RAND_add(SeedSupplement, sizeof(SeedSupplement), 0.0);
    QByteArray bytes(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), n) != 1) {
        qCCritical(lcCrypto) << "the random generator refused to give" << n << "bytes";
        return QByteArray();
    }
    return bytes;
}

QByteArray ZD_Crypt::randomData(int size, bool raw)
{
    if (raw)
        return randomBytes(size);
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray text;
    text.reserve(std::max(size, 0));
    while (text.size() < size) {
        const QByteArray draw = randomBytes(size - text.size() + 8);
        if (draw.isEmpty())
            return QByteArray();
        // Values from 248 on are dropped so that every character is equally likely.
        for (char c : draw) {
            const auto v = quint8(c);
            if (v < 248 && text.size() < size)
                text.append(alphabet[v % 62]);
        }
    }
    return text;
}

QPair<QByteArray, QByteArray> ZD_Crypt::generateRsaKeyPair()
{
    RAND_add(SeedSupplement, sizeof(SeedSupplement), 0.0);
    const RsaKey key = RsaKey::generate();
    QByteArray publicPem = key.publicPem();
    QByteArray privatePem = key.privatePem();
    if (publicPem.isEmpty() || privatePem.isEmpty())
        return {};
    return {publicPem, privatePem};
}

void ZD_Crypt::generateUserKeys()
{
    qCInfo(lcCrypto) << "void ZD_Crypt::generateUserKeys()";
    const auto pair = generateRsaKeyPair();
    if (pair.first.isEmpty())
        return;
    // Without the password-derived key the private half could not be stored readable.
    const QByteArray stored = encrypt(pair.second, serverParameters->privateKeyKey(), AES256, PKCS7);
    if (stored.isEmpty()) {
        qCCritical(lcCrypto) << "no key to store the new private key under";
        return;
    }
    emit sgSaveUserKeys(pair.first, stored);
}

bool ZD_Crypt::decryptPrivateKey(const QByteArray &text, QByteArray *out)
{
    if (!out || !out->isEmpty())
        return false;
    out->append(decrypt(QByteArray::fromBase64(text), serverParameters->privateKeyKey()));
    return !out->isEmpty();
}

QByteArray ZD_Crypt::rsaPublicEncrypt(const QByteArray &data, const QByteArray &publicKey)
{
    return RsaKey::fromPublicPem(publicKey).encrypt(data);
}

QByteArray ZD_Crypt::rsaPrivateDecrypt(const QByteArray &ciphertext, const QByteArray &privateKey)
{
    return RsaKey::fromPrivatePem(privateKey).decrypt(ciphertext);
}

QByteArray ZD_Crypt::decryptWithPrivateKey(const QByteArray &text)
{
    const QByteArray privateKey = serverParameters->privateKey();
    if (!privateKey.contains("-----BEGIN RSA PRIVATE KEY-----")
        && !privateKey.contains("-----BEGIN PRIVATE KEY-----"))
        return QByteArray();
    ++decryptions;
    return rsaPrivateDecrypt(QByteArray::fromBase64(text), privateKey);
}

int ZD_Crypt::wrappedKeySize() const
{
    return RsaKey::fromPrivatePem(serverParameters->privateKey()).size();
}

QByteArray ZD_Crypt::wrappedKeyText(const QJsonValue &value, int size)
{
    if (!value.isString() || size <= 0)
        return QByteArray();
    const QString text = value.toString();
    // Base64 of `size` bytes is (size + 2) / 3 * 4 characters. Line breaks, as in 76-character
    // lines with CRLF, and whatever else lies outside the alphabet are skipped, so a key's text
    // may be longer, but never four times as long: a longer text is not decoded at all.
    if (text.size() > 4 * ((size + 2) / 3 * 4))
        return QByteArray();
    const QByteArray latin = text.toLatin1();
    if (QByteArray::fromBase64(latin).size() != size)
        return QByteArray();
    return latin;
}

QByteArray ZD_Crypt::encryptForUser(ZD_User *contact, const QByteArray &data)
{
    if (!contact)
        return QByteArray();
    return rsaPublicEncrypt(data, contact->publicKey()).toBase64();
}

QByteArray ZD_Crypt::createDialogKey(int contactId)
{
    qCInfo(lcCrypto) << "QByteArray ZD_Crypt::createDialogKey(int)";
    ZD_User *me = ContactList::currentUser();
    ZD_User *contact = ContactList::instance()->findUser(contactId);
    // A dialog key that one side can't unwrap would still become the dialog's current key.
    if (!contact || !contact->hasPublicKey()) {
        qCWarning(lcCrypto) << "no public key of contact" << contactId << "- no dialog key made";
        return QByteArray();
    }
    const QByteArray key = randomBytes(32);
    if (key.isEmpty())
        return QByteArray();
    // Our own copy goes under the public half of the private key we hold, not under whatever
    // public key the server last told us is ours.
    const RsaKey own = RsaKey::fromPrivatePem(serverParameters->privateKey());
    const QByteArray mine = own.isNull() ? encryptForUser(me, key) : own.encrypt(key).toBase64();
    const QByteArray theirs = encryptForUser(contact, key);
    if (mine.isEmpty() || theirs.isEmpty()) {
        qCWarning(lcCrypto) << "dialog key for contact" << contactId
                            << "not wrapped for both sides - not made";
        return QByteArray();
    }
    emit sgSaveNewGroupKey(contactId, mine, theirs);
    return key;
}

int ZD_Crypt::addCallback(std::function<void()> callback)
{
    const int id = ++lastActionId;
    pendingKeyCallbacks.insert(id, {std::move(callback)});
    return id;
}

std::function<void()> ZD_Crypt::endingOnDrop(std::function<void()> callback, Dropped dropped)
{
    if (!dropped)
        return callback;
    // The callback travels on as it is (joined, sent again, run in turns); whichever of the two
    // ends comes first takes the id, and the other one never runs.
    const int id = ++lastDroppedId;
    droppedCallbacks.insert(id, std::move(dropped));
    return [this, id, callback = std::move(callback)] {
        if (droppedCallbacks.remove(id) == 0)
            return;
        if (callback)
            callback();
    };
}

void ZD_Crypt::requestPublicKey(ZD_User *contact, std::function<void()> callback,
                                Dropped dropped)
{
    const int id = addCallback(endingOnDrop(std::move(callback), std::move(dropped)));
    awaitReply(id);
    emit sgGetPublicKey(contact->id(), id);
}

void ZD_Crypt::requestPublicKeys(const QVector<int> &contactIds, std::function<void()> callback,
                                 Dropped dropped)
{
    const int id = addCallback(endingOnDrop(std::move(callback), std::move(dropped)));
    awaitReply(id);
    emit sgGetPublicKeys(contactIds, id);
}

void ZD_Crypt::requestChatKey(ZD_Chat *chat, std::function<void()> callback,
                              std::optional<int> version, Dropped dropped)
{
    requestConversationKey(KeyKind::Chat, chat,
                           endingOnDrop(std::move(callback), std::move(dropped)), version);
}

void ZD_Crypt::requestGroupKey(ZD_User *contact, std::function<void()> callback,
                               std::optional<int> version, Dropped dropped)
{
    requestConversationKey(KeyKind::Dialog, contact,
                           endingOnDrop(std::move(callback), std::move(dropped)), version);
}

QHash<int, ZD_Crypt::KeyRequest> &ZD_Crypt::keyRequests(KeyKind kind)
{
    return kind == KeyKind::Chat ? chatKeyRequests : dialogKeyRequests;
}

void ZD_Crypt::requestConversationKey(KeyKind kind, ZDBaseChat *conversation,
                                      std::function<void()> callback, std::optional<int> version)
{
    // Every undecryptable message of a flood would ask again, and each reply would bring every
    // key once more: the reply on its way serves them all, and those it does not serve share one
    // request after it.
    const QHash<int, KeyRequest> &requests = keyRequests(kind);
    const auto sent = requests.constFind(conversation->id());
    if (sent != requests.cend() && sent->conversation == conversation) {
        const auto waiting = pendingKeyCallbacks.find(sent->actionId);
        if (waiting != pendingKeyCallbacks.end()) {
            waiting->append(
                joinedCallback(kind, conversation, sent->actionId, std::move(callback), version));
            return;
        }
    }
    sendKeyRequest(kind, conversation, std::move(callback));
}

void ZD_Crypt::sendKeyRequest(KeyKind kind, ZDBaseChat *conversation,
                              std::function<void()> callback)
{
    const int id = addCallback(std::move(callback));
    keyRequests(kind).insert(conversation->id(), KeyRequest{conversation, id});
    awaitReply(id);
    if (kind == KeyKind::Chat)
        emit sgGetChatKey(conversation->id(), id);
    else
        emit sgGetGroupKey(conversation->id(), id);
}

std::function<void()> ZD_Crypt::joinedCallback(KeyKind kind, ZDBaseChat *conversation, int joinedId,
                                               std::function<void()> callback,
                                               std::optional<int> version)
{
    // The reply to a request sent before this one was asked may have been made before what it
    // needs was saved: a message under a version the peer saved meanwhile.
    const QPointer<ZDBaseChat> item(conversation);
    return [this, kind, item, joinedId, callback = std::move(callback), version]() mutable {
        if (!item || serves(item, version)) {
            if (callback)
                callback();
            return;
        }
        const KeyRequest latest = keyRequests(kind).value(item->id());
        if (latest.conversation != item || latest.actionId <= joinedId) {
            sendKeyRequest(kind, item, std::move(callback));
            return;
        }
        // One went out after this was asked: its reply is this one's answer, come or coming.
        const auto waiting = pendingKeyCallbacks.find(latest.actionId);
        if (waiting != pendingKeyCallbacks.end())
            waiting->append(std::move(callback));
        else if (callback)
            callback();
    };
}

void ZD_Crypt::awaitReply(int actionId)
{
    awaitingReply.insert(actionId);
    QTimer::singleShot(keyReplyTimeout, this, [this, actionId] { keyReplyTimedOut(actionId); });
}

void ZD_Crypt::keyReplyTimedOut(int actionId)
{
    if (!awaitingReply.remove(actionId))
        return;
    // A server that never answers must not hold every later request for the conversation.
    qCWarning(lcCrypto) << "no reply to key request" << actionId << "in" << keyReplyTimeout
                        << "ms - its callers go on without it";
    runCallback(actionId);
}

void ZD_Crypt::runCallback(int actionId)
{
    // Taken out first: the callback may well ask for more keys.
    const std::function<void()> callback = takeCallback(actionId);
    if (callback)
        callback();
}

std::function<void()> ZD_Crypt::takeCallback(int actionId)
{
    QVector<std::function<void()>> callbacks = pendingKeyCallbacks.take(actionId);
    if (callbacks.size() <= 1)
        return callbacks.value(0);
    auto shared = std::make_shared<QVector<std::function<void()>>>(std::move(callbacks));
    return [this, shared] { runInTurns(shared, 0); };
}

void ZD_Crypt::runInTurns(std::shared_ptr<QVector<std::function<void()>>> callbacks, int from)
{
    const int end = qMin(callbacks->size(), from + MostCallbacksPerTurn);
    for (int i = from; i < end; ++i) {
        if (const std::function<void()> &callback = callbacks->at(i))
            callback();
    }
    if (end < callbacks->size())
        QMetaObject::invokeMethod(
            this, [this, callbacks, end] { runInTurns(callbacks, end); }, Qt::QueuedConnection);
}

void ZD_Crypt::dropPendingRequests()
{
    // Not from inside the stop or the log-out that drops them: a caller may well ask again.
    const QMap<int, Dropped> ended = std::exchange(droppedCallbacks, {});
    for (const Dropped &end : ended)
        QMetaObject::invokeMethod(this, end, Qt::QueuedConnection);
    pendingKeyCallbacks.clear();
    dialogKeyRequests.clear();
    chatKeyRequests.clear();
    awaitingReply.clear();
    unwrapQueue->clear();
    RsaKey::forgetCachedKeys();
}

void ZD_Crypt::gotPublicKey(QJsonObject *reply)
{
    if (ZD_User *contact = ContactList::instance()->findUser(jsonToInt(reply->value("user_id"))))
        contact->setPublicKey(jsonToString(reply->value("public_key")).toLocal8Bit());
    const int actionId = jsonToInt(reply->value("action_id"));
    awaitingReply.remove(actionId);
    runCallback(actionId);
}

void ZD_Crypt::gotPublicKeys(QJsonObject *reply)
{
    qCInfo(lcCrypto) << "void ZD_Crypt::gotPublicKeys(QJsonObject*)";
    const QVariantMap payload = reply->value("payload").toObject().toVariantMap();
    for (auto it = payload.cbegin(); it != payload.cend(); ++it) {
        if (ZD_User *contact = ContactList::instance()->findUser(it.key().toInt()))
            contact->setPublicKey(it.value().toString().toLocal8Bit());
    }
    const int actionId = jsonToInt(reply->value("action_id"));
    awaitingReply.remove(actionId);
    runCallback(actionId);
}

void ZD_Crypt::gotGroupKeyAbsent(QJsonObject *reply)
{
    // The server holds no key for it: the request has its answer, and its callers go on with
    // what the conversation holds rather than waiting for the time-out.
    const int actionId = jsonToInt(reply->value("action_id"));
    if (!awaitingReply.remove(actionId))
        return;
    qCInfo(lcCrypto) << "no key on the server for key request" << actionId;
    runCallback(actionId);
}

void ZD_Crypt::gotGroupKey(QJsonObject *reply)
{
    qCInfo(lcCrypto) << "void ZD_Crypt::gotGroupKey(QJsonObject*)";
    ContactList *list = ContactList::instance();
    const int yourId = jsonToInt(reply->value("your_id"));
    const int from = jsonToInt(reply->value("from"));
    const int userId = jsonToInt(reply->value("user_id"));
    const int chatId = jsonToInt(reply->value("chat_id"));
    const int actionId = jsonToInt(reply->value("action_id"));
    awaitingReply.remove(actionId);
    // Another account's keys are not stored; the request still has its answer, so that neither
    // it nor those that joined it wait for ever.
    if (!list->isMyId(from) && !list->isMyId(yourId)) {
        qCWarning(lcCrypto) << "key reply" << actionId << "for another account - not stored";
        runCallback(actionId);
        return;
    }

    ZDBaseChat *item = userId != 0 ? list->findUser(userId) : nullptr;
    if (!item)
        item = list->findChat(chatId);
    if (!item) {
        runCallback(actionId);
        return;
    }
    // A later member with the same version takes the place of an earlier one.
    QMap<int, KeyUnwrapQueue::Wrapped> wrapped;
    const QJsonObject groupKeys = reply->value("group_keys").toObject();
    for (auto it = groupKeys.constBegin(); it != groupKeys.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        wrapped.insert(it.key().chopped(qMin(2, it.key().size())).toInt(),
                       {entry.value("group_key"), jsonToDateTime(entry.value("gdate"))});
    }
    const int newestGiven = wrapped.isEmpty() ? -1 : wrapped.lastKey();
    // What the reply says besides its keys, for when they have all been read.
    QJsonObject rest;
    for (const char *name : {"action_id", "user_id", "my_pub_key", "user_pub_key", "currtime"})
        rest.insert(QLatin1String(name), reply->value(QLatin1String(name)));
    // An entry that can't be read still names a version the server holds: a dialog key made now
    // goes above it.
    unwrapQueue->unwrap(item, wrapped, KeyUnwrapQueue::KeepUnreadable,
                        [this, newestGiven, rest](ZDBaseChat *conversation,
                                                  const KeyUnwrapQueue::Keys &read) {
                            takeGroupKeys(conversation, read, newestGiven, rest);
                        });
}

void ZD_Crypt::takeGroupKeys(ZDBaseChat *item, const QHash<int, CLDeclarations::GKData> &read,
                             int newestGiven, const QJsonObject &reply)
{
    const int actionId = jsonToInt(reply.value("action_id"));
    const int userId = jsonToInt(reply.value("user_id"));
    if (item) {
        item->takeServerKeys(read, newestGiven);
        if (hasCurrentKey(item)) {
            if (userId == 0)
                if (auto *chat = qobject_cast<ZD_Chat *>(item))
                    emit chat->sgUnblockPanel();
        } else if (userId != 0) {
            ContactList *list = ContactList::instance();
            const QByteArray myPub = jsonToString(reply.value("my_pub_key")).toLocal8Bit();
            const QByteArray userPub = jsonToString(reply.value("user_pub_key")).toLocal8Bit();
            const QDateTime time = jsonToDateTime(reply.value("currtime"));
            ZD_User *me = ContactList::currentUser();
            ZD_User *contact = list->findUser(userId);
            if (!myPub.isEmpty() && me && contact) {
                me->setPublicKey(myPub);
                // An empty text would only forget a key fetched earlier.
                if (!userPub.isEmpty())
                    contact->setPublicKey(userPub);
                if (!contact->hasPublicKey()) {
                    addDialogKeyOncePublicKeyArrives(contact, time, takeCallback(actionId));
                    return;
                }
                addDialogKey(contact, time);
            }
        }
    }
    runCallback(actionId);
}

void ZD_Crypt::addDialogKey(ZD_User *contact, const QDateTime &date)
{
    // A version the server named can be the largest there is: nothing comes after it.
    if (contact->lastKeyVersion() == std::numeric_limits<int>::max()) {
        qCWarning(lcCrypto) << "no dialog key version left after the newest of contact"
                            << contact->id();
        return;
    }
    const QByteArray key = createDialogKey(contact->id());
    if (key.isEmpty())
        return;
    const int next = contact->keys().isEmpty() ? 0 : contact->lastKeyVersion() + 1;
    contact->setKey(next, CLDeclarations::GKData{date, true, key});
}

void ZD_Crypt::addDialogKeyOncePublicKeyArrives(ZD_User *contact, const QDateTime &date,
                                                std::function<void()> then)
{
    // The caller's callback waits for the outcome; finding no current key then tells it the
    // dialog key could not be made.
    QPointer<ZD_User> peer(contact);
    requestPublicKey(contact, [this, peer, date, then = std::move(then)] {
        if (peer && !hasCurrentKey(peer))
            addDialogKey(peer, date);
        if (then)
            then();
    });
}
