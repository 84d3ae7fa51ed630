// The two dialogs of the account page: the user search code (its form, the code and expiry from
// the reply, copying to the clipboard, going back) and the invitation e-mail dialog (the send
// button following the address, the letter language list, the results), with their English.
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/main/EmailForInviteDialog.h"
#include "ui/main/UserSearchCode.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_UserSearchCode.h"

#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QTranslator>

#include <ctime>

namespace {

// Searches the dialog's whole child tree by object name and gives null when no push button carries
// that name. The callers use the pointer at once, so the names passed here must match the forms.
QPushButton *button(QDialog &dialog, const char *name)
{
    return dialog.findChild<QPushButton *>(QLatin1String(name));
}

// Runs the dialog as the account page does; `act` plays the user.
int run(QDialog &dialog, std::function<void(QDialog &)> act)
{
    // The answerer holds `act` by reference. That is valid because run() takes the answerer off
    // again before it returns and `act` goes out of scope.
    ModalHooks::setDialogAnswerer([&act](QDialog &shown) {
        // A click that accepts or rejects the dialog hides it, so result() is read next: 1 for
        // accepted, 0 for rejected. A click that changes nothing leaves it visible and yields -1.
        act(shown);
        // What exec() would return; -1 while the user has not finished it.
        return shown.isVisible() ? -1 : shown.result();
    });
    // Kept in a variable so that the answerer can be removed between the dialog's end and the
    // return.
    const int result = ModalHooks::exec(dialog);
    ModalHooks::setDialogAnswerer(nullptr);
    return result;
}

// %1 is the code and %2 the expiry. They are filled with the two-argument arg(), which replaces
// both in one pass, so a per cent sign inside the code is not taken for a placeholder.
const QString Copied = QStringLiteral(
    "Вставьте этот код \"%1\" без кавычек в поле поиска на вкладе «Контакты» и вы найдете "
    "пользователя, создавшего приглашение. Код действителен до: %2.");

} // namespace

class TestSearchCodeDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void searchCodeTree_data();
    void searchCodeTree();
    void searchCodeFormOnBareDialogs();
    void searchCodeShowsTheReply_data();
    void searchCodeShowsTheReply();
    void copyPutsTheTextOnTheClipboard();
    void backLeavesTheClipboard();
    void dialogsGetTheirDesignSize();
    void sendFollowsTheAddress_data();
    void sendFollowsTheAddress();
    void letterLanguages_data();
    void letterLanguages();
    void inviteResults();
    void englishTexts();
};

void TestSearchCodeDialogs::initTestCase()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // Expiry times below are written in UTC.
    qputenv("TZ", "UTC");
    // Changing the environment variable alone is not enough: tzset() makes the C library read TZ
    // again, so it has to come after qputenv().
    tzset();
}

void TestSearchCodeDialogs::cleanup()
{
    // run() already clears its answerer; repeating it here keeps one test's answerer from reaching
    // the next.
    ModalHooks::setDialogAnswerer(nullptr);
    // letterLanguages and englishTexts store a language. With the key removed, the next test
    // starts without one, which the "none" row of letterLanguages relies on.
    KorvainSettings::Settings::instance()->remove(QStringLiteral("language"));
}

void TestSearchCodeDialogs::searchCodeTree_data()
{
    using namespace FormWalk;
    // QTest needs the columns before the first row is added.
    addColumns();
    const int centre = Qt::AlignCenter;
    // Set up on a plain dialog, before the dialog class fills it.
    row("UserSearchCode", "QDialog", "", "", -1, QStringLiteral("Dialog"), 0,
        props({{"minimumWidth", 400}}));
    // Eight items: the six widgets listed below at 0 and 2 to 6, and two spacers at 1 and 7, which
    // searchCodeFormOnBareDialogs checks because they have no widget to look up.
    row("verticalLayout", "QVBoxLayout", "UserSearchCode", "", -1, QVariant(), 0,
        props({{"spacing", 12}, {"count", 8}}));
    row("title", "QLabel", "UserSearchCode", "verticalLayout", 0,
        QStringLiteral("Код поиска пользователя"), Qt::AlignHCenter);
    // Two kinds of centring occur in this table. Here the layout alignment is 0, so the field
    // takes the full width and its text is centred by the property; the title and the buttons are
    // themselves centred as layout items.
    row("code", "QLineEdit", "UserSearchCode", "verticalLayout", 2, QString(), 0,
        props({{"alignment", centre}, {"readOnly", true}}));
    row("timeToLife", "QLabel", "UserSearchCode", "verticalLayout", 3,
        QStringLiteral("Время жизни"), 0, props({{"alignment", centre}}));
    row("helperText", "QLabel", "UserSearchCode", "verticalLayout", 4,
        QStringLiteral("Отправьте этот код другому пользователю для поиска и добавления вас в его "
                       "список контактов."),
        0, props({{"alignment", centre}, {"wordWrap", true}}));
    row("copy", "QPushButton", "UserSearchCode", "verticalLayout", 5, QStringLiteral("Скопировать"),
        Qt::AlignHCenter);
    row("cancel", "QPushButton", "UserSearchCode", "verticalLayout", 6, QStringLiteral("Назад"),
        Qt::AlignHCenter);
}

