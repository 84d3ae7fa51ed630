// Buffer format, CRC-32 and file container against the raw primitives over the same bytes.
#include "core/crypto/ZD_Crypt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <memory>

#include <unistd.h>

namespace {

// 32 bytes, the length AES-256 requires. The raw ECB and ZD_Crypt buffer and file benchmarks all
// use this key, so their figures differ by the code around the cipher and not by the key.
const QByteArray key = QByteArray::fromHex(
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// Deterministic filler from a linear congruential generator, so every run and every benchmark of
// one size works on identical input. The size is narrowed to int, so n must fit in one.
QByteArray bytes(qint64 n)
{
    QByteArray data(int(n), Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus. The top byte is
        // taken because the low bits of such a generator repeat with short periods. The first step
        // from 12345 gives 87628868, whose top byte is 5.
        x = x * 1664525u + 1013904223u;
        data[int(i)] = char(x >> 24);
    }
    return data;
}

// Raw EVP AES-256-ECB without padding: the floor any buffer code can reach. The cipher is
// fetched once, as ZD_Crypt fetches it, and one context serves every call; each call still sets
// the key, as a call that is handed its key must.
const EVP_CIPHER *fetchedAes256Ecb()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    return cipher;
}

// Owns one cipher context for one direction. Call setKey() before run(); copying is deleted
// because two owners would free the same context.
struct RawEcb {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    bool encrypting;
    explicit RawEcb(bool encrypting)
        : encrypting(encrypting)
    {
        // Binds only the cipher and direction; the key is left null here and supplied by setKey().
        EVP_CipherInit_ex(ctx, fetchedAes256Ecb(), nullptr, nullptr, nullptr, encrypting);
    }
    ~RawEcb() { EVP_CIPHER_CTX_free(ctx); }
    RawEcb(const RawEcb &) = delete;
    RawEcb &operator=(const RawEcb &) = delete;
    void setKey()
    {
        // A null cipher keeps the one bound in the constructor, so this call costs only the key
        // set-up.
        EVP_CipherInit_ex(ctx, nullptr, nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                          encrypting);
        // With padding on, a decrypting update holds back the last block until a final call.
        // Nothing here makes a final call, so padding must be off for run() to write all n bytes.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    // The length n must be a multiple of 16, and the output needs room for as many bytes as the
    // input.
    void run(const char *in, char *out, int n)
    {
        int len = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out), &len,
                         reinterpret_cast<const unsigned char *>(in), n);
    }
};

