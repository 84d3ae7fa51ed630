// The dialog page as the user meets it: object names, header, footer and settings menu for a
// contact by authorisation and for the favourites; the menu's entries and what each does.
#include "SandboxTestMain.h"

#include "DialogFixtures.h"

#include "app/Settings.h"
#include "contacts/ZD_Group.h"
#include "conversations/Msg_SD_Widget.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/QWidgetClick.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTranslator>

using namespace dialog;

namespace {

// "text:data" of each entry, a submenu as "text>" followed by its entries.
QStringList entries(QMenu &menu)
{
    // Builds one flat string per top-level entry, so a whole menu can be compared with a
    // QStringList. A submenu becomes a single string, for example "Переместить в группу>Без
    // группы:0,Friends:4". An action without data reads as 0, because toInt() of an empty QVariant
    // is 0, and a separator would come out as ":0" and break the comparison.
    QStringList list;
    for (QAction *action : menu.actions()) {
        if (action->menu()) {
            QStringList inner;
            for (QAction *sub : action->menu()->actions())
                inner << QStringLiteral("%1:%2").arg(sub->text()).arg(sub->data().toInt());
            list << action->text() + QLatin1Char('>') + inner.join(QLatin1Char(','));
        } else {
            list << QStringLiteral("%1:%2").arg(action->text()).arg(action->data().toInt());
        }
    }
    return list;
}

// Searches the page's whole widget tree by object name. The result is null when no child has that
// name or the child is not a QZDLabel, so callers that click it need a page that has the button.
QZDLabel *button(QWidget *page, const char *name)
{
    return page->findChild<QZDLabel *>(QLatin1String(name));
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just around each method, so rows
// share no contacts, pages or captured state through the fixture. The _data methods run before
// init() and must therefore build their rows without the fixture.
class TestDialogPage : public QObject {
    Q_OBJECT
    Fixture fixture;

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }
    void layoutByContact_data();
    void layoutByContact();
    void favouritesNeedNoAuthorisation_data();
    void favouritesNeedNoAuthorisation();
    void menuEntriesDoWhatTheySay_data();
    void menuEntriesDoWhatTheySay();
    void callNeedsAuthorisation();
    void presenceFollowsTheContact_data();
    void presenceFollowsTheContact();
    void pictures_data();
    void pictures();
};

// Each row pairs a contact with the page it must give. The numbers after the menu texts are the
// actions' data, and they overlap: 0 is both "Удалить" and "Без группы", and 3 is both the read
// mark and the group "Работа".
void TestDialogPage::layoutByContact_data()
{
    QTest::addColumn<int>("contactId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("footerEnabled");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QStringList>("menu");

    // The order in this list does not matter, as the test only asks whether it contains a name.
    // The order of the menu lists does matter, since they are compared whole.
    const QStringList all{"call_btn", "btn_combo_box", "send_file", "send_msg", "btn_msg"};
    // Anna is in group 3; the submenu offers the others.
    QTest::newRow("authorised") << 5 << "Anna" << all << true << QString()
                                << QStringList{"Удалить:0", "Очистить переписку:2",
                                               "Пометить как прочитанное:3", "Файлы чата:4",
                                               "Переместить в группу>Без группы:0,Friends:4"};
    QTest::newRow("authorisation requested")
        << 6 << "Boris" << all << false << "Запрос авторизации отправлен"
        << QStringList{"Запросить авторизацию:1", "Удалить:0", "Очистить переписку:2",
                       "Пометить как прочитанное:3", "Файлы чата:4",
                       "Переместить в группу>Без группы:0,Работа:3"};
    // Gleb's submenu leaves no group out: 0, 3 and 4 are all offered, where Anna's lacks 3 and
    // Boris's lacks 4.
    QTest::newRow("authorisation undefined")
        << 8 << "Gleb" << all << false << "Требуется авторизация"
        << QStringList{"Запросить авторизацию:1", "Удалить:0", "Очистить переписку:2",
                       "Пометить как прочитанное:3", "Файлы чата:4",
                       "Переместить в группу>Без группы:0,Работа:3,Friends:4"};
    // The own dialog has no call button and no send_msg button, and its menu has neither the
    // deletion nor the group submenu. The footer is enabled all the same.
    QTest::newRow("favourites") << 100 << "Избранное"
                                << QStringList{"btn_combo_box", "send_file", "btn_msg"} << true
                                << QString() << QStringList{"Очистить переписку:2", "Файлы чата:4"};
}

// Checks the static parts of the page first, then opens the settings menu twice through a real
// click and compares what the answerer saw.
void TestDialogPage::layoutByContact()
{
    QFETCH(int, contactId);
    QFETCH(QString, name);
    QFETCH(QStringList, buttons);
    QFETCH(bool, footerEnabled);
    QFETCH(QString, placeholder);
    QFETCH(QStringList, menu);

    UserMessageWidget *page = fixture.openDialog(contactId);
    QVERIFY(page);
    QCOMPARE(page->findChild<QLabel *>("un")->text(), name);
    QVERIFY(page->findChild<QWidget *>("message_header"));
    QVERIFY(page->findChild<QWidgetClick *>("head_info"));
    // A button that does not exist and one that is hidden count the same here. isVisibleTo(page)
    // asks about the button relative to the page, so the result does not depend on whether the
    // window itself is on the screen.
    for (const char *shown : {"call_btn", "btn_combo_box", "send_file", "send_msg", "btn_msg"})
        QCOMPARE(bool(button(page, shown)) && button(page, shown)->isVisibleTo(page),
                 buttons.contains(QLatin1String(shown)));
    // This name must not exist on the page at all; being hidden would not be enough.
    QVERIFY(!button(page, "conf_btn_chat"));
    QWidget *footer = page->findChild<QWidget *>("messanger_footer");
    QCOMPARE(footer->isEnabled(), footerEnabled);
    QCOMPARE(page->textField()->placeholderText(), placeholder);
    // Compares pointers: the accessor must return the very widget that carries the object name, or
    // style rules and code would be talking about different fields.
    QCOMPARE(page->textField(), page->findChild<ZDTextEdit *>("text_field"));
    // Permission to call goes with the footer, not with the button: it is also true for the
    // favourites, where no call button is shown.
    QCOMPARE(page->callsAllowed(), footerEnabled);

    QStringList shownEntries;
    // Stands in for the user at the menu: it notes the entries and returns null, which chooses
    // nothing. The list is assigned and not appended to, so after the second click it holds the
    // second menu alone and a doubled entry would show up.
    ModalHooks::setMenuAnswerer([&](QMenu &opened, const QPoint &) {
        shownEntries = entries(opened);
        return nullptr;
    });
    // The comparison on the next line relies on the menu being opened and answered within the
    // click, with no return to the event loop in between.
    QTest::mouseClick(button(page, "btn_combo_box"), Qt::LeftButton);
    QCOMPARE(shownEntries, menu);
    // Built afresh each time: nothing doubles.
    QTest::mouseClick(button(page, "btn_combo_box"), Qt::LeftButton);
    QCOMPARE(shownEntries, menu);
}

void TestDialogPage::favouritesNeedNoAuthorisation_data()
{
    QTest::addColumn<int>("ownAuth");
    QTest::newRow("undefined") << int(CLDeclarations::Undefined);
    QTest::newRow("requested") << int(CLDeclarations::Requested);
}

// A dialog with oneself has no second person to authorise it, whatever the own item says.
void TestDialogPage::favouritesNeedNoAuthorisation()
{
    QFETCH(int, ownAuth);
    ZD_User *own = fixture.user(100);
    // Set before the page is opened, so the page is built while the own item already claims to
    // lack authorisation. The change further down covers the other path, where the type changes
    // under an open page.
    own->setAuthType(CLDeclarations::AuthType(ownAuth));
    UserMessageWidget *page = fixture.openDialog(100);
    QVERIFY(page);
    QWidget *footer = page->findChild<QWidget *>("messanger_footer");
    QVERIFY(footer->isEnabled());
    QCOMPARE(page->textField()->placeholderText(), QString());
    // A type change on the open page must leave the footer enabled and the placeholder empty, just
    // as it was at opening.
    own->setAuthType(CLDeclarations::Temporary);
    QVERIFY(footer->isEnabled());
    QCOMPARE(page->textField()->placeholderText(), QString());
}

using Choose = std::function<QAction *(QMenu &)>;
// Qt needs the type registered before it can be a test data column. The macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(Choose)

void TestDialogPage::menuEntriesDoWhatTheySay_data()
{
    // The row holds a function and not an action, because the menu and its actions only come into
    // being when the button is clicked.
    QTest::addColumn<Choose>("choose");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("emitted");

    // Finds a top-level entry by its text. The text is captured by value, since the returned
    // function is called long after this method has ended.
    const auto entry = [](const QString &text) {
        return Choose([text](QMenu &menu) -> QAction * {
            for (QAction *action : menu.actions()) {
                if (action->text() == text)
                    return action;
            }
            return nullptr;
        });
    };
    // Boris is in group 4, so groups 0 and 3 are offered: their ids are also entry codes.
    const auto group = [](int id) {
        // Looks only inside submenus. A search by data through the top level would find "Удалить"
        // for id 0 and the read mark for id 3 before it ever reached the groups.
        return Choose([id](QMenu &menu) -> QAction * {
            for (QAction *action : menu.actions()) {
                if (!action->menu())
                    continue;
                for (QAction *sub : action->menu()->actions()) {
                    if (sub->data().toInt() == id)
                        return sub;
                }
            }
            return nullptr;
        });
    };
    QTest::newRow("ask for authorisation")
        << entry("Запросить авторизацию") << 0 << QStringList{"subscribe 6"};
    // The Yes is what the confirmation box gets as its answer; only then may the signal go out.
    // The declined row below uses the same entry and expects no signal.
    QTest::newRow("delete, confirmed")
        << entry("Удалить") << int(QMessageBox::Yes) << QStringList{"delete 6"};
    QTest::newRow("delete, declined") << entry("Удалить") << int(QMessageBox::No) << QStringList{};
    QTest::newRow("clear history, confirmed")
        << entry("Очистить переписку") << int(QMessageBox::Yes) << QStringList{"history 6"};
    // The empty brackets mean that the signal carries an empty id list: no message has been
    // received in this dialog.
    QTest::newRow("mark read") << entry("Пометить как прочитанное") << 0
                               << QStringList{"read 6 ()"};
    // Guards against choosing the action by its number alone. The entry's data is 0, as for the
    // deletion, and a Yes stands ready, so a mix-up would give "delete 6" in place of "move 6 0".
    QTest::newRow("group 0 is no deletion")
        << group(0) << int(QMessageBox::Yes) << QStringList{"move 6 0"};
    // The same trap with the number 3: a mix-up would give "read 6 ()" in place of "move 6 3".
    QTest::newRow("group 3 is no read mark")
        << group(3) << int(QMessageBox::Yes) << QStringList{"move 6 3"};
}

// Turns every signal listed below into a line of text in one common list. Comparing the whole list
// catches a wrong signal, an extra one and a wrong order alike.
void TestDialogPage::menuEntriesDoWhatTheySay()
{
    QFETCH(Choose, choose);
    QFETCH(int, answer);
    QFETCH(QStringList, emitted);

    UserMessageWidget *page = fixture.openDialog(6);
    QStringList seen;
    connect(page, &UserMessageWidget::sgUserSubscribeRequest, this,
            [&](int id) { seen << QStringLiteral("subscribe %1").arg(id); });
    connect(page, &UserMessageWidget::sgContactDelete, this,
            [&](int id) { seen << QStringLiteral("delete %1").arg(id); });
    connect(page, &UserMessageWidget::sgDeleteHistory, this,
            [&](int id) { seen << QStringLiteral("history %1").arg(id); });
    // The ids are joined into the text, so a list of 3 and 4 would read "read 6 (3,4)".
    connect(page, &UserMessageWidget::sgMarkReaded, this, [&](int id, const QList<int> &ids) {
        QStringList texts;
        for (int one : ids)
            texts << QString::number(one);
        seen << QStringLiteral("read %1 (%2)").arg(id).arg(texts.join(QLatin1Char(',')));
    });
    connect(page, &UserMessageWidget::sgMoveUserToGroup, this,
            [&](int id, int groupId) { seen << QStringLiteral("move %1 %2").arg(id).arg(groupId); });
    int boxes = 0;
    ModalHooks::setDialogAnswerer([&](QDialog &) {
        ++boxes;
        return answer;
    });
    // Hands the open menu to the row's function, which picks the action as a user would. A null
    // result chooses nothing.
    ModalHooks::setMenuAnswerer([&](QMenu &menu, const QPoint &) { return choose(menu); });
    QTest::mouseClick(button(page, "btn_combo_box"), Qt::LeftButton);
    QCOMPARE(seen, emitted);
}

void TestDialogPage::callNeedsAuthorisation()
{
    // Both pages are opened before the first click, so Anna's page must stay alive and usable
    // after Boris's has been opened.
    UserMessageWidget *anna = fixture.openDialog(5);
    UserMessageWidget *boris = fixture.openDialog(6);
    QSignalSpy annaCalls(anna, &UserMessageWidget::sgRequestCall);
    QSignalSpy borisCalls(boris, &UserMessageWidget::sgRequestCall);
    QStringList boxes;
    ModalHooks::setDialogAnswerer([&](QDialog &box) {
        boxes << box.windowTitle();
        return int(QMessageBox::Ok);
    });
    QTest::mouseClick(button(anna, "call_btn"), Qt::LeftButton);
    QTest::mouseClick(button(boris, "call_btn"), Qt::LeftButton);
    // Anna's click gives one signal with her id as its first argument. Boris's gives none, and the
    // single box in the list below must be his, as it is the refusal.
    QCOMPARE(annaCalls.size(), 1);
    QCOMPARE(annaCalls.first().first().toInt(), 5);
    QCOMPARE(borisCalls.size(), 0);
    QCOMPARE(boxes, QStringList{"Пользователь не авторизирован"});

    // Only the accepted subscription opens the footer again, not a bare change of the type.
    fixture.user(6)->setAuthType(CLDeclarations::Authed);
    QVERIFY(!boris->callsAllowed());
    // The frame that the server sends once the contact has accepted. It names Boris in "from" and
    // the own account in "to", and after it the calls, the footer and the placeholder must all
    // have changed, without the page being opened again.
    QJsonObject accepted{{"command", "subscribe_accepted"}, {"msg_id", 70}, {"from", 6},
                         {"to", OwnId}, {"receivedtime", 1718000000}};
    inject(accepted);
    QVERIFY(boris->callsAllowed());
    QVERIFY(boris->findChild<QWidget *>("messanger_footer")->isEnabled());
    QCOMPARE(boris->textField()->placeholderText(), QString());
}

void TestDialogPage::presenceFollowsTheContact_data()
{
    using Statuses = QList<CLDeclarations::Status>;
    QTest::addColumn<CLDeclarations::Status>("atOpening");
    // The statuses set one after another while the dialog is open. An empty list leaves the page
    // with what it read at opening.
    QTest::addColumn<Statuses>("later");
    QTest::addColumn<QString>("status");
    const auto on = CLDeclarations::Online;
    const auto off = CLDeclarations::Offline;
    QTest::newRow("online before it opens") << on << Statuses{} << "online";
    QTest::newRow("offline before it opens") << off << Statuses{} << "offline";
    QTest::newRow("comes online while open") << off << Statuses{on} << "online";
    QTest::newRow("goes offline while open") << on << Statuses{off} << "offline";
    // Two changes in a row: the last one must win, so a page that reacts only to the first change
    // would stay at "offline".
    QTest::newRow("goes and comes back") << on << Statuses{off, on} << "online";
}

// The header's dot shows the contact's presence in the colours the contact list draws it in,
// whether the presence came before the dialog opened or while it is open.
void TestDialogPage::presenceFollowsTheContact()
{
    QFETCH(CLDeclarations::Status, atOpening);
    // Written out in full because the alias exists only inside the _data method. It must name the
    // same type as the column, or the fetch fails.
    QFETCH(QList<CLDeclarations::Status>, later);
    QFETCH(QString, status);
    // Set before opening, so the page has to read the status itself. The loop after it changes the
    // status on the open page, which has to learn of each change.
    fixture.user(5)->setStatus(atOpening);
    UserMessageWidget *page = fixture.openDialog(5);
    for (CLDeclarations::Status next : later)
        fixture.user(5)->setStatus(next);
    auto *head = page->findChild<QWidgetClick *>("head_info");
    QCOMPARE(head->property("status").toString(), status);
    // The list's colours: blue online, grey offline.
    const QColor drawn =
        status == QLatin1String("online") ? QColor(54, 97, 171) : QColor(217, 217, 217);
    // Searched for under the header and not under the page, so that a label of the same name
    // elsewhere cannot be picked up.
    auto *dot = head->findChild<QLabel *>(QStringLiteral("rs"));
    QCOMPARE(dot->size(), QSize(8, 8));
    // Pixel 4,4 lies in the middle of the 8 by 8 label, away from the edge, where the colour could
    // be blended with the background. The exact comparison would fail there.
    QCOMPARE(dot->grab().toImage().pixelColor(4, 4), drawn);
}

// An empty path means no translator: the texts in the source are Russian already. The row's tag
// also becomes the file prefix, giving names such as "en-dialog.png".
void TestDialogPage::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ru") << QString();
    QTest::newRow("en") << QStringLiteral(":/translations/en.qm");
}

// The page as the user sees it: with history, with its contact gone offline, the favourites, a
// contact that has not authorised the account, and the picker. KORVAIN_SHOTS=<folder> keeps the
// pictures to be looked at.
void TestDialogPage::pictures()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (!language.isEmpty()) {
        QVERIFY(translator.load(language));
        // Installed before any page is opened, so texts that are translated while a page is being
        // built come out in the row's language.
        QCoreApplication::installTranslator(&translator);
    }
    // The date lines read the interface language from the settings.
    KorvainSettings::Settings::instance()->setLanguage(
        language.isEmpty() ? QStringLiteral("Russian") : QStringLiteral("English"));
    // A failing QVERIFY returns from the method at once. The guard still runs then, so the
    // language setting does not leak into the next row.
    const auto forget = qScopeGuard(
        [] { KorvainSettings::Settings::instance()->remove(QStringLiteral("language")); });
    const QString folder = qEnvironmentVariable("KORVAIN_SHOTS");
    const QString prefix = QString::fromLatin1(QTest::currentDataTag());
    QList<QPair<QString, QWidget *>> shots;

