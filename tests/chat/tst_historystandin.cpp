// The stand-in conversation window shows the open conversation's history, read only: keys
// first when none are held, then pages asked through its history signal as the view wants
// them, until an empty page; closing the conversation takes its history away.
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "contacts/ZD_User.h"
#include "conversations/HistoryPage.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"

#include <QJsonArray>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

const int OwnId = 100;
const int PeerId = 5;

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Call records need no key to show; newest first, as the server sends them.
QJsonObject page(int peer, int newest, int count)
{
    QJsonArray records;
    for (int id = newest; id > newest - count; --id)
        records << QJsonObject{{"msg_id", id},
                               {"type", "call_invite"},
                               {"receivedtime", "2024-03-05 14:07:00"},
                               {"from", peer}};
    return QJsonObject{{"user_id", peer}, {"history", records}};
}

} // namespace

class TestHistoryStandIn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesUntilAnEmptyOne();
    void keysFirstWhenNoneAreHeld();
    void closingTakesTheHistoryAway();
};

void TestHistoryStandIn::initTestCase()
{
    ServerParameters::instance()->setMyUserId(OwnId);
}

void TestHistoryStandIn::pagesUntilAnEmptyOne()
{
    Wnd_MsgHistory window;
    ZD_User anna(QJsonObject{{"id", PeerId}, {"name", "Anna"}});
    anna.addNewKey(1, QByteArray(32, 'k'));
    QSignalSpy asked(&window, &Wnd_MsgHistory::sgGetHistory);
    window.openChat(&anna, true);
    // Nothing is fetched for a history nobody sees.
    QCOMPARE(asked.size(), 0);
    window.resize(700, 400);
    window.show();
    settle();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), PeerId);
    QCOMPARE(asked.at(0).at(1).toString(), QString());

    HistoryPage *history = window.historyPage(&anna);
    QVERIFY(history);
    QJsonObject first = page(PeerId, 30, 10);
    window.historyReceived(&first);
    settle();
    QCOMPARE(history->view()->state(), int(ChatView::ShowContents));
    QVERIFY(history->model()->rowCount() >= 11);

    // At the top (or with the view not yet filled) the next page is asked with the oldest id.
    history->view()->verticalScrollBar()->setValue(0);
    settle();
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1).at(1).toString(), QStringLiteral("21"));
    QJsonObject second = page(PeerId, 20, 10);
    window.historyReceived(&second);
    settle();
    history->view()->verticalScrollBar()->setValue(0);
    settle();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(2).at(1).toString(), QStringLiteral("11"));

    // A page for another conversation is not this one's.
    QJsonObject other = page(77, 10, 10);
    window.historyReceived(&other);
    QJsonObject empty{{"user_id", PeerId}, {"history", QJsonArray()}};
    window.historyReceived(&empty);
    settle();
    QVERIFY(!history->model()->canLoadMore());
    history->view()->verticalScrollBar()->setValue(50);
    history->view()->verticalScrollBar()->setValue(0);
    settle();
    QCOMPARE(asked.size(), 3);
}

void TestHistoryStandIn::keysFirstWhenNoneAreHeld()
{
    Wnd_MsgHistory window;
    ZD_User boris(QJsonObject{{"id", 6}, {"name", "Boris"}});
    QSignalSpy asked(&window, &Wnd_MsgHistory::sgGetHistory);
    int actionId = 0;
    int keyOf = 0;
    connect(ZD_Crypt::instance(), &ZD_Crypt::sgGetGroupKey, this, [&](int userId, int id) {
        keyOf = userId;
        actionId = id;
    });
    window.resize(700, 400);
    window.show();
    window.openChat(&boris, true);
    settle();
    QCOMPARE(keyOf, 6);
    QCOMPARE(asked.size(), 0);
    ZD_Crypt::instance()->runCallback(actionId);
    settle();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), 6);
}

void TestHistoryStandIn::closingTakesTheHistoryAway()
{
    Wnd_MsgHistory window;
    auto *anna = new ZD_User(QJsonObject{{"id", PeerId}, {"name", "Anna"}});
    anna->addNewKey(1, QByteArray(32, 'k'));
    ZD_User boris(QJsonObject{{"id", 6}, {"name", "Boris"}});
    boris.addNewKey(1, QByteArray(32, 'k'));
    window.resize(700, 400);
    window.show();
    window.openChat(anna, true);
    window.openChat(&boris, true);
    QJsonObject first = page(PeerId, 30, 10);
    window.historyReceived(&first);
    settle();
    QPointer<HistoryPage> annaPage = window.historyPage(anna);
    QPointer<HistoryPage> borisPage = window.historyPage(&boris);
    QVERIFY(annaPage && borisPage);
    window.contactDelete(&boris);
    settle();
    QVERIFY(!borisPage);
    // An item the contact list deletes takes its history with it.
    delete anna;
    settle();
    QVERIFY(!annaPage);
    window.openChat(&boris, true);
    settle();
    QVERIFY(window.historyPage(&boris));
    window.clearAllHistoty();
    settle();
    QVERIFY(!window.historyPage(&boris));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryStandIn)
#include "tst_historystandin.moc"
