/*
 * Declares an account page that can be driven and then questioned. The slots and setAdminMode()
 * write to the private fields, and the getters return copies of them. No method clears what was
 * recorded, so a second scenario on the same object sees the first one's counts. The signals are
 * emitted by none of its methods; Qt makes them public, so the holder can emit them.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

// The account page of the settings section. Stand-in: its title, and what it was told.
class AccountWidget : public QWidget {
    Q_OBJECT
public:
    explicit AccountWidget(QWidget *parent = nullptr);

    void setAdminMode(bool isAdmin);

    // Test seams.
    int loads() const { return loadCount; }
    int resets() const { return resetCount; }
    // One entry for each call, repeats included, oldest first.
    QList<bool> adminModes() const { return adminFlags; }
    QJsonObject lastAccountSettingsChangeResult() const { return accountSettingsResult; }
    QJsonObject lastUserSearchCode() const { return userSearchCode; }
    QJsonObject lastSendInvite() const { return sendInviteResult; }

public slots:
    void loadAccount();
    void reset();
    // The reply points at the dispatcher's local: copied here.
    void onAccountSettingsChangeResult(QJsonObject *reply);
    void responseUserSearchCode(const QJsonObject &response);
    void responseSendInvite(const QJsonObject &response);

signals:
    void saveAccountSettings(const QString &name, const QString &oldPassword,
                             const QString &newPassword);
    void saveUserInfo(const QJsonObject &obj);
    void logout();
    void newWatchedWidget(QWidget *widget);
    void requestUserSearchCode();
    void sendInvite(const QString &email, int langCode);

private:
    int loadCount = 0;
    int resetCount = 0;
    QList<bool> adminFlags;
    QJsonObject accountSettingsResult;
    QJsonObject userSearchCode;
    QJsonObject sendInviteResult;
};
