// Server choice: the address pattern of the editor's dialog, the selector's list and error line,
// and the editor's changes, each of which reaches the settings store at once.
#include "SandboxTestMain.h"

#include "app/BuiltIns.h"
#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/main/ServerEditor.h"
#include "ui/main/ServerEditorDialog.h"
#include "ui/main/ServerSelector.h"
#include "ui/widgets/ModalHooks.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExpValidator>

#include <cmath>

using KorvainSettings::Settings;

namespace {

// Three shapes of address that the dialog's pattern accepts: a bare host, a host with a port, and
// a host with a path. Entries carry no scheme. Tests refer to them by position 0, 1 and 2.
const QString First = QStringLiteral("chat.example.org");
const QString Second = QStringLiteral("mail.example.com:8443");
const QString Third = QStringLiteral("relay.example.net/wss");

Settings *store()
{
    return Settings::instance();
}

// The store exactly as the user left it: no "servers" key when `servers` is invalid.
void resetStore(const QVariant &servers, const QString &lastConnected = QString())
{
    // A missing key and a stored empty list mean different things: without the key the selector
    // offers the built-in servers, with an empty list it offers none. Hence the key is removed
    // first and written back just for a valid value.
    store()->remove(QStringLiteral("servers"));
    if (servers.isValid())
        store()->setValue(QStringLiteral("servers"), servers.toStringList());
    store()->setLastConnectedServer(lastConnected);
    // Writes the changes to the file at once, so a test that reads the file starts from this
    // state.
    store()->sync();
}

QStringList storedServers()
{
    return store()->servers();
}

// What the editor's dialog shows and what a user does in it.
struct DialogRun {
    // Confirm and Cancel press the dialog's buttons, while Escape goes to the dialog as a key
    // press.
    enum Action { Confirm, Cancel, Escape };
    // Replaces the text by typing; each character goes through the validator.
    QString typed;
    // Selects the old text before typing, so that the first accepted character replaces it. When
    // it is off, the typed text goes in at the cursor.
    bool replace = true;
    Action action = Confirm;
    // A character typed at the start and erased again, leaving the text as it was.
    bool typeAndErase = false;

