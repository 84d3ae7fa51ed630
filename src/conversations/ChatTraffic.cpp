// What the group chat page sends and what it shows of what arrives.
#include "conversations/ChatWidget.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonChatAdapter.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ConferenceLink.h"
#include "conversations/ConversationTraffic.h"
#include "conversations/Logging.h"
#include "conversations/MessagePieces.h"
#include "conversations/UploadPlaceholder.h"
#include "core/crypto/ZD_Crypt.h"
#include "files/FileSaving.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkReply>

#include <exception>

namespace {

bool countsAsRead(const BaseMessage *message)
{
    return message->kind == BaseMessage::User
           || dynamic_cast<const SystemGkRequestMessage *>(message)
           || dynamic_cast<const SystemGkSentMessage *>(message);
}

// A member of the chat as a contact or as a user known from chats only; null for anyone else.
ZD_User *memberItem(const ZD_Chat *chat, int userId)
{
    if (!chat->hasMember(userId))
        return nullptr;
    ContactList *list = ContactList::instance();
    ZD_User *user = list->findUser(userId);
    return user ? user : list->findChatOnlyUser(userId);
}

// Without a loop of its own: an announced upload fails inside the server's reply to it.
void tellFileTooLarge(ChatWidget *page)
{
    ModalHooks::openMessage(QMessageBox::Warning, page, ChatWidget::tr("Внимание"),
                            ChatWidget::tr("Максимальный размер файла составляет %1")
                                .arg(fileSizeText(ServerParameters::instance()->maxFileSize())));
}

// A chat's texts are locked with the chat's key, asked of the server for the chat.
conversation::KeySource chatKeys(ZD_Chat *chat)
{
    return {chat, [chat](std::function<void()> done, std::optional<int> version) {
                ZD_Crypt::instance()->requestChatKey(chat, std::move(done), version);
            }};
}

} // namespace

// --- sending ------------------------------------------------------------------------------

void ChatWidget::sendMessageEnter()
{
    // Without a connection or a chat key the text would be lost: it stays for the user to send
    // again.
    const QString text =
        conversation::takeTypedText(textEdit, groupChat, keyNotice, [this] { askForChatKey(); });
    if (!text.isEmpty())
        sendMessage(text);
}

void ChatWidget::askForChatKey()
{
    conversation::askForKey(chatKeys(groupChat), keyNotice,
                            tr("Нет ключа чата: он запрошен, сообщение не отправлено. "
                               "Отправьте его ещё раз, когда ключ придёт."));
}

bool ChatWidget::sendMessage(QString msg)
{
    if (!conversation::holdsKey(groupChat))
        return msg.isEmpty();
    conversation::sendInPieces(groupChat, msg, PieceLength,
                               [this](const QString &piece, int keyVersion) {
                                   emit newMessage(chatId, piece, keyVersion);
                               });
    return true;
}

QString ChatWidget::encryptMessage(const QString &text) const
{
    return conversation::encryptedWithNewestKey(groupChat, text);
}

void ChatWidget::saveToFavorites(QString msg)
{
    // Addressed by the account id the page was opened under.
    conversation::sealForFavourites(this, keyNotice, msg,
                                    [this](int, const QString &text, int keyVersion) {
                                        emit newFavoritesMessage(ownId, text, keyVersion);
                                    });
}

void ChatWidget::createConferenceLink()
{
    conversation::postConferenceRequest(
        networkManager, conversation::conferenceRoomId(conversation::chatRoomSource(chatId)),
        conversation::conferenceRoomName(groupChat->name()),
        [this](QNetworkReply *reply) { onConferenceReply(reply); });
}

void ChatWidget::onConferenceReply(QNetworkReply *reply)
{
    const QString link = conversation::conferenceLink(reply, true);
    if (link.isEmpty())
        return;
    const QString text =
        tr("Присоединяйтесь к видеоконференции.\nНажимая на эту ссылку, Вы покидаете Защищённый "
           "периметр Korvain и переходите в режим Открытой Конференции\n")
        + link;
    // Without a connection or a chat key the invitation would be lost: it waits in the field like
    // typed text.
    if (!conversation::keptUnsent(textEdit, groupChat, text, keyNotice,
                                  [this] { askForChatKey(); }))
        sendMessage(text);
}

// --- receiving ----------------------------------------------------------------------------

void ChatWidget::queueId(const QJsonObject &json)
{
    conversation::queueReceipt(readQueue, json);
}

void ChatWidget::markUnread()
{
    for (const QList<int> &batch : conversation::takeReceiptBatches(readQueue, ReadBatch))
        emit sgMarkReaded(chatId, batch);
}