void rawEcbBuffer(benchmark::State &state, bool encrypting)
{
    // Rounds down to whole blocks and adds one, the length PKCS#7 padding would give: 1024 becomes
    // 1040. Throughput below still counts the 1024 requested bytes.
    const QByteArray data = bytes(state.range(0) / 16 * 16 + 16);
    QByteArray out(data.size(), Qt::Uninitialized);
    RawEcb ecb(encrypting);
    for (auto _ : state) {
        ecb.setKey();
        ecb.run(data.constData(), out.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawEcbEncrypt(benchmark::State &state)
{
    rawEcbBuffer(state, true);
}

void BM_RawEcbDecrypt(benchmark::State &state)
{
    rawEcbBuffer(state, false);
}

void BM_BufferEncrypt(benchmark::State &state)
{
    const QByteArray data = bytes(state.range(0));
    for (auto _ : state) {
        QByteArray buffer = ZD_Crypt::encrypt(data, key);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BufferDecrypt(benchmark::State &state)
{
    // Encrypted once before the loop, so only decryption is timed. The rate counts plaintext
    // bytes, not the length of the encrypted buffer.
    const QByteArray buffer = ZD_Crypt::encrypt(bytes(state.range(0)), key);
    for (auto _ : state) {
        QByteArray plain = ZD_Crypt::decrypt(buffer, key);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ZlibCrc32(benchmark::State &state)
{
    const QByteArray data = bytes(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Crc32(benchmark::State &state)
{
    const QByteArray data = bytes(state.range(0));
    // The caller passes the all-ones start value and inverts the result; zlib's crc32 does both
    // steps inside when started from 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(~ZD_Crypt::CRC32(0xFFFFFFFFu, data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The container's file I/O is in both figures, done alike: each round trip opens the input and
// truncates both outputs, keeps all three open, and ends with both outputs synced. The files lie
// on tmpfs where there is one, so that the figures are not the disk's.
QString scratchTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return base + QStringLiteral("/korvain-bench-XXXXXX");
}

// The plaintext input and the paths of both outputs, made once per benchmark outside the timed
// loop. The directory is declared first because the paths are built from it, and its destructor
// removes the files.
struct ContainerFiles {
    QTemporaryDir dir{scratchTemplate()};
    QString plain = dir.filePath("plain"), box = dir.filePath("box"), back = dir.filePath("back");
    explicit ContainerFiles(qint64 size)
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        const QByteArray piece = bytes(ZD_Crypt::FilePieceSize);
        // Repeats one pseudo-random piece until the size is reached; std::min cuts the last write
        // short when the size is not a multiple of the piece.
        for (qint64 done = 0; done < size; done += piece.size())
            f.write(piece.constData(), std::min<qint64>(piece.size(), size - done));
    }
    QString label() const { return dir.path().startsWith("/dev/shm/") ? "tmpfs" : dir.path(); }
};

// Made anew in each iteration, so opening, truncating and closing fall inside the timing. Both
// outputs are opened for reading and writing, since the encrypted file is read back through the
// same handle.
struct RoundTripFiles {
    QFile plain, box, back;
    explicit RoundTripFiles(const ContainerFiles &files)
        : plain(files.plain)
        , box(files.box)
        , back(files.back)
    {
    }
    bool open()
    {
        return plain.open(QIODevice::ReadOnly) &&
               box.open(QIODevice::ReadWrite | QIODevice::Truncate) &&
               back.open(QIODevice::ReadWrite | QIODevice::Truncate);
    }
    bool sync()
    {
        // flush() must come before fsync(): the first hands QFile's own buffer to the kernel, and
        // the second syncs only what the kernel already has.
        return box.flush() && back.flush() && ::fsync(box.handle()) == 0 &&
               ::fsync(back.handle()) == 0;
    }
};

// Reads `in` from where it stands in 1 MiB pieces and writes them through the cipher.
void rawPass(RawEcb &ecb, QFile &in, QFile &out, QByteArray &piece, QByteArray &cipher)
{
    // One key set-up serves the whole pass. ECB carries nothing from block to block, so the pieces
    // can go through successive updates.
    ecb.setKey();
    for (;;) {
        const qint64 n = in.read(piece.data(), ZD_Crypt::FilePieceSize);
        if (n <= 0)
            break;
        // Rounds up to whole blocks, as run() requires: 100 bytes become 112, while a full 1 MiB
        // piece stays as it is.
        const int whole = int((n + 15) / 16 * 16);
        ecb.run(piece.constData(), cipher.data(), whole);
        out.write(cipher.constData(), whole);
    }
}

void BM_RawEcbFile(benchmark::State &state)
{
    ContainerFiles files(state.range(0));
    RawEcb encrypting(true), decrypting(false);
    // The 16 spare bytes keep the rounding up in rawPass within both buffers.
    QByteArray piece(ZD_Crypt::FilePieceSize + 16, Qt::Uninitialized);
    QByteArray cipher(piece.size(), Qt::Uninitialized);
    for (auto _ : state) {
        RoundTripFiles io(files);
        if (!io.open()) {
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            state.SkipWithError("cannot open the files");
            break;
        }
        rawPass(encrypting, io.plain, io.box, piece, cipher);
        // Writing left the position at the end, and rawPass reads from wherever the file stands.
        io.box.seek(0);
        rawPass(decrypting, io.box, io.back, piece, cipher);
        if (!io.sync()) {
            state.SkipWithError("cannot sync the files");
            break;
        }
    }
    state.SetLabel(files.label().toStdString());
    // The plain size is counted once per iteration, although the data passes through the cipher
    // twice. BM_FileContainer counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Peak resident memory since the last reset, from the kernel's high-water mark.
void resetPeakRss()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakRssMiB()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    // Parses a line such as "VmHWM: 20480 kB": the six-character label is cut off and the kB
    // figure divided by 1024, giving 20 MiB. Zero means the file or the line was not there.
    return 0;
}

void BM_FileContainer(benchmark::State &state)
{
    ContainerFiles files(state.range(0));
    // Reset after the input file is written, so that work does not raise the mark. The figure is
    // still the whole process's peak, not just the growth during the loop.
    resetPeakRss();
    for (auto _ : state) {
        RoundTripFiles io(files);
        if (!io.open()) {
            state.SkipWithError("cannot open the files");
            break;
        }
        if (!ZD_Crypt::encrypt(&io.plain, &io.box, key) ||
            !ZD_Crypt::decrypt(&io.box, &io.back, key)) {
            state.SkipWithError("container round trip failed");
            break;
        }
        if (!io.sync()) {
            state.SkipWithError("cannot sync the files");
            break;
        }
    }
    state.SetLabel(files.label().toStdString());
    state.counters["peak_rss_mib"] = peakRssMiB();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// RSA-OAEP of a 32-byte conversation key: raw EVP calls on a loaded key with a prepared
// context, against the service's PEM-taking operations.
struct RsaFixture {
    // Public PEM first, private PEM second. Member order matters, because the ciphertext is
    // initialised from the pair and the secret. get() builds all of this once, on first use, ahead
    // of the timed loops.
    QPair<QByteArray, QByteArray> pair = ZD_Crypt::generateRsaKeyPair();
    QByteArray secret = QByteArray(32, 's');
    QByteArray cipher = ZD_Crypt::rsaPublicEncrypt(secret, pair.first);
    static RsaFixture &get()
    {
        static RsaFixture fixture;
        return fixture;
    }
};

// The caller owns the returned key and must free it; it stays null if decoding fails. The BIO
// reads the PEM in place without copying, so the bytes must outlive it.
EVP_PKEY *loadKey(const QByteArray &pem, bool isPrivate)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY *key = nullptr;
    OSSL_DECODER_CTX *ctx = OSSL_DECODER_CTX_new_for_pkey(
        &key, "PEM", nullptr, "RSA", isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, nullptr,
        nullptr);
    OSSL_DECODER_from_bio(ctx, bio);
    OSSL_DECODER_CTX_free(ctx);
    BIO_free(bio);
    return key;
}

// The init call must come first, as the padding and digest settings apply to an initialised
// operation. Decryption succeeds only with the settings the ciphertext was made with, here SHA-1
// for both OAEP and MGF1. The caller frees the context.
EVP_PKEY_CTX *oaepCtx(EVP_PKEY *key, bool encrypting)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    encrypting ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1());
    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1());
    return ctx;
}

void BM_RawRsaEncrypt(benchmark::State &state)
{
    auto &f = RsaFixture::get();
    EVP_PKEY *key = loadKey(f.pair.first, false);
    EVP_PKEY_CTX *ctx = oaepCtx(key, true);
    // Room for the output of a key of up to 4096 bits, since RSA ciphertext is as long as the
    // modulus.
    unsigned char out[512];
    for (auto _ : state) {
        // The length is the buffer's capacity going in and the written size coming out, so it is
        // reset on every pass.
        size_t len = sizeof(out);
        EVP_PKEY_encrypt(ctx, out, &len, reinterpret_cast<const unsigned char *>(f.secret.constData()),
                         size_t(f.secret.size()));
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
}

// The PEM goes in on each call, so whatever the service does with it is timed; the raw variant
// loads its key before the loop.
void BM_RsaPublicEncrypt(benchmark::State &state)
{
    auto &f = RsaFixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZD_Crypt::rsaPublicEncrypt(f.secret, f.pair.first));
}

void BM_RawRsaDecrypt(benchmark::State &state)
{
    auto &f = RsaFixture::get();
    EVP_PKEY *key = loadKey(f.pair.second, true);
    EVP_PKEY_CTX *ctx = oaepCtx(key, false);
    unsigned char out[512];
    for (auto _ : state) {
        size_t len = sizeof(out);
        EVP_PKEY_decrypt(ctx, out, &len, reinterpret_cast<const unsigned char *>(f.cipher.constData()),
                         size_t(f.cipher.size()));
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
}

void BM_RsaPrivateDecrypt(benchmark::State &state)
{
    auto &f = RsaFixture::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZD_Crypt::rsaPrivateDecrypt(f.cipher, f.pair.second));
}

} // namespace

BENCHMARK(BM_RawRsaEncrypt);
BENCHMARK(BM_RsaPublicEncrypt);
BENCHMARK(BM_RawRsaDecrypt);
BENCHMARK(BM_RsaPrivateDecrypt);
BENCHMARK(BM_RawEcbEncrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_BufferEncrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_RawEcbDecrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_BufferDecrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64 << 20);
BENCHMARK(BM_Crc32)->Arg(64 << 20);
// A fixed three iterations, since each one writes and syncs two files of 256 MiB or more, in place
// of the library's own choice of count.
BENCHMARK(BM_RawEcbFile)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileContainer)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
