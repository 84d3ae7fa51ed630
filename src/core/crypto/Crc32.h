#pragma once

#include <QtGlobal>

// CRC-32 of ISO-HDLC (zlib's): reflected polynomial 0xEDB88320. `update` folds bytes into a running
// register with no initial value and no final inversion; the one-shot value is
// ~update(0xFFFFFFFF, ...). Uses carry-less multiplication where the processor has it.
namespace Crc32 {

quint32 update(quint32 crc, const char *data, qint64 size);

// Test and benchmark seam: every implementation must give the same register.
enum class Impl { Table, Clmul, Vpclmul256, Avx512 };
bool available(Impl impl);
quint32 updateWith(Impl impl, quint32 crc, const char *data, qint64 size);

} // namespace Crc32
