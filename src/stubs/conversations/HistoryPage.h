#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class ChatModel;
class ChatView;
class JsonChatAdapter;
class ZDBaseChat;
class ZD_Chat;

// Stands in for the group chat page until it lands: the chat's history, read only, with its
// adapter, model and view. Asks for the chat's keys first when it holds none, then for pages as
// the view wants them.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(ZD_Chat *chat, QWidget *parent);
    ~HistoryPage() override;

    ZDBaseChat *conversation() const;
    ChatView *view() const { return chatView; }
    ChatModel *model() const { return chatModel; }

    // A page of records as the server sent it (newest first).
    void pageReceived(const QJsonArray &records);

protected:
    // Nothing is fetched for a history nobody looks at.
    void showEvent(QShowEvent *event) override;

signals:
    // The next older page: the oldest id held, empty for the newest page.
    void pageWanted(int chatId, QString oldestMessageId);
    // An undecryptable row offers to ask the members for the chat's keys.
    void keysWanted();

private:
    void start();
    void askForPage();

    QPointer<ZD_Chat> chat;
    bool started = false;
    JsonChatAdapter *adapter;
    ChatModel *chatModel;
    ChatView *chatView;
};
