// The security settings page: its form, the automatic minimising settings it stores, the duress
// password it checks and sends, the update switch, and the session list with its requests, all
// through the connection's frames and replies as the settings section wires them.
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/SessionRecord.h"
#include "ui/main/SessionRowDelegate.h"
#include "ui/main/SessionView.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDListWidget.h"

#include "ui_SecurityWidget.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTranslator>

namespace {

const QString Server = QStringLiteral("wss://security.example.test");
// init() stores this as our own session before each test. sessionList sends its first 8 characters
// as a session id, to be recognised as ours.
const QString OwnSession = QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00");

// Credentials from Python:
// hashlib.sha512(pw + hashlib.sha256(pw + b"tnb62ue9rhzxwv5yjg").digest()).hexdigest()
const char *const CurrentCredential = // b"Current#1"
    "21c812cf16537a6ed59838c76d9762eda6e2485b8f517527028fd777ecb022c5b28fb23afa2b469d45cf0e0ea844fa"
    "0ec3baf02ee96a608960754496a6304060";
// Expected as "blockPass" in the sent frame, with CurrentCredential as "hash2". Both were worked
// out outside the program, so the comparison checks the hashing itself and not merely that two
// calls agree.
const char *const DuressCredential = // b"Duress#22"
    "a8cc1814f97865dc59763b60b849c981c998fd3281ab3da176e07cab34a022767de195073f282bc0c55ea5ab46a595"
    "9081c551a260eca2f6826f0d20f038eafe";

KorvainSettings::Settings *settings()
{
    return KorvainSettings::Settings::instance();
}

void store(bool autoCollapse, int seconds, int type)
{
    // Times go in as seconds here, but collapseTimeout() gives milliseconds back: 45 stored this
    // way reads as 45000 in save(). Type 1 is the task bar; the page shows other values as the
    // tray.
    settings()->setAutoCollapse(autoCollapse);
    settings()->setCollapseTimeout(seconds);
    settings()->setCollapseType(type);
}

// The page wired to the connection as the settings section wires it, and every frame written.
struct Page {
    Page()
    {
        WSClient *client = WSClient::instance();
        // The tap captures this object and the client is shared by the whole process, so only one
        // Page can listen at a time and the destructor has to take the tap off.
        client->setFrameTap([this](const QString &frame) { frames << frame; });
        // Requests run from the page's signals to the client, and the client's reply signals run
        // back to the page's slots. The connections end with `page`, so nothing stays wired for
        // the next test.
        QObject::connect(&page, &SecurityWidget::saveBlockPass, client,
                         &WSClient::changeBlockPassword);
        QObject::connect(client, &WSClient::change_block_password, &page,
                         &SecurityWidget::onBlockPass);
        QObject::connect(&page, &SecurityWidget::getSessionList, client, &WSClient::getSessionList);
        QObject::connect(client, &WSClient::onSessionList, &page, &SecurityWidget::onSessionList);
        QObject::connect(&page, &SecurityWidget::requestTerminateSession, client,
                         &WSClient::terminateSession);
        QObject::connect(client, &WSClient::onTerminateSession, &page,
                         &SecurityWidget::onTerminateSession);
    }
    // A destructor's body runs before the members are destroyed, so no frame can be written to
    // `frames` once it is gone.
    ~Page() { WSClient::instance()->setFrameTap(nullptr); }

    // Both the name and the type must match, or findChild() gives null. The assertion stops there
    // in builds that keep Q_ASSERT; the accessors below rely on it and check nothing themselves.
    template <typename T> T *find(const char *name) const
    {
        T *widget = page.findChild<T *>(QLatin1String(name));
        Q_ASSERT(widget);
        return widget;
    }
    QGroupBox *group() const { return find<QGroupBox>("autoFoldingGroupBox"); }
    QRadioButton *taskPanel() const { return find<QRadioButton>("taskPanelBtn"); }
    QRadioButton *systemTray() const { return find<QRadioButton>("systemTrayBtn"); }
    QSpinBox *timeout() const { return find<QSpinBox>("wrapToTrayBox"); }
    QLabel *timeoutLabel() const { return find<QLabel>("wrapToTrayLabel"); }
    QPushButton *save() const { return find<QPushButton>("saveBtn"); }
    QLabel *msg() const { return find<QLabel>("msg"); }
    QLineEdit *pass() const { return find<QLineEdit>("passEdit"); }
    QLineEdit *duress() const { return find<QLineEdit>("blockPassEdit"); }
    QLineEdit *confirm() const { return find<QLineEdit>("confirmBlockPassEdit"); }
    QLabel *status() const { return find<QLabel>("statusBlockPass"); }
    QPushButton *saveDuress() const { return find<QPushButton>("saveBlockPass"); }
    QCheckBox *update() const { return find<QCheckBox>("isUpdate"); }
    SessionView *current() const { return find<SessionView>("currentSession"); }
    // The lookup needs the object name exactly as the form spells it, "listSesson" included.
    ZDListWidget *list() const { return find<ZDListWidget>("listSesson"); }
    QPushButton *clear() const { return find<QPushButton>("clearSession"); }

    // Edited as a user edits (the page reacts to edits, not to programmatic changes); key clicks
    // cannot carry Cyrillic text.
    static void type(QLineEdit *edit, const QString &text)
    {
        // With everything selected, insert() replaces the old text and del() removes it. Both emit
        // textEdited, which setText() does not.
        edit->selectAll();
        if (text.isEmpty())
            edit->del();
        else
            edit->insert(text);
    }

    // The session a row shows (drawn as a view of it shows it: rowsLookAsSessionViews).
    SessionRecord row(int index) const
    {
        // Read from the item's data, since a row has no widget that could be asked.
        return list()->item(index)->data(SessionRowDelegate::RecordRole).value<SessionRecord>();
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (int i = 0; i < list()->count(); ++i)
            ids << row(i).sessionId;
        return ids;
    }
    // Lets the page settle on the rows it was given (its layouts take a few turns).
    void settle() const
    {
        // Delivering one layout request can post further ones, so a single turn may leave sizes
        // half done.
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // The colours drawn in a row, as the user sees it.
    QSet<QRgb> rowColours(int index) const
    {
        // visualItemRect() is in viewport coordinates, which is why the viewport is grabbed and
        // not the list itself.
        const QImage image =
            list()->viewport()->grab(list()->visualItemRect(list()->item(index))).toImage();
        // Alpha is forced to 255 for each pixel, so the set can be searched with qRgb() values,
        // which are opaque as well.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y) | 0xff000000u);
        }
        return colours;
    }

    // Destroyed after `frames`, as members go in reverse order. The destructor has removed the tap
    // by then, so a request made by the dying page would not touch the list.
    SecurityWidget page;
    QStringList frames;
};

void inject(const QJsonObject &reply)
{
    // The reply enters as text from the connection would, through the client's parsing and then
    // its signals. Most tests compare right after this call, as the page has handled the reply
    // when it returns; message boxes are waited for with QTRY_COMPARE instead.
    WSClient::instance()->injectFrame(
        QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

// A session as the server lists it. Tests that care about one field name it and leave the rest to
// the defaults; the time 2026-03-04 09:05:00 is shown as "04.03.2026 9:05".
QJsonObject session(const QString &id, const QString &os = QStringLiteral("Windows 10"),
                    const QString &ip = QStringLiteral("10.0.0.7"))
{
    return QJsonObject{{"session_id", id},
                       {"ip", ip},
                       {"last_change", "2026-03-04 09:05:00"},
                       {"device_os", os},
                       {"device_version", "3.8.7"}};
}

QJsonObject listReply(const QJsonArray &payload)
{
    return QJsonObject{{"command", "get_session_list"}, {"status", "ok"}, {"payload", payload}};
}

// Reads what a session view shows in one of its labels. The name must exist in the view, as the
// pointer is used unchecked.
QString labelText(QWidget *view, const char *name)
{
    return view->findChild<QLabel *>(QLatin1String(name))->text();
}

// Rows have no labels of their own, so a temporary view is made of the record and the text it
// would show is read from that.
QString labelText(const SessionRecord &session, const char *name)
{
    SessionView view(nullptr, session);
    return labelText(&view, name);
}

// Message boxes are answered with Ok and noted as "title|text".
struct Boxes {
    Boxes()
    {
        // The lambda holds `this`, so a Boxes object has to outlive the dialogs raised while it is
        // in place. The tests declare it before their Page, which makes it go last.
        ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
            // The cast is unchecked: while a Boxes object exists, the dialogs shown must be
            // message boxes.
            auto &box = static_cast<QMessageBox &>(dialog);
            shown << dialog.windowTitle() + QLatin1Char('|') + box.text();
            return int(QMessageBox::Ok);
        });
    }
    // Clears the answerer for the whole process; it does not put back one that was set earlier.
    ~Boxes() { ModalHooks::setDialogAnswerer(nullptr); }
    QStringList shown;
};

using Edit = std::function<void(Page &)>;

} // namespace

