/*
 * Checks how the application object sets itself up, starts and yields to an instance already
 * running. The tests that need an Application construct it locally, after preparing the settings,
 * directory or files its constructor or run() is to meet, and then look at its children, window
 * and return code. The settings object, the current directory, the environment and the temporary
 * directory belong to the process, so a test that changes them affects those that follow. Another
 * running instance is played by a second SingleApplicationGuard on the same key within this
 * process.
 */
#include "SandboxTestMain.h"

#include "app/Application.h"
#include "app/Settings.h"
#include "app/SingleApplicationGuard.h"
#include "platform/GuardKey.h"
#include "ui/main/InactivityMonitor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <memory>

namespace {

// Creates the file, or empties an existing one. QVERIFY leaves a function with a plain return, so
// this helper has to return void, and a failure here is recorded without ending the calling test.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The translators the application made, in the order made, and whether each is installed.
struct Translators {
    // The three lists run in parallel: index i describes the same translator in each.
    QStringList files;
    QList<bool> installed;
    QList<bool> empty;
};

// Reading the state changes it: removeTranslator returns true just for a translator that was
// installed, and takes it out in doing so. A second call on the same application would therefore
// report false for each, so callers keep the result.
Translators translatorsOf(Application &application)
{
    Translators found;
    for (QTranslator *translator : application.findChildren<QTranslator *>()) {
        found.files << translator->filePath();
        found.empty << translator->isEmpty();
        // Only an installed translator can be removed.
        found.installed << QCoreApplication::removeTranslator(translator);
    }
    return found;
}

} // namespace

// QTest runs the private slots in the order declared here; a slot ending in _data fills the table
// for the slot of the same name.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void translatorsFollowTheLanguage_data();
    void translatorsFollowTheLanguage();
    void runsInTheProgramDirectoryUnderItsNames();
    void qmlModulesOfferTheApplicationAndTheClipboard();
    void theEngineComesWithItsFirstUse();
    void secondInstanceReturnsAtOnceAndLeavesEverything();
    void runningInstanceShowsItsWindowAndComesToTheFront();
    void aMissingTemporaryDirectoryRemovesNothing();
    void monitoringIsReplacedAndStopped();
};

// Runs once before the other slots, so the QML modules are registered before an engine tries to
// import them.
void TestApplication::initTestCase()
{
    Application::registerQmlTypes();
}

// The language column is a QVariant so that an invalid one can stand for a missing key. English,
// System and no key at all expect the same single file. The odd capitals of "rUSSIAN" show that
// letter case does not matter, and Russian expects two files in this order, the application's own
// before the widgets' one.
void TestApplication::translatorsFollowTheLanguage_data()
{
    QTest::addColumn<QVariant>("language");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<bool>>("installed");
    QTest::addColumn<bool>("emptyTranslator");

    const QStringList english{QStringLiteral(":/translations/en.qm")};
    const QStringList russian{QStringLiteral(":/translations/ru.qm"),
                              QStringLiteral(":/translations/widgets_ru.qm")};
    QTest::newRow("absent") << QVariant() << english << QList<bool>{true} << false;
    QTest::newRow("English") << QVariant(QStringLiteral("English")) << english << QList<bool>{true}
                             << false;
    QTest::newRow("System") << QVariant(QStringLiteral("System")) << english << QList<bool>{true}
                            << false;
    QTest::newRow("Russian") << QVariant(QStringLiteral("Russian")) << russian
                             << QList<bool>{true, true} << false;
    QTest::newRow("rUSSIAN") << QVariant(QStringLiteral("rUSSIAN")) << russian
                             << QList<bool>{true, true} << false;
    // Nothing to load: the interface keeps its Russian source texts.
    QTest::newRow("German") << QVariant(QStringLiteral("German")) << QStringList{QString()}
                            << QList<bool>{true} << true;
    // An unknown language still yields one translator, and it is installed, but it has no file
    // path and no messages.
    QTest::newRow("French") << QVariant(QStringLiteral("French")) << QStringList{QString()}
                            << QList<bool>{true} << true;
}

