/*
 * Sends one typed text to a snapshot of the contact list, one recipient per timer tick.
 * pressSend() checks the text and the connection, takes the snapshot and calls sendNext(), which
 * walks it by index and starts the pause that calls it again, until finish() returns the form to
 * idle. A contact with a key goes straight to sendTo(); for one without, a key is requested and
 * the reply calls sendTo() or skip() later, while the walk goes on.
 */
#include "admin/MassMailingWidget.h"

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_MassMailingWidget.h"

namespace Administration {

namespace {

constexpr char MailingKind[] = "massMailing";

QString notAllText()
{
    return MassMailingWidget::tr("Нет соединения с сервером: рассылка дошла не до всех. Кому она "
                                 "не отправлена, указано ниже.");
}

} // namespace

MassMailingWidget::MassMailingWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MassMailingWidget)
    , contacts(ContactList::instance())
{
    ui->setupUi(this);
    ui->progressBar->setValue(0);
    connect(ui->sendBtn, &QPushButton::clicked, this, &MassMailingWidget::pressSend);
    ui->progressBar->hide();
    ui->progress->hide();
    ui->skipped->hide();
    ui->skipped->setTextFormat(Qt::PlainText); // names users
    ui->notice->hide();
    ui->notice->setTextFormat(Qt::PlainText);

    pause.setSingleShot(true);
    pause.setInterval(PauseMs);
    connect(&pause, &QTimer::timeout, this, &MassMailingWidget::sendNext);
    // The items go right after this signal: a running mailing must not reach them.
    connect(contacts, &ContactList::sgAboutToClear, this, &MassMailingWidget::abort);
}

MassMailingWidget::~MassMailingWidget()
{
    delete ui;
}

void MassMailingWidget::pressSend()
{
    if (sending)
        return;
    const QString typed = ui->message->toPlainText().trimmed();
    if (typed.isEmpty()) {
        ModalHooks::message(QMessageBox::Warning, this, tr("Пустое сообщение."),
                            tr("Отправляемое сообщение не может быть пустым."));
        return;
    }
    // size() counts UTF-16 units after trimming: 4096 pass, 4097 do not, and an emoji outside the
    // basic plane takes two.
    if (typed.size() > MaxLength) {
        ModalHooks::message(
            QMessageBox::Warning, this, tr("Превышенна максимальная длинна сообщения."),
            tr("Отправляемое сообщение не может быть длиннее %1 символов").arg(MaxLength));
        return;
    }

    // The text stays in the editor, and nothing is counted, while nothing would reach anyone.
    if (!UnsentNotice::canSend(ui->notice, MailingKind,
                               tr("Нет соединения с сервером: рассылка не отправлена. Отправьте её "
                                  "ещё раз, когда соединение восстановится.")))
        return;
    UnsentNotice::sent(ui->notice, MailingKind);

    text = typed;
    sending = true;
    ++mailing;
    skipped.clear();
    unreached.clear();
    ui->skipped->clear();
    ui->skipped->hide();
    ui->sendBtn->hide();
    ui->message->setReadOnly(true);
    ui->progressBar->show();
    // A snapshot: contacts added or removed meanwhile do not change this mailing.
    recipients.clear();
    for (ZD_User *user : contacts->users())
        recipients << QPointer<ZD_User>(user);
    next = 0;
    ui->count->setText(QString::number(recipients.size()));
    ui->value->setText(QString::number(0));
    ui->progressBar->setRange(0, recipients.size());
    ui->progressBar->setValue(0);
    sendNext();
}

