// History pages through both conversation windows, served as the server pages a conversation
// (ten records at a time, newest first, below the id asked for): records that show nothing never
// end the history, only a short or empty page does.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"
#include "TestServerState.h"

#include "chat/ChatView.h"

using namespace groupchat;

namespace {

const int StrangerA = 998; // accounts nobody here knows
const int StrangerB = 999;

enum Where { Dialog, Chat };
enum Dropped { HiddenCall, ThirdPartyText, StrangersKeys };

// A record of the conversation that makes no message there.
QJsonObject droppedRecord(Dropped kind, int id)
{
    const qint64 time = 1718000000 + id;
    switch (kind) {
    case HiddenCall:
        return {{"type", "call_invite"},
                {"msg_id", id},
                {"from", AnnaId},
                {"to", OwnId},
                {"receivedtime", time}};
    case ThirdPartyText: {
        // Вера writing into the dialog with Anna.
        QJsonObject record = textRecord(id, QStringLiteral("чужое"), KeyV1, 1, 7);
        record.insert("type", "msg");
        return record;
    }
    case StrangersKeys:
        return {{"type", "chat_gk_sent"}, {"msg_id", id},    {"chat_id", ProjectId},
                {"from", StrangerA},      {"to", StrangerB}, {"receivedtime", time}};
    }
    return {};
}

} // namespace

class TestHistoryPaging : public QObject {
    Q_OBJECT
    Fixture fixture;

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void droppedRecordsDoNotEndTheHistory_data();
    void droppedRecordsDoNotEndTheHistory();
};

void TestHistoryPaging::droppedRecordsDoNotEndTheHistory_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<int>("dropped");
    // Oldest first: texts, then dropped records, then texts again.
    QTest::addColumn<int>("olderTexts");
    QTest::addColumn<int>("droppedCount");
    QTest::addColumn<int>("newerTexts");
    // msg_id of every request, in order ("" for the newest page).
    QTest::addColumn<QStringList>("requests");

    const QStringList betweenPages{"", "21", "11", "1"};
    QTest::newRow("dialog: a page of hidden calls")
        << int(Dialog) << int(HiddenCall) << 10 << 10 << 10 << betweenPages;
    QTest::newRow("dialog: a page of a third party's texts")
        << int(Dialog) << int(ThirdPartyText) << 10 << 10 << 10 << betweenPages;
    QTest::newRow("chat: a page of keys between strangers")
        << int(Chat) << int(StrangersKeys) << 10 << 10 << 10 << betweenPages;
    // Texts 1-5, dropped 6-30, texts 31-40: pages 31-40, 21-30, 11-20, then 1-10 with texts.
    const QStringList pastPages{"", "31", "21", "11", "1"};
    QTest::newRow("dialog: two and a half pages of hidden calls")
        << int(Dialog) << int(HiddenCall) << 5 << 25 << 10 << pastPages;
    QTest::newRow("chat: two and a half pages of keys between strangers")
        << int(Chat) << int(StrangersKeys) << 5 << 25 << 10 << pastPages;
    // Calls 1-3 at the very start come as a short page of their own: the end, nothing more asked.
    QTest::newRow("dialog: the history starts with hidden calls")
        << int(Dialog) << int(HiddenCall) << 0 << 3 << 10 << QStringList{"", "4"};
    QTest::newRow("chat: the history starts with keys between strangers")
        << int(Chat) << int(StrangersKeys) << 0 << 3 << 10 << QStringList{"", "4"};
}

void TestHistoryPaging::droppedRecordsDoNotEndTheHistory()
{
    QFETCH(int, where);
    QFETCH(int, dropped);
    QFETCH(int, olderTexts);
    QFETCH(int, droppedCount);
    QFETCH(int, newerTexts);
    QFETCH(QStringList, requests);
    ServerParameters::instance()->fromJson({{"HIDDEN_CALLS", true}});

    QVector<QJsonObject> records;
    QStringList texts;
    const auto addText = [&](int id) {
        const QString text = QStringLiteral("текст %1").arg(id);
        QJsonObject record =
            where == Dialog ? textRecord(id, text, KeyV1, 1) : chatRecord(id, text, ChatKeyV1, 1);
        record.insert("type", "msg");
        records << record;
        texts << text;
    };
    int id = 1;
    for (int i = 0; i < olderTexts; ++i)
        addText(id++);
    for (int i = 0; i < droppedCount; ++i)
        records << droppedRecord(Dropped(dropped), id++);
    for (int i = 0; i < newerTexts; ++i)
        addText(id++);

    ChatModel *model = nullptr;
    ChatView *view = nullptr;
    QString command;
    QJsonObject reply;
    if (where == Dialog) {
        UserMessageWidget *page = fixture.openDialog(AnnaId);
        QVERIFY(page);
        model = page->chatModel();
        view = page->chatView();
        command = QStringLiteral("historyLoad");
        reply = {{"command", "history_recv"}, {"user_id", AnnaId}};
    } else {
        ChatWidget *page = openGroup(fixture, ProjectId);
        QVERIFY(page);
        model = page->chatModel();
        view = page->chatView();
        command = QStringLiteral("historyChatLoad");
        reply = {{"command", "history_chat_recv"}, {"chat_id", ProjectId}};
    }

    // Every request is answered as the server would; the user reaches the top whenever the
    // window asks for nothing by itself.
    QStringList asked;
    for (int round = 0; round < 3 * requests.size(); ++round) {
        QList<QJsonObject> pending = fixture.take(command);
        if (pending.isEmpty() && model->canLoadMore()) {
            emit view->needToLoadMoreMessages();
            pending = fixture.take(command);
        }
        if (pending.isEmpty())
            break;
        for (const QJsonObject &request : qAsConst(pending)) {
            asked << request.value("msg_id").toString();
            reply.insert("history", TestServerState::historyPage(records, request.value("msg_id"),
                                                                 request.value("count").toInt()));
            inject(reply);
        }
    }
    QCOMPARE(asked, requests);
    QCOMPARE(shownTexts(model), texts);
    QVERIFY(!model->canLoadMore());
    QVERIFY(!model->isLoading());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryPaging)
#include "tst_historypaging.moc"