// Lets a std::function travel as a test data column through QVariant. The macro must stand at
// global scope, outside the unnamed namespace, and before the first addColumn<Edit>() or QFETCH.
Q_DECLARE_METATYPE(Edit)

class TestSecurityPage : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init() and cleanup() round each data row as well as each plain test, so a row
    // never sees the settings the previous row stored.
    void init();
    void cleanup();

    void form_data();
    void form();
    void spacers();
    void formKeepsAPagesName();
    void timeoutBoxWrapsInSteps();
    void styleSheetPicturesExist();
    void sessionGroupKeepsToItsHint();

    void fillsFromSettings_data();
    void fillsFromSettings();
    void groupShowsItsControls();
    void saveButtonFollowsChanges_data();
    void saveButtonFollowsChanges();
    void save_data();
    void save();
    void updateSwitch();

    void duressChecks_data();
    void duressChecks();
    void duressSentAsCredentials();
    void duressButtonFollowsFields();
    void duressReply_data();
    void duressReply();
    void passwordsNotKeptWhileAway();
    void statusTextsNotKeptWhileAway_data();
    void statusTextsNotKeptWhileAway();
    void fieldsKeepTheirHeightWhenThePageGrows();

    void sessionList();
    void repeatedListDoesNotRepeatRows();
    void sessionListError();
    void errorCodesFromOutside_data();
    void errorCodesFromOutside();
    void deactivateOneSession();
    void clearAllSessions();
    void terminateError();
    void sessionRecord_data();
    void sessionRecord();
    void selectedRowTurnsWhite();
    void rowsLookAsSessionViews();
    void sessionsMakeNoWidgetEach();

    void english();
};

void TestSecurityPage::init()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    // The settings are shared by the whole program, so each test starts from this fixed set: our
    // session id, automatic minimising off with 30 s and the tray, updates off. Tests that need
    // other values store them before they build their Page.
    settings()->setCurrentServer(Server);
    settings()->setSessionId(OwnSession);
    store(false, 30, 0);
    settings()->setIsUpdate(false);
}

void TestSecurityPage::cleanup()
{
    // std::nullopt withdraws the override; false would instead pin the client to offline.
    WSClient::instance()->overrideOnline(std::nullopt);
    ModalHooks::setDialogAnswerer(nullptr);
    // deactivateOneSession sets a menu answerer that refers to one of its local lists and leaves
    // the clearing to this line. The others are cleared here too, as a failed check returns from a
    // test before its own last lines.
    ModalHooks::setMenuAnswerer(nullptr);
    WSClient::instance()->setFrameTap(nullptr);
}

// One row per named widget or layout: name, class, parent, the layout that holds it, its index
// there, text, layout alignment and further properties. Gaps in the indexes are spacers, which
// spacers() checks.
void TestSecurityPage::form_data()
{
    using namespace FormWalk;
    addColumns();
    const QVariant none;
    const int centre = Qt::AlignCenter;
    const int hCentre = Qt::AlignHCenter;
    const int password = QLineEdit::Password;
    // Size policies are wrapped in QVariant once here, as the property lists compare values of any
    // type.
    const QVariant fixedPreferred =
        QVariant::fromValue(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred));
    const QVariant fixed = QVariant::fromValue(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    const QVariant preferredMaximum =
        QVariant::fromValue(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum));
    const QVariant expandingMaximum =
        QVariant::fromValue(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum));

    row("SecurityWidget", "SecurityWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(615, 830)}}));
    row("verticalLayout_7", "QVBoxLayout", "SecurityWidget", "", -1, none, 0,
        props({{"count", 2}, {"spacing", 9}, {"margins", margins(0, 0, 0, 0)}}));
    row("header", "QLabel", "SecurityWidget", "verticalLayout_7", 0, QStringLiteral("Безопасность"),
        0, props({{"minimumSize", QSize(0, 55)}, {"alignment", centre}}));
    // Below the header the page scrolls: its content never squeezes its fields.
    row("scrollArea", "QScrollArea", "SecurityWidget", "verticalLayout_7", 1, none, 0,
        props({{"frameShape", int(QFrame::NoFrame)},
               {"horizontalScrollBarPolicy", int(Qt::ScrollBarAlwaysOff)},
               {"widgetResizable", true}}));
    // Qt gives a scroll area's viewport this name. The contents are a child of the viewport and
    // not of the area itself, so the parent expected here is the viewport.
    row("scrollContents", "QWidget", "qt_scrollarea_viewport", "", -1);
    // Eight items: the seven widgets at 0 to 6 and the spacer at 7 that takes up spare height.
    row("verticalLayout_6", "QVBoxLayout", "scrollContents", "", -1, none, 0,
        props({{"count", 8}, {"spacing", 20}, {"margins", margins(20, 5, 20, 20)}}));
    // Part of the form, but not seen on the working page: fillsFromSettings expects it hidden
    // after init().
    row("passwordRequestOnMinimizing", "QCheckBox", "scrollContents", "verticalLayout_6", 0,
        QStringLiteral("Запрашивать пароль при сворачивании"), 0, props({{"checked", false}}));
    row("autoFoldingGroupBox", "QGroupBox", "scrollContents", "verticalLayout_6", 1, none, 0,
        props({{"title", QStringLiteral("Автосворачивание")},
               {"flat", true},
               {"checkable", true},
               {"checked", false}}));
    // The index in a grid is the order in which items were added and says nothing of their place.
    // The cells are checked in spacers(): item 0 lies in the lower row, item 2 above it.
    row("gridLayout", "QGridLayout", "autoFoldingGroupBox", "", -1, none, 0,
        props({{"count", 3}, {"spacing", 20}, {"margins", margins(20, 20, 20, 20)}}));
    // Disabled along with the rest of the group, which starts unchecked. groupShowsItsControls
    // checks that switching the group on enables it.
    row("taskPanelBtn", "QRadioButton", "autoFoldingGroupBox", "gridLayout", 0,
        QStringLiteral("В панель задач"), 0, props({{"enabled", false}, {"checked", false}}));
    row("foldingTimeoutLayout", "QHBoxLayout", "autoFoldingGroupBox", "gridLayout", 1, none, 0,
        props({{"count", 2}}));
    row("wrapToTrayLabel", "QLabel", "autoFoldingGroupBox", "foldingTimeoutLayout", 0,
        QStringLiteral("Таймаут сворачивания"), 0,
        props({{"enabled", false}, {"sizePolicy", fixedPreferred}}));
    // Range, step and wrapping belong together: timeoutBoxWrapsInSteps goes past both ends and
    // expects 5 and 300. The value 5 is only the form's; init() replaces it with the stored time.
    row("wrapToTrayBox", "QSpinBox", "autoFoldingGroupBox", "foldingTimeoutLayout", 1, none, 0,
        props({{"sizePolicy", fixed},
               {"minimum", 5},
               {"maximum", 300},
               {"singleStep", 5},
               {"value", 5},
               {"wrapping", true},
               {"suffix", QStringLiteral(" сек")}}));
    // The form itself selects the tray, the same choice the page makes for a stored type other
    // than 1.
    row("systemTrayBtn", "QRadioButton", "autoFoldingGroupBox", "gridLayout", 2,
        QStringLiteral("В системный трей"), 0, props({{"enabled", false}, {"checked", true}}));
    // Empty until the settings are saved; save() then expects its message here.
    row("msg", "QLabel", "scrollContents", "verticalLayout_6", 2, QString());
    row("saveBtn", "QPushButton", "scrollContents", "verticalLayout_6", 3,
        QStringLiteral("Сохранить"), hCentre, props({{"maximumSize", QSize(120, 40)}}));
    row("blockPassBox", "QGroupBox", "scrollContents", "verticalLayout_6", 4, none, 0,
        props({{"title", QStringLiteral("Пароль под принуждением")},
               {"flat", true},
               {"checkable", false}}));
    row("verticalLayout", "QVBoxLayout", "blockPassBox", "", -1, none, 0, props({{"count", 6}}));
    // The expected text of the three password fields is their placeholder, since the fields
    // themselves start empty.
    row("passEdit", "QLineEdit", "blockPassBox", "verticalLayout", 0,
        QStringLiteral("Текущий пароль"), 0, props({{"echoMode", password}}));
    row("blockPassEdit", "QLineEdit", "blockPassBox", "verticalLayout", 1,
        QStringLiteral("Пароль под принуждением"), 0, props({{"echoMode", password}}));
    row("confirmBlockPassEdit", "QLineEdit", "blockPassBox", "verticalLayout", 2,
        QStringLiteral("Подтверждение пароля под принуждением"), 0,
        props({{"echoMode", password}}));
    // Not the label that reports results: the tests read those from "statusBlockPass", one place
    // below.
    row("blockPassStatus", "QLabel", "blockPassBox", "verticalLayout", 3, QString(), hCentre);
    // The whole width, its text centred and wrapped: a long status is read whole.
    row("statusBlockPass", "QLabel", "blockPassBox", "verticalLayout", 4, QString(), 0,
        props({{"alignment", centre}, {"wordWrap", true}}));
    row("saveBlockPass", "QPushButton", "blockPassBox", "verticalLayout", 5,
        QStringLiteral("Сохранить"), hCentre);
    row("isUpdate", "QCheckBox", "scrollContents", "verticalLayout_6", 5,
        QStringLiteral("Обновлять приложение"), 0, props({{"checked", false}}));
    // The Maximum policy keeps the group from growing past its size hint when the page is taller
    // than its content; sessionGroupKeepsToItsHint measures that.
    row("sessionListBlock", "QGroupBox", "scrollContents", "verticalLayout_6", 6, none, 0,
        props({{"title", QStringLiteral("Активные сессии")},
               {"sizePolicy", preferredMaximum},
               {"flat", true}}));
    row("verticalLayout_2", "QVBoxLayout", "sessionListBlock", "", -1, none, 0,
        props({{"count", 4}}));
    row("currentSessionLabel", "QLabel", "sessionListBlock", "verticalLayout_2", 0,
        QStringLiteral("Текущая сессия:"));
    row("currentSession", "SessionView", "sessionListBlock", "verticalLayout_2", 1);
    row("horizontalLayout", "QHBoxLayout", "sessionListBlock", "verticalLayout_2", 2, none, 0,
        props({{"count", 3}}));
    row("listSessionLabel", "QLabel", "sessionListBlock", "horizontalLayout", 0,
        QStringLiteral("Активные сессии:"));
    // Index 2, because a spacer at 1 pushes the button to the far side. It has no caption, so its
    // tool tip is the only text to compare.
    row("clearSession", "QPushButton", "sessionListBlock", "horizontalLayout", 2, QString(), 0,
        props({{"toolTip", QStringLiteral("Очистить")}, {"flat", true}}));
    row("listSesson", "ZDListWidget", "sessionListBlock", "verticalLayout_2", 3, none, 0,
        props({{"sizePolicy", expandingMaximum}, {"frameShape", int(QFrame::NoFrame)}}));
}