void TestSearchCodeDialogs::searchCodeTree()
{
    QDialog host;
    Ui_UserSearchCode form;
    form.setupUi(&host);
    FORMWALK_CHECK_ROW(&host);
}

void TestSearchCodeDialogs::searchCodeFormOnBareDialogs()
{
    QDialog host;
    // Named before setupUi(), because the form gives its own name only to a dialog that has none.
    host.setObjectName(QStringLiteral("host"));
    Ui_UserSearchCode form;
    form.setupUi(&host);
    QCOMPARE(host.objectName(), QStringLiteral("host"));
    QCOMPARE(host.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(host.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QVERIFY(host.styleSheet().contains(QLatin1String("#timeToLife")));
    // Both spacers expand vertically, so spare height is shared above and below the block from the
    // code to the buttons, and that block stays together.
    FormWalk::checkSpacer(&host, "verticalLayout", 1, QSize(20, 40), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);
    FormWalk::checkSpacer(&host, "verticalLayout", 7, QSize(20, 40), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);

    // The dialog class loads no style sheet of its own: the form's stays.
    UserSearchCode dialog(QJsonObject{});
    // An empty reply is enough here, since only the style sheet and the name are compared and
    // neither depends on the code or the expiry.
    QCOMPARE(dialog.styleSheet(), host.styleSheet());
    QCOMPARE(dialog.objectName(), QStringLiteral("UserSearchCode"));
}

// Each row gives a reply and the two strings expected from it. `expiry` is used twice by the test,
// in the label and in the copied text, so both must format the time alike.
void TestSearchCodeDialogs::searchCodeShowsTheReply_data()
{
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expiry");

    // 1700000000 s is 2023-11-14 22:13:20 UTC (date -u -d @1700000000).
    QTest::newRow("seconds") << QJsonObject{{"code", "QX7-41Z"}, {"expired_at", 1700000000}}
                             << QStringLiteral("QX7-41Z") << QStringLiteral("14.11.2023 22:13");
    // 1699927999 s is 2023-11-14 02:13:19 UTC: hours without a leading zero.
    QTest::newRow("early hour") << QJsonObject{{"code", "A1"}, {"expired_at", 1699927999}}
                                << QStringLiteral("A1") << QStringLiteral("14.11.2023 2:13");
    // The same moment as in the first row, sent as a string: digits in text are read as epoch
    // seconds and not as a date.
    QTest::newRow("seconds as text") << QJsonObject{{"code", "A2"}, {"expired_at", "1700000000"}}
                                     << QStringLiteral("A2") << QStringLiteral("14.11.2023 22:13");
    // A written date is accepted too. With TZ at UTC the hour stays the same, and 09:07 loses its
    // leading zero as the epoch rows do.
    QTest::newRow("date text") << QJsonObject{{"code", "A3"}, {"expired_at", "2024-01-05 09:07:00"}}
                               << QStringLiteral("A3") << QStringLiteral("05.01.2024 9:07");
    // Without expired_at the expiry is an empty string, so the label ends after its colon and
    // space.
    QTest::newRow("no expiry") << QJsonObject{{"code", "A4"}} << QStringLiteral("A4") << QString();
    // Text that is neither a number nor a date counts as no expiry; the code is still shown.
    QTest::newRow("unreadable expiry")
        << QJsonObject{{"code", "A5"}, {"expired_at", "soon"}} << QStringLiteral("A5") << QString();
    // The code may arrive as a JSON number and must appear as its digits. QJsonValue::toString()
    // alone would give an empty string for a number.
    QTest::newRow("numeric code") << QJsonObject{{"code", 123456}, {"expired_at", 1700000000}}
                                  << QStringLiteral("123456") << QStringLiteral("14.11.2023 22:13");
}

void TestSearchCodeDialogs::searchCodeShowsTheReply()
{
    QFETCH(QJsonObject, payload);
    QFETCH(QString, code);
    QFETCH(QString, expiry);

    UserSearchCode dialog(payload);
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("code"))->text(), code);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("timeToLife"))->text(),
             QStringLiteral("Код действителен до: %1").arg(expiry));

    // A known text goes in first, so what an earlier row copied cannot pass for the result of this
    // click.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // 1 is QDialog::Accepted: copying also closes the dialog.
    QCOMPARE(run(dialog, [](QDialog &d) { button(d, "copy")->click(); }), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), Copied.arg(code, expiry));
}

