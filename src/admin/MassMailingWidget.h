#pragma once

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

class ContactList;
class ZD_User;

namespace Ui {
class MassMailingWidget;
}

namespace Administration {

// Sends one text to every authorised contact, each as an ordinary dialog message encrypted
// with that dialog's newest key, one recipient per pause. The pauses are a timer, not a nested
// event loop: the widget or any contact may go while the mailing runs. A contact whose dialog
// has no key, even after asking the server, gets nothing and is listed under the progress; so
// is one it could not be sent to for want of a connection. Only what went out is counted.
class MassMailingWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLength = 4096;
    static constexpr int PauseMs = 200;

    explicit MassMailingWidget(QWidget *parent = nullptr);
    ~MassMailingWidget() override;

    bool isSending() const { return sending; }
    // Names of the contacts left out for want of a dialog key, in the order they were found.
    QStringList skippedContacts() const { return skipped; }
    // Names of the contacts not sent to for want of a connection, in the order they came.
    QStringList unreachedContacts() const { return unreached; }
    // Test seam: the pause between two recipients.
    QTimer *pauseTimer() { return &pause; }

signals:
    // Declared for a sending path through signals; the widget sends through the connection.
    void sendMessage(int id, QString msg, int keyVersion);
    void mailingFinished();

private slots:
    void pressSend();

private:
    // Hands the next recipients their text, up to the next one that needs a pause.
    void sendNext();
    void finish();
    // Back to idle at once: the contact list is going (log-out) or was replaced.
    void abort();
    void sendTo(ZD_User *user, const QString &text);
    // True when what goes to the user now reaches the server; else the user is listed.
    bool canReach(ZD_User *user);
    enum class Unsent { NoKey, NoConnection };
    void skip(ZD_User *user, Unsent why);
    void progressStep();

    Ui::MassMailingWidget *ui;
    ContactList *contacts;
    QTimer pause;
    QVector<QPointer<ZD_User>> recipients;
    int next = 0;
    QString text;
    bool sending = false;
    // Key replies of an earlier mailing, or of one cut short, must not act on a later one.
    int mailing = 0;
    QStringList skipped;
    QStringList unreached;
};

} // namespace Administration