void TestSecurityPage::form()
{
    // init() is not called, so the page still holds the form's own values, such as 5 s and an
    // unchecked group, whatever the settings say.
    SecurityWidget page;
    // The current-session view's own form reuses two layout names of the page's form.
    for (QLayout *layout : page.findChild<SessionView *>()->findChildren<QLayout *>())
        layout->setObjectName(QStringLiteral("view_") + layout->objectName());
    FORMWALK_CHECK_ROW(&page);
}

void TestSecurityPage::spacers()
{
    SecurityWidget page;
    // This stretch separates the caption of the session list from the clear button.
    FormWalk::checkSpacer(&page, "horizontalLayout", 1, QSize(40, 20), QSizePolicy::Expanding,
                          QSizePolicy::Minimum);
    FormWalk::checkSpacer(&page, "verticalLayout_6", 7, QSize(20, 40), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);
    // The grid cell of the timeout spans both rows of the radio buttons.
    auto *grid = page.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    // The starting values are no valid position, so an index the grid does not know cannot pass
    // for a cell.
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(1, &row, &column, &rows, &columns);
    // Row 0, column 1, two rows high and one column wide.
    QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({0, 1, 2, 1}));
    grid->getItemPosition(0, &row, &column, &rows, &columns);
    // The task bar button is in the second row and the tray button in the first, the reverse of
    // the order in which they were added.
    QCOMPARE(QList<int>({row, column}), QList<int>({1, 0}));
    grid->getItemPosition(2, &row, &column, &rows, &columns);
    QCOMPARE(QList<int>({row, column}), QList<int>({0, 0}));
}

void TestSecurityPage::formKeepsAPagesName()
{
    // A name given beforehand must survive setupUi(); only the unnamed widget below gets the
    // form's own name.
    QWidget named;
    named.setObjectName(QStringLiteral("mine"));
    Ui_SecurityWidget form;
    form.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("mine"));

    QWidget unnamed;
    Ui_SecurityWidget other;
    other.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("SecurityWidget"));
    // A fresh form shows an empty record in its current-session view.
    for (const char *label : {"deviceOs", "ip", "lastChange"})
        QCOMPARE(labelText(other.currentSession, label), QString());
    // The record is checked as well as the labels: an empty id, and a time that is invalid and not
    // some default date.
    QCOMPARE(other.currentSession->session().sessionId, QString());
    QVERIFY(!other.currentSession->session().lastChange.isValid());
}

void TestSecurityPage::timeoutBoxWrapsInSteps()
{
    Page p;
    QSpinBox *box = p.timeout();
    box->setValue(300);
    // Past either end the box jumps to the other: 300 and a step up gives 5, and 5 and a step down
    // gives 300, not a stop at the limit. Away from the ends it moves by 5, so 300 goes to 295.
    box->stepUp();
    QCOMPARE(box->value(), 5);
    box->stepDown();
    QCOMPARE(box->value(), 300);
    box->stepDown();
    QCOMPARE(box->value(), 295);
    // text() includes the suffix, value() does not.
    QCOMPARE(box->text(), QStringLiteral("295 сек"));
}

void TestSecurityPage::styleSheetPicturesExist()
{
    SecurityWidget page;
    const QString sheet = page.styleSheet();
    QVERIFY(sheet.contains(QLatin1String("#listSesson")));
    QSet<QString> pictures;
    // Captures what stands between "url(" and the next closing bracket. Collecting into a set
    // folds pictures that several rules share into one entry.
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral(R"(url\(([^)]+)\))")).globalMatch(sheet);
    while (it.hasNext())
        pictures << it.next().captured(1);
    const QString form = QStringLiteral(":/style/newStyle/pics/form/");
    // The sets must be equal, so a picture added to the style sheet or dropped from it needs the
    // same change here.
    QCOMPARE(pictures,
             QSet<QString>({form + "cb.png", form + "cb_checked.png", form + "radio-disabled.png",
                            form + "radio-enabled.png", form + "radio-selected.png",
                            ":/style/newStyle/pics/serverEdit/remove.png"}));
    // Each one is in the resources, or the indicator silently falls back to the default.
    for (const QString &picture : qAsConst(pictures))
        QVERIFY2(!QImage(picture).isNull(), qPrintable(picture));
}

void TestSecurityPage::sessionGroupKeepsToItsHint()
{
    Page p;
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    // Much taller than the form's 830, so there is spare height that some item has to take.
    p.page.resize(615, 1200);
    QCoreApplication::processEvents();
    auto *sessions = p.find<QGroupBox>("sessionListBlock");
    // The session group takes none of that height and ends more than 100 pixels above 1200; the
    // spacer under it absorbs the rest.
    QCOMPARE(sessions->height(), sessions->sizeHint().height());
    QVERIFY(sessions->geometry().bottom() < 1200 - 100);
}

void TestSecurityPage::fillsFromSettings_data()
{
    QTest::addColumn<bool>("autoCollapse");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("type");
    // Differs from `seconds` only where the stored time lies outside the box's 5 to 300.
    QTest::addColumn<int>("shownSeconds");

    QTest::newRow("off, tray") << false << 30 << 0 << 30;
    QTest::newRow("on, task bar") << true << 45 << 1 << 45;
    QTest::newRow("on, tray") << true << 120 << 0 << 120;
    // Type 2 belongs to neither button. Only 1 selects the task bar, so the page shows the tray
    // here.
    QTest::newRow("other type hides") << true << 60 << 2 << 60;
    // Stored elsewhere beyond the box: shown at the nearer end, not wrapped to the other.
    QTest::newRow("beyond the box") << true << 900 << 1 << 300;
    // 2 s lies below the minimum and is shown as 5, not as 300, although the box wraps when it is
    // stepped.
    QTest::newRow("below the box") << true << 2 << 1 << 5;
}

