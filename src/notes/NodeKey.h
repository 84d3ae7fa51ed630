#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <stdexcept>

namespace logic {
namespace note {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The user's own dialog key that encrypts the vault: the newest one held, or the one of a given
// version. Empty unless it is a usable 32-byte key, so that nothing is ever written under a
// missing key.
QByteArray userKey();
QByteArray userKey(int version);
bool hasUserKey();
// Versions of the user's own key held with a usable key, newest first: what was written under
// an older one before a newer arrived still has to be found and read.
QList<int> userKeyVersions();

// Cipher helpers of the vault. They write under the newest user's key and read with whichever
// held version opens the text (newest first). Each gives empty bytes or text when there is no
// usable key.
QByteArray decryptValue(const QString &base64);
QByteArray encryptValue(const QString &text);
QByteArray encryptValue(const QByteArray &utf8);
QByteArray encryptKey(const QString &text);
QString encryptValueText(const QString &text);
QString encryptKeyText(const QString &text);
// The key text under one given version, empty when that version is not held.
QString encryptKeyText(const QString &text, int version);
// UTF-8 up to the first zero byte.
QString textOf(const QByteArray &bytes);

// A node's own key and the version of the user's key that wraps it when it is written.
class NodeKey {
public:
    NodeKey();
    explicit NodeKey(const QJsonObject &json); // throws JsonError

    void generate();
    void toJson(QJsonObject &json) const;
    bool isEmpty() const { return key.isEmpty(); }

    QString encrypt(const QString &text) const;
    QByteArray decrypt(const QString &base64) const;

    int version = 0;
    QByteArray key;
};

} // namespace note
} // namespace logic
