// The system rows of the history: dividers and headers, undecryptable, unknown and loading
// rows, key exchange, subscription, call and contact notices.
#include "chat/HistoryRows.h"

#include "app/Settings.h"
#include "chat/HistoryStyle.h"
#include "chat/MessageWidget.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemChatUpdateMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemContactUpdateMessage.h"
#include "chat/SystemDateDividerMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemLoadingMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/SystemUserNameMessage.h"
#include "chat/UnknownMessage.h"
#include "contacts/ZD_User.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/UnsentNotice.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMovie>
#include <QPointer>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QString tr(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// Key, subscription, call and contact rows share one context.
QString rowTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

QLabel *fixedLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// A plain row: one centred line.
QWidget *noticeRow(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(fixedLabel(text), 0, Qt::AlignHCenter);
    return row;
}

// The outgoing form of a request: one line that keeps to its text's width.
QWidget *ownRequestRow(const QString &text)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    QLabel *label = fixedLabel(text);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(label);
    return row;
}

QZDLabel *answerButton(const QString &text, const char *objectName)
{
    auto *button = new QZDLabel(text);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

// Takes the answer buttons of a row out once it was answered; the row became lower.
void dropAnswers(QVBoxLayout *outer, QHBoxLayout *answers)
{
    while (QLayoutItem *item = answers->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later: the clicked button is still in its own mouse handler.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    outer->removeItem(answers);
    delete answers;
}

QLocale interfaceLocale()
{
    // The setting holds a language name ("English", "Russian", "System"); QLocale reads a
    // name like that as the C locale, so the names are mapped here. Read each time: a saved
    // change shows in the next date line, without waiting for the next start.
    const QString language = KorvainSettings::Settings::instance()->language();
    if (language == QLatin1String("Russian"))
        return QLocale(QLocale::Russian);
    if (language == QLatin1String("English"))
        return QLocale(QLocale::English);
    return QLocale::system();
}

} // namespace

QWidget *HistoryRows::dateDivider(SystemDateDividerMessage *message)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("systemDateDividerMessageWidget"));
    auto *layout = new QHBoxLayout(row);
    auto *left = new QFrame;
    left->setFrameShape(QFrame::HLine);
    auto *right = new QFrame;
    right->setFrameShape(QFrame::HLine);
    QLabel *date =
        fixedLabel(interfaceLocale().toString(message->time, QStringLiteral("dd MMMM yyyy")));
    date->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    layout->addWidget(left);
    layout->addWidget(date);
    layout->addWidget(right);
    return row;
}

QWidget *HistoryRows::senderHeader(SystemUserNameMessage *message)
{
    auto *label = new QLabel(message->userInfo().name.toHtmlEscaped());
    // Escaped, and read as markup, so the name shows exactly as it is.
    label->setTextFormat(Qt::RichText);
    label->setObjectName(QStringLiteral("systemUserNameMessageWidget"));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QWidget *HistoryRows::unknownRow(UnknownMessage *)
{
    // The record type came from the server and is never shown.
    auto *label = new QLabel(tr("UnknownMessage", "Не поддерживаемый тип сообщения."));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(40);
    return label;
}

QWidget *HistoryRows::undecryptedRow(SystemUndecryptedMessage *message)
{
    auto *row = new MessageWidget;
    auto *layout = new QVBoxLayout(row);
    auto *text = new QLabel(tr("SystemUndecryptedMessage", "Невозможно расшифровать сообщение."));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    if (!message->payload.toBool())
        return row;
    auto *answers = new QHBoxLayout;
    QZDLabel *request =
        answerButton(tr("SystemUndecryptedMessage", "Запросить ключи"), "acceptButton");
    answers->addWidget(request, 0, Qt::AlignHCenter);
    layout->addLayout(answers);
    QObject::connect(request, &QZDLabel::clicked, request,
                     [=, held = MessageGuard<SystemUndecryptedMessage>(message)] {
                         // The row went with its message: nothing is asked for.
                         if (!held)
                             return;
                         // Without a connection the page says why nothing was asked for, and
                         // the button stays for a request once the connection is back.
                         const bool goes = UnsentNotice::canSend();
                         emit row->requestGk();
                         if (!goes || !held)
                             return;
                         // One request per row, also across rebuilt widgets.
                         held->payload = false;
                         dropAnswers(layout, answers);
                         emit row->updateLayout();
                     });
    return row;
}

QWidget *HistoryRows::loadingRow(SystemLoadingMessage *)
{
    auto *label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    auto *movie = new QMovie(historyStylePath(QStringLiteral("/pics/loaders/loading.gif")), {},
                             label);
    label->setMovie(movie);
    movie->start();
    return label;
}

QWidget *HistoryRows::keyRequestRow(SystemGkRequestMessage *message)
{
    const SystemGkRequestMessage::GkRequestInfo info = message->requestInfo();
    if (info.outgoing)
        return ownRequestRow(rowTr("Вы запросили доступ к истории переписки."));
    auto *row = new MessageWidget;
    auto *layout = new QVBoxLayout(row);
    QLabel *text =
        fixedLabel(info.senderName + rowTr(" запросил доступ к истории переписки."));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0);
    if (!info.mayAnswer || !info.pending)
        return row;
    auto *answers = new QHBoxLayout;
    QZDLabel *send = answerButton(rowTr("Отправить ключи"), "acceptButton");
    QZDLabel *reject = answerButton(rowTr("Отклонить запрос"), "rejectButton");
    answers->addWidget(send, 0, Qt::AlignHCenter);
    answers->addWidget(reject, 0, Qt::AlignHCenter);
    layout->addLayout(answers);
    const auto answer = [=, held = MessageGuard<SystemGkRequestMessage>(message)](bool sendKeys) {
        if (!held)
            return;
        if (sendKeys) {
            // Without a connection the page says why the keys did not go, and the request
            // stays unanswered. Told first, the page finds it still pending: should the keys
            // not go after all, the page makes it answerable again.
            const bool goes = UnsentNotice::canSend();
            emit row->sendGk(info.senderId);
            if (!goes || !held)
                return;
        }
        SystemGkRequestMessage::GkRequestInfo answered = info;
        answered.pending = false;
        held->payload = QVariant::fromValue(answered);
        dropAnswers(layout, answers);
        emit row->updateLayout();
    };
    QObject::connect(send, &QZDLabel::clicked, send, [=] { answer(true); });
    QObject::connect(reject, &QZDLabel::clicked, reject, [=] { answer(false); });
    return row;
}