void TestSecurityPage::fillsFromSettings()
{
    QFETCH(bool, autoCollapse);
    QFETCH(int, seconds);
    QFETCH(int, type);
    QFETCH(int, shownSeconds);
    // Stored before the page exists, so that init() is what brings the values in.
    store(autoCollapse, seconds, type);
    Page p;
    // isVisible() is true only when the parents are shown too. Without this call the checks for
    // visible controls would fail, and those for hidden ones would prove nothing.
    p.page.show();
    p.page.init();

    QCOMPARE(p.group()->isChecked(), autoCollapse);
    QCOMPARE(p.taskPanel()->isChecked(), type == 1);
    QCOMPARE(p.systemTray()->isChecked(), type != 1);
    QCOMPARE(p.taskPanel()->isEnabled(), autoCollapse);
    QCOMPARE(p.systemTray()->isEnabled(), autoCollapse);
    QCOMPARE(p.timeout()->value(), shownSeconds);
    QCOMPARE(p.timeout()->isVisible(), autoCollapse);
    QCOMPARE(p.timeoutLabel()->isVisible(), autoCollapse);
    // Filling the controls is no change by the user: the save button stays hidden right after
    // init(), also where the box had to clip the stored time.
    QVERIFY(!p.save()->isVisible());
    QVERIFY(!p.find<QCheckBox>("passwordRequestOnMinimizing")->isVisible());
    QVERIFY(!p.saveDuress()->isVisible());
    // Opening the page asks for the sessions once and sends nothing else. The tap reports a
    // request as its name, "=" and its parameters.
    QCOMPARE(p.frames, QStringList{QStringLiteral("get_session_list={}")});
}

void TestSecurityPage::groupShowsItsControls()
{
    Page p;
    p.page.show();
    p.page.init();
    QVERIFY(!p.timeout()->isVisible());

    // The stored setting is off, so switching on is a difference worth saving and the button
    // appears.
    p.group()->setChecked(true);
    QVERIFY(p.timeout()->isVisible() && p.timeoutLabel()->isVisible());
    // The form disables these itself; the group box alone would leave them disabled.
    QVERIFY(p.taskPanel()->isEnabled() && p.systemTray()->isEnabled());
    QVERIFY(p.timeoutLabel()->isEnabled());
    QVERIFY(p.save()->isVisible());

    // Back at the stored state there is nothing to save. The timeout goes as well, since it means
    // nothing while the group is off.
    p.group()->setChecked(false);
    QVERIFY(!p.save()->isVisible());
    QVERIFY(!p.timeout()->isVisible());
    QVERIFY(!p.taskPanel()->isEnabled());

    // Closing the section hides the timeout and the button whatever the group shows.
    p.group()->setChecked(true);
    // The group is still checked at this point, so the page would otherwise go on showing these
    // controls.
    p.page.hideTimeoutControls();
    QVERIFY(!p.timeout()->isVisible() && !p.timeoutLabel()->isVisible());
    QVERIFY(!p.save()->isVisible());
}

void TestSecurityPage::saveButtonFollowsChanges_data()
{
    QTest::addColumn<bool>("storedOn");
    // The action is itself the test data: each row carries a function that the test runs on a
    // freshly filled page.
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("shown");

    // One step takes the box from the stored 30 to 35.
    QTest::newRow("timeout up") << true << Edit([](Page &p) { p.timeout()->stepUp(); }) << true;
    // From 35 back to 30: the button depends on a comparison with the stored values and not on
    // whether something was touched.
    QTest::newRow("timeout up and back") << true << Edit([](Page &p) {
        p.timeout()->stepUp();
        p.timeout()->stepDown();
    }) << false;
    // The tray is stored, so the task bar is the other choice.
    QTest::newRow("other type") << true << Edit([](Page &p) { p.taskPanel()->click(); }) << true;
    QTest::newRow("type and back") << true << Edit([](Page &p) {
        p.taskPanel()->click();
        p.systemTray()->click();
    }) << false;
    // Timeout and type are unchanged here; the switch alone counts as a difference.
    QTest::newRow("switched off") << true << Edit([](Page &p) { p.group()->setChecked(false); })
                                  << true;
    // While automatic minimising is off both in the settings and on the page, another timeout
    // would have no effect, so there is nothing to save.
    QTest::newRow("stored off: timeout alone")
        << false << Edit([](Page &p) { p.timeout()->stepUp(); }) << false;
}

void TestSecurityPage::saveButtonFollowsChanges()
{
    QFETCH(bool, storedOn);
    QFETCH(Edit, edit);
    QFETCH(bool, shown);
    // Replaces what init() stored, before the page reads it; timeout and type stay 30 s and tray
    // in each row.
    store(storedOn, 30, 0);
    Page p;
    p.page.show();
    p.page.init();
    edit(p);
    QCOMPARE(p.save()->isVisible(), shown);
}

void TestSecurityPage::save_data()
{
    QTest::addColumn<bool>("on");
    // Steps of 5 s from the stored 30 s: 3 gives 45 s, -2 gives 20 s, and 6 gives 60 s, which the
    // last row must not store.
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("taskBar");
    QTest::addColumn<bool>("storedOn");
    // In milliseconds, as collapseTimeout() returns it: 45 s is expected as 45000.
    QTest::addColumn<int>("storedMs");
    QTest::addColumn<bool>("storedTaskBar");

    // Stored before: on, 30 s, tray.
    QTest::newRow("45 s to task bar") << true << 3 << true << true << 45000 << true;
    // The type stays the tray here, so the shorter time alone makes the save button appear.
    QTest::newRow("tray, 20 s") << true << -2 << false << true << 20000 << false;
    // Switching off keeps the idle time and type for the next time it is switched on.
    QTest::newRow("off keeps the rest") << false << 6 << true << false << 30000 << false;
}

void TestSecurityPage::save()
{
    QFETCH(bool, on);
    QFETCH(int, steps);
    QFETCH(bool, taskBar);
    QFETCH(bool, storedOn);
    QFETCH(int, storedMs);
    QFETCH(bool, storedTaskBar);
    store(true, 30, 0);
    Page p;
    p.page.show();
    p.page.init();
    QSignalSpy updated(&p.page, &SecurityWidget::settingsUpdated);

    // The timeout and the type are edited while the group is still on. Unchecking it disables the
    // radio buttons, and click() does nothing on a disabled button, so setChecked() has to come
    // last.
    p.timeout()->stepBy(steps);
    (taskBar ? p.taskPanel() : p.systemTray())->click();
    p.group()->setChecked(on);
    QVERIFY(p.save()->isVisible());
    p.save()->click();

    // Emitted once for the whole save, not once for each stored value.
    QCOMPARE(updated.count(), 1);
    QCOMPARE(settings()->autoCollapse(), storedOn);
    QCOMPARE(settings()->collapseTimeout(), storedMs);
    QCOMPARE(settings()->collapseType(), storedTaskBar);
    // The message and the button change places: the text becomes visible as the button hides.
    QCOMPARE(p.msg()->text(), QStringLiteral("Настройки сохранены."));
    QVERIFY(p.msg()->isVisible());
    QVERIFY(!p.save()->isVisible());
    QVERIFY(p.frames.size() == 1); // only the list request of init: nothing goes to the server

    // The saved values are the page's reference now: the next edit hides the message.
    p.timeout()->stepUp();
    // Any edit after a save takes the message away.
    QVERIFY(!p.msg()->isVisible());
    // With the group on, the extra step differs from what was just saved and the button returns.
    // In the row that switched off, a timeout alone is no change and it stays hidden.
    QCOMPARE(p.save()->isVisible(), on);
}

void TestSecurityPage::updateSwitch()
{
    // Stored before init() runs, so a box that kept the form's unchecked state would fail the
    // check below.
    settings()->setIsUpdate(true);
    Page p;
    p.page.init();
    QVERIFY(p.update()->isChecked());
    // Filling never writes: a value changed behind the page's back is shown, not overwritten.
    settings()->setIsUpdate(false);
    p.page.init();
    QVERIFY(!p.update()->isChecked());
    QVERIFY(!settings()->isUpdate());
    settings()->setIsUpdate(true);
    p.page.init();
    QVERIFY(settings()->isUpdate());

    // Unlike the minimising settings, this switch is stored at once on a click, with no save
    // button in between.
    p.update()->click();
    QVERIFY(!settings()->isUpdate());
    p.update()->click();
    QVERIFY(settings()->isUpdate());
}

