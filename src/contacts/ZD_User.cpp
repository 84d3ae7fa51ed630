/*
 * Fills a user from JSON and writes it out again, keeping the bulky parts in a compact form. The
 * information objects are stored as JSON text and parsed again on each read. A public key is
 * stored as DER only if the PEM text can be rebuilt from it byte for byte, otherwise as given.
 * Changes of status and auth type go through setters that signal only real changes, first through
 * the holder if there is one, then from the user itself.
 */
#include "contacts/ZD_User.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {
// Index = auth type; 0 is never read from JSON.
const char *const authTexts[] = {"undefined", "authed",  "requested", "temporary",
                                 "ignore",    "deleted", "readonly"};
constexpr int authTextCount = int(sizeof authTexts / sizeof authTexts[0]);

// How a public key is held: the PEM text itself, or the DER bytes of a PEM block with one of
// these labels, 64 characters a line, with or without a line break after the end line.
enum KeyForm : quint8 {
    // Zero is also the initial publicKeyForm, so a user without a key reads back as empty text.
    PemText = 0,
    RsaDer = 1,
    // Each unterminated form is its terminated form plus one; setPublicKey() relies on that step,
    // and pemLabel() on the RSA forms coming first.
    RsaDerUnterminated = 2,
    SpkiDer = 3,
    SpkiDerUnterminated = 4,
};

QByteArray pemLabel(quint8 form)
{
    return form <= RsaDerUnterminated ? QByteArrayLiteral("RSA PUBLIC KEY")
                                      : QByteArrayLiteral("PUBLIC KEY");
}

QByteArray compactInfo(const QJsonObject &info)
{
    // An empty object is stored as no text at all rather than as braces; readInfo() turns that
    // back into an empty object.
    return info.isEmpty() ? QByteArray() : QJsonDocument(info).toJson(QJsonDocument::Compact);
}

QJsonObject readInfo(const QByteArray &text)
{
    return text.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(text).object();
}

QByteArray pemText(const QByteArray &der, quint8 form)
{
    const QByteArray label = pemLabel(form);
    const QByteArray body = der.toBase64();
    QByteArray pem;
    // The 32 covers the fixed characters of the frame: 17 in the begin line and 15 in the end
    // line, counting one line break each.
    pem.reserve(body.size() + body.size() / 64 + 2 * label.size() + 32);
    pem += "-----BEGIN " + label + "-----\n";
    // A body of 100 characters gives lines of 64 and 36, since mid() stops at the end of the data.
    for (int i = 0; i < body.size(); i += 64) {
        pem += body.mid(i, 64);
        pem += '\n';
    }
    pem += "-----END " + label + "-----";
    if (form == RsaDer || form == SpkiDer)
        pem += '\n';
    return pem;
}
} // namespace

ZD_User::ZD_User(const QJsonObject &json, QObject *parent)
    : ZDBaseChat(jsonToInt(json.value(QLatin1String("id"))), QString(), parent)
{
    fromJson(json);
}

// Signals from setAuthType() and setStatus() go out midway: a slot that reads the login then still
// sees the old one, because it is stored last.
void ZD_User::fromJson(const QJsonObject &json)
{
    auto it = json.constFind(QLatin1String("name"));
    if (it != json.constEnd())
        setName(jsonToString(*it));
    it = json.constFind(QLatin1String("auth"));
    if (it != json.constEnd())
        setAuthType(authTypeFromString(it->toString()));
    it = json.constFind(QLatin1String("info_public"));
    // A value that is not an object, null included, reads as an empty object and so clears the
    // stored information.
    if (it != json.constEnd())
        userInfoPublic = compactInfo(it->toObject());
    it = json.constFind(QLatin1String("info_private"));
    if (it != json.constEnd())
        userInfoPrivate = compactInfo(it->toObject());
    it = json.constFind(QLatin1String("email"));
    if (it != json.constEnd())
        userEmail = jsonToString(*it);
    it = json.constFind(QLatin1String("group_id"));
    if (it != json.constEnd())
        userGroupId = jsonToInt(*it);
    it = json.constFind(QLatin1String("status"));
    if (it != json.constEnd())
        setStatus(statusFromString(jsonToString(*it)));
    it = json.constFind(QLatin1String("pub_key"));
    if (it != json.constEnd()) {
        // PEM is ASCII. The conversion reuses the UTF-16 buffer, twice the key's size: held for
        // every contact, the key keeps only what it needs.
        setPublicKey(jsonToString(*it).toLatin1());
    }
    it = json.constFind(QLatin1String("last_time_msg"));
    if (it != json.constEnd())
        setLastMessageTime(jsonToDateTime(*it));
    it = json.constFind(QLatin1String("login"));
    if (it != json.constEnd())
        userLogin = jsonToString(*it);
}

QJsonObject ZD_User::infoPublic() const
{
    return readInfo(userInfoPublic);
}

