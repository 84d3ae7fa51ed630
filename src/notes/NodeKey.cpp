/*
 * Handles the two layers of vault encryption: the user's versioned keys wrap each node's own key,
 * and the node's key encrypts that node's texts. Reading a node unwraps with the version named in
 * its JSON; text encrypted directly under a user key names no version, so held versions are tried
 * in turn. A user key of the wrong size is treated as missing, and missing keys give empty
 * results, so callers must be ready to take empty output as failure and not as content.
 */
#include "notes/NodeKey.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"

#include <algorithm>
#include <functional>

namespace logic {
namespace note {

namespace {
constexpr int KeySize = 32;

QByteArray usable(const QByteArray &key)
{
    return key.size() == KeySize ? key : QByteArray();
}
} // namespace

QByteArray userKey()
{
    const ZD_User *me = ContactList::currentUser();
    return me ? usable(me->lastKey()) : QByteArray();
}

QByteArray userKey(int version)
{
    const ZD_User *me = ContactList::currentUser();
    return me ? usable(me->keys().value(version).key) : QByteArray();
}

namespace {
// Keys for a few hundred nodes drawn at once: a vault opens thousands of nodes, and one draw per
// node costs more than reading the node.
QByteArray freshKey()
{
    static thread_local QByteArray pool;
    // One refill is 32 * 256 = 8192 bytes, enough for 256 keys. Keeping the pool per thread avoids
    // a lock.
    if (pool.size() < KeySize)
        pool = ZD_Crypt::randomBytes(KeySize * 256);
    if (pool.size() < KeySize)
        return ZD_Crypt::randomBytes(KeySize);
    const QByteArray key(pool.constData() + pool.size() - KeySize, KeySize);
    // The key was copied out above; cutting its bytes off the pool keeps them from being handed to
    // a second node.
    pool.chop(KeySize);
    return key;
}
} // namespace

bool hasUserKey()
{
    return !userKey().isEmpty();
}

QList<int> userKeyVersions()
{
    const ZD_User *me = ContactList::currentUser();
    if (!me)
        return {};
    const auto held = me->keys();
    QList<int> versions;
    for (auto it = held.constBegin(); it != held.constEnd(); ++it) {
        if (!usable(it->key).isEmpty())
            versions << it.key();
    }
    // Held versions 1, 2 and 4 with an unusable 2 give 4, 1. The sort makes the order independent
    // of the container's.
    std::sort(versions.begin(), versions.end(), std::greater<int>());
    return versions;
}

QString textOf(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    // Bytes 61 62 00 63 give "ab"; with no zero byte the whole array is used.
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

QByteArray decryptValue(const QString &base64)
{
    if (!hasUserKey())
        return QByteArray();
    // No version travels with a blob: the key whose CRC checks is the one it was written with.
    const QByteArray data = QByteArray::fromBase64(base64.toLatin1());
    for (int version : userKeyVersions()) {
        const QByteArray plain = ZD_Crypt::decrypt(data, userKey(version));
        if (!plain.isEmpty())
            return plain;
    }
    return QByteArray();
}

QByteArray encryptValue(const QString &text)
{
    return encryptValue(text.toUtf8());
}

QByteArray encryptValue(const QByteArray &utf8)
{
    const QByteArray key = userKey();
    return key.isEmpty() ? QByteArray() : ZD_Crypt::encrypt(utf8, key, AES256, PKCS7);
}

// Differs from encryptValue only in its padding, so text must go to the helper that matches its
// use.
QByteArray encryptKey(const QString &text)
{
    const QByteArray key = userKey();
    return key.isEmpty() ? QByteArray() : ZD_Crypt::encrypt(text.toUtf8(), key, AES256, ANSI_X923);
}

QString encryptValueText(const QString &text)
{
    return QString::fromLatin1(encryptValue(text).toBase64());
}

QString encryptKeyText(const QString &text)
{
    return QString::fromLatin1(encryptKey(text).toBase64());
}

QString encryptKeyText(const QString &text, int version)
{
    const QByteArray key = userKey(version);
    return key.isEmpty() ? QString()
                         : QString::fromLatin1(
                               ZD_Crypt::encrypt(text.toUtf8(), key, AES256, ANSI_X923).toBase64());
}

NodeKey::NodeKey()
{
    generate();
}

NodeKey::NodeKey(const QJsonObject &json)
    : version(-1)
{
    if (!json.contains(QLatin1String("key")))
        throw JsonError(QStringLiteral("not find key key"));
    if (!json.contains(QLatin1String("key_version")))
        throw JsonError(QStringLiteral("not find key key_version"));
    version = jsonNumberToInt(json.value(QLatin1String("key_version")));
    // If that version is not held, key stays empty and no error is thrown: the node can still be
    // built, but its texts cannot be opened.
    const QByteArray wrapping = userKey(version);
    if (!wrapping.isEmpty())
        key = ZD_Crypt::decrypt(
            QByteArray::fromBase64(json.value(QLatin1String("key")).toString().toUtf8()), wrapping);
}

void NodeKey::generate()
{
    // Wrapped under the newest key held now: a version nobody holds could not be written.
    const ZD_User *me = ContactList::currentUser();
    version = me ? me->lastKeyVersion() : 0;
    key = freshKey();
}

void NodeKey::toJson(QJsonObject &json) const
{
    // Uses the stored version, not the newest: a node read under version 2 is written under 2 even
    // when 3 is held. Calling generate() is what moves it on.
    const QByteArray wrapping = userKey(version);
    const QByteArray wrapped =
        wrapping.isEmpty() ? QByteArray() : ZD_Crypt::encrypt(key, wrapping, AES256, PKCS7);
    json.insert(QStringLiteral("key"), QString::fromLatin1(wrapped.toBase64()));
    json.insert(QStringLiteral("key_version"), version);
}

QString NodeKey::encrypt(const QString &text) const
{
    // Catches a key that was never unwrapped, which is empty here.
    if (key.size() != KeySize)
        return QString();
    return QString::fromLatin1(ZD_Crypt::encrypt(text.toUtf8(), key, AES256, PKCS7).toBase64());
}

QByteArray NodeKey::decrypt(const QString &base64) const
{
    if (key.size() != KeySize)
        return QByteArray();
    return ZD_Crypt::decrypt(QByteArray::fromBase64(base64.toUtf8()), key);
}

} // namespace note
} // namespace logic