// The rows follow the order of the page's checks: current password, duress password, confirmation,
// mismatch, sameness with the current one, and characters last. Only the first failure is
// reported.
void TestSecurityPage::duressChecks_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("duress");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("error");

    QTest::newRow("no current") << ""
                                << "Duress#22"
                                << "Duress#22"
                                << "Введите текущий пароль";
    QTest::newRow("no duress") << "Current#1"
                               << ""
                               << "Duress#22"
                               << "Введите пароль под принуждением";
    QTest::newRow("no confirmation") << "Current#1"
                                     << "Duress#22"
                                     << ""
                                     << "Введите подтверждение пароля под принуждением";
    // Two rules are broken at once: the duress password equals the current one and the
    // confirmation differs. The mismatch is the one reported.
    QTest::newRow("mismatch before sameness") << "Current#1"
                                              << "Current#1"
                                              << "Duress#22"
                                              << "Пароли под принуждением не совпадают";
    QTest::newRow("same as current")
        << "Current#1"
        << "Current#1"
        << "Current#1"
        << "Пароль под принуждением не может совпадать с текущем паролем";
    // Current password, match and sameness are in order here, so the characters are the only thing
    // left to refuse.
    QTest::newRow("bad characters") << "Current#1"
                                    << "Пароль 1"
                                    << "Пароль 1"
                                    << "Недопустимые символы в пароле под принуждением";
    // Latin letters and digits with one blank between them: the blank by itself is enough to be
    // refused.
    QTest::newRow("space") << "Current#1"
                           << "Duress 22"
                           << "Duress 22"
                           << "Недопустимые символы в пароле под принуждением";
}

void TestSecurityPage::duressChecks()
{
    QFETCH(QString, current);
    QFETCH(QString, duress);
    QFETCH(QString, confirmation);
    QFETCH(QString, error);
    Page p;
    p.page.show();
    p.page.init();
    // Drops the session list request of init(), so that an empty list below means that the click
    // sent nothing.
    p.frames.clear();
    QSignalSpy sent(&p.page, &SecurityWidget::saveBlockPass);

    Page::type(p.pass(), current);
    Page::type(p.duress(), duress);
    Page::type(p.confirm(), confirmation);
    // Each row fills at least two of the fields, which is enough to bring the button up before the
    // click.
    QVERIFY(p.saveDuress()->isVisible());
    p.saveDuress()->click();

    QCOMPARE(p.status()->text(), error);
    QVERIFY(p.status()->isVisible());
    QCOMPARE(p.status()->styleSheet(), QStringLiteral("QLabel { color : red; }"));
    // Hidden after a failed check until a field is edited again, as duressButtonFollowsFields
    // shows.
    QVERIFY(!p.saveDuress()->isVisible());
    // Neither the page's signal nor a frame: the checks run before anything leaves the page.
    QCOMPARE(sent.count(), 0);
    QCOMPARE(p.frames, QStringList());
    // The user corrects the fields: they keep what was typed.
    QCOMPARE(p.confirm()->text(), confirmation);
}

void TestSecurityPage::duressSentAsCredentials()
{
    Page p;
    p.page.show();
    p.page.init();
    p.frames.clear();
    // Installing a null handler returns the one in use, which is kept to be put back after the
    // click.
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    // Static, because a message handler is a plain function pointer and the lambda below therefore
    // cannot capture a local list.
    static QStringList logged;
    logged.clear();
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged << message; });

    Page::type(p.pass(), QStringLiteral("Current#1"));
    Page::type(p.duress(), QStringLiteral("Duress#22"));
    Page::type(p.confirm(), QStringLiteral("Duress#22"));
    p.saveDuress()->click();
    // Put back before the comparisons, since a failed one returns at once and would leave the
    // collecting handler installed.
    qInstallMessageHandler(previous);

    // Only the two hashes go out. QJsonObject keeps its keys sorted, so "blockPass" stands before
    // "hash2" and the frame can be compared as text.
    QCOMPARE(p.frames, QStringList{QStringLiteral("changeBlockPassword={\"blockPass\":\"%1\","
                                                  "\"hash2\":\"%2\"}")
                                       .arg(QLatin1String(DuressCredential),
                                            QLatin1String(CurrentCredential))});
    // Hidden once the request is out, so a second click cannot repeat it while the answer is
    // pending.
    QVERIFY(!p.saveDuress()->isVisible());
    // Whatever was logged while typing and sending must contain neither typed password nor the
    // hash of the duress password.
    for (const QString &line : qAsConst(logged)) {
        QVERIFY2(!line.contains(QLatin1String("Duress#22")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("Current#1")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String(DuressCredential)), qPrintable(line));
    }
}

void TestSecurityPage::duressButtonFollowsFields()
{
    Page p;
    p.page.show();
    p.page.init();
    QVERIFY(!p.saveDuress()->isVisible());
    // Text in a single field is enough for the button; whether the others are filled is checked on
    // the click.
    Page::type(p.duress(), QStringLiteral("x"));
    QVERIFY(p.saveDuress()->isVisible());
    // The current password is still empty, so this click produces the "enter the current password"
    // message that the next edit removes.
    p.saveDuress()->click();
    QVERIFY(p.status()->isVisible());
    // Any edit takes the old message away and brings the button back while text is left.
    Page::type(p.pass(), QStringLiteral("y"));
    QVERIFY(!p.status()->isVisible());
    QCOMPARE(p.status()->text(), QString());
    QVERIFY(p.saveDuress()->isVisible());
    // The confirmation was never filled. After these two edits the three fields are empty, and the
    // button goes.
    Page::type(p.pass(), QString());
    Page::type(p.duress(), QString());
    QVERIFY(!p.saveDuress()->isVisible());
}

void TestSecurityPage::duressReply_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("text");
    // Decides the colour of the message and whether the typed passwords are kept.
    QTest::addColumn<bool>("error");

    QTest::newRow("ok") << QJsonObject{{"command", "change_block_password"}, {"status", "ok"}}
                        << "Пароль под принуждением успешно изменен" << false;
    // The reply is accepted under either spelling of the command.
    QTest::newRow("camel-case ok")
        << QJsonObject{{"command", "changeBlockPassword"}, {"status", "ok"}}
        << "Пароль под принуждением успешно изменен" << false;
    // An error code of 1 outweighs a status of "ok".
    QTest::newRow("error 1 whatever the status")
        << QJsonObject{{"command", "change_block_password"},
                       {"status", "ok"},
                       {"error", "x"},
                       {"error_code", 1}}
        << "Неверный текущий пароль" << true;
    // The status alone, without a code, leads to the same text as error code 1.
    QTest::newRow("wrong password")
        << QJsonObject{{"command", "change_block_password"}, {"status", "wrong_password"}}
        << "Неверный текущий пароль" << true;
    QTest::newRow("other error code")
        << QJsonObject{{"command", "change_block_password"},
                       {"status", "failed"},
                       {"error", "x"},
                       {"error_code", 5}}
        << "Неизвестная ошибка при сохранении пароля под принуждением" << true;
    // A reply without a status is an error: success has to be stated.
    QTest::newRow("no status") << QJsonObject{{"command", "change_block_password"}}
                               << "Неизвестная ошибка при сохранении пароля под принуждением"
                               << true;
}

void TestSecurityPage::duressReply()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, text);
    QFETCH(bool, error);
    Page p;
    p.page.show();
    p.page.init();
    Page::type(p.pass(), QStringLiteral("Current#1"));
    Page::type(p.duress(), QStringLiteral("Duress#22"));
    Page::type(p.confirm(), QStringLiteral("Duress#22"));
    // The request goes to the tap only, so the reply has to be injected by hand.
    p.saveDuress()->click();

    inject(reply);
    QCOMPARE(p.status()->text(), text);
    QVERIFY(p.status()->isVisible());
    // A success clears the red style, so an earlier error does not colour it.
    QCOMPARE(p.status()->styleSheet().isEmpty(), !error);
    // Once set, the typed passwords are of no use; after an error the user corrects them.
    const QString left = error ? QStringLiteral("Duress#22") : QString();
    QCOMPARE(p.duress()->text(), left);
    QCOMPARE(p.confirm()->text(), left);
    QCOMPARE(p.pass()->text(), error ? QStringLiteral("Current#1") : QString());
}

void TestSecurityPage::passwordsNotKeptWhileAway()
{
    Page p;
    p.page.show();
    p.page.init();
    Page::type(p.pass(), QStringLiteral("Current#1"));
    Page::type(p.duress(), QStringLiteral("Duress#22"));
    // Deliberately short of the duress password: the fields must be emptied without a click and
    // whether or not they match.
    Page::type(p.confirm(), QStringLiteral("Duress"));
    p.page.hide();
    QCOMPARE(p.pass()->text(), QString());
    QCOMPARE(p.duress()->text(), QString());
    QCOMPARE(p.confirm()->text(), QString());
    // Shown again without init(), so the hiding itself must have emptied the fields; with no text
    // left the button has no reason to appear.
    p.page.show();
    QVERIFY(!p.saveDuress()->isVisible());
}