    // From here on the fields are results, written by the handler that answerWith installs and
    // checked by the test after the click.
    int runs = 0;
    QString title;
    QString label;
    QString initialText;
    // Starts as true so that the tests, which expect a disabled button, fail if the handler has
    // not run.
    bool okEnabledAtStart = true;
};

// The handler keeps a reference to run, which must therefore live as long as dialogs can open.
// cleanup() removes the handler after each row. It records the dialog as it opened, then types,
// then closes it in the chosen way.
void answerWith(DialogRun &run)
{
    ModalHooks::setDialogAnswerer([&run](QDialog &dialog) {
        ++run.runs;
        run.title = dialog.windowTitle();
        run.label = dialog.findChild<QLabel *>()->text();
        auto *edit = dialog.findChild<QLineEdit *>();
        QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // Text and button state are taken before the first key press, since typing changes both.
        run.initialText = edit->text();
        run.okEnabledAtStart = ok->isEnabled();
        if (run.replace)
            edit->selectAll();
        // Keys go through the line edit one by one, so the validator can refuse each of them;
        // setText would bypass it. "new host_x.example.org" arrives as "newhostx.example.org".
        QTest::keyClicks(edit, run.typed);
        // For "mail.example.com:8443" the text becomes "xmail.example.com:8443" and then the old
        // one again. The content is equal, but the edit has reported changes, and these are what
        // enable the OK button.
        if (run.typeAndErase) {
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClick(edit, Qt::Key_X);
            QTest::keyClick(edit, Qt::Key_Backspace);
        }
        switch (run.action) {
        case DialogRun::Confirm:
            // A click on a disabled button has no effect. The dialog would then stay unconfirmed,
            // its result would remain 0, and the test would see no change.
            ok->click();
            break;
        case DialogRun::Cancel:
            dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
            break;
        case DialogRun::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        }
        // Stands in for the value exec() would give the editor: 1 after accepting, 0 after
        // rejecting.
        return dialog.result();
    });
}

template <typename T> T *child(QWidget &page, const char *name)
{
    T *found = page.findChild<T *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

// Makes the row current and selects it explicitly, because the editor's operations depend on the
// selection and not just on the current row.
void select(ServerEditor &editor, int row)
{
    auto *list = child<QListWidget>(editor, "serversListWidget");
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Reads the rows from the widget, independently of storedServers(), so that a test can tell when
// list and store disagree.
QStringList listed(ServerEditor &editor)
{
    QStringList rows;
    auto *list = child<QListWidget>(editor, "serversListWidget");
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

using SelectorAction = std::function<void(ServerSelector &)>;
// Registers the column types of the data tables. Both macros have to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(DialogRun::Action)
Q_DECLARE_METATYPE(SelectorAction)

class TestServerPages : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addressPattern_data();
    void addressPattern();
    void dialogConfirmsOnlyAChangedText();

    void selectorStartsOnTheLastServer_data();
    void selectorStartsOnTheLastServer();
    void connectSendsTheChosenEntry();
    void anActionClearsTheErrorLine_data();
    void anActionClearsTheErrorLine();
    void refreshPicksTheFirstEntry();
    void showingFocusesConnect();
    void openListShowsEveryEntryReadably_data();
    void openListShowsEveryEntryReadably();
    void anInvalidAddressComesBackAsAnError();

    void add_data();
    void add();
    void edit_data();
    void edit();
    void remove_data();
    void remove();
    void removingTheLastEntryDisablesConnect();
    void backClearsTheSelection();
    void nothingSelectedChangesNothing();
};

// Runs before each data row, so a test may change the store freely. With no last server set, a new
// selector starts at index 0.
void TestServerPages::init()
{
    resetStore(QStringList{First, Second, Third});
}

void TestServerPages::cleanup()
{
    // The handlers refer to local variables of the test that has just ended, so none may stay
    // installed.
    ModalHooks::setDialogAnswerer(nullptr);
}

void TestServerPages::addressPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QValidator::State>("state");

    // Acceptable is a full match, Intermediate is a text that more typing could complete, and
    // Invalid is one the line edit refuses to take. A row that moves between the last two changes
    // what a user can type.
    const auto acceptable = QValidator::Acceptable;
    const auto intermediate = QValidator::Intermediate;
    const auto invalid = QValidator::Invalid;
    QTest::newRow("three labels") << QStringLiteral("chat.example.org") << acceptable;
    QTest::newRow("two labels") << QStringLiteral("example.org") << acceptable;
    QTest::newRow("with /wss") << QStringLiteral("chat.example.org/wss") << acceptable;
    QTest::newRow("with /ws") << QStringLiteral("chat.example.org/ws") << acceptable;
    QTest::newRow("with port 443") << QStringLiteral("chat.example.org:443") << acceptable;
    QTest::newRow("five-digit port") << QStringLiteral("chat.example.org:44300") << acceptable;
    // The port may have up to five digits: ":44300" is accepted, and one more digit is refused. A
    // single digit, as in the next row, is still a beginning.
    QTest::newRow("sixth port digit") << QStringLiteral("chat.example.org:443001") << invalid;
    QTest::newRow("one port digit") << QStringLiteral("chat.example.org:4") << intermediate;
    QTest::newRow("empty") << QString() << intermediate;
    QTest::newRow("single label") << QStringLiteral("localhost") << intermediate;
    // "wss" could be the start of a host name, so it may be typed. The colon after it cannot
    // continue an address, which keeps a scheme out of the list.
    QTest::newRow("scheme letters") << QStringLiteral("wss") << intermediate;
    QTest::newRow("scheme colon") << QStringLiteral("wss:") << invalid;
    QTest::newRow("full scheme") << QStringLiteral("wss://chat.example.org") << invalid;
    QTest::newRow("space") << QStringLiteral("chat example.org") << invalid;
    QTest::newRow("underscore") << QStringLiteral("chat_1.example.org") << invalid;
    // Intermediate does not mean refused: this text and the next two can be typed, and the dialog
    // lets a beginning be confirmed.
    QTest::newRow("upper-case top level") << QStringLiteral("chat.example.ORG") << intermediate;
    QTest::newRow("dotted IPv4") << QStringLiteral("192.168.10.1") << intermediate;
    QTest::newRow("seven-letter top level")
        << QStringLiteral("chat.example.abcdefg") << intermediate;
    QTest::newRow("other path") << QStringLiteral("chat.example.org/api") << invalid;
}

void TestServerPages::addressPattern()
{
    QFETCH(QString, text);
    QFETCH(QValidator::State, state);

    // Built just for its validator, so the titles are empty and no place for the result is given.
    ServerEditorDialog dialog(nullptr, QString(), QString(), QString(), nullptr);
    const QValidator *validator = dialog.findChild<QLineEdit *>()->validator();
    QVERIFY(validator);
    // validate() takes the text and the position by reference, so both need variables. The
    // position is the end of the text, where it stands after typing.
    int position = text.size();
    QCOMPARE(validator->validate(text, position), state);
}

void TestServerPages::dialogConfirmsOnlyAChangedText()
{
    bool accepted = false;
    ServerEditorDialog dialog(nullptr, QStringLiteral("t"), QStringLiteral("l"), First, &accepted);
    QPushButton *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    auto *edit = dialog.findChild<QLineEdit *>();
    // The dialog opens with the existing address, and there is nothing to confirm until the text
    // changes.
    QVERIFY(!ok->isEnabled());
    // A beginning of an address is enough.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("intranet"));
    QVERIFY(ok->isEnabled());
    edit->clear();
    // An empty text differs from the initial one and still cannot be confirmed. In sequence the
    // button is off for the old address, on for "intranet" and off for nothing.
    QVERIFY(!ok->isEnabled());
}

void TestServerPages::selectorStartsOnTheLastServer_data()
{
    QTest::addColumn<QVariant>("servers");
    QTest::addColumn<QString>("lastConnected");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("canConnect");

    const QStringList three{First, Second, Third};
    // An invalid QVariant makes resetStore leave the key out, so the selector falls back to the
    // built-in list and starts on its first entry.
    QTest::newRow("first start") << QVariant() << QString() << BuiltIns::defaultServers()
                                 << BuiltIns::defaultServers().first() << true;
    // The last server is stored with its scheme while the entries have none. The selector still
    // finds the second entry, so the prefix does not count in the comparison.
    QTest::newRow("last server is the second")
        << QVariant(three) << QStringLiteral("wss://") + Second << three << Second << true;
    QTest::newRow("no last server") << QVariant(three) << QString() << three << First << true;
    QTest::newRow("last server not listed")
        << QVariant(three) << QStringLiteral("wss://other.example.org") << three << First << true;
    // Letter case does count: "MAIL.example.com:8443" is not taken for the entry in lower case,
    // and the first entry is chosen.
    QTest::newRow("last server in other letter case")
        << QVariant(three) << QStringLiteral("wss://MAIL.example.com:8443") << three << First
        << true;
    // An empty list inside a QVariant is a valid value, so the key is written. The selector then
    // has no entry, no current text and nothing to connect to.
    QTest::newRow("every entry deleted")
        << QVariant(QStringList()) << QString() << QStringList() << QString() << false;
}

void TestServerPages::selectorStartsOnTheLastServer()
{
    QFETCH(QVariant, servers);
    QFETCH(QString, lastConnected);
    QFETCH(QStringList, shown);
    QFETCH(QString, current);
    QFETCH(bool, canConnect);

    // Has to come before the selector is created, which reads the store in its constructor. It
    // also replaces the list that init() prepared.
    resetStore(servers, lastConnected);
    ServerSelector selector;
    auto *box = child<QComboBox>(selector, "serverSelector");
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    QCOMPARE(entries, shown);
    QCOMPARE(box->currentText(), current);
    QCOMPARE(child<QPushButton>(selector, "connectButton")->isEnabled(), canConnect);
    // The version is spelled out here, so this line has to change together with the text the
    // selector shows.
    QCOMPARE(child<QLabel>(selector, "version")->text(), QStringLiteral("3.8.7"));
}

void TestServerPages::connectSendsTheChosenEntry()
{
    ServerSelector selector;
    QSignalSpy connecting(&selector, &ServerSelector::connectToServer);
    QSignalSpy editing(&selector, &ServerSelector::openServerEditor);

    child<QComboBox>(selector, "serverSelector")->setCurrentIndex(2);
    child<QPushButton>(selector, "connectButton")->click();
    QCOMPARE(connecting.size(), 1);
    QCOMPARE(connecting.first().first().toString(), Third);

    child<QPushButton>(selector, "editServersButton")->click();
    QCOMPARE(editing.size(), 1);
    // Still one, not two: opening the editor must not start a connection as well.
    QCOMPARE(connecting.size(), 1);
}

void TestServerPages::anActionClearsTheErrorLine_data()
{
    QTest::addColumn<SelectorAction>("action");
    using Action = SelectorAction;
    // The selector starts at index 0 here, so index 1 is a real change. Setting the index it
    // already has would emit no change signal and leave the error standing.
    QTest::newRow("another entry") << Action(
        [](ServerSelector &s) { child<QComboBox>(s, "serverSelector")->setCurrentIndex(1); });
    QTest::newRow("edit button") << Action(
        [](ServerSelector &s) { child<QPushButton>(s, "editServersButton")->click(); });
    QTest::newRow("connect button")
        << Action([](ServerSelector &s) { child<QPushButton>(s, "connectButton")->click(); });
    QTest::newRow("refreshed list") << Action([](ServerSelector &s) { s.updateServerList(); });
}

void TestServerPages::anActionClearsTheErrorLine()
{
    QFETCH(SelectorAction, action);
    ServerSelector selector;
    selector.showError(QStringLiteral("Сервер недоступен"));
    // Confirms that the error is on display first; otherwise the empty text expected after the
    // action would prove nothing.
    QCOMPARE(child<QLabel>(selector, "errorLabel")->text(), QStringLiteral("Сервер недоступен"));
    action(selector);
    QCOMPARE(child<QLabel>(selector, "errorLabel")->text(), QString());
}

void TestServerPages::refreshPicksTheFirstEntry()
{
    ServerSelector selector;
    auto *box = child<QComboBox>(selector, "serverSelector");
    box->setCurrentIndex(2);
    // The entry goes into the store behind the selector's back, and the box learns of it through
    // updateServerList(). The refill makes four entries and moves the choice from index 2 back to
    // 0.
    store()->addServer(QStringLiteral("added.example.org"));
    selector.updateServerList();
    QCOMPARE(box->count(), 4);
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(child<QPushButton>(selector, "connectButton")->isEnabled());
}

void TestServerPages::showingFocusesConnect()
{
    ServerSelector selector;
    // The spy must exist before show(), as it does not see signals emitted earlier.
    QSignalSpy shown(&selector, &QWidgetClick::sgShow);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    QCOMPARE(shown.size(), 1);
    // Asks the selector which child would have the focus, which gives an answer even when the test
    // window is not the active one.
    QCOMPARE(selector.focusWidget(), child<QPushButton>(selector, "connectButton"));
}

namespace {

// Turns each channel from its stored, gamma-encoded value into linear light before weighting it.
// The channels run from 0 to 1 and the weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor &colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant. White and black
    // give 1.05 / 0.05 = 21, and two equal colours give 1. The added 0.05 also keeps the division
    // defined for black.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// How a row of a picture reads: its background is its most frequent colour; its text is what
// stands out of it. Returns the background and how many pixels stand out by at least 4.5:1.
QPair<QColor, int> rowReading(const QImage &image, const QRect &row)
{
    QHash<QRgb, int> counts;
    // QRect's bottom() and right() are the last coordinates inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    // Starts below any real count, so the first colour is taken whatever its number. With an empty
    // rectangle there are no colours, and the result is 0 readable pixels, which the caller
    // rejects.
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int readable = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        // Contrast is computed once per colour and then counted for its pixels. The background has
        // a contrast of 1 with itself and is left out. Lighter and darker text both count, so a
        // highlighted row is measured by the same rule.
        if (contrast(QColor(it.key()), QColor(background)) >= 4.5)
            readable += it.value();
    }
    return {QColor(background), readable};
}

} // namespace

void TestServerPages::openListShowsEveryEntryReadably_data()
{
    QTest::addColumn<int>("current");
    // Each position is tried as the current entry, since that row is drawn differently from the
    // rest and must be readable wherever it is.
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last") << 2;
}

void TestServerPages::openListShowsEveryEntryReadably()
{
    QFETCH(int, current);
    resetStore(QStringList{First, Second, Third});
    ServerSelector selector;
    selector.resize(800, 600);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    auto *box = child<QComboBox>(selector, "serverSelector");
    box->setCurrentIndex(current);
    box->showPopup();
    QAbstractItemView *view = box->view();
    // The open list lives in a window of its own, so grabbing the selector would not include it.
    QWidget *popup = view->window();
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(view->currentIndex().row(), current);

    const QImage picture = popup->grab().toImage();
    QVERIFY(picture.save(QDir(QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")))
                             .filePath(QStringLiteral("server-list-open-%1.png").arg(current)),
                         "PNG"));
    QList<QColor> backgrounds;
    for (int row = 0; row < box->count(); ++row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // visualRect() counts from the viewport's corner and the picture from the popup's, so the
        // corner is mapped between them. The rectangle is then used as pixel coordinates, which
        // presumes a device pixel ratio of 1.
        const QRect inPicture(view->viewport()->mapTo(popup, rect.topLeft()), rect.size());
        // Cutting the rectangle to the picture keeps pixel() within range if a row reaches past
        // the edge. A row entirely outside gives no pixels and fails the check below.
        const auto reading = rowReading(picture, inPicture.intersected(picture.rect()));
        // Enough pixels for the letters of the entry, not a stray edge.
        QVERIFY2(reading.second >= 40, qPrintable(QStringLiteral("row %1: %2 readable pixels on %3")
                                                      .arg(row)
                                                      .arg(reading.second)
                                                      .arg(reading.first.name())));
        backgrounds << reading.first;
    }
    // The current entry stands out of the others.
    for (int row = 0; row < backgrounds.size(); ++row) {
        if (row != current)
            QVERIFY(backgrounds.at(row) != backgrounds.at(current));
    }
    box->hidePopup();
}

void TestServerPages::anInvalidAddressComesBackAsAnError()
{
    // A list entry the dialog could not have produced, wired as the main window wires it.
    resetStore(QStringList{QStringLiteral("bad host")});
    ServerSelector selector;
    WSClient *client = WSClient::instance();
    // The click goes from the selector to the client's start(), and the refusal returns through
    // connectionError to showError. The label is checked without waiting, so the client has to
    // refuse before the click returns.
    connect(&selector, &ServerSelector::connectToServer, client, &WSClient::start);
    connect(client, &WSClient::connectionError, &selector, &ServerSelector::showError);

    child<QPushButton>(selector, "connectButton")->click();
    QCOMPARE(child<QLabel>(selector, "errorLabel")->text(),
             QStringLiteral("Невалидный адрес сервера"));
    // The address is stored as the current server, with the scheme in front, even though the
    // connection is refused.
    QCOMPARE(store()->currentServer(), QStringLiteral("wss://bad host"));
    // The client is a shared instance that outlives this selector, so its connection to the
    // selector is undone here.
    disconnect(client, nullptr, &selector, nullptr);
}

void TestServerPages::add_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DialogRun::Action>("action");
    QTest::addColumn<QStringList>("stored");
    // Counts the serversUpdated signals. It follows the confirmation and not the outcome: adding
    // an address already listed leaves the list alone and still reports one update.
    QTest::addColumn<int>("updates");

    const QStringList three{First, Second, Third};
    QTest::newRow("confirmed") << QStringLiteral("new.example.org:9443") << DialogRun::Confirm
                               << QStringList{First, Second, Third,
                                              QStringLiteral("new.example.org:9443")}
                               << 1;
    // Refused keystrokes are simply not taken.
    QTest::newRow("space and underscore refused")
        << QStringLiteral("new host_x.example.org") << DialogRun::Confirm
        << QStringList{First, Second, Third, QStringLiteral("newhostx.example.org")} << 1;
    QTest::newRow("beginning of an address")
        << QStringLiteral("intranet") << DialogRun::Confirm
        << QStringList{First, Second, Third, QStringLiteral("intranet")} << 1;
    QTest::newRow("already listed") << Second << DialogRun::Confirm << three << 1;
    QTest::newRow("cancelled after typing")
        << QStringLiteral("new.example.org") << DialogRun::Cancel << three << 0;
    QTest::newRow("escape after typing")
        << QStringLiteral("new.example.org") << DialogRun::Escape << three << 0;
}

void TestServerPages::add()
{
    QFETCH(QString, typed);
    QFETCH(DialogRun::Action, action);
    QFETCH(QStringList, stored);
    QFETCH(int, updates);

    ServerEditor editor;
    QSignalSpy updated(&editor, &ServerEditor::serversUpdated);
    DialogRun run;
    run.typed = typed;
    run.action = action;
    // Has to be installed before the click, because the dialog opens, is answered and closes
    // inside that one call.
    answerWith(run);

    child<QPushButton>(editor, "addServerButton")->click();
    QCOMPARE(run.runs, 1);
    QCOMPARE(run.title, QStringLiteral("Добавление сервера"));
    QCOMPARE(run.label, QStringLiteral("Адрес сервера:"));
    QCOMPARE(run.initialText, QString());
    QVERIFY(!run.okEnabledAtStart);

    QCOMPARE(updated.size(), updates);
    QCOMPARE(storedServers(), stored);
    // Row by row equal to the store, so a cancelled dialog must leave no trace in the widget
    // either.
    QCOMPARE(listed(editor), stored);
    // On disk at once, not only in the store's memory.
    QFile file(store()->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Both sides are true for the confirmed row. For "newhostx.example.org" and the cancelled rows
    // both are false, because the searched text occurs in neither the file nor the list.
    QCOMPARE(file.readAll().contains("new.example.org"),
             stored.contains(QStringLiteral("new.example.org:9443")));
}

void TestServerPages::edit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("typeAndErase");
    QTest::addColumn<DialogRun::Action>("action");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("updates");

    const QStringList three{First, Second, Third};
    QTest::newRow("changed") << QStringLiteral("mail.example.com:9443") << false
                             << DialogRun::Confirm << QStringLiteral("mail.example.com:9443")
                             << QStringList{First, QStringLiteral("mail.example.com:9443"), Third}
                             << 1;
    // Nothing is typed in this row; the text is touched and restored. Confirming it counts as one
    // update although the address stays the same.
    QTest::newRow("changed and changed back")
        << QString() << true << DialogRun::Confirm << Second << three << 1;
    QTest::newRow("cancelled") << QStringLiteral("mail.example.com:9443") << false
                               << DialogRun::Cancel << Second << three << 0;
    QTest::newRow("escape") << QStringLiteral("mail.example.com:9443") << false << DialogRun::Escape
                            << Second << three << 0;
    // The row shows what was typed; the store keeps no duplicate.
    QTest::newRow("into another entry")
        << Third << false << DialogRun::Confirm << Third << QStringList{First, Third} << 1;
}

void TestServerPages::edit()
{
    QFETCH(QString, typed);
    QFETCH(bool, typeAndErase);
    QFETCH(DialogRun::Action, action);
    QFETCH(QString, row);
    QFETCH(QStringList, stored);
    QFETCH(int, updates);

    ServerEditor editor;
    QSignalSpy updated(&editor, &ServerEditor::serversUpdated);
    // The middle row is edited, so a change landing in a neighbouring position would show up.
    select(editor, 1);
    QVERIFY(child<QPushButton>(editor, "editServerButton")->isEnabled());
    DialogRun run;
    run.typed = typed;
    // The two modes exclude each other: with the old text selected, the extra character would
    // replace it, and erasing would leave nothing to restore.
    run.replace = !typeAndErase;
    run.typeAndErase = typeAndErase;
    run.action = action;
    answerWith(run);

    child<QPushButton>(editor, "editServerButton")->click();
    QCOMPARE(run.runs, 1);
    QCOMPARE(run.title, QStringLiteral("Редактирование сервера"));
    QCOMPARE(run.label, QStringLiteral("Адрес сервера:"));
    QCOMPARE(run.initialText, Second);
    QVERIFY(!run.okEnabledAtStart);

    // The row and the store are checked separately because they may differ. When the second entry
    // is changed to the third, the row shows the third address while the store shrinks to two
    // entries.
    QCOMPARE(child<QListWidget>(editor, "serversListWidget")->item(1)->text(), row);
    QCOMPARE(storedServers(), stored);
    QCOMPARE(updated.size(), updates);
}

void TestServerPages::remove_data()
{
    QTest::addColumn<QString>("answer"); // the caption of the button pressed
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("updates");

    QTest::newRow("yes") << QStringLiteral("Да") << QStringList{First, Third} << 1;
    QTest::newRow("no") << QStringLiteral("Нет") << QStringList{First, Second, Third} << 0;
    QTest::newRow("closed") << QString() << QStringList{First, Second, Third} << 0;
}

void TestServerPages::remove()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, stored);
    QFETCH(int, updates);

    ServerEditor editor;
    QSignalSpy updated(&editor, &ServerEditor::serversUpdated);
    select(editor, 1);
    int asked = 0;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        ++asked;
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        Q_ASSERT(box);
        // A box with another icon, title or question is answered with -2, which is no button's
        // value. The server is then kept, and the "yes" row fails on the stored list.
        if (box->icon() != QMessageBox::Question ||
            box->windowTitle() != QStringLiteral("Удаление сервера") ||
            box->text() != QStringLiteral("Вы уверены, что хотите удалить этот сервер из списка?"))
            return -2;
        if (answer.isEmpty()) {
            box->reject();
            return box->result();
        }
        // Buttons are found by caption, so the test also proves the captions. If none matches,
        // nothing is clicked and the box keeps its initial result.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                button->click();
        return box->result();
    });

    child<QPushButton>(editor, "deleteServerButton")->click();
    QCOMPARE(asked, 1);
    QCOMPARE(storedServers(), stored);
    QCOMPARE(listed(editor), stored);
    QCOMPARE(updated.size(), updates);
}

