// Requests by id a few at a time: what goes out, and when, as answers, time-outs and the
// connection's pauses come.
#include "core/web/PacedRequests.h"

#include <QtTest>

#include <functional>

namespace {

const int Places = 8;

// Records what is sent; `onSend` may answer at once, as a tap or a fast server could.
struct Sent {
    QList<int> ids;
    std::function<void(int)> onSend;
    PacedRequests::Send send()
    {
        return [this](int id) {
            ids << id;
            if (onSend)
                onSend(id);
        };
    }
};

QList<int> range(int from, int count)
{
    QList<int> ids;
    for (int id = from; id < from + count; ++id)
        ids << id;
    return ids;
}

} // namespace

class TestPacedRequests : public QObject {
    Q_OBJECT
private slots:
    void aFloodGoesOutAsAnswersCome_data();
    void aFloodGoesOutAsAnswersCome();
    void answersComingAtOnceStillSendEachIdOnce();
    void aPushForAWaitingIdSavesItsRequest();
    void aRequestNobodyAnswersFreesItsPlace();
    void aLostRequestTimesOutAmongAnsweredOnes();
    void aPauseAsksAgainWhatWasInFlight();
    void anEndedConnectionForgetsEverything();
};

void TestPacedRequests::aFloodGoesOutAsAnswersCome_data()
{
    QTest::addColumn<bool>("answersNameIds");
    QTest::newRow("answers name their ids") << true;
    QTest::newRow("answers name none (in order)") << false;
}

// 100 ids, each asked three times (twice before anything is answered, once while in flight):
// never more than eight out at once, each sent once, all of them answered in the end.
void TestPacedRequests::aFloodGoesOutAsAnswersCome()
{
    QFETCH(bool, answersNameIds);
    Sent sent;
    PacedRequests requests(Places, sent.send());
    const QList<int> ids = range(1000, 100);
    for (int round = 0; round < 2; ++round) {
        for (int id : ids)
            requests.ask(id);
    }
    QCOMPARE(sent.ids, range(1000, Places));
    QCOMPARE(requests.inFlight(), Places);
    QCOMPARE(requests.queued(), 100 - Places);

    int answered = 0;
    while (answered < sent.ids.size()) {
        requests.ask(sent.ids.at(answered));
        if (answersNameIds)
            requests.answered(sent.ids.at(answered));
        else
            requests.answeredOldest();
        ++answered;
        QVERIFY(requests.inFlight() <= Places);
        QCOMPARE(sent.ids.size(), qMin(100, answered + Places));
    }
    QCOMPARE(sent.ids, ids);
    QCOMPARE(requests.inFlight(), 0);
    QCOMPARE(requests.queued(), 0);
    // Answered ids may be asked for again.
    requests.ask(1000);
    QCOMPARE(sent.ids.size(), 101);
}

// A server (or a test's tap) that answers as the request is written: nothing is sent twice and
// nothing is left behind by the nesting.
void TestPacedRequests::answersComingAtOnceStillSendEachIdOnce()
{
    Sent sent;
    PacedRequests requests(Places, sent.send());
    sent.onSend = [&requests](int id) {
        requests.ask(id);
        requests.answered(id);
    };
    for (int id : range(1, 50))
        requests.ask(id);
    QCOMPARE(sent.ids, range(1, 50));
    QCOMPARE(requests.inFlight(), 0);
    QCOMPARE(requests.queued(), 0);
}

// The record of a user comes by itself (a contact's update) while the user waits in the queue:
// it is not asked for; one that comes while it is out does not free another's place.
void TestPacedRequests::aPushForAWaitingIdSavesItsRequest()
{
    Sent sent;
    PacedRequests requests(2, sent.send());
    for (int id : range(1, 4))
        requests.ask(id);
    requests.answered(3);
    requests.answered(99);
    QCOMPARE(requests.inFlight(), 2);
    requests.answered(1);
    requests.answered(2);
    QCOMPARE(sent.ids, (QList<int>{1, 2, 4}));
    // Asked for again once it left the queue, it goes out.
    requests.ask(3);
    QCOMPARE(sent.ids, (QList<int>{1, 2, 4, 3}));
}

// A server that never answers one request does not hold the others up for ever; the id it did
// not answer is not asked for again by the time-out.
void TestPacedRequests::aRequestNobodyAnswersFreesItsPlace()
{
    Sent sent;
    PacedRequests requests(1, sent.send());
    requests.setTimeout(50);
    requests.ask(1);
    requests.ask(2);
    QCOMPARE(sent.ids, QList<int>{1});
    QTRY_COMPARE(sent.ids, (QList<int>{1, 2}));
    QTRY_COMPARE(requests.inFlight(), 0);
    QCOMPARE(sent.ids, (QList<int>{1, 2}));
}

// A server that answers every request but one, while newer ones keep going out: the lost one
// still frees its place once its own time is up, however recent the newest request is.
void TestPacedRequests::aLostRequestTimesOutAmongAnsweredOnes()
{
    const int timeout = 500;
    Sent sent;
    PacedRequests requests(3, sent.send());
    requests.setTimeout(timeout);
    requests.ask(1);
    int next = 100;
    requests.ask(next++);
    QElapsedTimer clock;
    clock.start();
    // Each round the older of the two answered ones is answered and another goes out, each a
    // small part of the time-out after the one before; 1 goes out again once its place is free.
    while (sent.ids.count(1) < 2 && clock.elapsed() < 4 * timeout) {
        requests.ask(next++);
        QTest::qWait(timeout / 25);
        requests.answered(next - 2);
        requests.ask(1);
    }
    QCOMPARE(sent.ids.count(1), 2);
}

// While the client waits for the contact list, nothing but the list is read: what was out is
// asked for again, first, once the list is in, and nothing goes out meanwhile.
void TestPacedRequests::aPauseAsksAgainWhatWasInFlight()
{
    Sent sent;
    PacedRequests requests(2, sent.send());
    requests.setTimeout(20);
    for (int id : range(1, 4))
        requests.ask(id);
    requests.pause();
    QCOMPARE(requests.inFlight(), 0);
    requests.ask(5);
    requests.ask(1);
    // No time-out runs while paused.
    QTest::qWait(60);
    QCOMPARE(sent.ids, (QList<int>{1, 2}));
    requests.resume();
    QCOMPARE(sent.ids, (QList<int>{1, 2, 1, 2}));
    requests.answered(1);
    requests.answered(2);
    requests.answered(3);
    requests.answered(4);
    QCOMPARE(sent.ids, (QList<int>{1, 2, 1, 2, 3, 4, 5}));
}

void TestPacedRequests::anEndedConnectionForgetsEverything()
{
    Sent sent;
    PacedRequests requests(2, sent.send());
    requests.setTimeout(20);
    for (int id : range(1, 4))
        requests.ask(id);
    requests.clear();
    QCOMPARE(requests.inFlight(), 0);
    QCOMPARE(requests.queued(), 0);
    QTest::qWait(60);
    QCOMPARE(sent.ids, (QList<int>{1, 2}));
    // The next connection asks anew.
    requests.ask(1);
    QCOMPARE(sent.ids, (QList<int>{1, 2, 1}));
}

QTEST_GUILESS_MAIN(TestPacedRequests)
#include "tst_pacedrequests.moc"
