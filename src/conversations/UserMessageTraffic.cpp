// What the dialog sends and what it shows of what arrives.
#include "conversations/UserMessageWidget.h"

#include "app/ServerParameters.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonAdapter.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "common/Helpers.h"
#include "contacts/ZD_User.h"
#include "conversations/ConferenceLink.h"
#include "conversations/ConversationTraffic.h"
#include "conversations/Logging.h"
#include "conversations/MessagePieces.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStyle>
#include <QWidgetAction>

#include <exception>

namespace {

bool countsAsRead(const BaseMessage *message)
{
    if (message->kind == BaseMessage::User)
        return true;
    return dynamic_cast<const SystemCallMessage *>(message)
           || dynamic_cast<const SystemContactDeleteMessage *>(message)
           || dynamic_cast<const SystemGkRequestMessage *>(message)
           || dynamic_cast<const SystemGkSentMessage *>(message)
           || dynamic_cast<const SystemSubscribeAnswerMessage *>(message)
           || dynamic_cast<const SystemSubscribeRequestMessage *>(message);
}

// A dialog's texts are locked with the dialog's key, asked of the server for the peer.
conversation::KeySource dialogKeys(ZD_User *user)
{
    return {user, [user](std::function<void()> done, std::optional<int> version) {
                ZD_Crypt::instance()->requestGroupKey(user, std::move(done), version);
            }};
}

} // namespace

// --- sending ------------------------------------------------------------------------------

void UserMessageWidget::sendMessageEnter()
{
    // Without a connection or a dialog key the text would be lost: it stays for the user to
    // send again.
    const QString text =
        conversation::takeTypedText(textEdit, user, keyNotice, [this] { askForDialogKey(); });
    if (text.isEmpty())
        return;
    switch (sdType) {
    case Msg_SD_Widget::SD_ONCE:
        sendMessageEv(text);
        if (picker)
            picker->resetToOff();
        break;
    case Msg_SD_Widget::SD_ALWAYS:
        sendMessageEv(text);
        break;
    default:
        sendMessage(text);
        break;
    }
}

void UserMessageWidget::askForDialogKey()
{
    conversation::askForKey(
        dialogKeys(user), keyNotice,
        tr("Нет ключа переписки: он запрошен у сервера, сообщение не отправлено. "
           "Отправьте его ещё раз, когда ключ придёт."));
}

void UserMessageWidget::createConferenceLink()
{
    conversation::postConferenceRequest(
        *networkManager,
        conversation::conferenceRoomId(conversation::dialogRoomSource(ownId, contactId)),
        tr("Korvain Private Room"), [this](QNetworkReply *reply) { onConferenceReply(reply); });
}

void UserMessageWidget::onConferenceReply(QNetworkReply *reply)
{
    const QString link = conversation::conferenceLink(reply, false);
    if (link.isEmpty())
        return;
    const QString text =
        tr("Присоединяйтесь к видеоконференции.\nНажимая на эту ссылку, Вы покидаете Защищённый "
           "периметр Korvain и переходите в режим Открытой Конференции\n")
        + link;
    // Without a connection or a dialog key the invitation would be lost: it waits in the field
    // like typed text.
    if (!conversation::keptUnsent(textEdit, user, text, keyNotice, [this] { askForDialogKey(); }))
        sendMessage(text);
}

void UserMessageWidget::sendMessage(const QString &text)
{
    sendPieces(text, false);
}

void UserMessageWidget::sendMessageEv(QString msg)
{
    sendPieces(msg, true);
}

void UserMessageWidget::sendPieces(QString text, bool selfDestructing)
{
    conversation::sendInPieces(user, text, PieceLength,
                               [this, selfDestructing](const QString &piece, int keyVersion) {
                                   if (selfDestructing)
                                       emit sgNewSDMessage(contactId, piece, sdTime, keyVersion);
                                   else
                                       emit newMessage(contactId, piece, keyVersion);
                               });
}

UserMessageWidget::EncryptedPiece UserMessageWidget::encryptMessage(const QString &text) const
{
    EncryptedPiece piece;
    piece.text = conversation::encryptedWithNewestKey(user, text);
    if (!piece.text.isEmpty())
        piece.keyVersion = user->lastKeyVersion();
    return piece;
}