bool ChatWidget::firstShowing(const BaseMessage *message)
{
    if (message->id <= 0)
        return true;
    if (shownIds.contains(message->id))
        return false;
    shownIds.insert(message->id);
    return true;
}

void ChatWidget::showUndecrypted(const QJsonObject &json)
{
    BaseMessage *row = conversation::undecryptedRow(json);
    if (!row)
        return;
    if (!firstShowing(row)) {
        delete row;
        return;
    }
    view->addMessage(row);
}

bool ChatWidget::showNotification(QJsonObject *json, bool markreaded, bool callbackCall,
                                  Retry retry)
{
    BaseMessage *message = nullptr;
    try {
        message = adapter->getMessage(*json);
    } catch (const std::exception &) {
        if (callbackCall) {
            // The keys were fetched and still do not open it: say so in the history.
            showUndecrypted(*json);
            return true;
        }
        const QJsonObject copy = *json;
        conversation::afterKey(
            chatKeys(groupChat), this,
            [this, copy, markreaded, retry] {
                QJsonObject again = copy;
                (this->*retry)(&again, markreaded, true);
            },
            conversation::keyVersionOf(copy));
        return false;
    }
    if (!message)
        return true;
    // A record pushed while a history page holding it was on its way is already shown.
    if (!firstShowing(message)) {
        delete message;
        return true;
    }
    conversation::replacePlaceholder(model, uploadedFiles, message);
    view->addMessage(message);
    return true;
}

void ChatWidget::messageReceive(QJsonObject *json, bool markreaded, bool callbackCall)
{
    if (!json)
        return;
    qCInfo(lcChatWidget) << "void ChatWidget::messageReceive(QJsonObject*, bool, bool)"
                         << markreaded;
    if (!callbackCall && json->value(QLatin1String("command")).toString() == QLatin1String("chat_msg"))
        queueId(*json);
    if (markreaded)
        markUnread();
    showNotification(json, markreaded, callbackCall, &ChatWidget::messageReceive);
}

void ChatWidget::requestGKAgain(QJsonObject *json, bool markreaded, bool callbackCall)
{
    if (showNotification(json, markreaded, callbackCall, &ChatWidget::requestGKAgain)) {
        queueId(*json);
        if (markreaded)
            markUnread();
    }
}

void ChatWidget::requestGK(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    qCInfo(lcChatWidget) << "void ChatWidget::requestGK(QJsonObject*, bool)" << markreaded;
    requestGKAgain(json, markreaded, false);
}

void ChatWidget::GKSent(QJsonObject *json, bool markreaded)
{
    if (!json)
        return;
    qCInfo(lcChatWidget) << "void ChatWidget::GKSent(QJsonObject*, bool)" << markreaded;
    requestGKAgain(json, markreaded, false);
}

void ChatWidget::fileReceiveAgain(QJsonObject *json, bool markreaded, bool callbackCall)
{
    showNotification(json, markreaded, callbackCall, &ChatWidget::fileReceiveAgain);
}

void ChatWidget::fileReceive(QJsonObject *msg, bool markreaded)
{
    if (!msg)
        return;
    qCInfo(lcChatWidget) << "void ChatWidget::fileReceive(QJsonObject*, bool)" << markreaded;
    // The user's own files count as read at once.
    ZD_User *own = ContactList::currentUser();
    if (own && jsonToInt(msg->value(QLatin1String("from"))) == own->id())
        markreaded = true;
    queueId(*msg);
    if (markreaded)
        markUnread();
    fileReceiveAgain(msg, markreaded, false);
}

void ChatWidget::removeMessage(int messageId)
{
    model->removeMessage(messageId);
}

// --- history ------------------------------------------------------------------------------

void ChatWidget::loadHistory()
{
    qCInfo(lcChatWidget) << "void ChatWidget::loadHistory()";
    if (model->checkAndSetReadyToLoad())
        emit getHistory(chatId, adapter->oldestMessageId());
}

void ChatWidget::tryToLoadMoreMessages()
{
    const QString oldest = adapter->oldestMessageId();
    if (conversation::nextPageDue(model, lastHistoryRequest, oldest))
        emit getHistory(chatId, oldest);
}

