/*
 * Checks the registry that keeps one live object per class, using numbered instantiations of a
 * small QObject template. Several tests compare what Get() and the slot index say while an object
 * lives and after it is gone. Misuse ends in a failed assertion and so needs a process of its own:
 * misuseStopsTheProcess() starts this same executable again with KORVAIN_DEATH_CASE set, main()
 * sees the variable and calls runDeathCase() in place of the tests, and the parent examines how
 * the child ended.
 */
#include "SandboxTestMain.h"

#include "common/Singletone.h"

#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {

// Classes of their own, so that each test starts with classes the registry has not seen.
template <int N> class Registered : public QObject, public Singletone<Registered<N>> {
public:
    explicit Registered(bool keep = false)
        : Singletone<Registered<N>>(this, keep)
    {
    }
};

using Plain = Registered<1>;
using Recreated = Registered<2>;
using KeptOrNot = Registered<3>;
using Kept = Registered<4>;
using Loose = Registered<5>;
using Unfinished = Registered<6>;
using Hooked = Registered<7>;
using ForQml = Registered<8>;
using Doubled = Registered<9>;

// Runs one of the cases below in a child process; the registry stops the process there.
int runDeathCase(const QByteArray &name)
{
    // A name that matches neither case falls through to the return of 0, a normal exit that the
    // parent's CrashExit check rejects.
    if (name == "second-object") {
        Doubled first;
        Doubled second;
    } else if (name == "second-qml-registration") {
        Doubled::registerQmlSingleton("Death", 1, 0, "One");
        Doubled::registerQmlSingleton("Death", 1, 0, "Two");
    }
    return 0;
}

} // namespace

class TestSingletone : public QObject {
    Q_OBJECT
private slots:
    void getFollowsTheLiveObject();
    void aNewObjectReusesItsClassSlot();
    void destroyLeavesKeptObjects_data();
    void destroyLeavesKeptObjects();
    void destroyAllSparesKeptAndUnfinishedObjects();
    void aLaterObjectOfAnInitialisedClassIsInitialisedAtOnce();
    void qmlSingletonIsTheLiveObjectAndStaysOurs();
    void misuseStopsTheProcess_data();
    void misuseStopsTheProcess();
};

void TestSingletone::getFollowsTheLiveObject()
{
    QCOMPARE(Plain::Get(), nullptr);
    {
        Plain object;
        QCOMPARE(Plain::Get(), &object);
        QVERIFY(SingletoneBase::exists(object.slotIndex()));
    }
    QCOMPARE(Plain::Get(), nullptr);
}

void TestSingletone::aNewObjectReusesItsClassSlot()
{
    unsigned first = 0;
    {
        Recreated object;
        first = object.slotIndex();
        // Alive together with the Recreated object, so the two classes must hold different slots.
        Plain other;
        QVERIFY(other.slotIndex() != first);
    }
    // Both earlier objects are gone by now; the slot belongs to the class, so the index noted
    // above has to come back.
    Recreated again;
    QCOMPARE(again.slotIndex(), first);
    QCOMPARE(Recreated::Get(), &again);
}

void TestSingletone::destroyLeavesKeptObjects_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept") << false;
}

void TestSingletone::destroyLeavesKeptObjects()
{
    QFETCH(bool, keep);
    auto *object = new KeptOrNot(keep);
    QPointer<QObject> watch(object);
    const unsigned index = object->slotIndex();

    // A kept object refuses: destroy() returns false, the watch stays set and Get() still finds
    // it. Otherwise it returns true and both are null. The second call below gives false in either
    // row, as the object is still kept or already gone.
    QCOMPARE(SingletoneBase::destroy(index), !keep);
    QCOMPARE(watch.isNull(), !keep);
    QCOMPARE(KeptOrNot::Get(), keep ? object : nullptr);
    QVERIFY(!SingletoneBase::destroy(index));
    // Frees the kept object, so that the next row can construct its own KeptOrNot; in the other
    // row the pointer is null and delete does nothing.
    delete watch.data();
}

void TestSingletone::destroyAllSparesKeptAndUnfinishedObjects()
{
    auto *kept = new Kept(true);
    auto *loose = new Loose(false);
    auto *unfinished = new Unfinished(false);
    // setCreated() is what separates these two from the unfinished object, which does not get the
    // call and must survive both destroyAll() calls.
    kept->setCreated(false);
    loose->setCreated(false);
    QPointer<QObject> keptWatch(kept), looseWatch(loose), unfinishedWatch(unfinished);

    SingletoneBase::destroyAll(false);
    QVERIFY(keptWatch);
    QVERIFY(!looseWatch);
    QVERIFY(unfinishedWatch);
    QCOMPARE(Loose::Get(), nullptr);

    // True extends the sweep to kept objects, yet still not to the unfinished one, which the test
    // deletes itself.
    SingletoneBase::destroyAll(true);
    QVERIFY(!keptWatch);
    QVERIFY(unfinishedWatch);
    QCOMPARE(Unfinished::Get(), unfinished);
    delete unfinished;
}

void TestSingletone::aLaterObjectOfAnInitialisedClassIsInitialisedAtOnce()
{
    {
        Hooked first;
        QVERIFY(!first.isInitialized());
        first.setCreated(true);
        QVERIFY(first.isInitialized());
    }
    // setCreated() is not called on this one; the state comes from its class, set through the
    // first object.
    Hooked second;
    QVERIFY(second.isInitialized());
}

void TestSingletone::qmlSingletonIsTheLiveObjectAndStaysOurs()
{
    ForQml::registerQmlSingleton("Korvain.Test", 1, 0, "Live");
    QVERIFY(SingletoneBase::isQmlRegistered(typeid(ForQml).hash_code()));
    QVERIFY(!SingletoneBase::isQmlRegistered(typeid(Plain).hash_code()));

    // Lives on the stack and outlasts the engine of the inner scope, so the engine must not take
    // ownership and delete it.
    ForQml live;
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.0\nimport Korvain.Test 1.0\n"
                          "QtObject { property QtObject live: Live }",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("live").value<QObject *>(), &live);
    }
    // The engine is gone and took nothing of ours with it.
    QCOMPARE(ForQml::Get(), &live);
}

void TestSingletone::misuseStopsTheProcess_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("second object")
        << QByteArray("second-object")
        << QStringLiteral("Singletone is already created. Use Get() instead");
    QTest::newRow("second QML registration") << QByteArray("second-qml-registration")
                                             << QStringLiteral("Singletone was already registered");
}

void TestSingletone::misuseStopsTheProcess()
{
#ifdef QT_NO_DEBUG
    QSKIP("assertions are compiled out of this build");
#endif
    QFETCH(QByteArray, name);
    QFETCH(QString, message);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVAIN_DEATH_CASE"), QString::fromLatin1(name));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    // A failed assertion aborts, which QProcess reports as CrashExit; a child that ran through its
    // case would give NormalExit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString output = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(output.contains(message), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("Singletone.cpp")) ||
                 output.contains(QStringLiteral("Singletone.h")),
             qPrintable(output));
}

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    if (!sandboxProcess(sandbox))
        return 1;
    QApplication app(argc, argv);
    // Empty when unset, as in an ordinary run. The parent sets it in the child's environment
    // alone, and the child returns here before the tests, so it does not start a child of its own.
    const QByteArray deathCase = qgetenv("KORVAIN_DEATH_CASE");
    if (!deathCase.isEmpty())
        return runDeathCase(deathCase);
    TestSingletone test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singletone.moc"