void TestSecurityPage::statusTextsNotKeptWhileAway_data()
{
    QTest::addColumn<Edit>("act");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    // Back to the page, as the settings menu opens it, or as another section is left for it.
    QTest::addColumn<bool>("reopened");

    // Automatic minimising is stored as off, so checking the group makes a change that can be
    // saved and brings the "saved" message.
    const Edit saved([](Page &p) {
        p.group()->setChecked(true);
        p.save()->click();
    });
    const Edit mismatch([](Page &p) {
        Page::type(p.pass(), QStringLiteral("Current#1"));
        Page::type(p.duress(), QStringLiteral("Duress#22"));
        Page::type(p.confirm(), QStringLiteral("Duress#23"));
        p.saveDuress()->click();
    });
    // No request precedes this reply. The page shows the result just the same, so the fields need
    // not be filled.
    const Edit set([](Page &) {
        inject(QJsonObject{{"command", "change_block_password"}, {"status", "ok"}});
    });
    // Each of the three actions is run with both ways back, which makes six rows; `how` goes into
    // their names.
    for (bool reopened : {false, true}) {
        const char *how = reopened ? "menu" : "section";
        QTest::addRow("settings saved, %s", how)
            << saved << "msg" << QStringLiteral("Настройки сохранены.") << reopened;
        QTest::addRow("duress passwords differ, %s", how)
            << mismatch << "statusBlockPass"
            << QStringLiteral("Пароли под принуждением не совпадают") << reopened;
        QTest::addRow("duress password set, %s", how)
            << set << "statusBlockPass" << QStringLiteral("Пароль под принуждением успешно изменен")
            << reopened;
    }
}

void TestSecurityPage::statusTextsNotKeptWhileAway()
{
    QFETCH(Edit, act);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(bool, reopened);
    // The page among the others of the settings section.
    QStackedWidget pages;
    // `page` is a member of Page, yet addWidget() makes the stack its parent. Page is therefore
    // made on the heap, so that it can be destroyed by hand before `pages`.
    auto *p = new Page;
    pages.addWidget(&p->page);
    QWidget other;
    pages.addWidget(&other);
    pages.resize(615, 900);
    pages.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pages));
    p->page.init();
    act(*p);
    auto *status = p->find<QLabel>(qPrintable(label));
    // Text and visibility are checked before leaving, or an action that produced no message would
    // pass the check at the end.
    QCOMPARE(status->text(), text);
    QVERIFY(status->isVisible());

    // Switching hides the page as choosing another section does; nothing is called on the page
    // itself.
    pages.setCurrentWidget(&other);
    pages.setCurrentWidget(&p->page);
    // Choosing the page in the menu runs init() again, while returning from another section merely
    // shows it. The text must be gone either way.
    if (reopened)
        p->page.init();
    // A hidden label and an emptied one are equally good, since the user sees no old message in
    // either case.
    QVERIFY2(!status->isVisible() || status->text().isEmpty(), qPrintable(status->text()));
    // removeWidget() does not destroy the page. That happens with `delete p`, which must come
    // while the stack, still its parent, exists.
    pages.removeWidget(&p->page);
    delete p;
}

void TestSecurityPage::fieldsKeepTheirHeightWhenThePageGrows()
{
    // The page in the part of a small window the settings section gives it; it cannot make
    // the window taller.
    QWidget window;
    window.resize(460, 520);
    Page p;
    // Made a child of the window, the page has to live with the 460 by 520 it is given and cannot
    // ask for more.
    p.page.setParent(&window);
    p.page.setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    p.page.init();
    // The heights before the extra lines appear are the reference for the comparison further down.
    QList<QLineEdit *> fields = {p.pass(), p.duress(), p.confirm()};
    QList<int> heights;
    for (QLineEdit *field : fields) {
        QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(field->objectName()));
        heights << field->height();
    }

    // This and the next three lines bring up what makes the page taller: the timeout row, the
    // "saved" message and the status under the password fields.
    p.group()->setChecked(true);
    p.save()->click();
    Page::type(p.pass(), QStringLiteral("Current#1"));
    p.saveDuress()->click(); // "enter the duress password" below the fields
    // Delivers the pending layout requests, so that the heights read below are the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(p.timeout()->isVisible());
    QVERIFY(p.msg()->isVisible());
    QVERIFY(p.status()->isVisible());

    // 55 is the minimum height the form gives the header.
    QVERIFY2(p.page.findChild<QWidget *>("header")->height() >= 55, "header squeezed");
    for (int i = 0; i < fields.size(); ++i) {
        QLineEdit *field = fields.at(i);
        // Room for the text above the underline: the field's own hint, never less.
        QCOMPARE(field->height(), heights.at(i));
        QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(field->objectName()));
        // Neighbouring fields must not overlap, which equal heights alone would not show.
        if (i > 0)
            QVERIFY(!field->geometry().intersects(fields.at(i - 1)->geometry()));
    }
    // What does not fit is scrolled to, not squeezed.
    auto *area = p.page.findChild<QScrollArea *>();
    QVERIFY(area);
    // A range above 0 means the content is taller than the viewport, so the excess went to the
    // scroll bar.
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    QVERIFY(p.page.findChild<QWidget *>("sessionListBlock")->height() >=
            p.page.findChild<QWidget *>("sessionListBlock")->minimumSizeHint().height());
    // The page is a member of a local object, so the window must not remain its parent and try to
    // delete it.
    p.page.setParent(nullptr);
}

void TestSecurityPage::sessionList()
{
    Page p;
    p.page.init();
    inject(listReply(
        {session(QStringLiteral("aa11"), QStringLiteral("Linux")),
         // A prefix of our id is our own session.
         session(OwnSession.left(8), QStringLiteral("Windows 11"), QStringLiteral("192.168.1.2")),
         // An empty id is a prefix of every id, but no session of ours.
         session(QString(), QStringLiteral("Android")),
         session(QStringLiteral("bb22"), QStringLiteral("macOS"))}));

    // Of the four sessions, the one whose id begins our own goes into the current-session view;
    // the other three stay in the list in the order of the reply.
    QCOMPARE(p.current()->session().sessionId, OwnSession.left(8));
    QCOMPARE(labelText(p.current(), "deviceOs"), QStringLiteral("Windows 11"));
    QCOMPARE(labelText(p.current(), "ip"), QStringLiteral("192.168.1.2"));
    QCOMPARE(p.rowIds(), QStringList({"aa11", "", "bb22"}));
    QCOMPARE(labelText(p.row(0), "deviceOs"), QStringLiteral("Linux"));
    // The time is reformatted for display: 2026-03-04 09:05:00 loses its seconds and the leading
    // zero of the hour.
    QCOMPARE(labelText(p.row(2), "lastChange"), QStringLiteral("04.03.2026 9:05"));
    // No widget per row; each row takes what a view of its session made in the list asks for.
    QVERIFY(!p.list()->itemWidget(p.list()->item(0)));
    // The row height comes from a view built with the list as its parent, so that it is measured
    // under the same style sheet as the rows.
    QCOMPARE(p.list()->item(0)->sizeHint(), SessionView(p.list(), p.row(0)).minimumSizeHint());
    QCOMPARE(p.list()->item(1)->sizeHint(), SessionView(p.list(), p.row(1)).minimumSizeHint());

    // Opening the page again starts from an empty record and list.
    p.page.init();
    // Emptied as soon as the page is opened again, before the new list arrives; no reply is
    // injected here.
    QCOMPARE(p.list()->count(), 0);
    QCOMPARE(p.current()->session().sessionId, QString());
    QCOMPARE(labelText(p.current(), "deviceOs"), QString());
}

void TestSecurityPage::repeatedListDoesNotRepeatRows()
{
    Page p;
    p.page.init();
    p.page.init(); // opened twice before the first answer: two requests, two answers
    QCOMPARE(p.frames.count(QStringLiteral("get_session_list={}")), 2);
    const QJsonObject reply = listReply({session("aa11"), session("bb22")});
    inject(reply);
    inject(reply);
    // A reply replaces the rows and does not add to them, so the second answer leaves two rows and
    // not four.
    QCOMPARE(p.rowIds(), QStringList({"aa11", "bb22"}));
}