void ChatWidget::loadMessages(QJsonArray items, bool callbackCall)
{
    qCInfo(lcChatWidget) << "void ChatWidget::loadMessages(QJsonArray, bool)" << callbackCall;
    // What the page shows already is not read again: a reply repeated, or one nobody asked for,
    // costs only what it brings that is new.
    const QJsonArray records =
        conversation::unshownRecords(items, [this](int id) { return shownIds.contains(id); });
    QVector<BaseMessage *> page;
    try {
        // Only what the page takes is made: a page of thousands costs what it shows.
        page = adapter->getMessages(records, false, ChatModel::MostTakenPerPage);
    } catch (const std::exception &) {
        if (!callbackCall) {
            conversation::afterKey(
                chatKeys(groupChat), this, [this, items] { loadMessages(items, true); },
                conversation::newestKeyVersion(records));
            return;
        }
        page.clear();
    }
    QVector<BaseMessage *> fresh;
    for (BaseMessage *message : qAsConst(page)) {
        if (!firstShowing(message)) {
            delete message;
            continue;
        }
        fresh << message;
        if (countsAsRead(message))
            readQueue.append(message->id);
    }
    // A full page with nothing new to show is not the start of the history: the page before it
    // is asked for at once, under the loading row.
    if (conversation::emptyPageSkipped(fresh.isEmpty(), items.size(), adapter->oldestMessageId(),
                                       lastHistoryRequest)) {
        model->prepareToLoadHistory();
        emit getHistory(chatId, lastHistoryRequest);
        return;
    }
    if (conversation::nothingNew(model, items, records))
        return;
    model->prepareToLoadHistory();
    view->loadMoreMessages(fresh);
    markUnread();
}

void ChatWidget::clearHistory()
{
    adapter->resetOldestMessageId();
    model->clear();
    shownIds.clear();
    lastHistoryRequest = adapter->oldestMessageId();
}

void ChatWidget::resetView()
{
    view->resetView();
}

// --- keys ---------------------------------------------------------------------------------

void ChatWidget::sendGkToMember(int userId)
{
    ZD_User *contact = memberItem(groupChat, userId);
    // The chat's keys are for its current members only.
    if (!contact)
        return;
    conversation::handOverKeys(this, keyNotice, model, contact, false, [this, contact, userId] {
        if (!groupChat->hasMember(userId))
            return;
        // Every usable chat key goes to the member as valid.
        const QHash<int, CLDeclarations::GKData> wrapped =
            conversation::sealedKeys(contact, groupChat->keys(), conversation::Validity::AllValid);
        if (!wrapped.isEmpty())
            emit sgSendGKToUser(chatId, userId, wrapped);
    });
}

// --- files --------------------------------------------------------------------------------

void ChatWidget::sendFile()
{
    const QString caption = tr("Выберете файл для загрузки");
    namespace Saving = FileSystem::FileSaving;
    // Never the working directory, which is the program's own.
    const QString startFolder = Saving::startFolder(Saving::Kind::Open);
    // Empty also when the page went while it was open (a key hand-over, the chat removed).
    const QString path =
        Saving::askOpenPath({this, caption, startFolder, QStringLiteral("*"),
                             [this](QFileDialog *dialog) { emit newWatchedWidget(dialog); }});
    if (path.isEmpty())
        return;
    Saving::rememberChoice(Saving::Kind::Open, path);
    sendFileByPath(path);
}

void ChatWidget::sendFileByPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return;
    if (info.size() > ServerParameters::instance()->maxFileSize()) {
        tellFileTooLarge(this);
        return;
    }
    conversation::sendFileMessage(this, view, model, groupChat, false, ownId, path,
                                  findChild<QLabel *>(QStringLiteral("file_notice")));
}

void ChatWidget::fileUploadComplete(QJsonObject obj, int fileUploadMsgID)
{
    if (!conversation::announceable(this, model, findChild<QLabel *>(QStringLiteral("file_notice")),
                                    fileUploadMsgID,
                                    jsonToString(obj.value(QLatin1String("name")))))
        return;
    // Announced under the key the file was encrypted with, not whichever came since.
    const int version = jsonNumberToInt(obj.take(QLatin1String("key_version")));
    uploadedFiles.insert(jsonToString(obj.value(QLatin1String("key"))), fileUploadMsgID);
    emit sgNewSendFile(chatId, obj, version);
}

void ChatWidget::fileLoadingFailed(FileLoader::Error err)
{
    if (err == FileLoader::FILE_SIZE_EXCEEDED)
        tellFileTooLarge(this);
}

void ChatWidget::fileUploadStart(const ZDBaseChat *baseChat, QString fileName,
                                 QByteArray fileSendID)
{
    emit sgFileUploadStart(baseChat ? baseChat->id() : chatId, fileName, fileSendID);
}

void ChatWidget::fileUploadStarted(QJsonObject *json)
{
    if (!json || loader->hasError())
        return;
    ZD_User *own = ContactList::currentUser();
    if (!own || jsonToInt(json->value(QLatin1String("from"))) != own->id())
        return;
    const QString sendId = jsonToString(json->value(QLatin1String("filesend_id")));
    transferMessages.insert(sendId, jsonToInt(json->value(QLatin1String("msg_id"))));
    loader->sendFile();
}
