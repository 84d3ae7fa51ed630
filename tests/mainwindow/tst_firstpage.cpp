// The main window at a first start, up to its first page, the server selection: nothing the page
// does not show is made before it. The packed pictures load no image plug-in but the one their
// name names (Qt's own PNG reader reads the PNG ones); no call window, QML screen, sound player or copy of a call sound exists. The first
// call makes its window, which rings and shows as always.
#include "MainWindowTestMain.h"

#include "LoadedLibraries.h"
#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallWidget.h"
#include "calls/ChatCallsDirector.h"
#include "ui/main/MainWindow.h"
#include "ui/main/ServerSelector.h"

#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QQuickWidget>

namespace {

QStringList soundCopies()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("*sounds*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

template <typename T>
QList<T *> everywhere()
{
    QList<T *> found;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *itself = qobject_cast<T *>(window))
            found << itself;
        found << window->findChildren<T *>();
    }
    return found;
}

} // namespace

class TestFirstPage : public QObject {
    Q_OBJECT
private slots:
    void nothingButThePageBeforeIt();
    void theFirstCallsMakeTheirWindows();
};

void TestFirstPage::nothingButThePageBeforeIt()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QCOMPARE(window.currentPage(), window.serverSelector());

    // The tray's picture is an .ico, read by the one plug-in of that name.
    for (const QString &path : loadedLibraries(QStringLiteral("/imageformats/")))
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("libqico.so"));
    QVERIFY(everywhere<Calls::CallWidget>().isEmpty());
    QVERIFY(everywhere<QQuickWidget>().isEmpty());
    QVERIFY(everywhere<QMediaPlaylist>().isEmpty());
    QVERIFY(everywhere<QMediaPlayer>().isEmpty());
    QCOMPARE(soundCopies(), QStringList());
}

void TestFirstPage::theFirstCallsMakeTheirWindows()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    emit window.callsDirector()->incomingCall(1002, false);
    QCOMPARE(everywhere<Calls::CallWidget>().size(), 1);
    QVERIFY(window.callWindow()->isVisible());
    QCOMPARE(everywhere<Calls::CallWidget>().first(), window.callWindow());

    emit window.chatCallsDirector()->incomingCall(5, false);
    QCOMPARE(everywhere<Calls::ChatCallWidget>().size(), 1);
    QVERIFY(window.chatCallWindow()->isVisible());
    QCOMPARE(everywhere<Calls::ChatCallWidget>().first(), window.chatCallWindow());
    // Both ring from copies of the packed sounds.
    QCOMPARE(everywhere<QMediaPlayer>().size(), 2);
    QCOMPARE(soundCopies().size(), 1);

    emit window.callsDirector()->callEnd();
    emit window.chatCallsDirector()->callEnd();
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestFirstPage)
#include "tst_firstpage.moc"
