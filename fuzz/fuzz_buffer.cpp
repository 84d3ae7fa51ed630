// Arbitrary bytes as an encrypted buffer, and as a payload that must survive a round trip.
#include "core/crypto/ZD_Crypt.h"

#include <cstdlib>

static const QByteArray key = QByteArray::fromHex(
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    ZD_Crypt::decrypt(input, key);
    ZD_Crypt::decryptBlocks(input, key, size % 2 == 0);

    for (PaddingType padding : {PKCS7, ANSI_X923}) {
        const QByteArray buffer = ZD_Crypt::encrypt(input, key, AES256, padding);
        if (ZD_Crypt::decrypt(buffer, key) != input)
            abort();
    }
    return 0;
}