void ZD_User::setDataUrl(const QString &dataUrl)
{
    // The whole object is parsed, changed and written back, so its other keys survive. No signal
    // is sent.
    QJsonObject info = infoPublic();
    info.insert(QStringLiteral("dataUrl"), dataUrl);
    userInfoPublic = compactInfo(info);
}

QJsonObject ZD_User::infoPrivate() const
{
    return readInfo(userInfoPrivate);
}

QByteArray ZD_User::publicKey() const
{
    return publicKeyForm == PemText ? userPublicKey : pemText(userPublicKey, publicKeyForm);
}

void ZD_User::setPublicKey(const QByteArray &key)
{
    for (const quint8 form : {RsaDer, SpkiDer}) {
        const QByteArray begin = "-----BEGIN " + pemLabel(form) + "-----\n";
        // A missing end line gives -1, which the size comparison below rejects together with an
        // end line that starts too early.
        const int end = key.indexOf("-----END ");
        if (!key.startsWith(begin) || end < begin.size())
            continue;
        // The body without its line breaks, in one pass: a key arrives with each contact.
        QByteArray body(end - begin.size(), Qt::Uninitialized);
        // Dropping characters can only shorten the body, so the buffer is large enough; truncate()
        // then cuts the tail that was never written.
        char *out = body.data();
        for (const char *in = key.constData() + begin.size(), *stop = key.constData() + end;
             in != stop; ++in) {
            if (*in != '\n')
                *out++ = *in;
        }
        body.truncate(int(out - body.constData()));
        const QByteArray der =
            QByteArray::fromBase64(body, QByteArray::AbortOnBase64DecodingErrors);
        // The same bytes are tried with and without the final line break. Only an exact match may
        // replace the text: a key broken at 76 characters decodes well but is rebuilt at 64, so it
        // stays as text.
        for (const quint8 variant : {form, quint8(form + 1)}) {
            if (!der.isEmpty() && pemText(der, variant) == key) {
                userPublicKey = der;
                publicKeyForm = variant;
                return;
            }
        }
    }
    // The text as given. A conversion's buffer may be larger than the key: keep what it needs.
    userPublicKey = key;
    userPublicKey.squeeze();
    publicKeyForm = PemText;
}

QJsonObject ZD_User::toJson() const
{
    // Not the inverse of fromJson(): the auth type is written under "authed" but read from "auth",
    // and the email, status and public key are left out.
    QJsonObject json = ZDModelAbstract::toJson();
    json.insert(QStringLiteral("info_public"), infoPublic());
    json.insert(QStringLiteral("info_private"), infoPrivate());
    json.insert(QStringLiteral("type"), QStringLiteral("user"));
    json.insert(QStringLiteral("authed"), authTypeToString(userAuthType));
    json.insert(QStringLiteral("unread_num"), unreadCount());
    json.insert(QStringLiteral("login"), userLogin);
    return json;
}

bool ZD_User::isMe() const
{
    return id() == ServerParameters::instance()->myUserId();
}

void ZD_User::setStatus(CLDeclarations::Status status)
{
    if (status == userStatus)
        return;
    // Stored before the signals, so slots that call status() already get the new value.
    userStatus = status;
    if (holder)
        emit holder->sgUserStatusChanged(this, status);
    emit sgStatusChanged(this, status);
}

void ZD_User::setAuthType(CLDeclarations::AuthType authType)
{
    if (authType == userAuthType)
        return;
    userAuthType = authType;
    if (holder)
        emit holder->sgUserAuthTypeChanged(this, authType);
    emit sgAuthTypeChanged(this, authType);
}

CLDeclarations::AuthType ZD_User::authTypeFromString(const QString &text)
{
    // The index is cast straight to the enum, so the table must follow the enum's numbering:
    // "deleted" gives 5. Unknown text falls through to Undefined.
    for (int i = 1; i < authTextCount; ++i) {
        if (text == QLatin1String(authTexts[i]))
            return CLDeclarations::AuthType(i);
    }
    return CLDeclarations::Undefined;
}

QString ZD_User::authTypeToString(CLDeclarations::AuthType authType)
{
    const int i = int(authType);
    // Values outside the table read as "undefined" instead of indexing past its end.
    return QLatin1String(i > 0 && i < authTextCount ? authTexts[i] : authTexts[0]);
}

CLDeclarations::Status ZD_User::statusFromString(const QString &text)
{
    // The match is exact and case-sensitive; an empty or unknown text counts as offline.
    return text == QLatin1String("online") ? CLDeclarations::Online : CLDeclarations::Offline;
}

QString ZD_User::statusToText(CLDeclarations::Status status)
{
    return status == CLDeclarations::Online ? QCoreApplication::translate("QObject", "online")
                                            : QCoreApplication::translate("QObject", "offline");
}
