// The file service's upload answer and the names a download brings. The first byte chooses
// which; the rest is the input.
#include "files/FileLoader.h"

#include <QJsonObject>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] & 1) {
        // Whatever the peer names its file, the name stays inside the folder it is saved in.
        const QString name = FileLoader::safeFileName(QString::fromUtf8(input));
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String("..") || name.endsWith(QLatin1Char(' '))
            || name.endsWith(QLatin1Char('.')))
            abort();
        for (const QChar c : name) {
            if (c.unicode() < 0x20)
                abort();
        }
        return 0;
    }
    bool accepted = false;
    const QJsonObject stored = FileLoader::uploadAnswer(input, &accepted);
    // An accepted answer always names the file with three texts; a refused one with nothing.
    if (accepted != !stored.isEmpty())
        abort();
    if (accepted) {
        if (stored.size() != 3)
            abort();
        for (const char *key : {"key", "name", "size"}) {
            if (!stored.value(QLatin1String(key)).isString())
                abort();
        }
    }
    return 0;
}
