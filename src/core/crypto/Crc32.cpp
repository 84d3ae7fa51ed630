/*
 * Folds bytes into a CRC-32 register by one of four routes that give the same result; update()
 * picks its route once, from what the CPU offers. The table route needs no special instructions
 * and also finishes the other three: they fold 16-byte chunks with carry-less multiplication until
 * one chunk is left, then hand it and up to 15 trailing bytes to the tables. The 256-bit and
 * 512-bit routes pass short input to the 128-bit one and otherwise join it once four 16-byte
 * accumulators remain. The register carries the whole state between calls, so data may be split at
 * arbitrary points.
 */
#include "core/crypto/Crc32.h"

#include <QtEndian>

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// Gates the SIMD routes. Their functions carry target attributes, so they build without global
// compiler flags, but may run only where available() has confirmed the instructions.
#define KORVAIN_CRC32_X86 1
#include <immintrin.h>
#if !defined(__clang__)
// GCC's AVX-512 intrinsics leave lanes they are about to overwrite uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace {

using Tables = std::array<std::array<quint32, 256>, 16>;

// t[0][i] is what eight shifts make of a register holding byte i; t[k][i] is the same followed by
// k zero bytes. For i = 128, seven shifts bring the bit down to 1 and the eighth gives t[0][128] =
// 0xEDB88320.
constexpr Tables makeTables()
{
    Tables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    // Row k needs row k - 1 complete: it pushes one more zero byte through that row's registers,
    // by the same step as the byte loop in updateTable.
    for (int k = 1; k < 16; ++k)
        for (int i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr Tables tables = makeTables();

// The first byte in memory must land in the low bits, which the reflected register consumes first,
// whatever the host's byte order. p needs no alignment.
inline quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

// Sixteen bytes per step through sixteen tables.
quint32 updateTable(quint32 crc, const char *p, qint64 n)
{
    const auto &t = tables;
    while (n >= 16) {
        // The register overlaps the next four bytes of input, so it goes into the first word
        // alone.
        const quint32 a = le32(p) ^ crc;
        const quint32 b = le32(p + 4);
        const quint32 c = le32(p + 8);
        const quint32 d = le32(p + 12);
        // A byte's table number is the count of bytes after it in the block: the first byte of a
        // takes t[15], the last byte of d takes t[0]. CRC is linear over XOR, so the sixteen
        // contributions can be looked up separately and combined.
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24]
            ^ t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24]
            ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24]
            ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    // At most 15 bytes are left here. A zero or negative n skips both loops and returns crc
    // unchanged.
    while (n-- > 0)
        crc = t[0][(crc ^ quint8(*p++)) & 0xFF] ^ (crc >> 8);
    return crc;
}

#ifdef KORVAIN_CRC32_X86

// Folding constants for the reflected polynomial: the low qword multiplies the chunk's first
// eight bytes by (x^(D+63) mod P), the high qword its last eight by (x^(D-1) mod P), both
// bit-reflected, where D is the folding distance in bits.
#define KORVAIN_FOLD_128 0x9ba54c6f00000000ULL, 0x65673b4600000000ULL
#define KORVAIN_FOLD_512 0xcad38e8f00000000ULL, 0x653d982200000000ULL
#define KORVAIN_FOLD_2048 0x03f9f86300000000ULL, 0x7cc8e1e700000000ULL

