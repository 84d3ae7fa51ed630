// Arbitrary bytes as a file container. The first byte chooses whether they stand alone or
// follow a valid first piece, so the multi-piece paths are reached as well.
#include "core/crypto/ZD_Crypt.h"

#include <QBuffer>

#include <cstdlib>

static const QByteArray key = QByteArray::fromHex(
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

static QByteArray validFirstPiece()
{
    QByteArray file(ZD_Crypt::FilePieceSize + 100, 'k');
    QBuffer in(&file), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    ZD_Crypt::encrypt(&in, &out, key);
    return out.data().left(2 + ZD_Crypt::FilePieceSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray prefix = validFirstPiece();
    QByteArray container(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] & 1)
        container.prepend(prefix);

    QBuffer in(&container), out;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::ReadWrite);
    const bool ok = ZD_Crypt::decrypt(&in, &out, key);
    // A failed read leaves nothing behind.
    if (!ok && !out.data().isEmpty())
        abort();

    // Whatever bytes came in, the writer's container reads back to them.
    QByteArray plain(reinterpret_cast<const char *>(data), int(size));
    QBuffer plainIn(&plain), box, back;
    plainIn.open(QIODevice::ReadOnly);
    box.open(QIODevice::ReadWrite);
    back.open(QIODevice::ReadWrite);
    if (!ZD_Crypt::encrypt(&plainIn, &box, key) || !ZD_Crypt::decrypt(&box, &back, key)
        || back.data() != plain)
        abort();
    return 0;
}
