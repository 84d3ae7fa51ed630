/*
 * Renders widgets in chosen states into PNG files under the folder named by
 * KORVAIN_TEST_BINARY_DIR. The test functions build and fill their widget, then hand it to save(),
 * which grabs it, writes the file and reads it back. Only the writing and the size are compared;
 * how the picture looks is left to the viewer.
 */
#include "ui/main/AlertsWidget.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QtTest>

#include <QDir>
#include <QPushButton>
#include <QVBoxLayout>

// Pictures of the main widgets for a person to look at; each is also checked to be written.
class TestWidgetPictures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void progressRing_data();
    void progressRing();
    void informationDialog();
    void connectionAlert();

private:
    void save(QWidget &widget, const QString &name);
    QDir outputDir;
};

void TestWidgetPictures::initTestCase()
{
    const QByteArray dir = qgetenv("KORVAIN_TEST_BINARY_DIR");
    // A failure in initTestCase makes QtTest skip the test functions, so save() does not run
    // without a folder.
    QVERIFY2(!dir.isEmpty(), "KORVAIN_TEST_BINARY_DIR is not set");
    outputDir = QDir(QString::fromLocal8Bit(dir));
}

void TestWidgetPictures::save(QWidget &widget, const QString &name)
{
    const QString path = outputDir.filePath(name);
    // Removes the picture of an earlier run, which could otherwise pass the read-back below in
    // place of a new one.
    QFile::remove(path);
    const QPixmap picture = widget.grab();
    QVERIFY(picture.save(path, "PNG"));
    QCOMPARE(QImage(path).size(), picture.size());
}

void TestWidgetPictures::progressRing_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0;
    QTest::newRow("50") << 50;
    QTest::newRow("100") << 100;
}

void TestWidgetPictures::progressRing()
{
    QFETCH(int, value);

    ZDKorvainProgressBar bar(nullptr, true);
    // The colours a file message gives it.
    bar.setStyleSheet(QStringLiteral(
        "qproperty-colorProgress: rgb(55, 97, 171);qproperty-colorContour: rgb(231, 233, 234);"));
    bar.resize(96, 96);
    bar.setValue(value);
    // The value goes into the name, as in progress_50.png, so the rows do not overwrite each
    // other's picture.
    save(bar, QStringLiteral("progress_%1.png").arg(value));
}

void TestWidgetPictures::informationDialog()
{
    QZDWidgetInfoDialog dialog;
    dialog.setTitle(QStringLiteral("Приглашение отправлено"));
    dialog.startAutoClose(5);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    save(dialog, QStringLiteral("information_dialog.png"));
}

void TestWidgetPictures::connectionAlert()
{
    QWidget window;
    window.resize(900, 400);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; adding it to the layout makes the window its parent, which then
    // deletes it.
    auto *bar = new AlertsWidget;
    connect(bar, &AlertsWidget::toggleMe, bar, &QWidget::setVisible);
    layout->addWidget(bar, 0, Qt::AlignTop);
    layout->addStretch();
    auto *alert = new ConnectionAlertWidget;
    bar->addAlert(QStringLiteral("connectionAlert"), alert, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    bar->showAlert(QStringLiteral("connectionAlert"), QStringLiteral("Сервер недоступен"));
    QVERIFY(bar->isVisible());
    save(*bar, QStringLiteral("connection_alert.png"));

    // The button is found by its Russian caption, so this step depends on the interface showing
    // its source language.
    for (QPushButton *button : alert->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("ПОДКЛЮЧИТЬСЯ"))
            button->click();
    auto *loader = alert->findChild<ZDKorvainProgressBar *>();
    // Set by hand to give the second picture a partly filled ring.
    loader->setValue(60);
    save(*bar, QStringLiteral("connection_alert_reconnecting.png"));
}

QTEST_MAIN(TestWidgetPictures)
#include "tst_widgetpictures.moc"