// 0x00 multiplies the two low qwords and 0x11 the two high ones. The XOR of both products has the
// same CRC effect as x had, moved forward by the distance k stands for, so it can be XORed into
// the data found there.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Continues from four 16-byte accumulators that stand for everything before p, then reduces
// them to one chunk whose CRC from a zero register equals the CRC of all data up to there.
__attribute__((target("pclmul,sse4.1"))) quint32 finishClmul(__m128i x0, __m128i x1, __m128i x2,
                                                             __m128i x3, const char *p, qint64 n)
{
    const __m128i k512 = _mm_set_epi64x(KORVAIN_FOLD_512);
    // Each accumulator jumps 64 bytes to its own next slot, so the four do not depend on one
    // another within a step.
    while (n >= 64) {
        x0 = _mm_xor_si128(fold(x0, k512), load(p));
        x1 = _mm_xor_si128(fold(x1, k512), load(p + 16));
        x2 = _mm_xor_si128(fold(x2, k512), load(p + 32));
        x3 = _mm_xor_si128(fold(x3, k512), load(p + 48));
        p += 64;
        n -= 64;
    }
    const __m128i k128 = _mm_set_epi64x(KORVAIN_FOLD_128);
    // Now the accumulators are neighbours, 16 bytes apart, hence the other constant. Oldest first:
    // each result must be taken into the next before that one moves on.
    __m128i x = _mm_xor_si128(fold(x0, k128), x1);
    x = _mm_xor_si128(fold(x, k128), x2);
    x = _mm_xor_si128(fold(x, k128), x3);
    while (n >= 16) {
        x = _mm_xor_si128(fold(x, k128), load(p));
        p += 16;
        n -= 16;
    }
    alignas(16) char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), x);
    // The starting register was mixed into the first chunk long before, so the inner call starts
    // from zero; its result is the register for the remaining 0 to 15 bytes.
    return updateTable(updateTable(0, rest, 16), p, n);
}

// For n = 100, 64 bytes fill the accumulators and 36 remain: too few for a 64-byte step, so two
// 16-byte folds follow and the last 4 bytes go through the tables.
__attribute__((target("pclmul,sse4.1"))) quint32 updateClmul(quint32 crc, const char *p, qint64 n)
{
    if (n < 64)
        return updateTable(crc, p, n);
    // The conversion zeroes the upper 12 bytes, so the register alters just the first four bytes
    // of data, as in updateTable.
    const __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    return finishClmul(x0, load(p + 16), load(p + 32), load(p + 48), p + 64, n - 64);
}

#define KORVAIN_TARGET_VPCLMUL256 target("avx2,vpclmulqdq,pclmul,sse4.1")

__attribute__((KORVAIN_TARGET_VPCLMUL256)) inline __m256i fold256(__m256i x, __m256i k,
                                                                    __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                                             _mm256_clmulepi64_epi128(x, k, 0x11)),
                            next);
}

__attribute__((KORVAIN_TARGET_VPCLMUL256)) inline __m256i load256(const char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Two 128-bit folds per instruction: eight 32-byte accumulators, 256 bytes apart, as the 512-bit
// path folds them, for processors with the wide multiply but without AVX-512.
__attribute__((KORVAIN_TARGET_VPCLMUL256)) quint32 updateVpclmul256(quint32 crc, const char *p,
                                                                     qint64 n)
{
    // From 512 bytes on, the loop below is sure to run at least once after the first 256 are
    // loaded.
    if (n < 512)
        return updateClmul(crc, p, n);
    __m256i y[8];
    for (int i = 0; i < 8; ++i)
        y[i] = load256(p + 32 * i);
    y[0] = _mm256_xor_si256(y[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc))));
    p += 256;
    n -= 256;
    const __m256i k2048 = _mm256_broadcastsi128_si256(_mm_set_epi64x(KORVAIN_FOLD_2048));
    // For n = 1000, 744 bytes are left after the load; two steps take 512 and finishClmul gets
    // 232.
    while (n >= 256) {
        for (int i = 0; i < 8; ++i)
            y[i] = fold256(y[i], k2048, load256(p + 32 * i));
        p += 256;
        n -= 256;
    }
    // Each accumulator into the one 64 bytes on, down to the last two.
    const __m256i k512 = _mm256_broadcastsi128_si256(_mm_set_epi64x(KORVAIN_FOLD_512));
    // Ascending order matters: y[2] must have taken in y[0] before it is folded into y[4]. In the
    // end y[6] and y[7] stand for everything read so far.
    for (int i = 0; i < 6; ++i)
        y[i + 2] = fold256(y[i], k512, y[i + 2]);
    // Low lane before high lane keeps the four chunks in memory order, which finishClmul relies
    // on.
    const __m128i x0 = _mm256_castsi256_si128(y[6]), x1 = _mm256_extracti128_si256(y[6], 1);
    const __m128i x2 = _mm256_castsi256_si128(y[7]), x3 = _mm256_extracti128_si256(y[7], 1);
    // The rest is 128-bit code, and so is the cipher after it: clean upper halves spare them the
    // switch between the two register widths.
    _mm256_zeroupper();
    return finishClmul(x0, x1, x2, x3, p, n);
}

