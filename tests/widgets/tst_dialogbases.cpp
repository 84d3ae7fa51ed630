/*
 * Checks the frame, flags and style sheet loading of BaseDialog through a small subclass, and the
 * form, buttons and countdown of QZDWidgetInfoDialog. The info dialog's children are reached by
 * object name, so those names are part of what is checked. The countdown is not waited for: tick()
 * sends the dialog its own timer event, and flushDeferredDeletes() carries out pending
 * deleteLater() calls. A QPointer then tells whether the dialog has deleted itself.
 */
#include "ui/widgets/BaseDialog.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include "LogCapture.h"

#include <QtTest>

#include <QAbstractEventDispatcher>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Makes the constructors and loadStyleSheet() of BaseDialog callable from the tests. applyStyle()
// is left empty, so this class adds no style of its own.
class PlainDialog : public BaseDialog {
public:
    using BaseDialog::BaseDialog;
    using BaseDialog::loadStyleSheet;
    void applyStyle() override {}
};

QString subTitle(QDialog &dialog)
{
    return dialog.findChild<QLabel *>(QStringLiteral("subTitle"))->text();
}

QString countdownText(int seconds)
{
    return QStringLiteral("Окно закроется автоматически через %1 сек").arg(seconds);
}

// Delivers one tick of the dialog's own one-second timer, as the event loop would.
void tick(QObject &dialog)
{
    // The id is taken from the event dispatcher's list of timers for this object. The first entry
    // is used, so the dialog should have a single timer running; infoDialogAutoClose() checks that
    // before it ticks.
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(&dialog);
    QVERIFY(!timers.isEmpty());
    QTimerEvent event(timers.first().timerId);
    QCoreApplication::sendEvent(&dialog, &event);
}

void flushDeferredDeletes()
{
    // deleteLater() waits for control to return to an event loop, which does not happen between
    // the lines of a test. Naming the event type makes sendPostedEvents() deliver these requests
    // at once, and the null receiver extends that to every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestDialogBases : public QObject {
    Q_OBJECT
private slots:
    void baseDialogIsFramelessTranslucentAndFixed();
    void baseDialogPaintsRoundedFrame();
    void loadStyleSheet_data();
    void loadStyleSheet();

    void infoDialogForm();
    void infoDialogStyleSheetApplies();
    void infoDialogButtonsClose_data();
    void infoDialogButtonsClose();
    void infoDialogAutoClose_data();
    void infoDialogAutoClose();
};

void TestDialogBases::baseDialogIsFramelessTranslucentAndFixed()
{
    LogCapture log;
    PlainDialog dialog;
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(dialog.windowFlags(),
             Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::FramelessWindowHint);
    // Fixed to its hint before any child existed: nothing.
    QCOMPARE(dialog.minimumSize(), QSize(0, 0));
    QCOMPARE(dialog.maximumSize(), QSize(0, 0));
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestDialogBases::baseDialogPaintsRoundedFrame()
{
    PlainDialog dialog;
    // The dialog begins with a fixed size of nothing, so it needs a real one before there is
    // anything to render.
    dialog.setFixedSize(120, 80);
    QImage image(dialog.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    dialog.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // Rounded corners leave the translucent background.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(119, 79)), 0);
    // The frame on the straight edges.
    QCOMPARE(QColor(image.pixel(0, 40)), QColor(0xcd, 0xcd, 0xcd));
    QCOMPARE(QColor(image.pixel(60, 0)), QColor(0xcd, 0xcd, 0xcd));
    // The gradient runs from white at the top left to #f8f9fc at the bottom right.
    const auto near = [&](const QPoint &point, const QColor &expected) {
        const QColor actual(image.pixel(point));
        return qAbs(actual.red() - expected.red()) <= 1 &&
               qAbs(actual.green() - expected.green()) <= 1 &&
               qAbs(actual.blue() - expected.blue()) <= 1;
    };
    QVERIFY(near(QPoint(4, 10), QColor(0xff, 0xff, 0xff)));
    // Both points are 4 pixels in from a side edge (119 - 115 = 4), clear of the frame but close
    // to the ends of the gradient, where the colour may be off by 1 per channel.
    QVERIFY(near(QPoint(115, 70), QColor(0xf8, 0xf9, 0xfc)));
}

void TestDialogBases::loadStyleSheet_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QString>("styleSheet");

    QTest::newRow("whole file") << QByteArray("QLabel { color: red; }") << "QLabel { color: red; }";
    // The length is given because the data has a zero inside: 22 characters of style sheet, the
    // zero and 4 of junk make 27. Without it the array would stop at the zero.
    QTest::newRow("up to a zero byte")
        << QByteArray("QLabel { color: red; }\0junk", 27) << "QLabel { color: red; }";
    // The single byte 0xe9 is é in Latin-1 but malformed as UTF-8, so this row tells the two
    // readings apart.
    QTest::newRow("Latin-1") << QByteArray("/* caf\xe9 */") << QString::fromUtf8("/* café */");
    QTest::newRow("missing file") << QByteArray() << QString();
}

void TestDialogBases::loadStyleSheet()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, styleSheet);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dialog.qss"));
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    PlainDialog dialog;
    // An earlier style sheet is in place so that loading must replace it; for the missing file the
    // result is an empty sheet, not the blue background.
    dialog.setStyleSheet(QStringLiteral("QDialog { background: blue; }"));
    dialog.loadStyleSheet(path);
    QCOMPARE(dialog.styleSheet(), styleSheet);
}

