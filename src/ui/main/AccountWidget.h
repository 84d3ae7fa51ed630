#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class Ui_AccountWidget;
class ZD_User;

// The account page of the settings section: the logged-in account's avatar, login, display name,
// password and server address, plus the administrator's search-code and invitation blocks. It
// talks to the server only through its signals.
class AccountWidget : public QWidget {
    Q_OBJECT
public:
    // Form errors found by validate(), one flag per finding.
    enum FormError {
        NameLength = 0x001,
        OldMissing = 0x002,
        NewMissing = 0x004,
        TooShort = 0x008,
        ConfirmationMissing = 0x010,
        Mismatch = 0x020,
        SameAsOld = 0x040,
        NoServerAddress = 0x080,
        BadSymbols = 0x100,
    };

    explicit AccountWidget(QWidget *parent = nullptr);
    ~AccountWidget() override;

    // The reply points at the dispatcher's local: read at once, never kept.
    void onAccountSettingsChangeResult(QJsonObject *reply);
    void setAdminMode(bool isAdmin);

    int validate();
    void showErrors(int errors);
    void clearInvalid();
    void loadAvatar();
    // The picture step without its file dialog. A file that gives no picture leaves the
    // account's picture as it was and says why.
    void useIconFile(const QString &path);

public slots:
    void loadAccount();
    void save();
    void selectIcon();
    void update();
    void reset();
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

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void createRequestUserSearchCode();

private:
    void askToLogOut();
    void showStatus(const QString &text, bool error);
    void inviteNewTeam();
    void showInfo(const QString &title);

    Ui_AccountWidget *form;
    // The fields' own placeholders, which error messages take the place of while they stand.
    QHash<QLineEdit *, QString> placeholders;
    // Owned by ContactList, which may drop it at log-out.
    QPointer<ZD_User> currentAccount;
};