__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"))) inline __m512i
fold512(__m512i x, __m512i k, __m512i next)
{
    // 0x96: three-way exclusive or.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                     _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"))) inline __m512i
load512(const char *p)
{
    return _mm512_loadu_si512(p);
}

// The scheme of updateVpclmul256 with four 64-byte accumulators instead of eight of 32 bytes; the
// 256-byte stride and the constants are the same.
__attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1"))) quint32
updateAvx512(quint32 crc, const char *p, qint64 n)
{
    if (n < 512)
        return updateClmul(crc, p, n);
    __m512i z0 = _mm512_xor_si512(load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i z1 = load512(p + 64);
    __m512i z2 = load512(p + 128);
    __m512i z3 = load512(p + 192);
    p += 256;
    n -= 256;
    const __m512i k2048 = _mm512_broadcast_i32x4(_mm_set_epi64x(KORVAIN_FOLD_2048));
    while (n >= 256) {
        z0 = fold512(z0, k2048, load512(p));
        z1 = fold512(z1, k2048, load512(p + 64));
        z2 = fold512(z2, k2048, load512(p + 128));
        z3 = fold512(z3, k2048, load512(p + 192));
        p += 256;
        n -= 256;
    }
    const __m512i k512 = _mm512_broadcast_i32x4(_mm_set_epi64x(KORVAIN_FOLD_512));
    // A chain, not three independent folds: z1 has to contain z0 before it moves on into z2, and
    // z2 before z3.
    z1 = fold512(z0, k512, z1);
    z2 = fold512(z1, k512, z2);
    z3 = fold512(z2, k512, z3);
    return finishClmul(_mm512_extracti32x4_epi32(z3, 0), _mm512_extracti32x4_epi32(z3, 1),
                       _mm512_extracti32x4_epi32(z3, 2), _mm512_extracti32x4_epi32(z3, 3), p, n);
}

#endif // KORVAIN_CRC32_X86

using UpdateFn = quint32 (*)(quint32, const char *, qint64);

// Null for a route this build does not contain, so callers ask available() first.
UpdateFn implementation(Crc32::Impl impl)
{
    switch (impl) {
    case Crc32::Impl::Table:
        return updateTable;
#ifdef KORVAIN_CRC32_X86
    case Crc32::Impl::Clmul:
        return updateClmul;
    case Crc32::Impl::Vpclmul256:
        return updateVpclmul256;
    case Crc32::Impl::Avx512:
        return updateAvx512;
#else
    default:
        break;
#endif
    }
    return nullptr;
}

// Widest first. In a build without the SIMD routes available() refuses these three and the tables
// remain.
UpdateFn best()
{
    for (auto impl : {Crc32::Impl::Avx512, Crc32::Impl::Vpclmul256, Crc32::Impl::Clmul})
        if (Crc32::available(impl))
            return implementation(impl);
    return updateTable;
}

} // namespace

namespace Crc32 {

bool available(Impl impl)
{
    switch (impl) {
    case Impl::Table:
        return true;
#ifdef KORVAIN_CRC32_X86
    case Impl::Clmul:
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    case Impl::Vpclmul256:
        // The wide routes hand short input and their last stage to the 128-bit code, so they
        // require its instructions as well.
        return available(Impl::Clmul) && __builtin_cpu_supports("avx2")
            && __builtin_cpu_supports("vpclmulqdq");
    case Impl::Avx512:
        return available(Impl::Clmul) && __builtin_cpu_supports("avx512f")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
#else
    default:
        return false;
#endif
    }
    return false;
}

// The caller must have checked available(impl): the assertion is compiled out of release builds.
quint32 updateWith(Impl impl, quint32 crc, const char *data, qint64 size)
{
    Q_ASSERT(available(impl));
    return implementation(impl)(crc, data, size);
}

quint32 update(quint32 crc, const char *data, qint64 size)
{
    // A function-local static is initialised once even if several threads make the first call
    // together.
    static const UpdateFn fn = best();
    return size > 0 ? fn(crc, data, size) : crc;
}

} // namespace Crc32