void TestServerPages::removingTheLastEntryDisablesConnect()
{
    resetStore(QStringList{First});
    ServerSelector selector;
    ServerEditor editor;
    // Links the two pages directly, so that deleting in the editor refreshes the selector within
    // the same click.
    connect(&editor, &ServerEditor::serversUpdated, &selector, &ServerSelector::updateServerList);
    QVERIFY(child<QPushButton>(selector, "connectButton")->isEnabled());

    select(editor, 0);
    // The returned value alone decides what the editor does; the box itself is neither shown to a
    // user nor clicked.
    ModalHooks::setDialogAnswerer([](QDialog &) { return int(QMessageBox::Yes); });
    child<QPushButton>(editor, "deleteServerButton")->click();

    QCOMPARE(storedServers(), QStringList());
    // The key must survive with an empty list. If it were removed, the next selector would take
    // this for a first start and offer the built-in servers again.
    QVERIFY(store()->contains(QStringLiteral("servers")));
    QCOMPARE(child<QComboBox>(selector, "serverSelector")->count(), 0);
    QVERIFY(!child<QPushButton>(selector, "connectButton")->isEnabled());
    // The empty list stays empty: no defaults come back.
    ServerSelector later;
    QCOMPARE(child<QComboBox>(later, "serverSelector")->count(), 0);
}

