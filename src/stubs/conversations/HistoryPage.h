#pragma once

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class ChatModel;
class ChatView;
class JsonAdapter;
class JsonChatAdapter;
class ZDBaseChat;

// The history of one open conversation, read only: its adapter, model and view. Asks for the
// conversation's keys first when it holds none, then for pages as the view wants them.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(ZDBaseChat *conversation, QWidget *parent);
    ~HistoryPage() override;

    ZDBaseChat *conversation() const { return chat; }
    bool isGroupChat() const { return groupChat; }
    ChatView *view() const { return chatView; }
    ChatModel *model() const { return chatModel; }

    // A page of records as the server sent it (newest first).
    void pageReceived(const QJsonArray &records);

protected:
    // Nothing is fetched for a history nobody looks at.
    void showEvent(QShowEvent *event) override;

signals:
    // The next older page: the oldest id held, empty for the newest page.
    void pageWanted(int conversationId, QString oldestMessageId);

private:
    void start();
    void askForPage();

    QPointer<ZDBaseChat> chat;
    bool groupChat;
    bool started = false;
    JsonAdapter *dialogAdapter = nullptr;
    JsonChatAdapter *chatAdapter = nullptr;
    ChatModel *chatModel;
    ChatView *chatView;
};
