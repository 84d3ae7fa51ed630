#pragma once

#include "contacts/CLDeclarations.h"
#include "conversations/Msg_SD_Widget.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QWidget>

class ChatFilesWidget;
class ChatModel;
class ChatView;
class FileLoader;
class JsonAdapter;
class QAction;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryFile;
class QWidgetClick;
class QZDLabel;
class ZDBaseChat;
class ZDTextEdit;
class QDragEnterEvent;
class QDropEvent;
class ZD_User;

// One tab of the conversation window: the dialog with one contact, or the account's favourites
// when the contact is the account itself. Everything it asks of the server leaves as a signal
// that the conversation window forwards.
class UserMessageWidget : public QWidget {
    Q_OBJECT
public:
    // The pieces a long text is sent in, in UTF-16 code units.
    static constexpr int PieceLength = 4096;
    // The receipts of one "sendReaded".
    static constexpr int ReadBatch = 20;
    // Files taken from one drop; the rest are left and the user told.
    static constexpr int DropLimit = 32;

    struct EncryptedPiece {
        QString text;
        int keyVersion = -1;
    };

    UserMessageWidget(ZD_User *user, QWidget *parent);
    ~UserMessageWidget() override;

    ZD_User *contact() const { return user; }
    bool isFavourites() const { return favourites; }
    ChatModel *chatModel() const { return model; }
    ChatView *chatView() const { return view; }
    ZDTextEdit *textField() const { return textEdit; }
    Msg_SD_Widget *sdPicker() const { return picker; }
    QMenu *settingsMenu() const { return menu; }
    QList<int> pendingReads() const { return pendingRead; }
    int sdMode() const { return sdType; }
    int sdLifetime() const { return sdTime; }
    bool callsAllowed() const { return canCall; }
    ChatFilesWidget *filePage() const { return files; }
    QWidget *mainPageWidget() const { return mainPage; }
    QLabel *dropNotice() const { return dropNoticeLabel; }
    QMap<QString, int> finishedUploads() const { return finishedUploadIds; }

    // Cut into pieces, encrypted with the newest dialog key and emitted; also the conference
    // link's invitation.
    void sendMessage(const QString &text);
    EncryptedPiece encryptMessage(const QString &text) const;
    // Puts an upload placeholder in the history; it encrypts and uploads the file itself.
    void sendFileByPath(const QString &path);

    void messageReceive(QJsonObject *json, bool markreaded, bool retry);
    void showSDMessage(QJsonObject *json, bool markreaded);
    void requestGK(QJsonObject *json, bool markreaded);
    void GKSent(QJsonObject *json, bool markreaded);
    void contactDeleted(QJsonObject *json, bool markreaded);
    void fileReceive(QJsonObject *json, bool markreaded);
    void removeMessage(int messageId);
    void markMessagesRead(const QList<int> &ids);
    void loadMessages(const QJsonArray &items, bool retry);

public slots:
    void drawChatStatus();
    void requestCall();
    void sendMessageEnter();
    void sendMessageEv(QString msg);
    void openMenuMsgTimeLive();
    void saveToFavorites(QString msg);
    void markUnread();
    void loadHistory();
    void resetView();
    void clearHistory();
    void contactSent(QJsonObject *json);
    void subscribeRequest(QJsonObject *json, bool markreaded);
    void subscribeAccepted(QJsonObject *json, bool markreaded);
    void subscribeCanceled(QJsonObject *json, bool markreaded);
    void runAction(int) {}
    // Asks the conference service for the dialog's room; its link is sent into the dialog.
    void createConferenceLink();
    void onConferenceReply(QNetworkReply *reply);
    void sendFile();
    void fileUploadStarted(QJsonObject *json);

signals:
    void sgNewSDMessage(int userID, QString message, int messageTTL, int keyVersion);
    void newMessage(int userID, QString message, int keyVersion);
    void sgRemoveMsg(int userID, int messageID);
    void getHistory(int userID, QString oldestLoadedMessageID);
    void sgRequestCall(int userID);
    void newSendFile(int userID, QJsonObject obj, int keyVersion);
    void sgSubscribeAccept(int userID);
    void sgSubscribeCancel(int userID);
    void sgUserSubscribeRequest(int userID);
    void sgShowSDMessage(int userID, int messageID);
    void sgMarkReaded(int userID, QList<int> messagesID);
    void sgDeleteHistory(int userID);
    void sgRequestGK(int userID);
    void sgSendGKToUser(int userID, QHash<int, CLDeclarations::GKData> groupKeys);
    void sgFileUploadStart(int userID, QString fileName, QByteArray fileSendID);
    void sgMoveUserToGroup(int userID, int groupID);
    void sgContactDelete(int userID);
    void newWatchedWidget(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private slots:
    void tryToLoadMoreMessages();
    void chatMenuItemClicked(QAction *action);
    void setTypeMsgSD(Msg_SD_Widget::TYPE_SD_MSG typeMsg, int time);
    void fileUploadComplete(QJsonObject obj, int fileUploadMsgId);
    void fileUploadStart(const ZDBaseChat *baseChat, QString fileName, QByteArray fileSendID);
    void fileUploadProgress(qlonglong, qlonglong) {}
    void fileDownloadCompleted(QString fileName, QSharedPointer<QTemporaryFile> tmpFile);

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void createSDMenu();
    void updateSDButton();
    void applyAuthorisation();
    void rebuildMenu();
    void sendPieces(QString text, bool selfDestructing);
    void askForDialogKey();
    void sendGkToContact();
    void noteId(const QJsonObject &json);
    void flush(bool markreaded);
    void showMessage(const QJsonObject &json);
    void showUndecrypted(const QJsonObject &json);
    void showFilePage(bool shown);
    void uploadFailed(int messageId, const QString &name, int error);
    void warn(const QString &title, const QString &text);

    ZD_User *const user;
    const int ownId;
    const int contactId;
    const bool favourites;
    ChatModel *model;
    ChatView *view;
    JsonAdapter *adapter;
    QString requestedOldestId;
    QZDLabel *sdButton = nullptr;
    QZDLabel *callButton = nullptr;
    QZDLabel *fileButton = nullptr;
    QZDLabel *settingsButton = nullptr;
    QZDLabel *sendButton = nullptr;
    ZDTextEdit *textEdit = nullptr;
    QWidgetClick *headInfo = nullptr;
    QWidget *footer = nullptr;
    QLabel *keyNotice = nullptr;
    int sdType = Msg_SD_Widget::SD_OFF;
    int sdTime = 0;
    QMenu *sdMenu = nullptr;
    Msg_SD_Widget *picker = nullptr;
    QMenu *menu = nullptr;
    bool canCall = true;
    QList<int> pendingRead;
    QWidget *mainPage = nullptr;
    ChatFilesWidget *files = nullptr;
    FileLoader *fileLoader = nullptr;
    QLabel *dropNoticeLabel = nullptr;
    QMap<QString, int> announcedUploads; // file-send id -> the server's message id
    QMap<QString, int> finishedUploadIds; // file key -> the placeholder's temporary id
    QNetworkAccessManager *networkManager = nullptr;
};