// Take ourselves, A with a key, B not authorised and C without a key, on a working connection. The
// first call counts ourselves, sends to A and pauses; the second counts B, asks for C's key and
// pauses; the third finds nobody left and finishes. The bar stands at 3 of 4 until C's key arrives
// and its message goes out.
void MassMailingWidget::sendNext()
{
    while (sending && next < recipients.size()) {
        ZD_User *user = recipients.at(next++);
        // Gone since the snapshot, ourselves, or not (or no longer) authorised: no pause.
        if (!user || user->id() == ServerParameters::instance()->myUserId() ||
            user->authType() != CLDeclarations::Authed) {
            progressStep();
            continue;
        }
        if (!user->lastKey().isEmpty()) {
            sendTo(user, text);
        } else if (canReach(user)) {
            QPointer<MassMailingWidget> self(this);
            QPointer<ZD_User> peer(user);
            const QString copy = text;
            // finish() leaves this number alone, so a reply that comes after the last pause still
            // gets its message out.
            const int asked = mailing;
            ZD_Crypt::instance()->requestGroupKey(
                user,
                [self, peer, copy, asked] {
                    if (!self || !peer || self->mailing != asked)
                        return;
                    if (peer->lastKey().isEmpty())
                        self->skip(peer, Unsent::NoKey);
                    else
                        self->sendTo(peer, copy);
                },
                std::nullopt,
                [self, peer, asked] {
                    // The connection went with the request.
                    if (!self || !peer || self->mailing != asked)
                        return;
                    UnsentNotice::tell(self->ui->notice, MailingKind, notAllText());
                    self->skip(peer, Unsent::NoConnection);
                });
        }
        // Starts without waiting for a requested key, so one slow reply does not hold up the
        // others.
        pause.start();
        return;
    }
    if (sending)
        finish();
}

// Also ends an aborted mailing, so mailingFinished() does not mean that everyone was reached. It
// is emitted last, when isSending() is already false.
void MassMailingWidget::finish()
{
    sending = false;
    pause.stop();
    recipients.clear();
    ui->progressBar->hide();
    ui->progress->hide();
    ui->message->setReadOnly(false);
    ui->sendBtn->show();
    emit mailingFinished();
}

// The number changes even when idle, because key replies can outlive finish().
void MassMailingWidget::abort()
{
    // Replies still pending for this mailing are dropped with it.
    ++mailing;
    if (sending)
        finish();
}

// Encryption comes before the connection check, so a contact whose key is unusable is listed as
// having no key even when the server is away too. Only a message past both checks is counted.
void MassMailingWidget::sendTo(ZD_User *user, const QString &message)
{
    const QByteArray key = user->lastKey();
    const QByteArray cipher = ZD_Crypt::encrypt(message.toUtf8(), key);
    // A key too short to use counts as none.
    if (cipher.isEmpty()) {
        skip(user, Unsent::NoKey);
        return;
    }
    if (!canReach(user))
        return;
    progressStep();
    WSClient::instance()->sendMessage(user->id(), QString::fromLatin1(cipher.toBase64()),
                                      user->lastKeyVersion());
}

// On false the user is already listed, so callers must not call skip() again.
bool MassMailingWidget::canReach(ZD_User *user)
{
    if (UnsentNotice::canSend(ui->notice, MailingKind, notAllText()))
        return true;
    skip(user, Unsent::NoConnection);
    return false;
}

// Keeps the name, not the pointer, so the entry outlives the contact. The label is rebuilt from
// both lists each time: two names without a key and one without a connection give two lines.
void MassMailingWidget::skip(ZD_User *user, Unsent why)
{
    QStringList lines;
    if (why == Unsent::NoKey) {
        skipped << user->name();
    } else {
        unreached << user->name();
    }
    if (!skipped.isEmpty())
        lines << tr("Не отправлено, нет ключа диалога: %1").arg(skipped.join(QStringLiteral(", ")));
    if (!unreached.isEmpty())
        lines << tr("Не отправлено, нет соединения с сервером: %1")
                     .arg(unreached.join(QStringLiteral(", ")));
    ui->skipped->setText(lines.join(QLatin1Char('\n')));
    ui->skipped->show();
}

// The bar's value is itself the counter and the label copies it. skip() does not come here, so
// contacts listed as not sent leave the bar short of its maximum.
void MassMailingWidget::progressStep()
{
    ui->progressBar->setValue(ui->progressBar->value() + 1);
    ui->value->setText(QString::number(ui->progressBar->value()));
}

} // namespace Administration