void UserMessageWidget::createSDMenu()
{
    picker = new Msg_SD_Widget;
    connect(picker, &Msg_SD_Widget::sgGetTimeMsg, this, &UserMessageWidget::setTypeMsgSD);
    sdMenu = new QMenu(this);
    sdMenu->setObjectName(QStringLiteral("sd_menu"));
    auto *action = new QWidgetAction(sdMenu);
    action->setDefaultWidget(picker);
    sdMenu->addAction(action);
    connect(sdMenu, &QMenu::triggered, this, &UserMessageWidget::openMenuMsgTimeLive);
}

void UserMessageWidget::openMenuMsgTimeLive()
{
    if (sdMenu)
        sdMenu->popup(sdButton->mapToGlobal(QPoint(-130, -190)));
}

void UserMessageWidget::setTypeMsgSD(Msg_SD_Widget::TYPE_SD_MSG typeMsg, int time)
{
    if (typeMsg < Msg_SD_Widget::SD_OFF || typeMsg > Msg_SD_Widget::SD_ALWAYS)
        return;
    sdType = typeMsg;
    sdTime = time;
    updateSDButton();
}

void UserMessageWidget::updateSDButton()
{
    if (!sdButton)
        return;
    sdButton->setProperty("active", sdType != Msg_SD_Widget::SD_OFF);
    // The menu that made the choice took the pointer without a leave reaching the button: its
    // hover is read from where the pointer is now, or the look keeps a highlight nobody points at.
    sdButton->setProperty("hover",
                          sdButton->rect().contains(sdButton->mapFromGlobal(QCursor::pos())));
    sdButton->style()->unpolish(sdButton);
    sdButton->style()->polish(sdButton);
}

void UserMessageWidget::saveToFavorites(QString msg)
{
    conversation::sealForFavourites(this, keyNotice, msg,
                                    [this](int accountId, const QString &text, int keyVersion) {
                                        emit newMessage(accountId, text, keyVersion);
                                    });
}

// --- receiving ----------------------------------------------------------------------------

void UserMessageWidget::noteId(const QJsonObject &json)
{
    conversation::queueReceipt(pendingRead, json);
}

void UserMessageWidget::flush(bool markreaded)
{
    if (markreaded)
        markUnread();
}

void UserMessageWidget::markUnread()
{
    for (const QList<int> &batch : conversation::takeReceiptBatches(pendingRead, ReadBatch))
        emit sgMarkReaded(contactId, batch);
}

void UserMessageWidget::showMessage(const QJsonObject &json)
{
    BaseMessage *message = nullptr;
    try {
        message = adapter->getMessage(json);
    } catch (const std::exception &) {
        showUndecrypted(json);
        return;
    }
    if (message)
        view->addMessage(message);
}

void UserMessageWidget::showUndecrypted(const QJsonObject &json)
{
    if (BaseMessage *row = conversation::undecryptedRow(json))
        view->addMessage(row);
}

void UserMessageWidget::messageReceive(QJsonObject *json, bool markreaded, bool retry)
{
    if (!json)
        return;
    const QString command = json->value(QLatin1String("command")).toString();
    if (command == QLatin1String("newmsg") || command == QLatin1String("newmsg_sd"))
        noteId(*json);
    flush(markreaded);
    BaseMessage *message = nullptr;
    try {
        message = adapter->getMessage(*json);
    } catch (const std::exception &) {
        if (retry) {
            // The keys were fetched and still do not open it: say so in the history.
            showUndecrypted(*json);
            return;
        }
        const QJsonObject copy = *json;
        conversation::afterKey(
            dialogKeys(user), this,
            [this, copy, markreaded] {
                QJsonObject again = copy;
                messageReceive(&again, markreaded, true);
            },
            conversation::keyVersionOf(copy));
        return;
    }
    if (message)
        view->addMessage(message);
}

void UserMessageWidget::showSDMessage(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    BaseMessage *message = nullptr;
    try {
        message = adapter->getMessage(*json);
    } catch (const std::exception &) {
        return;
    }
    if (!message)
        return;
    const int id = message->id;
    view->updateMessage(message);
    pendingRead.append(id);
    flush(markreaded);
}

void UserMessageWidget::requestGK(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    flush(markreaded);
    noteId(*json);
    showMessage(*json);
}

