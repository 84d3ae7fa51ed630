// Buffer format, CRC-32 and file container against the raw primitives over the same bytes.
#include "core/crypto/ZD_Crypt.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <memory>

namespace {

const QByteArray key = QByteArray::fromHex(
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

QByteArray bytes(qint64 n)
{
    QByteArray data(int(n), Qt::Uninitialized);
    quint32 x = 12345;
    for (qint64 i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        data[int(i)] = char(x >> 24);
    }
    return data;
}

// Raw EVP AES-256-ECB without padding: the floor any buffer code can reach.
struct RawEcb {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    RawEcb(bool encrypting)
    {
        EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr,
                          reinterpret_cast<const unsigned char *>(key.constData()), nullptr,
                          encrypting);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
    ~RawEcb() { EVP_CIPHER_CTX_free(ctx); }
    void run(const char *in, char *out, int n)
    {
        int len = 0;
        EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out), &len,
                         reinterpret_cast<const unsigned char *>(in), n);
    }
};

void BM_RawEcbEncrypt(benchmark::State &state)
{
    const QByteArray data = bytes(state.range(0) / 16 * 16 + 16);
    QByteArray out(data.size(), Qt::Uninitialized);
    for (auto _ : state) {
        RawEcb ecb(true);
        ecb.run(data.constData(), out.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_RawEcbDecrypt(benchmark::State &state)
{
    const QByteArray data = bytes(state.range(0) / 16 * 16 + 16);
    QByteArray out(data.size(), Qt::Uninitialized);
    for (auto _ : state) {
        RawEcb ecb(false);
        ecb.run(data.constData(), out.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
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
    for (auto _ : state)
        benchmark::DoNotOptimize(~ZD_Crypt::CRC32(0xFFFFFFFFu, data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The container's file I/O is in both figures: the baseline reads the file in 1 MiB pieces,
// encrypts them with raw EVP and writes them, then reads, decrypts and writes them back.
struct ContainerFiles {
    QTemporaryDir dir;
    QString plain = dir.filePath("plain"), box = dir.filePath("box"), back = dir.filePath("back");
    explicit ContainerFiles(qint64 size)
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        const QByteArray piece = bytes(ZD_Crypt::FilePieceSize);
        for (qint64 done = 0; done < size; done += piece.size())
            f.write(piece.constData(), std::min<qint64>(piece.size(), size - done));
    }
};

void rawPass(const QString &from, const QString &to, bool encrypting)
{
    QFile in(from), out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    RawEcb ecb(encrypting);
    QByteArray piece(ZD_Crypt::FilePieceSize + 16, Qt::Uninitialized);
    QByteArray cipher(piece.size(), Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(piece.data(), ZD_Crypt::FilePieceSize);
        if (n <= 0)
            break;
        const int whole = int((n + 15) / 16 * 16);
        ecb.run(piece.constData(), cipher.data(), whole);
        out.write(cipher.constData(), whole);
    }
}

void BM_RawEcbFile(benchmark::State &state)
{
    ContainerFiles files(state.range(0));
    for (auto _ : state) {
        rawPass(files.plain, files.box, true);
        rawPass(files.box, files.back, false);
    }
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
    return 0;
}

void BM_FileContainer(benchmark::State &state)
{
    ContainerFiles files(state.range(0));
    resetPeakRss();
    for (auto _ : state) {
        QFile plain(files.plain), box(files.box), back(files.back);
        plain.open(QIODevice::ReadOnly);
        box.open(QIODevice::ReadWrite | QIODevice::Truncate);
        back.open(QIODevice::ReadWrite | QIODevice::Truncate);
        if (!ZD_Crypt::encrypt(&plain, &box, key) || !ZD_Crypt::decrypt(&box, &back, key))
            state.SkipWithError("container round trip failed");
    }
    state.counters["peak_rss_mib"] = peakRssMiB();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_RawEcbEncrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_BufferEncrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_RawEcbDecrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_BufferDecrypt)->Arg(1024)->Arg(1 << 20);
BENCHMARK(BM_ZlibCrc32)->Arg(64 << 20);
BENCHMARK(BM_Crc32)->Arg(64 << 20);
BENCHMARK(BM_RawEcbFile)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileContainer)->Arg(256 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