    UserMessageWidget *anna = fixture.openDialog(AnnaId);
    QJsonArray records;
    const QStringList texts{"Привет! Как дела с отчётом?", "Почти готов, пришлю вечером.",
                            "Отлично, жду 👍", "Договорились."};
    // Prepending puts the newest record first: the ids run 203, 202, 201, 200. Even and odd
    // indexes swap the two ids, so the texts alternate between Anna and the own account.
    for (int i = 0; i < texts.size(); ++i)
        records.prepend(textRecord(200 + i, texts.at(i), KeyV3, 3, i % 2 ? OwnId : AnnaId,
                                   i % 2 ? AnnaId : OwnId));
    inject(QJsonObject{{"command", "history_recv"}, {"user_id", AnnaId}, {"history", records}});
    // Nothing older: the paging ends.
    inject(QJsonObject{{"command", "history_recv"}, {"user_id", AnnaId}, {"history", QJsonArray()}});
    anna->textField()->setPlainText(QStringLiteral("Черновик ответа"));
    settle();
    shots << qMakePair(QStringLiteral("dialog"), static_cast<QWidget *>(fixture.window()));
    // Taken before the status changes. The two pictures are compared afterwards at one and the
    // same point, which shows that the dot was really repainted in the window.
    QPixmap dialog = fixture.window()->grab();
    fixture.user(AnnaId)->setStatus(CLDeclarations::Offline);
    settle();
    QPixmap offline = fixture.window()->grab();
    // The header's presence dot, as drawn in the window: the list's blue while Anna is online,
    // its grey once she has gone.
    auto *dot = anna->findChild<QWidgetClick *>(QStringLiteral("head_info"))
                    ->findChild<QLabel *>(QStringLiteral("rs"));
    QVERIFY(dot);
    // Worked out once, after both pictures were taken, and in window coordinates. It fits both
    // only as long as the header does not move between them.
    const QPoint centre = dot->mapTo(fixture.window(), dot->rect().center());
    QCOMPARE(dialog.toImage().pixelColor(centre), QColor(54, 97, 171));
    QCOMPARE(offline.toImage().pixelColor(centre), QColor(217, 217, 217));

