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

// A text of the conversation, as a history page carries it.
QJsonObject text(Where where, int id, const QString &text)
{
    QJsonObject record =
        where == Dialog ? textRecord(id, text, KeyV1, 1) : chatRecord(id, text, ChatKeyV1, 1);
    record.insert("type", "msg");
    return record;
}

// A conversation's page, opened, and the frames its history travels in.
struct Opened {
    ChatModel *model = nullptr;
    ChatView *view = nullptr;
    QString request;   // the page asks for history
    QString receipts;  // the page reports messages read
    QJsonObject reply; // the server's reply, its records left out
};

Opened open(Fixture &fixture, Where where)
{
    Opened opened;
    if (where == Dialog) {
        if (UserMessageWidget *page = fixture.openDialog(AnnaId)) {
            opened.model = page->chatModel();
            opened.view = page->chatView();
        }
        opened.request = QStringLiteral("historyLoad");
        opened.receipts = QStringLiteral("sendReaded");
        opened.reply = {{"command", "history_recv"}, {"user_id", AnnaId}};
    } else {
        if (ChatWidget *page = openGroup(fixture, ProjectId)) {
            opened.model = page->chatModel();
            opened.view = page->chatView();
        }
        opened.request = QStringLiteral("historyChatLoad");
        opened.receipts = QStringLiteral("sendReadedChat");
        opened.reply = {{"command", "history_chat_recv"}, {"chat_id", ProjectId}};
    }
    return opened;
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
    void shownRecordsAreNotReadAgain_data();
    void shownRecordsAreNotReadAgain();
    void aLongPageCostsWhatItShows_data();
    void aLongPageCostsWhatItShows();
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
        texts << QStringLiteral("текст %1").arg(id);
        records << text(Where(where), id, texts.last());
    };
    int id = 1;
    for (int i = 0; i < olderTexts; ++i)
        addText(id++);
    for (int i = 0; i < droppedCount; ++i)
        records << droppedRecord(Dropped(dropped), id++);
    for (int i = 0; i < newerTexts; ++i)
        addText(id++);

    Opened page = open(fixture, Where(where));
    QVERIFY(page.model);
    ChatModel *model = page.model;
    ChatView *view = page.view;
    const QString command = page.request;
    QJsonObject reply = page.reply;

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

// A reply of records the page shows already (the server repeating a page, or sending one nobody
// asked for) is not read again: nothing of it is added, reported read or asked for twice, and a
// reply shows only what it brings that is new. It ends a load, not the history.
void TestHistoryPaging::shownRecordsAreNotReadAgain_data()
{
    QTest::addColumn<int>("where");
    QTest::addColumn<bool>("asked");           // the user reached the top first; the replies answer
    QTest::addColumn<int>("newest");           // the newest record of each reply of ten
    QTest::addColumn<int>("times");            // how often that reply comes
    QTest::addColumn<int>("oldestShown");      // the texts shown at the end: this one to 40
    QTest::addColumn<QStringList>("requests"); // msg_id of each request after the first page

    for (int where : {int(Dialog), int(Chat)}) {
        const QString name = where == Dialog ? "dialog: " : "chat: ";
        // The page before the one shown is asked for once, as after a page that shows nothing.
        QTest::newRow(qPrintable(name + "the newest page again, 50 times"))
            << where << false << 40 << 50 << 21 << QStringList{"31"};
        QTest::newRow(qPrintable(name + "a page half shown, half new"))
            << where << false << 35 << 1 << 26 << QStringList{};
        QTest::newRow(qPrintable(name + "asked at the top, answered with what is shown"))
            << where << true << 40 << 1 << 31 << QStringList{"31"};
    }
}

