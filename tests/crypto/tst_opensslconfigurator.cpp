#include "core/crypto/OpensslConfigurator.h"

#include <QtTest>

#include <atomic>

// True when another thread can't take the mutex right now.
static bool heldElsewhere(QMutex *mutex)
{
    std::atomic<bool> held{false};
    QThread *t = QThread::create([&] {
        held = !mutex->tryLock();
        if (!held)
            mutex->unlock();
    });
    t->start();
    t->wait();
    delete t;
    return held;
}

class TestOpensslConfigurator : public QObject {
    Q_OBJECT
private slots:
    void firstUseCreatesTheMutex()
    {
        QVERIFY(!opensslConfigurator().mutexAt(41));
        locking_function(1, 41, __FILE__, __LINE__);
        QMutex *mutex = opensslConfigurator().mutexAt(41);
        QVERIFY(mutex);
        QVERIFY(heldElsewhere(mutex));
        locking_function(0, 41, __FILE__, __LINE__);
        QVERIFY(!heldElsewhere(mutex));
        // The second use finds the same mutex.
        locking_function(1, 41, __FILE__, __LINE__);
        QCOMPARE(opensslConfigurator().mutexAt(41), mutex);
        locking_function(0, 41, __FILE__, __LINE__);
    }

    void modes_data()
    {
        QTest::addColumn<int>("lockMode");
        QTest::addColumn<int>("unlockMode");
        QTest::newRow("write") << 9 << 10;
        QTest::newRow("read") << 5 << 6;
        QTest::newRow("plain") << 1 << 2;
    }

    // Read and write locks are both exclusive.
    void modes()
    {
        QFETCH(int, lockMode);
        QFETCH(int, unlockMode);
        locking_function(lockMode, 7, nullptr, 0);
        QVERIFY(heldElsewhere(opensslConfigurator().mutexAt(7)));
        locking_function(unlockMode, 7, nullptr, 0);
        QVERIFY(!heldElsewhere(opensslConfigurator().mutexAt(7)));
    }

    // Many threads reaching new indices at once each get one mutex per index.
    void concurrentFirstUse()
    {
        QVector<QThread *> threads;
        for (int t = 0; t < 8; ++t)
            threads << QThread::create([] {
                for (int n = 1000; n < 1400; ++n) {
                    locking_function(1, n, nullptr, 0);
                    locking_function(0, n, nullptr, 0);
                }
            });
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        for (int n = 1000; n < 1400; ++n)
            QVERIFY(opensslConfigurator().mutexAt(n));
    }

    void threadIds()
    {
        const unsigned long here = thread_id_function();
        unsigned long there = here;
        QThread *t = QThread::create([&] { there = thread_id_function(); });
        t->start();
        t->wait();
        delete t;
        QVERIFY(here != there);
        QCOMPARE(thread_id_function(), here);
    }
};

QTEST_GUILESS_MAIN(TestOpensslConfigurator)
#include "tst_opensslconfigurator.moc"
