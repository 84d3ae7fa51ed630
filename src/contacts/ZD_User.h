#pragma once

#include "contacts/ZDBaseChat.h"

#include <QJsonObject>

// A person known to the account: a contact, the account itself, or a chat member who is not a
// contact.
class ZD_User : public ZDBaseChat {
    Q_OBJECT
public:
    explicit ZD_User(const QJsonObject &json, QObject *parent = nullptr);

    // Only the keys present change their field; the id never changes here.
    void fromJson(const QJsonObject &json);
    QJsonObject toJson() const override;

    bool isMe() const;

    QString login() const { return userLogin; }
    QString email() const { return userEmail; }
    int groupId() const { return userGroupId; }
    void resetGroupId() { userGroupId = 0; }

    CLDeclarations::Status status() const { return userStatus; }
    void setStatus(CLDeclarations::Status status);
    CLDeclarations::AuthType authType() const { return userAuthType; }
    void setAuthType(CLDeclarations::AuthType authType);

    // The contact's RSA public key in PEM form, exactly as it was set.
    QByteArray publicKey() const;
    void setPublicKey(const QByteArray &key);
    bool hasPublicKey() const { return !userPublicKey.isEmpty(); }

    QJsonObject infoPublic() const;
    // The avatar's data URL inside the public information.
    void setDataUrl(const QString &dataUrl);
    QJsonObject infoPrivate() const;

    static CLDeclarations::AuthType authTypeFromString(const QString &text);
    static QString authTypeToString(CLDeclarations::AuthType authType);
    static CLDeclarations::Status statusFromString(const QString &text);
    static QString statusToText(CLDeclarations::Status status);

signals:
    void sgStatusChanged(ZD_User *user, CLDeclarations::Status status);
    void sgAuthTypeChanged(ZD_User *user, CLDeclarations::AuthType authType);

private:
    // Compact JSON, read back when asked for: held for every contact, a parsed object takes
    // several times the room of its text.
    QByteArray userInfoPublic;
    QByteArray userInfoPrivate;
    // Held for every contact: as DER when the PEM text is laid out as publicKey() would write it
    // again (a third smaller), else as the text given.
    QByteArray userPublicKey;
    quint8 publicKeyForm = 0;
    int userGroupId = 0;
    QString userLogin;
    QString userEmail;
    // Kept here for the one group that holds the user (a contact is in one group), rather than
    // in an index of every group: its number (0: none) and the user's place in its list.
    friend class ZD_Group;
    int heldByGroup = 0;
    int placeInGroup = -1;
    CLDeclarations::Status userStatus = CLDeclarations::Offline;
    CLDeclarations::AuthType userAuthType = CLDeclarations::Undefined;
};