void TestSearchCodeDialogs::copyPutsTheTextOnTheClipboard()
{
    // The literal text, quotation marks and guillemets included.
    UserSearchCode dialog(QJsonObject{{"code", "Z9"}, {"expired_at", 1700000000}});
    // A press and a release pass through the button's mouse handling here, whereas click() in the
    // test above calls the button directly.
    QCOMPARE(run(dialog, [](QDialog &d) { QTest::mouseClick(button(d, "copy"), Qt::LeftButton); }),
             1);
    QVERIFY(!dialog.isVisible());
    // Written out in full and not built from `Copied`, so a slip in that constant would show up
    // here.
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard),
             QString::fromUtf8("Вставьте этот код \"Z9\" без кавычек в поле поиска на вкладе "
                               "«Контакты» и вы найдете пользователя, создавшего приглашение. Код "
                               "действителен до: 14.11.2023 22:13."));
}

void TestSearchCodeDialogs::backLeavesTheClipboard()
{
    // Any write to the clipboard by the "cancel" path would replace this text and fail the last
    // comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    UserSearchCode dialog(QJsonObject{{"code", "Z9"}, {"expired_at", 1700000000}});
    // 0 is QDialog::Rejected, which tells the caller that nothing was copied.
    QCOMPARE(
        run(dialog, [](QDialog &d) { QTest::mouseClick(button(d, "cancel"), Qt::LeftButton); }), 0);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
}

void TestSearchCodeDialogs::dialogsGetTheirDesignSize()
{
    // The forms' minimum sizes hold on the frameless, fixed-size dialog base.
    UserSearchCode code(QJsonObject{{"code", "Z9"}});
    code.show();
    // Sizes are read only once the window is exposed, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&code));
    // 400 is the minimum width the form sets, as listed in searchCodeTree_data.
    QVERIFY2(code.width() >= 400, qPrintable(QString::number(code.width())));
    QVERIFY(code.height() >= code.minimumSizeHint().height());

    EmailForInviteDialog invite;
    invite.show();
    QVERIFY(QTest::qWaitForWindowExposed(&invite));
    QVERIFY2(invite.width() >= 400 && invite.height() >= 300,
             qPrintable(QStringLiteral("%1x%2").arg(invite.width()).arg(invite.height())));
}

// The button needs a name, an "@" and a domain with a dot in it, without blanks. "user@example"
// fails on the missing dot alone, and capitals do not matter.
void TestSearchCodeDialogs::sendFollowsTheAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no at") << QStringLiteral("user.example.com") << false;
    QTest::newRow("no domain") << QStringLiteral("user@") << false;
    QTest::newRow("no top level") << QStringLiteral("user@example") << false;
    QTest::newRow("valid") << QStringLiteral("new.team@example.com") << true;
    QTest::newRow("upper case") << QStringLiteral("New.Team@Example.COM") << true;
    QTest::newRow("blank inside") << QStringLiteral("new team@example.com") << false;
}

void TestSearchCodeDialogs::sendFollowsTheAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, enabled);

    EmailForInviteDialog dialog;
    QPushButton *send = button(dialog, "send");
    QVERIFY(!send->isEnabled());
    auto *email = dialog.findChild<QLineEdit *>(QStringLiteral("email"));
    email->setFocus();
    // Typed key by key, with only the state after the last key compared. The "empty" row types
    // nothing and so repeats the check of the initial state.
    QTest::keyClicks(email, typed);
    QCOMPARE(send->isEnabled(), enabled);
    // Handed on as typed, letter case included.
    QCOMPARE(dialog.email(), typed);

    // Back to an invalid address disables it again.
    email->setText(QStringLiteral("x"));
    QVERIFY(!send->isEnabled());
}

// `items` and `codes` run in parallel in the order of the list. English is code 0 and Russian code
// 1 wherever they stand, so Russian first gives {1, 0}. A language the list does not offer, such
// as German, falls back to English first.
void TestSearchCodeDialogs::letterLanguages_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("codes");

    const QStringList russianFirst = {QStringLiteral("Русский"), QStringLiteral("English")};
    const QStringList englishFirst = {QStringLiteral("English"), QStringLiteral("Русский")};
    QTest::newRow("Russian") << QStringLiteral("Russian") << russianFirst << QList<int>{1, 0};
    QTest::newRow("English") << QStringLiteral("English") << englishFirst << QList<int>{0, 1};
    QTest::newRow("none") << QString() << englishFirst << QList<int>{0, 1};
    QTest::newRow("German") << QStringLiteral("German") << englishFirst << QList<int>{0, 1};
}

