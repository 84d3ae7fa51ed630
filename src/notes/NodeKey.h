#pragma once

#include <QByteArray>
#include <QJsonObject>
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

// Cipher helpers of the vault, all under the user's key. Each gives empty bytes or text when
// there is no usable key.
QByteArray decryptValue(const QString &base64);
QByteArray encryptValue(const QString &text);
QByteArray encryptValue(const QByteArray &utf8);
QByteArray encryptKey(const QString &text);
QString encryptValueText(const QString &text);
QString encryptKeyText(const QString &text);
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