void TestSecurityPage::sessionListError()
{
    Boxes boxes;
    Page p;
    p.page.init();
    inject(listReply({session("aa11")}));
    // Two failures in a row, with and without a code; a missing code is shown as 0.
    inject(QJsonObject{{"command", "get_session_list"}, {"status", "error"}, {"error_code", 42}});
    inject(QJsonObject{{"command", "get_session_list"}, {"status", "error"}});
    // The boxes may come up after inject() has returned, so the list is polled until both are
    // noted, in the order of the replies.
    QTRY_COMPARE(boxes.shown, QStringList({"Ошибка списка сессий|Код ошибки: 42",
                                           "Ошибка списка сессий|Код ошибки: 0"}));
    // A failed request leaves the rows of the last good answer standing.
    QCOMPARE(p.rowIds(), QStringList{"aa11"});
}

void TestSecurityPage::errorCodesFromOutside_data()
{
    QTest::addColumn<QJsonValue>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number") << QJsonValue(42) << "42";
    // A code sent as text reads the same as the number.
    QTest::newRow("text") << QJsonValue("42") << "42";
    // 4294967338 is 2^32 + 42: cut to 32 bits it would wrongly read as 42, so the code must be
    // held in 64.
    QTest::newRow("past 32 bits") << QJsonValue(4294967338.0) << "4294967338";
    // Numbers that are no error number show none.
    QTest::newRow("past 64 bits") << QJsonValue(1e19) << "0";
    // The signed 64-bit range ends near 9.22e18 on both sides. Converting a double beyond it to an
    // integer is undefined in C++, so the range has to be tested first.
    QTest::newRow("before 64 bits") << QJsonValue(-1e19) << "0";
    // A fraction is not rounded: 41.6 becomes neither 41 nor 42.
    QTest::newRow("fraction") << QJsonValue(41.6) << "0";
}

void TestSecurityPage::errorCodesFromOutside()
{
    QFETCH(QJsonValue, code);
    QFETCH(QString, shown);
    Boxes boxes;
    Page p;
    p.page.init();
    inject(QJsonObject{{"command", "get_session_list"}, {"status", "error"}, {"error_code", code}});
    QTRY_COMPARE(boxes.shown, QStringList{"Ошибка списка сессий|Код ошибки: " + shown});
}

void TestSecurityPage::deactivateOneSession()
{
    Page p;
    p.page.show();
    p.page.init();
    inject(listReply({session("aa11"), session("bb22")}));
    p.frames.clear();

    QStringList offered;
    // Notes the actions offered and picks the first, as a user would. value(0) gives null for an
    // empty menu where an index would be out of range.
    ModalHooks::setMenuAnswerer([&offered](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions())
            offered << action->text();
        return menu.actions().value(0);
    });
    // Row 1 is made current while the event lies at the top of the viewport: the id sent must be
    // that of the current row, not of the row under the pointer.
    p.list()->setCurrentRow(1);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(50, 50));
    // Sent to the viewport, where item views receive their mouse events, and handled before the
    // call returns, so the frames can be compared at once.
    QCoreApplication::sendEvent(p.list()->viewport(), &event);

    QCOMPARE(offered, QStringList{QStringLiteral("Деактивировать")});
    QCOMPARE(p.frames,
             QStringList{QStringLiteral(R"(terminate_session={"session_list":["bb22"]})")});

    // Without a current row there is no menu to show.
    offered.clear();
    // The same event is sent again; only the missing current row differs from the first time.
    p.list()->setCurrentItem(nullptr);
    QCoreApplication::sendEvent(p.list()->viewport(), &event);
    QCOMPARE(offered, QStringList());
}

void TestSecurityPage::clearAllSessions()
{
    Page p;
    p.page.init();
    p.frames.clear();
    p.clear()->click();
    QCOMPARE(p.frames, QStringList()); // nothing to end

    inject(listReply({session("aa11"), session("bb22")}));
    p.clear()->click();
    // An empty "session_list" stands for ending the other sessions as a whole; the ids of the two
    // rows are not sent.
    QCOMPARE(p.frames, QStringList{QStringLiteral(R"(terminate_session={"session_list":[]})")});

    p.frames.clear();
    inject(QJsonObject{{"command", "terminate_session"}, {"status", "ok"}});
    // A successful reply empties the list and asks for it anew, so the rows come back only as the
    // server reports them.
    QCOMPARE(p.list()->count(), 0);
    QCOMPARE(p.frames, QStringList{QStringLiteral("get_session_list={}")});
}

void TestSecurityPage::terminateError()
{
    Boxes boxes;
    Page p;
    p.page.init();
    inject(listReply({session("aa11")}));
    p.frames.clear();
    // The code comes as text here and as a number in sessionListError; both kinds of reply accept
    // either.
    inject(QJsonObject{{"command", "terminate_session"}, {"status", "error"}, {"error_code", "7"}});
    QTRY_COMPARE(boxes.shown, QStringList{"Ошибка деактивации сессии|Код ошибки: 7"});
    // After a failure the row stays and no new list is requested, unlike the success in
    // clearAllSessions.
    QCOMPARE(p.rowIds(), QStringList{"aa11"});
    QCOMPARE(p.frames, QStringList());
}

void TestSecurityPage::sessionRecord_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QStringList>("fields"); // id, ip, os, version
    QTest::addColumn<QString>("shownTime");

    // Unlike the written time of the other row, epoch seconds are shown in local time. The
    // expected text is worked out the same way, so the row holds in any time zone.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(1700000000);
    QTest::newRow("all") << session("s1") << QStringList({"s1", "10.0.0.7", "Windows 10", "3.8.7"})
                         << "04.03.2026 9:05";
    // A numeric id becomes the text "17", and fields the reply lacks become empty strings.
    QTest::newRow("epoch seconds")
        << QJsonObject{{"session_id", 17}, {"last_change", 1700000000}}
        << QStringList({"17", "", "", ""}) << epoch.toString(QStringLiteral("dd.MM.yyyy h:mm"));
    QTest::newRow("empty") << QJsonObject() << QStringList({"", "", "", ""}) << "";
    // `true` is neither text nor a number, so the time stays invalid and nothing is shown for it.
    QTest::newRow("unreadable time")
        << QJsonObject{{"last_change", true}} << QStringList({"", "", "", ""}) << "";
}

void TestSecurityPage::sessionRecord()
{
    QFETCH(QJsonObject, json);
    QFETCH(QStringList, fields);
    QFETCH(QString, shownTime);
    const SessionRecord record(json);
    QCOMPARE(QStringList({record.sessionId, record.ip, record.deviceOs, record.deviceVersion}),
             fields);
    // An empty expected text stands for an invalid time, which spares the table another column.
    QCOMPARE(record.lastChange.isValid(), !shownTime.isEmpty());

    SessionView view(nullptr, record);
    QCOMPARE(view.objectName(), QStringLiteral("SessionItemView"));
    QCOMPARE(view.property("selection"), QVariant(false));
    QCOMPARE(labelText(&view, "deviceOs"), fields[2]);
    QCOMPARE(labelText(&view, "ip"), fields[1]);
    QCOMPARE(labelText(&view, "lastChange"), shownTime);

    // The second way to fill a view: made empty and given its record later, it must show the same
    // as one constructed with it.
    SessionView replaced;
    replaced.setSession(record);
    QCOMPARE(labelText(&replaced, "lastChange"), shownTime);
    QSignalSpy terminate(&replaced, &SessionView::terminateSession);
    // The menu's only route out is the signal, which must carry the id of the record set last and
    // not that of the empty one the view started with.
    replaced.menu()->actions().value(0)->trigger();
    QCOMPARE(terminate.count(), 1);
    QCOMPARE(terminate.at(0).at(0).toString(), fields[0]);
}

void TestSecurityPage::selectedRowTurnsWhite()
{
    Page p;
    p.page.resize(615, 830);
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    p.page.init();
    inject(listReply({session("aa11"), session("bb22")}));
    p.settle(); // both rows in sight
    // Black text on white; selected, white text on the selection's blue.
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), blue = qRgb(0x36, 0x61, 0xab);
    // Looks for the pure colours only, because smoothed text also leaves blends of them. Blue must
    // be absent from a plain row and black from a selected one; anything else is "neither" and
    // fails the comparison.
    auto looks = [&p, black, white, blue](int row) {
        const QSet<QRgb> colours = p.rowColours(row);
        if (colours.contains(black) && !colours.contains(blue))
            return QStringLiteral("black");
        if (colours.contains(white) && colours.contains(blue) && !colours.contains(black))
            return QStringLiteral("white on blue");
        return QStringLiteral("neither");
    };
    QCOMPARE(looks(0), QStringLiteral("black"));
    p.list()->setCurrentRow(0);
    QCOMPARE(looks(0), QStringLiteral("white on blue"));
    // Checked for the other row too: the selection must not colour its neighbour.
    QCOMPARE(looks(1), QStringLiteral("black"));
    p.list()->setCurrentRow(1);
    // A row that loses the selection has to turn back to black text.
    QCOMPARE(looks(0), QStringLiteral("black"));
    QCOMPARE(looks(1), QStringLiteral("white on blue"));
}