void UserMessageWidget::GKSent(QJsonObject *json, bool markreaded)
{
    requestGK(json, markreaded);
}

void UserMessageWidget::contactDeleted(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    noteId(*json);
    flush(markreaded);
    showMessage(*json);
}

void UserMessageWidget::fileReceive(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    BaseMessage *message = nullptr;
    try {
        message = adapter->getMessage(*json);
    } catch (const std::exception &) {
        noteId(*json);
        showUndecrypted(*json);
        flush(markreaded);
        return;
    }
    noteId(*json);
    // The own upload's record replaces its placeholder; a second record with that key is only
    // added.
    conversation::replacePlaceholder(model, finishedUploadIds, message);
    if (message)
        view->addMessage(message);
    flush(markreaded);
}

void UserMessageWidget::subscribeRequest(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    flush(markreaded);
    showMessage(*json);
}

void UserMessageWidget::subscribeCanceled(QJsonObject *json, bool markreaded)
{
    subscribeRequest(json, markreaded);
}

void UserMessageWidget::subscribeAccepted(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    flush(markreaded);
    showMessage(*json);
    footer->setEnabled(true);
    textEdit->setPlaceholderText(QString());
    canCall = true;
}

void UserMessageWidget::contactSent(QJsonObject *json)
{
    if (json)
        showMessage(*json);
}

void UserMessageWidget::removeMessage(int messageId)
{
    model->removeMessage(messageId);
}

void UserMessageWidget::markMessagesRead(const QList<int> &ids)
{
    model->markMessagesAsRead(ids);
}

// --- history ------------------------------------------------------------------------------

void UserMessageWidget::loadHistory()
{
    qCInfo(lcUserMessageWidget) << "void UserMessageWidget::loadHistory()";
    model->checkAndSetReadyToLoad();
    requestedOldestId = adapter->oldestMessageId();
    emit getHistory(contactId, requestedOldestId);
}

void UserMessageWidget::tryToLoadMoreMessages()
{
    qCInfo(lcUserMessageWidget) << "void UserMessageWidget::tryToLoadMoreMessages()";
    const QString oldest = adapter->oldestMessageId();
    if (conversation::nextPageDue(model, requestedOldestId, oldest))
        emit getHistory(contactId, oldest);
}

void UserMessageWidget::loadMessages(const QJsonArray &items, bool)
{
    // What the page shows already is not read again: a reply repeated, or one nobody asked for,
    // costs only what it brings that is new.
    const QJsonArray records =
        conversation::unshownRecords(items, [this](int id) { return model->holds(id); });
    QVector<BaseMessage *> messages;
    try {
        // Only what the page takes is made: a page of thousands costs what it shows.
        messages = adapter->getMessages(records, false, ChatModel::MostTakenPerPage);
    } catch (const std::exception &) {
        messages.clear();
    }
    // A full page of records that show nothing (hidden calls, a third party's, messages shown
    // already) is not the start of the history: the page before it is asked for at once, under
    // the loading row.
    if (conversation::emptyPageSkipped(messages.isEmpty(), items.size(), adapter->oldestMessageId(),
                                       requestedOldestId)) {
        model->prepareToLoadHistory();
        emit getHistory(contactId, requestedOldestId);
        return;
    }
    if (conversation::nothingNew(model, items, records))
        return;
    model->prepareToLoadHistory();
    for (const BaseMessage *message : qAsConst(messages)) {
        if (countsAsRead(message))
            pendingRead.append(message->id);
    }
    view->loadMoreMessages(messages);
    markUnread();
}

void UserMessageWidget::clearHistory()
{
    adapter->resetOldestMessageId();
    model->clear();
}

void UserMessageWidget::resetView()
{
    view->resetView();
}

// --- keys ---------------------------------------------------------------------------------

void UserMessageWidget::sendGkToContact()
{
    // Its public key asked for each time: the keys are sealed for the one it holds now.
    conversation::handOverKeys(this, keyNotice, model, user, true, [this] {
        // The dialog's keys, held on the peer's item, go to the peer as they are held.
        const QHash<int, CLDeclarations::GKData> wrapped =
            conversation::sealedKeys(user, user->keys(), conversation::Validity::AsHeld);
        if (!wrapped.isEmpty())
            emit sgSendGKToUser(user->id(), wrapped);
    });
}
