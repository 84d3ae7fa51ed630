#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ZD_Chat.h"
#include "files/FileLoader.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QWidget>

class BaseMessage;
class ChatFilesWidget;
class ChatModel;
class ChatView;
class JsonChatAdapter;
class QAction;
class QLabel;
class QMenu;
class QNetworkReply;
class QTemporaryFile;
class QVBoxLayout;
class QZDLabel;
class ZDBaseChat;
class ZDTextEdit;
class ZD_Chat;

// One tab of the conversation window for a group chat: header with the chat's name and member
// count, its history and the footer to write in; the information and file pages take the
// history's place on demand. What it asks of the server leaves as signals the window forwards.
class ChatWidget : public QWidget {
    Q_OBJECT
public:
    // The pieces a long text is sent in, in UTF-16 code units.
    static constexpr int PieceLength = 4096;
    // The receipts of one "sendReadedChat".
    static constexpr int ReadBatch = 20;

    ChatWidget(ZD_Chat *chat, QWidget *parent);
    ~ChatWidget() override;

    // Null once the contact list has let the chat go; the page follows it soon after.
    ZD_Chat *chat() const { return guard.data(); }
    ChatModel *chatModel() const { return model; }
    ChatView *chatView() const { return view; }
    ZDTextEdit *textField() const { return textEdit; }
    QMenu *settingsMenu() const { return menu; }
    QWidget *messagesPage() const { return messages; }
    QWidget *informationPage() const { return infoPage; }
    QWidget *filesPage() const;
    QList<int> pendingReads() const { return readQueue; }
    bool footerWaitsForKey() const;

    // Base64 of the text encrypted with the chat's newest key; empty without a key.
    QString encryptMessage(const QString &text) const;
    void sendFileByPath(const QString &path);

    void messageReceive(QJsonObject *json, bool markreaded, bool callbackCall);
    void requestGK(QJsonObject *json, bool markreaded);
    void GKSent(QJsonObject *json, bool markreaded);
    void markUnread();
    void removeMessage(int messageId);

public slots:
    // Cut into pieces and emitted; false when the chat holds no key and nothing left.
    bool sendMessage(QString msg);
    void sendMessageEnter();
    void loadMessages(QJsonArray items, bool callbackCall = false);
    void sendFile();
    void fileUploadStarted(QJsonObject *json);
    void fileReceive(QJsonObject *msg, bool markreaded);
    void openChatInfo();
    void closeChatInfo();
    // Asks the conference service for the chat's room; its link is sent into the chat.
    void createConferenceLink();
    void onConferenceReply(QNetworkReply *reply);
    void saveToFavorites(QString msg);
    void loadHistory();
    void clearHistory();
    void resetView();

signals:
    void newMessage(int chatID, QString message, int keyVersion);
    void newFavoritesMessage(int toUserID, QString message, int keyVersion);
    void getHistory(int chatID, QString oldestLoadedMessageID);
    void sgRemoveMsg(int chatID, int messageID);
    void sgRequestGK(int chatID);
    void sgSendGKToUser(int chatID, int userID, QHash<int, CLDeclarations::GKData> groupKeys);
    void sgEditChatRequest(ZD_Chat *chat);
    void sgRemoveChat(int chatID);
    void sgMarkReaded(int chatID, QList<int> messagesID);
    void sgClearChat(int chatID);
    void sgNewSendFile(int chatID, QJsonObject obj, int keyVersion);
    void sgFileUploadStart(int chatID, QString fileName, QByteArray fileID);
    void sgInitChatCall(int chatID);
    void newWatchedWidget(QWidget *widget);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void chatMenuItemClicked(QAction *item);
    void fileUploadComplete(QJsonObject obj, int fileUploadMsgID);
    void fileLoadingFailed(FileLoader::Error err);
    void fileUploadStart(const ZDBaseChat *baseChat, QString fileName, QByteArray fileSendID);
    void updateChat();

private:
    void drawHeader(QVBoxLayout *layout);
    void drawFooter(QVBoxLayout *layout);
    void rebuildMenu();
    void tryToLoadMoreMessages();
    void sendGkToMember(int userId);
    void askForChatKey();
    void unblockPanel();
    void queueId(const QJsonObject &json);
    // The message of a notification; on a text it can't read, the key is asked for once and
    // the notification shown again, then an undecrypted row takes its place.
    using Retry = void (ChatWidget::*)(QJsonObject *, bool, bool);
    bool showNotification(QJsonObject *json, bool markreaded, bool callbackCall, Retry retry);
    void requestGKAgain(QJsonObject *json, bool markreaded, bool callbackCall);
    void fileReceiveAgain(QJsonObject *json, bool markreaded, bool callbackCall);
    void showUndecrypted(const QJsonObject &json);
    // False for a record the page already shows under that server id; notes it otherwise.
    bool firstShowing(const BaseMessage *message);

    ZD_Chat *const groupChat;
    QPointer<ZD_Chat> guard;
    const int ownId;
    const int chatId;
    ChatModel *model;
    ChatView *view;
    JsonChatAdapter *adapter;
    QString lastHistoryRequest;
    FileLoader *loader;
    QMap<QString, int> transferMessages;
    ChatFilesWidget *files = nullptr;
    QWidget *infoPage = nullptr;
    QVBoxLayout *mainLayout = nullptr;
    QWidget *messages = nullptr;
    ZDTextEdit *textEdit = nullptr;
    QMap<QString, int> uploadedFiles;
    QNetworkAccessManager networkManager;
    QList<int> readQueue;
    QSet<int> shownIds;
    QWidget *footer = nullptr;
    QLabel *keyNotice = nullptr;
    QZDLabel *nameLabel = nullptr;
    QZDLabel *countLabel = nullptr;
    QZDLabel *settingsButton = nullptr;
    QMenu *menu = nullptr;
};