void TestSearchCodeDialogs::letterLanguages()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, codes);

    // An empty `stored` leaves the setting absent instead of storing an empty name. The language
    // is stored before the dialog is built, because the order of its list depends on it.
    if (!stored.isEmpty())
        KorvainSettings::Settings::instance()->setLanguage(stored);
    EmailForInviteDialog dialog;
    auto *language = dialog.findChild<QComboBox *>(QStringLiteral("language"));
    // Checked before the loop, which reads entries 0 and 1.
    QCOMPARE(language->count(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(language->itemText(i), items[i]);
        QCOMPARE(language->itemData(i, Qt::UserRole).toInt(), codes[i]);
    }
    QCOMPARE(language->currentIndex(), 0);
    // languageCode() gives the code kept with the chosen entry, not its position: in the "Russian"
    // row position 0 yields 1.
    QCOMPARE(dialog.languageCode(), codes[0]);
    language->setCurrentIndex(1);
    QCOMPARE(dialog.languageCode(), codes[1]);
}

void TestSearchCodeDialogs::inviteResults()
{
    {
        EmailForInviteDialog dialog;
        const int result = run(dialog, [](QDialog &d) {
            QTest::keyClicks(d.findChild<QLineEdit *>(QStringLiteral("email")),
                             QStringLiteral("Boss@Example.org"));
            d.findChild<QComboBox *>(QStringLiteral("language"))->setCurrentIndex(1);
            QTest::mouseClick(button(d, "send"), Qt::LeftButton);
        });
        QCOMPARE(result, 1);
        QCOMPARE(dialog.email(), QStringLiteral("Boss@Example.org"));
        // No language is stored in this test, so English comes first and index 1 is Russian, code
        // 1.
        QCOMPARE(dialog.languageCode(), 1);
    }
    {
        // A click on the disabled "send" does nothing; "cancel" rejects.
        EmailForInviteDialog dialog;
        const int result = run(dialog, [](QDialog &d) {
            QTest::keyClicks(d.findChild<QLineEdit *>(QStringLiteral("email")),
                             QStringLiteral("boss@"));
            QTest::mouseClick(button(d, "send"), Qt::LeftButton);
            // QVERIFY leaves only this lambda when it fails; the dialog would then still be
            // unanswered by the cancel click below.
            QVERIFY(d.isVisible());
            QTest::mouseClick(button(d, "cancel"), Qt::LeftButton);
        });
        QCOMPARE(result, 0);
    }
}

void TestSearchCodeDialogs::englishTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    // Installed before the dialogs are built, since they take their texts while being constructed.
    QCoreApplication::installTranslator(&translator);
    QGuiApplication::clipboard()->clear();
    {
        UserSearchCode dialog(QJsonObject{{"code", "Z9"}, {"expired_at", 1700000000}});
        const QList<QPair<const char *, QString>> expected = {
            {"title", QStringLiteral("User search code")},
            {"timeToLife", QStringLiteral("Valid until: 14.11.2023 22:13")},
            {"helperText", QStringLiteral("Send this code to another user so that they can find "
                                          "you and add you to their contacts.")},
            {"copy", QStringLiteral("Copy")},
            {"cancel", QStringLiteral("Back")},
        };
        for (const auto &pair : expected)
            QCOMPARE(FormWalk::shownText(dialog.findChild<QWidget *>(QLatin1String(pair.first))),
                     pair.second);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("User search code"));
        QCOMPARE(run(dialog, [](QDialog &d) { button(d, "copy")->click(); }), 1);
        // The English sentence has no quotation marks round the code, unlike the Russian one.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Paste the code Z9 into the search field on the Contacts tab to "
                                "find the user who created it. The code is valid until "
                                "14.11.2023 22:13."));
    }
    {
        // The stored language sets the order of the letter languages only. The dialog's own texts
        // still follow the installed translator, hence English labels with Russian first in the
        // list.
        KorvainSettings::Settings::instance()->setLanguage(QStringLiteral("Russian"));
        EmailForInviteDialog dialog;
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("header"))->text(),
                 QStringLiteral("Invite a new team to Korvain"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("languageLable"))->text(),
                 QStringLiteral("Email language: "));
        QCOMPARE(button(dialog, "send")->text(), QStringLiteral("Send"));
        QCOMPARE(button(dialog, "cancel")->text(), QStringLiteral("Cancel"));
        auto *language = dialog.findChild<QComboBox *>(QStringLiteral("language"));
        // Language names stay in their own language under the translator.
        QCOMPARE(language->itemText(0), QStringLiteral("Русский"));
        QCOMPARE(language->itemText(1), QStringLiteral("English"));
    }
    QCoreApplication::removeTranslator(&translator);
}

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
KORVAIN_SANDBOXED_TEST_MAIN(TestSearchCodeDialogs)
#include "tst_searchcodedialogs.moc"