void TestServerPages::backClearsTheSelection()
{
    ServerEditor editor;
    QSignalSpy leaving(&editor, &ServerEditor::openServerSelector);
    select(editor, 2);
    child<QPushButton>(editor, "backButton")->click();
    QCOMPARE(leaving.size(), 1);
    // With the selection gone, edit and delete have no target and are switched off.
    QVERIFY(!child<QPushButton>(editor, "editServerButton")->isEnabled());
    QVERIFY(!child<QPushButton>(editor, "deleteServerButton")->isEnabled());

    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Showing the editor again puts the focus on the back button and does not bring the old
    // selection back.
    QCOMPARE(editor.focusWidget(), child<QPushButton>(editor, "backButton"));
    QVERIFY(!child<QPushButton>(editor, "editServerButton")->isEnabled());
}

void TestServerPages::nothingSelectedChangesNothing()
{
    ServerEditor editor;
    select(editor, 1);
    // Shown again without going back: the refill drops the selection.
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QVERIFY(!child<QListWidget>(editor, "serversListWidget")->selectionModel()->hasSelection());

    // Created after the page is shown, so it counts just the signals of the two calls below.
    QSignalSpy updated(&editor, &ServerEditor::serversUpdated);
    int asked = 0;
    // Agrees to whatever is asked, so an operation that wrongly opened a dialog would also go
    // through and be seen in the counts and lists.
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        ++asked;
        dialog.accept();
        return int(QMessageBox::Yes);
    });
    // Whatever state the buttons are in, the operations find nothing to act on.
    QVERIFY(QMetaObject::invokeMethod(&editor, "editServer"));
    // Calling by name goes around the disabled button. invokeMethod returns false when there is no
    // such method, so a renamed slot fails here instead of passing unnoticed.
    QVERIFY(QMetaObject::invokeMethod(&editor, "deleteServer"));
    QCOMPARE(asked, 0);
    QCOMPARE(updated.size(), 0);
    QCOMPARE(storedServers(), (QStringList{First, Second, Third}));
    QCOMPARE(listed(editor), (QStringList{First, Second, Third}));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestServerPages)
#include "tst_serverpages.moc"