// Each row looks exactly as a view of its session laid over the row did, selected or not, wider
// than the list or not, wherever the list is scrolled.
void TestSecurityPage::rowsLookAsSessionViews()
{
    Page p;
    p.page.resize(615, 830);
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    p.page.init();
    inject(
        listReply({session("aa11", "Linux", "10.0.0.7"),
                   session("bb22", "Android 14 (Пиксель)", "2001:db8::1"),
                   QJsonObject{{"session_id", "cc33"}}, session("dd44", "macOS", "172.16.254.254"),
                   session("ee55", QString(80, QLatin1Char('W')), "10.1.2.3"),
                   // Plain text, on two lines.
                   session("ff66", "A & <b>B</b>\n\tПервый", "::1")}));
    ZDListWidget *list = p.list();
    // The same row is selected in both passes, so the pictures differ only if the drawing does.
    list->setCurrentRow(1);
    // A scroll bar limits the value to its range, so 1000 means as far as the end. The row with 80
    // letters W is there to make the list scroll sideways.
    const QList<QPoint> scrolled = {{0, 0}, {0, 120}, {0, 1000}, {1000, 0}, {1000, 1000}};
    auto look = [&] {
        QList<QImage> images;
        for (const QPoint &to : scrolled) {
            list->horizontalScrollBar()->setValue(to.x());
            list->verticalScrollBar()->setValue(to.y());
            // Views laid over rows move with the layout, so each position is given time before it
            // is grabbed.
            p.settle();
            images << list->viewport()->grab().toImage();
        }
        return images;
    };
    const QList<QImage> drawn = look();

    // The same rows as views over rows with nothing of their own to draw.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        // The record is copied out before the next line clears it, because row() reads it from
        // that very item data.
        const SessionRecord session = p.row(i);
        item->setData(SessionRowDelegate::RecordRole, QVariant());
        // The list takes over the view and places it on the row.
        list->setItemWidget(item, new SessionView(list, session));
    }
    // Views mark their selection when it changes.
    list->setCurrentRow(0);
    list->setCurrentRow(1);
    const QList<QImage> views = look();
    for (int i = 0; i < scrolled.size(); ++i) {
        // Empty grabs would be equal to each other, so the pictures are first checked to hold
        // something.
        QVERIFY(views[i].size().height() > 100);
        // The images are compared pixel by pixel, with no tolerance; the message names the scroll
        // position that differs.
        QVERIFY2(
            views[i] == drawn[i],
            qPrintable(
                QStringLiteral("scrolled to %1, %2").arg(scrolled[i].x()).arg(scrolled[i].y())));
    }
}

// A user with a thousand sessions: rows make no widget each, nor when they come into sight.
void TestSecurityPage::sessionsMakeNoWidgetEach()
{
    Page p;
    p.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.page));
    p.page.init();
    // Counted after init(), so the page's own widgets are left out of the difference.
    const int widgets = p.page.findChildren<QWidget *>().size();
    QJsonArray sessions;
    for (int i = 0; i < 1000; ++i)
        sessions.append(session(QStringLiteral("s%1").arg(i)));
    inject(listReply(sessions));
    QCOMPARE(p.list()->count(), 1000);
    // Stops at 20 places through the list and lets the rows there be drawn, since a widget might
    // be made only when its row comes into sight.
    for (int row = 0; row < 1000; row += 50) {
        p.list()->scrollToItem(p.list()->item(row));
        QCoreApplication::processEvents();
    }
    p.list()->setCurrentRow(999);
    QCoreApplication::processEvents();
    const int added = p.page.findChildren<QWidget *>().size() - widgets;
    // The allowance covers a few widgets that do not depend on the number of rows; one per row
    // would exceed it at once.
    QVERIFY2(added <= 12, qPrintable(QStringLiteral("%1 widgets for 1000 rows").arg(added)));
}

void TestSecurityPage::english()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    // Installed before the page is built, because the texts are taken then. The inner block ends
    // the page and the boxes before the translator is removed.
    QCoreApplication::installTranslator(&translator);
    {
        Boxes boxes;
        // Switched on with 30 s, so that the timeout box reads "30 s" with its translated suffix.
        store(true, 30, 0);
        Page p;
        p.page.show();
        p.page.init();
        QCOMPARE(p.page.windowTitle(), QStringLiteral("Form"));
        const QStringList texts = {
            p.find<QLabel>("header")->text(),
            p.find<QCheckBox>("passwordRequestOnMinimizing")->text(),
            p.group()->title(),
            p.taskPanel()->text(),
            p.timeoutLabel()->text(),
            p.timeout()->text(),
            p.systemTray()->text(),
            p.save()->text(),
            p.find<QGroupBox>("blockPassBox")->title(),
            p.pass()->placeholderText(),
            p.duress()->placeholderText(),
            p.confirm()->placeholderText(),
            p.saveDuress()->text(),
            p.update()->text(),
            p.find<QGroupBox>("sessionListBlock")->title(),
            p.find<QLabel>("currentSessionLabel")->text(),
            p.find<QLabel>("listSessionLabel")->text(),
            p.clear()->toolTip(),
        };
        // Compared by position, so this list must keep the order in which the texts were collected
        // above.
        QCOMPARE(texts,
                 QStringList({"Security", "Ask for the password after minimising",
                              "Minimise automatically", "To the taskbar", "Collapse timeout",
                              "30 s", "To the system tray", "Save", "Duress password",
                              "Current password", "Duress password", "Confirm duress password",
                              "Save", "Update automatically", "Active sessions",
                              "Current session:", "Active sessions:", "End all other sessions"}));

        // Without a change there would be nothing to save.
        p.timeout()->stepUp();
        p.save()->click();
        QCOMPARE(p.msg()->text(), QStringLiteral("Settings saved."));

        QStringList statuses;
        // Each attempt gets one check further than the one before: from a missing current password
        // to invalid characters.
        const QList<QStringList> attempts = {
            {"", "", ""},
            {"Current#1", "", ""},
            {"Current#1", "Duress#22", ""},
            {"Current#1", "Duress#22", "Duress#23"},
            {"Current#1", "Current#1", "Current#1"},
            {"Current#1", "Дуресс", "Дуресс"},
        };
        for (const QStringList &attempt : attempts) {
            Page::type(p.pass(), attempt[0]);
            Page::type(p.duress(), attempt[1]);
            Page::type(p.confirm(), attempt[2]);
            // Called by name and not through the button, which is not shown for the first attempt,
            // where the three fields are empty.
            QMetaObject::invokeMethod(&p.page, "setBlockPass");
            statuses << p.status()->text();
        }
        // The three outcomes of a reply: wrong current password, success, and a status the page
        // does not know.
        for (const char *status : {"wrong_password", "ok", "other"}) {
            inject(QJsonObject{{"command", "change_block_password"}, {"status", status}});
            statuses << p.status()->text();
        }
        // Nine texts in the order they arose: six from the page's checks, then three from the
        // replies.
        QCOMPARE(statuses,
                 QStringList({"Enter your current password", "Enter the duress password",
                              "Confirm the duress password", "The duress passwords do not match",
                              "The duress password must differ from your current password",
                              "The duress password contains invalid characters",
                              "Incorrect current password", "Duress password changed",
                              "The duress password could not be saved: unknown error"}));

        inject(
            QJsonObject{{"command", "get_session_list"}, {"status", "error"}, {"error_code", 3}});
        // No status here, only a code: that counts as a failure as well.
        inject(QJsonObject{{"command", "terminate_session"}, {"error_code", 4}});
        QTRY_COMPARE(boxes.shown, QStringList({"Could not load the sessions|Error code: 3",
                                               "Could not end the session|Error code: 4"}));

        // The row menu takes its text from a view, so a fresh one is enough to see the
        // translation.
        SessionView view;
        QCOMPARE(view.menu()->actions().value(0)->text(), QStringLiteral("End session"));
    }
    QCoreApplication::removeTranslator(&translator);
}

// The moc output follows because the test class with its Q_OBJECT lives in this source file.
KORVAIN_SANDBOXED_TEST_MAIN(TestSecurityPage)
#include "tst_securitypage.moc"