void TestApplication::translatorsFollowTheLanguage()
{
    QFETCH(QVariant, language);
    QFETCH(QStringList, files);
    QFETCH(QList<bool>, installed);
    QFETCH(bool, emptyTranslator);

    // The key has to be in place before the Application is constructed, since its translators are
    // examined straight after the constructor.
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    if (language.isValid())
        settings->setValue(QStringLiteral("language"), language);
    else
        settings->remove(QStringLiteral("language"));

    Application application;
    const Translators found = translatorsOf(application);
    QCOMPARE(found.files, files);
    QCOMPARE(found.installed, installed);
    // The comparison of the files has already passed, and each row expects at least one, so
    // first() has an element to return.
    QCOMPARE(found.empty.first(), emptyTranslator);
    // Leaves no language behind for the tests that follow.
    settings->remove(QStringLiteral("language"));
}

void TestApplication::runsInTheProgramDirectoryUnderItsNames()
{
    // Starts from a directory and a name that differ from the expected ones, so the comparisons
    // below can pass only if the constructor changed both.
    QDir::setCurrent(QDir::tempPath());
    QCoreApplication::setApplicationName(QStringLiteral("Other"));
    Application application;
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Korvain"));
    QCOMPARE(QCoreApplication::organizationName(), QLatin1String(BuiltIns::OrganisationName));
    QCOMPARE(Singletone<Application>::Get(), &application);
}

void TestApplication::qmlModulesOfferTheApplicationAndTheClipboard()
{
    Application application;
    // Locals go in reverse order, so the root object and the component are destroyed before the
    // application, which is the parent of the engine they use.
    QQmlComponent component(application.engine());
    component.setData(
        "import QtQuick 2.0\n"
        "import Korvain.App 1.0\n"
        "import Korvain.Common 1.0\n"
        "Item {\n"
        "    property QtObject app: App\n"
        "    property QtObject clipboard: Clipboard {}\n"
        "    Image { objectName: 'icon'; sourceSize.width: 24; sourceSize.height: 24\n"
        "            source: 'image://icons/no/such/picture' }\n"
        "}\n",
        QUrl());
    // Created at once, as the text is given inline. With a null root, errorString() tells which
    // import or type failed.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("app").value<QObject *>(), &application);
    QVERIFY(root->property("clipboard").value<QObject *>());
    // The provider "icons" answers even for a missing picture: a transparent one of that size.
    QObject *icon = root->findChild<QObject *>(QStringLiteral("icon"));
    QCOMPARE(icon->property("status").toInt(), 1); // Image.Ready
    // The size comes from the requested sourceSize, so a provider that ignored the request would
    // fail here although the status is ready.
    QCOMPARE(icon->property("implicitWidth").toInt(), 24);

    // These types can be named in QML but not instantiated. The error text is checked as well as
    // isError(), because a failed import or a misspelt type name would also be an error.
    for (const char *type : {"AppSectionInfo", "AppSectionController"}) {
        QQmlComponent refused(application.engine());
        refused.setData(QByteArray("import Korvain.App 1.0\n") + type + " {}\n", QUrl());
        QVERIFY(refused.isError());
        QVERIFY2(refused.errorString().contains(QStringLiteral("Uncreatable type")),
                 qPrintable(refused.errorString()));
    }
}

// The first window has no QML on this engine: it is made when a view first asks for it.
void TestApplication::theEngineComesWithItsFirstUse()
{
    Application application;
    QVERIFY(application.findChildren<QQmlEngine *>().isEmpty());

    // The first call makes the engine as a child of the application, already with its image
    // provider. The second call has to return that same engine, and the count of children shows
    // that no other was made on the way.
    QQmlEngine *engine = application.engine();
    QVERIFY(engine);
    QCOMPARE(engine->parent(), &application);
    QVERIFY(engine->imageProvider(QStringLiteral("icons")));
    QCOMPARE(application.engine(), engine);
    QCOMPARE(application.findChildren<QQmlEngine *>().size(), 1);
}

