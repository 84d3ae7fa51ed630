#include "MessagePieces.h"

#include "core/crypto/ZD_Crypt.h"

namespace conversation {

QStringList splitPieces(const QString &text, int length)
{
    QStringList pieces;
    // Walked with an offset: taking each piece off the front would move the rest every time.
    for (int from = 0; from < text.size();) {
        int end = text.size() - from <= length ? text.size() : from + length;
        if (end < text.size() && length > 1 && text.at(end - 1).isHighSurrogate()
            && text.at(end).isLowSurrogate())
            --end;
        pieces << text.mid(from, end - from);
        from = end;
    }
    return pieces;
}

QString encryptedText(const QString &text, const QByteArray &key)
{
    QByteArray bytes = text.toUtf8();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    // Type 0 (AES-256) with PKCS#7 padding, the defaults.
    const QByteArray sealed = ZD_Crypt::encrypt(bytes, key);
    return sealed.isEmpty() ? QString() : QString::fromLatin1(sealed.toBase64());
}

} // namespace conversation
