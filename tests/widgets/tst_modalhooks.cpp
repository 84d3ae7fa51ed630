#include "ui/widgets/ModalHooks.h"

#include <QtTest>

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

class TestModalHooks : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void withoutAnswererTheDialogRuns();
    void answererFinishesTheDialog();
    void answererMayClickAButton();
    void messageBoxAsTheStaticFunctions();
    void menuEntryChosen_data();
    void menuEntryChosen();
    void aMenuThatGoesChoosesNothing_data();
    void aMenuThatGoesChoosesNothing();
    void aHeapModalGoesWithItsParent_data();
    void aHeapModalGoesWithItsParent();
};

void TestModalHooks::cleanup()
{
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
}

void TestModalHooks::withoutAnswererTheDialogRuns()
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { dialog.done(42); });
    QCOMPARE(ModalHooks::exec(dialog), 42);
}

void TestModalHooks::answererFinishesTheDialog()
{
    QDialog dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    bool shownWhileAsked = false;
    ModalHooks::setDialogAnswerer([&](QDialog &asked) {
        shownWhileAsked = &asked == &dialog && asked.isVisible();
        return 7;
    });
    QCOMPARE(ModalHooks::exec(dialog), 7);
    QVERIFY(shownWhileAsked);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toInt(), 7);
}

void TestModalHooks::answererMayClickAButton()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Удалить?"),
                    QStringLiteral("Удалить файл?"), QMessageBox::Yes | QMessageBox::No);
    QSignalSpy finished(&box, &QDialog::finished);
    ModalHooks::setDialogAnswerer([](QDialog &dialog) {
        static_cast<QMessageBox &>(dialog).button(QMessageBox::No)->click();
        return int(QMessageBox::No);
    });
    QCOMPARE(ModalHooks::exec(box), int(QMessageBox::No));
    QCOMPARE(box.clickedButton(), box.button(QMessageBox::No));
    QCOMPARE(finished.count(), 1);
}

void TestModalHooks::messageBoxAsTheStaticFunctions()
{
    QWidget parent;
    QString seen;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        auto &box = static_cast<QMessageBox &>(dialog);
        seen = QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(box.windowTitle(), box.text())
                   .arg(box.icon())
                   .arg(box.parentWidget() == &parent)
                   .arg(box.defaultButton() == box.button(QMessageBox::Cancel));
        return int(QMessageBox::Cancel);
    });
    const QMessageBox::StandardButton answer = ModalHooks::message(
        QMessageBox::Warning, &parent, QStringLiteral("Заголовок"), QStringLiteral("Текст"),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    QCOMPARE(answer, QMessageBox::Cancel);
    QCOMPARE(seen, QStringLiteral("Заголовок|Текст|%1|1|1").arg(int(QMessageBox::Warning)));
}

void TestModalHooks::menuEntryChosen_data()
{
    QTest::addColumn<int>("choice"); // -1: dismissed
    QTest::newRow("second entry") << 1;
    QTest::newRow("dismissed") << -1;
}

void TestModalHooks::menuEntryChosen()
{
    QFETCH(int, choice);

    QMenu menu;
    QList<QAction *> entries{menu.addAction(QStringLiteral("Копировать")),
                             menu.addAction(QStringLiteral("Удалить"))};
    QSignalSpy firstTriggered(entries.at(0), &QAction::triggered);
    QSignalSpy secondTriggered(entries.at(1), &QAction::triggered);
    QSignalSpy menuTriggered(&menu, &QMenu::triggered);
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    QSignalSpy hidden(&menu, &QMenu::aboutToHide);
    QPoint askedAt;
    bool visibleWhileAsked = false;
    ModalHooks::setMenuAnswerer([&](QMenu &asked, const QPoint &pos) -> QAction * {
        askedAt = pos;
        visibleWhileAsked = asked.isVisible();
        return choice < 0 ? nullptr : asked.actions().at(choice);
    });

    QAction *chosen = ModalHooks::exec(menu, QPoint(40, 50));
    QCOMPARE(askedAt, QPoint(40, 50));
    QVERIFY(visibleWhileAsked);
    QVERIFY(!menu.isVisible());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(hidden.count(), 1);
    QCOMPARE(firstTriggered.count(), 0);
    QCOMPARE(chosen, choice < 0 ? nullptr : entries.at(choice));
    QCOMPARE(secondTriggered.count(), choice < 0 ? 0 : 1);
    QCOMPARE(menuTriggered.count(), choice < 0 ? 0 : 1);
}

void TestModalHooks::aMenuThatGoesChoosesNothing_data()
{
    QTest::addColumn<bool>("byItsEntry"); // else while it is open
    QTest::newRow("while open") << false;
    QTest::newRow("by its entry") << true;
}

// As QMenu::exec: a menu deleted with its parent chose nothing, and is not touched again.
void TestModalHooks::aMenuThatGoesChoosesNothing()
{
    QFETCH(bool, byItsEntry);

    auto *parent = new QWidget;
    auto *menu = new QMenu(parent);
    QAction *entry = menu->addAction(QStringLiteral("Удалить"));
    int triggered = 0;
    connect(entry, &QAction::triggered, parent, [&] {
        ++triggered;
        if (byItsEntry)
            delete parent;
    });
    ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
        if (!byItsEntry)
            delete parent;
        return entry;
    });

    QCOMPARE(ModalHooks::exec(*menu, QPoint(10, 10)), static_cast<QAction *>(nullptr));
    QCOMPARE(triggered, byItsEntry ? 1 : 0);
}

void TestModalHooks::aHeapModalGoesWithItsParent_data()
{
    QTest::addColumn<bool>("menu"); // else a message box
    QTest::newRow("message box") << false;
    QTest::newRow("menu") << true;
}

// Its parent deleted while it is open: the modal went once, with it, and says so.
void TestModalHooks::aHeapModalGoesWithItsParent()
{
    QFETCH(bool, menu);

    auto *parent = new QWidget;
    const auto goes = [&] {
        delete parent;
        parent = nullptr;
    };
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        goes();
        return int(QMessageBox::Yes);
    });
    if (menu) {
        auto heap = HeapModal<QMenu>::adopt(new QMenu(parent));
        QAction *entry = heap->addAction(QStringLiteral("Копировать"));
        ModalHooks::setMenuAnswerer([&](QMenu &, const QPoint &) -> QAction * {
            goes();
            return entry;
        });
        QCOMPARE(heap.exec(QPoint(10, 10)), static_cast<QAction *>(nullptr));
        QVERIFY(!heap);
    } else {
        HeapModal<QMessageBox> box(QMessageBox::Question, QStringLiteral("Удалить?"),
                                   QStringLiteral("Удалить файл?"),
                                   QMessageBox::Yes | QMessageBox::No, parent);
        QCOMPARE(box.exec(), int(QDialog::Rejected));
        QVERIFY(!box);
    }
    QVERIFY(!parent);
}

QTEST_MAIN(TestModalHooks)
#include "tst_modalhooks.moc"
