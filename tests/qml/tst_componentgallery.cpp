// Screenshots of the shared components in each language, written to the build tree to be looked
// at; the components' own texts are checked in the language shown.
#include "SandboxTestMain.h"

#include "app/ImageProvider.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTranslator>

#include <memory>

// Runs once for each row of screenshots_data(). A run installs the row's translation, loads
// Gallery.qml in a QQuickWidget and saves a picture of the page. It then opens the error popup,
// the dialog and the ok popup in turn, saving a picture of each and closing it before the next.
// The button texts are compared with the columns of the same row, so a translation that is not
// applied fails the test as well as showing in the pictures.
class TestComponentGallery : public QObject {
    Q_OBJECT
private slots:
    void screenshots_data();
    void screenshots();
};

void TestComponentGallery::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("cancel");

    QTest::newRow("English") << "en"
                             << "Close"
                             << "Cancel";
    QTest::newRow("Russian") << "ru"
                             << "Закрыть"
                             << "Отмена";
}

QQuickItem *child(QObject *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// A null button gives an empty string, so a button that child() does not find fails the comparison
// with the expected text instead of crashing the run.
QString labelOf(QObject *button)
{
    // A button shows its text through its label, possibly changed in case.
    return button ? button->property("text").toString() : QString();
}

void TestComponentGallery::screenshots()
{
    QFETCH(QString, language);

    QTranslator translator;
    QVERIFY(translator.load(language, QStringLiteral(":/translations/")));
    // Installed before the page is loaded, because translated bindings are evaluated then and are
    // not evaluated again by themselves. If a check returns early, the translator's destructor
    // removes it.
    QCoreApplication::installTranslator(&translator);

    QQuickWidget view;
    // As in the program: disabled pictures come grey from it under the software renderer.
    view.engine()->addImageProvider(QStringLiteral("icons"), new ImageProvider);
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.resize(900, 640);
    view.setSource(
        QUrl::fromLocalFile(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/gallery/Gallery.qml")));
    QVERIFY2(view.status() == QQuickWidget::Ready,
             qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QObject *root = view.rootObject();
    // The empty required field shows its error once its transition has run.
    QObject *emptyField = root->findChild<QObject *>(QStringLiteral("emptyField"));
    QVERIFY(emptyField);
    QTRY_COMPARE(child(emptyField, "helpLine")->opacity(), 1.0);
    QString dir = qEnvironmentVariable("KORVAIN_TEST_BINARY_DIR", QDir::currentPath());
    dir += QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // A failed save marks the test as failed but leaves only the lambda, so the steps after it
    // still run. For "page" in Russian the file is components_page_ru.png.
    auto shot = [&](const QString &name) {
        const QString path = dir + "/components_" + name + "_" + language + ".png";
        QVERIFY(view.grabFramebuffer().save(path));
    };
    auto openPopup = [&](const char *name) -> QObject * {
        QObject *popup = root->property(name).value<QObject *>();
        QSignalSpy opened(popup, SIGNAL(opened()));
        QMetaObject::invokeMethod(popup, "open");
        // A popup may emit opened() while open() is still running. wait() looks only for a further
        // signal, so it is called just when none has been counted yet.
        if (opened.count() == 0)
            opened.wait();
        return opened.count() == 1 ? popup : nullptr;
    };

    shot("page");

    QObject *error = openPopup("errorPopup");
    QVERIFY(error);
    QTEST(labelOf(child(error, "closeButton")), "close");
    shot("error");
    QMetaObject::invokeMethod(error, "close");

    QObject *dialog = openPopup("dialog");
    QVERIFY(dialog);
    QTEST(labelOf(child(dialog, "rejectButton")), "cancel");
    shot("dialog");
    QMetaObject::invokeMethod(dialog, "close");

    QObject *ok = openPopup("okPopup");
    QVERIFY(ok);
    QObject *timer = ok->property("closeTimer").value<QObject *>();
    // Stopped before the picture is taken, so that the timer cannot fire while the frame is being
    // grabbed.
    QMetaObject::invokeMethod(timer, "stop");
    shot("ok");
    QMetaObject::invokeMethod(ok, "close");

    QCoreApplication::removeTranslator(&translator);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestComponentGallery)
#include "tst_componentgallery.moc"