void TestDialogBases::infoDialogForm()
{
    QZDWidgetInfoDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("QZDWidgetInfoDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("title"));
    QCOMPARE(subTitle(dialog), QStringLiteral("subTitle"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("ok"));
    auto *close = dialog.findChild<QPushButton *>(QStringLiteral("close"));
    QCOMPARE(ok->text(), QStringLiteral("Ok"));
    QVERIFY(close->text().isEmpty());
    QVERIFY(close->isFlat());
    QVERIFY(dialog.styleSheet().contains(QStringLiteral("QZDWidgetInfoDialog")));

    dialog.setTitle(QStringLiteral("Приглашение отправлено"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("title"))->text(),
             QStringLiteral("Приглашение отправлено"));
}

void TestDialogBases::infoDialogStyleSheetApplies()
{
    QZDWidgetInfoDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.width() > 100 && dialog.height() > 80);
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("ok"));
    auto *close = dialog.findChild<QPushButton *>(QStringLiteral("close"));
    const QImage okImage = ok->grab().toImage();
    QCOMPARE(QColor(okImage.pixel(okImage.width() / 2, okImage.height() - 4)),
             QColor(0x37, 0x61, 0xab));
    QVERIFY(!close->icon().isNull());
    // White background with a blue border over the frame.
    const QImage image = dialog.grab().toImage();
    QCOMPARE(QColor(image.pixel(0, image.height() / 2)), QColor(0x37, 0x61, 0xab));
    QCOMPARE(QColor(image.pixel(5, image.height() / 2)), QColor(Qt::white));
}

void TestDialogBases::infoDialogButtonsClose_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("ok") << "ok";
    QTest::newRow("close") << "close";
}

void TestDialogBases::infoDialogButtonsClose()
{
    QFETCH(QString, button);

    QPointer<QZDWidgetInfoDialog> dialog = new QZDWidgetInfoDialog;
    dialog->show();
    dialog->findChild<QPushButton *>(button)->click();
    QVERIFY(!dialog->isVisible());
    flushDeferredDeletes();
    // A button hides the dialog without deleting it, unlike the end of the countdown in
    // infoDialogAutoClose(), so the test has to delete it.
    QVERIFY(dialog);
    delete dialog;
}

void TestDialogBases::infoDialogAutoClose_data()
{
    QTest::addColumn<int>("closedAfter"); // ticks before the user presses OK, -1 never
    QTest::newRow("left alone") << -1;
    QTest::newRow("OK pressed on the way") << 1;
}

void TestDialogBases::infoDialogAutoClose()
{
    QFETCH(int, closedAfter);

    QPointer<QZDWidgetInfoDialog> dialog = new QZDWidgetInfoDialog;
    dialog->show();
    dialog->startAutoClose(3);
    QCOMPARE(subTitle(*dialog), countdownText(3));
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(dialog);
    QCOMPARE(timers.size(), 1);
    QCOMPARE(timers.first().interval, 1000);
    QCOMPARE(timers.first().timerType, Qt::CoarseTimer);

    for (int seconds = 2; seconds >= 1; --seconds) {
        tick(*dialog);
        QCOMPARE(subTitle(*dialog), countdownText(seconds));
        // 3 - seconds is the number of ticks so far: 1 when seconds is 2, then 2. With closedAfter
        // 1, OK is clicked after the first tick; -1 never matches.
        if (3 - seconds == closedAfter)
            dialog->findChild<QPushButton *>(QStringLiteral("ok"))->click();
        QCOMPARE(dialog->isVisible(), closedAfter < 0);
    }
    flushDeferredDeletes();
    QVERIFY(dialog);

    // The third tick brings the count to 0. The dialog then hides and asks for its own deletion,
    // also when OK had hidden it earlier, because the timer keeps running.
    tick(*dialog);
    QCOMPARE(subTitle(*dialog), countdownText(0));
    QVERIFY(!dialog->isVisible());
    flushDeferredDeletes();
    QVERIFY(!dialog);
}

QTEST_MAIN(TestDialogBases)
#include "tst_dialogbases.moc"
