#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Typed text on its way to the wire: cut into pieces and encrypted, the same for dialogs and
// group chats.
namespace conversation {

// Pieces of at most `length` code units each, never cut between the halves of a surrogate pair.
QStringList splitPieces(const QString &text, int length);

// Base64 of the encrypted buffer of the text's UTF-8 up to its first zero byte (the receiving
// side reads the text as a C string); empty when encryption fails.
QString encryptedText(const QString &text, const QByteArray &key);

} // namespace conversation