void TestApplication::secondInstanceReturnsAtOnceAndLeavesEverything()
{
    // Holds the key before the application exists, so run() finds an instance already running.
    SingleApplicationGuard running(GuardKey::key());
    QSignalSpy raised(&running, &SingleApplicationGuard::raiseAndShine);
    QVERIFY(running.tryToRun());
    // A file with the application's prefix in the temporary directory stands for one the running
    // instance still uses. A normal start clears such files away, as the next test shows; a second
    // start must leave them.
    const QString inUse = QDir(QDir::tempPath()).filePath(QStringLiteral("Korvain.inUse"));
    touch(inUse);

    Application application;
    // No event loop has to be ended here: run() comes back by itself with 0. The window object
    // exists by then but was not shown.
    QCOMPARE(application.run(), 0);
    QVERIFY(application.window());
    QVERIFY(!application.window()->isVisible());
    QVERIFY(QFile::exists(inUse));
    // The request to come to the front reaches the first guard through the event loop, which this
    // macro keeps running while it waits, up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), 1, 20000);
    QFile::remove(inUse);
}

// run() blocks, so what happens during it is driven by two timers set up beforehand. The single
// shot records the state at the start, minimizes the window and plays a later start; the repeating
// timer waits for the window to come back and ends the loop. The lambdas capture locals by
// reference, which holds because run() returns before those go out of scope.
void TestApplication::runningInstanceShowsItsWindowAndComesToTheFront()
{
    const QString leftover = QDir(QDir::tempPath()).filePath(QStringLiteral("Korvain.old"));
    touch(leftover);

    Application application;
    bool shownAtStart = false;
    bool leftoverGone = false;
    bool asked = false;
    // Queued now, it fires once run() has entered its event loop, so the window should be visible
    // and the leftover file gone by then.
    QTimer::singleShot(0, [&] {
        QWidget *window = application.window();
        shownAtStart = window->isVisible();
        leftoverGone = !QFile::exists(leftover);
        window->showMinimized();
        // What a later start does: it finds the instance and asks it to come to the front.
        SingleApplicationGuard later(GuardKey::key());
        // Set after the window was minimized. Without this flag the poll could take the not yet
        // minimized window for one that had been brought back.
        asked = later.isAnotherRunning();
    });
    // Ends the loop with a code of its own once the poll brought the window back.
    QTimer watch;
    QElapsedTimer waited;
    waited.start();
    connect(&watch, &QTimer::timeout, [&] {
        QWidget *window = application.window();
        // The code 7 differs from the 0 of an ordinary end and from the 1 given after 30 seconds,
        // so the comparison below tells the three apart.
        if (asked && !(window->windowState() & Qt::WindowMinimized))
            QCoreApplication::exit(7);
        else if (waited.elapsed() > 30000)
            QCoreApplication::exit(1);
    });
    watch.start(50);

    // The event loop's code is what run gives back.
    QCOMPARE(application.run(), 7);
    QVERIFY(shownAtStart);
    QVERIFY(leftoverGone);
    QVERIFY(asked);
}

void TestApplication::aMissingTemporaryDirectoryRemovesNothing()
{
    // A TMPDIR that does not exist reads as "", and QDir("") is the working directory.
    QTemporaryDir working;
    // Makes the directory that holds the file the working directory, so a clean-up that fell back
    // to it would delete Korvain.keep.
    QDir::setCurrent(working.path());
    touch(working.filePath(QStringLiteral("Korvain.keep")));
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(working.filePath(QStringLiteral("missing"))));

    Application::removeTemporaryFiles();

    // Put back before the check, because a failing QVERIFY returns at once and would leave the
    // wrong directory set for later tests.
    qputenv("TMPDIR", temp);
    QVERIFY(QFile::exists(working.filePath(QStringLiteral("Korvain.keep"))));
}

// The QPointers turn null when their object is destroyed. No events are processed between the
// calls and the checks, so the old monitor has to be deleted directly and not through
// deleteLater().
void TestApplication::monitoringIsReplacedAndStopped()
{
    Application application;
    QCOMPARE(application.inactivityMonitor(), nullptr);

    application.startInactivityMonitoring();
    QPointer<InactivityMonitor> first = application.inactivityMonitor();
    QVERIFY(first);
    // New settings rebuild it.
    application.startInactivityMonitoring();
    QVERIFY(!first);
    QPointer<InactivityMonitor> second = application.inactivityMonitor();
    QVERIFY(second);

    application.stopInactivityMonitoring();
    QVERIFY(!second);
    QCOMPARE(application.inactivityMonitor(), nullptr);
    // Stopping with no monitor present is allowed and changes nothing.
    application.stopInactivityMonitoring();
    QCOMPARE(application.inactivityMonitor(), nullptr);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestApplication)
#include "tst_application.moc"