QWidget *HistoryRows::keysSentRow(SystemGkSentMessage *message)
{
    const SystemGkSentMessage::GkSentInfo info = message->sentInfo();
    QString text;
    if (!info.from)
        text = rowTr("Доступ к истории переписки был восстановлен");
    else if (info.from->isMe())
        text = rowTr("Вы восстановили %1 доступ к истории переписки")
                   .arg(info.to ? info.to->name() : QString());
    else if (info.to && info.to->isMe())
        text = rowTr("%1 восстановил вам доступ к истории переписки").arg(info.from->name());
    else
        text = rowTr("%1 восстановил %2 доступ к истории переписки")
                   .arg(info.from->name(), info.to ? info.to->name() : QString());
    return noticeRow(text);
}

QWidget *HistoryRows::subscribeRequestRow(SystemSubscribeRequestMessage *message)
{
    const SystemSubscribeRequestMessage::SubscribeRequestInfo info = message->requestInfo();
    if (info.outgoing)
        return ownRequestRow(rowTr("Вы отправили запрос на авторизацию."));
    auto *row = new MessageWidget;
    auto *layout = new QVBoxLayout(row);
    QLabel *text = fixedLabel(rowTr("Запрос на авторизацию контакта."));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0);
    if (!info.pending)
        return row;
    auto *answers = new QHBoxLayout;
    // Wide spacers on both sides keep the two buttons together in the middle.
    answers->addItem(new QSpacerItem(99999, 1, QSizePolicy::Minimum, QSizePolicy::Minimum));
    QZDLabel *accept = answerButton(rowTr("Авторизовать"), "acceptButton");
    QZDLabel *reject = answerButton(rowTr("Отклонить"), "rejectButton");
    answers->addWidget(accept);
    answers->addWidget(reject);
    answers->addItem(new QSpacerItem(99999, 1, QSizePolicy::Minimum, QSizePolicy::Minimum));
    layout->addLayout(answers);
    const auto answer =
        [=, held = MessageGuard<SystemSubscribeRequestMessage>(message)](bool accepted) {
            if (!held)
                return;
            // Without a connection the page says why the answer did not go, and the request
            // stays unanswered, its buttons there for an answer once the connection is back.
            const bool goes = UnsentNotice::canSend();
            if (accepted)
                emit row->subscribeAccepted();
            else
                emit row->subscribeCanceled();
            if (!goes || !held)
                return;
            SystemSubscribeRequestMessage::SubscribeRequestInfo answered = info;
            answered.pending = false;
            held->payload = QVariant::fromValue(answered);
            dropAnswers(layout, answers);
            emit row->updateLayout();
        };
    QObject::connect(accept, &QZDLabel::clicked, accept, [=] { answer(true); });
    QObject::connect(reject, &QZDLabel::clicked, reject, [=] { answer(false); });
    return row;
}

QString HistoryRows::callText(int callKind, bool outgoing)
{
    switch (callKind) {
    case 0:
        return outgoing ? rowTr("Исходящий вызов.") : rowTr("Входящий вызов.");
    case 1:
        return outgoing ? rowTr("Входящий вызов принят.") : rowTr("Исходящий вызов принят.");
    case 2:
        return outgoing ? rowTr("Входящий вызов отклонен.") : rowTr("Исходящий вызов отклонен.");
    case 3:
        return rowTr("Пропущенный вызов.");
    default:
        return QString();
    }
}

QString HistoryRows::subscribeAnswerText(int answer, bool outgoing)
{
    switch (answer) {
    case 0:
        return outgoing ? rowTr("Вы авторизовали собеседника.")
                        : rowTr("Ваш запрос авторизации принят.");
    case 1:
        return outgoing ? rowTr("Вы отклонили запрос авториации.")
                        : rowTr("Собеседник отклонил ваш запрос авторизации.");
    default:
        return QString();
    }
}

QWidget *HistoryRows::subscribeAnswerRow(SystemSubscribeAnswerMessage *message)
{
    return noticeRow(subscribeAnswerText(message->answer, message->payload.toBool()));
}

QWidget *HistoryRows::callRow(SystemCallMessage *message)
{
    return noticeRow(callText(message->callKind, message->payload.toBool()));
}

QWidget *HistoryRows::contactDeleteRow(SystemContactDeleteMessage *message)
{
    return noticeRow(message->payload.toBool() ? rowTr("Вы удалили собеседника из контактов.")
                                               : rowTr("Собеседник удалил Вас из контактов."));
}

QWidget *HistoryRows::contactUpdateRow(SystemContactUpdateMessage *)
{
    return noticeRow(rowTr("Контакт обновлен."));
}

QWidget *HistoryRows::chatUpdateRow(SystemChatUpdateMessage *)
{
    return noticeRow(rowTr("Чат обновлен."));
}