    fixture.openDialog(OwnId);
    settle();
    QPixmap favourites = fixture.window()->grab();
    fixture.openDialog(8);
    settle();
    QPixmap unauthorised = fixture.window()->grab();
    // The picker belongs to Anna's page, though two other dialogs have been opened since. The
    // click makes it appear with the "once" choice selected, and adjustSize() gives it its
    // layout's size before it is shown and grabbed.
    Msg_SD_Widget *picker = anna->sdPicker();
    picker->onceButton()->click();
    picker->adjustSize();
    picker->show();
    settle();
    QPixmap chooser = picker->grab();
    picker->hide();

    const QList<QPair<QString, QPixmap>> pictures{{"dialog", dialog},
                                                  {"offline", offline},
                                                  {"favourites", favourites},
                                                  {"unauthorised", unauthorised},
                                                  {"picker", chooser}};
    // The pictures are checked whether or not a folder is set. Saving comes before the checks, so
    // a picture that fails them is already on disk to be looked at.
    for (const auto &picture : pictures) {
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            picture.second.save(QStringLiteral("%1/%2-%3.png").arg(folder, prefix, picture.first));
        }
        QVERIFY(!picture.second.isNull());
        // Something is drawn: more than one colour.
        const QImage image = picture.second.toImage();
        // Samples every seventh pixel in both directions, which keeps large pictures quick. The
        // samples must hold at least three different colours: a picture of one or two fails.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 2, qPrintable(picture.first));
    }
    // The application outlives this row, so the translator is taken out again and the next row
    // starts with the source texts.
    if (!language.isEmpty())
        QCoreApplication::removeTranslator(&translator);
}

// The include after it brings in the meta-object code for the class, which is needed because a
// class with Q_OBJECT is declared in a .cpp file.
KORVAIN_SANDBOXED_TEST_MAIN(TestDialogPage)
#include "tst_dialogpage.moc"