void TestHistoryPaging::shownRecordsAreNotReadAgain()
{
    QFETCH(int, where);
    QFETCH(bool, asked);
    QFETCH(int, newest);
    QFETCH(int, times);
    QFETCH(int, oldestShown);
    QFETCH(QStringList, requests);

    // Texts 1 to 40, tall enough that a page of them fills the view: the view asks for nothing.
    QVector<QJsonObject> records;
    const auto textOf = [](int id) {
        return QStringLiteral("текст %1\nвторая строка\nтретья строка\nчетвёртая").arg(id);
    };
    for (int id = 1; id <= 40; ++id)
        records << text(Where(where), id, textOf(id));

    Opened page = open(fixture, Where(where));
    QVERIFY(page.model);
    ChatModel *model = page.model;
    const QString &command = page.request;
    const QString &receipts = page.receipts;
    QJsonObject &reply = page.reply;
    const auto answer = [&](const QJsonValue &below) {
        reply.insert("history", TestServerState::historyPage(records, below, 10));
        inject(reply);
        settle();
    };
    QList<QJsonObject> first = fixture.take(command);
    QCOMPARE(first.size(), 1);
    answer(first.first().value("msg_id"));
    QVERIFY(fixture.take(command).isEmpty());
    fixture.take(receipts);

    QStringList asks;
    if (asked) {
        emit page.view->needToLoadMoreMessages();
        for (const QJsonObject &request : fixture.take(command))
            asks << request.value("msg_id").toString();
        QVERIFY(model->isLoading());
    }
    for (int i = 0; i < times; ++i)
        answer(newest + 1);
    // Whatever the client asked for since, answered as the server would.
    for (int round = 0; round < 5; ++round) {
        const QList<QJsonObject> pending = fixture.take(command);
        for (const QJsonObject &request : pending) {
            asks << request.value("msg_id").toString();
            answer(request.value("msg_id"));
        }
    }

    QStringList texts;
    QList<int> fresh;
    for (int id = oldestShown; id <= 40; ++id) {
        texts << textOf(id);
        if (id < 31)
            fresh << id;
    }
    QCOMPARE(shownTexts(model), texts);
    QList<int> reported = receiptIds(fixture.take(receipts));
    std::sort(reported.begin(), reported.end());
    QCOMPARE(reported, fresh);
    QCOMPARE(asks, requests);
    QVERIFY(!model->isLoading());
    QVERIFY(model->canLoadMore());
}

void TestHistoryPaging::aLongPageCostsWhatItShows_data()
{
    QTest::addColumn<int>("where");
    QTest::newRow("dialog") << int(Dialog);
    QTest::newRow("chat") << int(Chat);
}

// A server that answers the request for ten records with forty: the page shows the ten it takes
// and reports only those read, never the thirty nobody saw, and the next request starts below
// all forty.
void TestHistoryPaging::aLongPageCostsWhatItShows()
{
    QFETCH(int, where);
    QVector<QJsonObject> records;
    QStringList texts;
    for (int id = 1; id <= 40; ++id)
        records << text(Where(where), id, QStringLiteral("текст %1\nвторая строка").arg(id));
    Opened page = open(fixture, Where(where));
    QVERIFY(page.model);
    QList<QJsonObject> first = fixture.take(page.request);
    QCOMPARE(first.size(), 1);
    fixture.take(page.receipts);
    QJsonArray all; // newest first, as the server pages
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        all << *it;
    page.reply.insert("history", all);
    inject(page.reply);
    settle();

    QList<int> shown;
    for (int id = 1; id <= ChatModel::MostTakenPerPage; ++id) {
        texts << QStringLiteral("текст %1\nвторая строка").arg(id);
        shown << id;
    }
    QCOMPARE(shownTexts(page.model), texts);
    QList<int> reported = receiptIds(fixture.take(page.receipts));
    std::sort(reported.begin(), reported.end());
    QCOMPARE(reported, shown);
    fixture.take(page.request);
    emit page.view->needToLoadMoreMessages();
    const QList<QJsonObject> next = fixture.take(page.request);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.first().value("msg_id").toString(), QStringLiteral("1"));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryPaging)
#include "tst_historypaging.moc"
