// The designer forms of the pages before the application area, walked as trees: every widget and
// layout by object name with its class, parent, place, text and the properties the form sets;
// every spacer by its place; then what the page classes add on top (style-sheet sizes, the
// "linux" property, the first step of the password reset).
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "ui/main/ServerEditor.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"

#include "ui_EmailForInviteDialog.h"
#include "ui_ServerEditor.h"
#include "ui_ServerSelector.h"
#include "ui_Wnd_Auth.h"
#include "ui_Wnd_Registration.h"
#include "ui_Wnd_RegistrationCode.h"
#include "ui_Wnd_ResetPwd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStackedWidget>

#include <functional>
#include <memory>

using FormBuilder = std::function<QWidget *(QWidget *host)>;

namespace {

// Runs the designer-generated setup on a host widget and hands the same host back. One
// instantiation per form class gives makeForm() plain functions that all fit FormBuilder. The host
// must not be null, because setupUi() writes its properties and hangs the layouts on it.
template <typename Form> QWidget *build(QWidget *host)
{
    // The form object holds only pointers to the widgets it creates. Those widgets belong to the
    // host through Qt's parent-child ownership, so they outlive this local, and the tests look
    // them up by object name instead of through form members.
    Form form;
    form.setupUi(host);
    return host;
}

// Each form on a bare widget of the class its window class derives from.
std::unique_ptr<QWidget> makeForm(const QString &name, const QString &hostName = QString())
{
    // Held as QWidget so that a dialog and a plain widget fit the same return type. Deleting a
    // QDialog through this pointer is fine because QObject's destructor is virtual.
    std::unique_ptr<QWidget> host;
    // The dialog form's setupUi() takes a QDialog, so its host has to be created as one. The
    // static_cast in the table below relies on this branch.
    if (name == QLatin1String("EmailForInviteDialog"))
        host = std::make_unique<QDialog>();
    else
        host = std::make_unique<QWidget>();
    // The name goes on before setupUi(), since generated code names the top widget only when its
    // objectName is still empty. With the default argument the host ends up named after the form,
    // with any other it keeps the given name. windowKeepsItsName() checks both cases.
    host->setObjectName(hostName);
    const QHash<QString, FormBuilder> builders = {
        {QStringLiteral("Wnd_Auth"), build<Ui_Wnd_Auth>},
        {QStringLiteral("Wnd_RegistrationCode"), build<Ui_Wnd_RegistrationCode>},
        {QStringLiteral("Wnd_Registration"), build<Ui_Wnd_Registration>},
        {QStringLiteral("Wnd_ResetPwd"), build<Ui_Wnd_ResetPwd>},
        {QStringLiteral("EmailForInviteDialog"),
         [](QWidget *w) {
             // build() passes a QWidget pointer, which does not convert to the QDialog pointer
             // this setupUi() wants, hence a lambda with its own cast.
             Ui_EmailForInviteDialog form;
             form.setupUi(static_cast<QDialog *>(w));
             return w;
         }},
        {QStringLiteral("ServerSelector"), build<Ui_ServerSelector>},
        {QStringLiteral("ServerEditor"), build<Ui_ServerEditor>},
    };
    // QHash::value() returns an empty std::function for a name that is not in the table, and
    // calling that throws std::bad_function_call. A new form therefore needs an entry above before
    // any row may name it.
    builders.value(name)(host.get());
    return host;
}

// Creates the real window class instead of a bare host, so the constructor's additions sit on top
// of the form. Each call gives a fresh page owned by the caller. The invitation dialog has no
// branch here and is covered only through makeForm().
std::unique_ptr<QWidget> makePage(const QString &name)
{
    if (name == QLatin1String("Wnd_Auth"))
        return std::make_unique<Wnd_Auth>();
    if (name == QLatin1String("Wnd_RegistrationCode"))
        return std::make_unique<Wnd_RegistrationCode>();
    if (name == QLatin1String("Wnd_Registration"))
        return std::make_unique<Wnd_Registration>();
    if (name == QLatin1String("Wnd_ResetPwd"))
        return std::make_unique<Wnd_ResetPwd>();
    if (name == QLatin1String("ServerSelector"))
        return std::make_unique<ServerSelector>();
    // The last page is the fall-through, so any name not matched above also arrives here. A
    // further page needs its own branch, otherwise its rows would be run against this one.
    return std::make_unique<ServerEditor>();
}

using FormWalk::margins;
using FormWalk::props;

// Held as int because expected values travel through int columns and QVariant maps, where an enum
// or flags value would be stored under a different type. This one is used for the alignment
// property, that is, how a label places its own text.
const int Centre = Qt::AlignCenter;
const int HCentre = Qt::AlignHCenter;
// Numerically equal to Centre (4 | 128 = 132), but used for the placed column: where the widget
// sits in its layout cell, not how its text is aligned.
const int HVCentre = Qt::AlignHCenter | Qt::AlignVCenter;
const int Password = QLineEdit::Password;
// QLineEdit switches these four hints on by itself when its echo mode becomes Password, so a row
// that expects them also expects that echo mode.
const int PasswordHints =
    Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText;
// An invalid QVariant, as distinct from one that holds a string. Rows for layouts and for widgets
// without a text, placeholder or title use it.
const QVariant NoText;
// A string value, unlike NoText: the object does have a text to compare. It also serves as the
// expected value of string properties such as styleSheet and toolTip.
const QString Empty = QLatin1String("");

} // namespace

// QtTest runs each private slot as a test and fills its table from the slot of the same name with
// _data added, so the two names must change together. tree(), spacers() and windowKeepsItsName()
// examine bare forms from makeForm(), while the other two examine finished pages from makePage().
// No state is kept between rows, because each one builds its own widgets.
class TestPageForms : public QObject {
    Q_OBJECT
private slots:
    void tree_data();
    void tree();
    void spacers_data();
    void spacers();
    void windowKeepsItsName_data();
    void windowKeepsItsName();
    void pagesAddTheirSettings_data();
    void pagesAddTheirSettings();
    void styleSheetSizes_data();
    void styleSheetSizes();

private:
    // Declared outside the slots section so that QtTest does not take it for a test. The defaults
    // keep plain rows short, but placed comes before properties, so a row that lists properties
    // has to spell out a 0 when its widget has no cell alignment.
    void row(const char *form, const char *object, const char *cls, const char *parent,
             const char *container, int index, const QVariant &text = NoText, int placed = 0,
             const QVariantMap &properties = QVariantMap());
};

// Adds one line to the table of tree(). The values are streamed in the order in which tree_data()
// declares its columns, and with the same types, so a column added or moved there must be added or
// moved here too.
void TestPageForms::row(const char *form, const char *object, const char *cls, const char *parent,
                        const char *container, int index, const QVariant &text, int placed,
                        const QVariantMap &properties)
{
    // The tag joins form and object, as in "Wnd_Auth/logo", because names like logo and title
    // occur in several forms. Names go through fromLatin1() since they are plain ASCII; the
    // Cyrillic texts arrive ready-made inside the QVariant and never pass through it.
    QTest::newRow(
        qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(form), QLatin1String(object))))
        << QString::fromLatin1(form) << QString::fromLatin1(object) << QString::fromLatin1(cls)
        << QString::fromLatin1(parent) << QString::fromLatin1(container) << index << text << placed
        << properties;
}

// Lists the expected widgets and layouts form by form. Top-level windows and the outermost layout
// of a widget have no container, so their container name is left blank and their index is -1. For
// the rest the index counts spacers as well: a widget between two spacers has index 1, and the
// count property of its layout is 3.
void TestPageForms::tree_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("parent");    // the widget it belongs to
    QTest::addColumn<QString>("container"); // the layout (or stacked widget) holding it
    QTest::addColumn<int>("index");         // its place there, spacers counted
    QTest::addColumn<QVariant>("text");     // text, placeholder or window title
    QTest::addColumn<int>("placed");        // its alignment in the layout cell
    QTest::addColumn<QVariantMap>("properties");

    // What a line edit reports when the form limits nothing: 32767 is QLineEdit's default maximum
    // length, and there is no input mask. Several rows below share it.
    const QVariantMap unbounded = props({{"maxLength", 32767}, {"inputMask", QString()}});

    // The log-in form.
    row("Wnd_Auth", "Wnd_Auth", "QWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(885, 692)}, {"styleSheet", Empty}}));
    // In the margins a -1 is the value for which QLayout falls back to the margin of the current
    // style, so only sides with another number, here 20, are fixed by the form.
    row("Wnd_Auth", "horizontalLayout", "QHBoxLayout", "Wnd_Auth", "", -1, NoText, 0,
        props({{"count", 3}, {"margins", margins(-1, -1, -1, 20)}}));
    // Its 12 places are nine items with rows below, at 1 to 5, 7 to 9 and 11, plus spacers at 0, 6
    // and 10, which spacers_data() lists. Inserting anything near the top shifts all later indexes
    // in both tables.
    row("Wnd_Auth", "verticalLayout", "QVBoxLayout", "Wnd_Auth", "horizontalLayout", 1, NoText, 0,
        props({{"count", 12}, {"spacing", 20}, {"margins", margins(-1, -1, -1, 0)}}));
    row("Wnd_Auth", "logoLayout", "QHBoxLayout", "Wnd_Auth", "verticalLayout", 1, NoText, 0,
        props({{"count", 3}}));
    row("Wnd_Auth", "logo", "QLabel", "Wnd_Auth", "logoLayout", 1, Empty, 0,
        props({{"alignment", Centre}}));
    row("Wnd_Auth", "title", "QLabel", "Wnd_Auth", "verticalLayout", 2, QStringLiteral("Вход"), 0,
        props({{"alignment", Centre}}));
    // Zero spacing makes the icon touch its edit field so that the two look like one control. The
    // four places are spacer, icon, edit and spacer.
    row("Wnd_Auth", "loginLayout", "QHBoxLayout", "Wnd_Auth", "verticalLayout", 3, NoText, 0,
        props({{"count", 4}, {"spacing", 0}}));
    row("Wnd_Auth", "loginIcon", "QLabel", "Wnd_Auth", "loginLayout", 1, Empty);
    row("Wnd_Auth", "loginEdit", "QLineEdit", "Wnd_Auth", "loginLayout", 2, QStringLiteral("Логин"),
        0, unbounded);
    // Groups the password line with the forgotten-password line at a spacing of 2, so that they
    // stay close together inside an outer column spaced at 20.
    row("Wnd_Auth", "verticalLayout_2", "QVBoxLayout", "Wnd_Auth", "verticalLayout", 4, NoText, 0,
        props({{"count", 2}, {"spacing", 2}, {"margins", margins(-1, 0, 0, -1)}}));
    // One item more than loginLayout, the showPass label at place 3, which pushes the closing
    // spacer to place 4.
    row("Wnd_Auth", "passwdLayout", "QHBoxLayout", "Wnd_Auth", "verticalLayout_2", 0, NoText, 0,
        props({{"count", 5}, {"spacing", 0}}));
    row("Wnd_Auth", "passwdIcon", "QLabel", "Wnd_Auth", "passwdLayout", 1, Empty);
    row("Wnd_Auth", "passwdEdit", "QLineEdit", "Wnd_Auth", "passwdLayout", 2,
        QStringLiteral("Пароль"), 0,
        props({{"echoMode", Password}, {"inputMethodHints", PasswordHints}, {"maxLength", 32767}}));
    row("Wnd_Auth", "showPass", "ClickableLabel", "Wnd_Auth", "passwdLayout", 3, Empty);
    row("Wnd_Auth", "forgotLayout", "QHBoxLayout", "Wnd_Auth", "verticalLayout_2", 1, NoText, 0,
        props({{"count", 3}, {"margins", margins(180, -1, 0, -1)}}));
    // The only button here set to the right edge of its cell; the flags combine into the single
    // int of the placed column.
    row("Wnd_Auth", "forgotButton", "QPushButton", "Wnd_Auth", "forgotLayout", 1,
        QStringLiteral("Забыли пароль?"), Qt::AlignRight | Qt::AlignVCenter);
    row("Wnd_Auth", "errLabel", "QLabel", "Wnd_Auth", "verticalLayout", 5, Empty, 0,
        props({{"alignment", Centre}}));
    row("Wnd_Auth", "entranceButton", "QPushButton", "Wnd_Auth", "verticalLayout", 7,
        QStringLiteral("Вход"), HVCentre, props({{"layoutDirection", int(Qt::LeftToRight)}}));
    // QVariant belongs to QtCore and has no constructor for the QtWidgets type QSizePolicy, so the
    // policy is wrapped explicitly.
    row("Wnd_Auth", "regButton", "QPushButton", "Wnd_Auth", "verticalLayout", 8,
        QStringLiteral("Регистрация"), HVCentre,
        props({{"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed))}}));
    row("Wnd_Auth", "changeServerButton", "QPushButton", "Wnd_Auth", "verticalLayout", 9,
        QStringLiteral("Выбор сервера"), HVCentre,
        props({{"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed))}}));
    // The text is what the designer form holds. On the finished page it is replaced by the version
    // number, which pagesAddTheirSettings() checks.
    row("Wnd_Auth", "version", "ToolTipLabel", "Wnd_Auth", "verticalLayout", 11,
        QStringLiteral("Версия"), HCentre, props({{"alignment", Centre}, {"toolTip", Empty}}));

    // The registration-code form.
    row("Wnd_RegistrationCode", "Wnd_RegistrationCode", "QWidget", "", "", -1,
        QStringLiteral("Form"), 0, props({{"size", QSize(707, 550)}, {"styleSheet", Empty}}));
    row("Wnd_RegistrationCode", "horizontalLayout", "QHBoxLayout", "Wnd_RegistrationCode", "", -1,
        NoText, 0, props({{"count", 3}}));
    // Eleven places: six items at 1, 3, 5, 6, 8 and 9, and spacers at 0, 2, 4, 7 and 10.
    row("Wnd_RegistrationCode", "mainverticalLayout", "QVBoxLayout", "Wnd_RegistrationCode",
        "horizontalLayout", 1, NoText, 0, props({{"count", 11}, {"spacing", 20}}));
    row("Wnd_RegistrationCode", "logoLayout", "QHBoxLayout", "Wnd_RegistrationCode",
        "mainverticalLayout", 1, NoText, 0, props({{"count", 3}}));
    row("Wnd_RegistrationCode", "logo", "QLabel", "Wnd_RegistrationCode", "logoLayout", 1, Empty);
    row("Wnd_RegistrationCode", "title", "QLabel", "Wnd_RegistrationCode", "mainverticalLayout", 3,
        QStringLiteral("Регистрация"), 0, props({{"alignment", Centre}}));
    row("Wnd_RegistrationCode", "codeLayout", "QHBoxLayout", "Wnd_RegistrationCode",
        "mainverticalLayout", 5, NoText, 0, props({{"count", 4}, {"spacing", 0}}));
    row("Wnd_RegistrationCode", "codeIcon", "QLabel", "Wnd_RegistrationCode", "codeLayout", 1,
        Empty);
    // Alignment and cursor style are cast to int, so that the map holds plain numbers and not flag
    // or enum types.
    row("Wnd_RegistrationCode", "codeEdit", "QLineEdit", "Wnd_RegistrationCode", "codeLayout", 2,
        QStringLiteral("Код регистрации"), 0,
        props({{"inputMask", QString()},
               {"alignment", int(Qt::AlignLeft | Qt::AlignVCenter)},
               {"cursorMoveStyle", int(Qt::VisualMoveStyle)},
               {"clearButtonEnabled", true},
               {"maxLength", 32767},
               {"validator", QVariant()}}));
    row("Wnd_RegistrationCode", "error", "QLabel", "Wnd_RegistrationCode", "mainverticalLayout", 6,
        Empty, 0, props({{"alignment", Centre}}));
    row("Wnd_RegistrationCode", "next", "QPushButton", "Wnd_RegistrationCode", "mainverticalLayout",
        8, QStringLiteral("Далее"), HCentre);
    row("Wnd_RegistrationCode", "cancel", "QPushButton", "Wnd_RegistrationCode",
        "mainverticalLayout", 9, QStringLiteral("Отмена"), HCentre);

    // The registration form.
    row("Wnd_Registration", "Wnd_Registration", "QWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(905, 739)}, {"styleSheet", Empty}}));
    // The outermost layout holds a single item, the column verticalLayout_5, and no spacer, so it
    // has no row in spacers_data().
    row("Wnd_Registration", "verticalLayout_2", "QVBoxLayout", "Wnd_Registration", "", -1, NoText,
        0, props({{"count", 1}}));
    row("Wnd_Registration", "verticalLayout_5", "QVBoxLayout", "Wnd_Registration",
        "verticalLayout_2", 0, NoText, 0, props({{"count", 7}}));
    // The form caps the logo at 65 by 80, the same size that styleSheetSizes_data() expects the
    // page's style sheet to fix.
    row("Wnd_Registration", "logo", "QLabel", "Wnd_Registration", "verticalLayout_5", 1, Empty,
        HCentre,
        props({{"maximumSize", QSize(65, 80)}, {"scaledContents", true}, {"alignment", Centre}}));
    // The object name is spelled "titel" in the form. The lookup goes by that exact string, so
    // renaming it means changing the form and this row together.
    row("Wnd_Registration", "titel", "QLabel", "Wnd_Registration", "verticalLayout_5", 3,
        QStringLiteral("Регистрация"), HCentre, props({{"alignment", Centre}}));
    row("Wnd_Registration", "horizontalLayout_6", "QHBoxLayout", "Wnd_Registration",
        "verticalLayout_5", 5, NoText, 0, props({{"count", 3}}));
    // Six items and no spacers: four field lines, the error label and the button group, so the
    // indexes run straight from 0 to 5.
    row("Wnd_Registration", "verticalLayout_4", "QVBoxLayout", "Wnd_Registration",
        "horizontalLayout_6", 1, NoText, 0, props({{"count", 6}, {"spacing", 20}}));
    // Unlike on the log-in form, the field lines have no spacers of their own. The pair in
    // horizontalLayout_6 centres the whole column, so the icon is at 0 and the edit at 1.
    row("Wnd_Registration", "namelLayout", "QHBoxLayout", "Wnd_Registration", "verticalLayout_4", 0,
        NoText, 0, props({{"count", 2}, {"spacing", 0}}));
    row("Wnd_Registration", "nameIcon", "QLabel", "Wnd_Registration", "namelLayout", 0, Empty);
    row("Wnd_Registration", "name", "QLineEdit", "Wnd_Registration", "namelLayout", 1,
        QStringLiteral("Отображамое имя"), 0, unbounded);
    row("Wnd_Registration", "loginLayout", "QHBoxLayout", "Wnd_Registration", "verticalLayout_4", 1,
        NoText, 0, props({{"count", 2}, {"spacing", 0}}));
    row("Wnd_Registration", "loginIcon", "QLabel", "Wnd_Registration", "loginLayout", 0, Empty);
    row("Wnd_Registration", "login", "QLineEdit", "Wnd_Registration", "loginLayout", 1,
        QStringLiteral("Логин"), 0, unbounded);
    row("Wnd_Registration", "pwdLayout", "QHBoxLayout", "Wnd_Registration", "verticalLayout_4", 2,
        NoText, 0, props({{"count", 3}, {"spacing", 0}}));
    row("Wnd_Registration", "pwdIcon", "QLabel", "Wnd_Registration", "pwdLayout", 0, Empty);
    row("Wnd_Registration", "pwd", "QLineEdit", "Wnd_Registration", "pwdLayout", 1,
        QStringLiteral("Пароль"), 0,
        props({{"echoMode", Password}, {"inputMethodHints", PasswordHints}}));
    row("Wnd_Registration", "showPwd", "ClickableLabel", "Wnd_Registration", "pwdLayout", 2, Empty);
    row("Wnd_Registration", "confirmLayout", "QHBoxLayout", "Wnd_Registration", "verticalLayout_4",
        3, NoText, 0, props({{"count", 3}, {"spacing", 0}}));
    row("Wnd_Registration", "confirmIcon", "QLabel", "Wnd_Registration", "confirmLayout", 0, Empty);
    // Only the echo mode is listed for the repeated password; the input hints are compared on the
    // first password field.
    row("Wnd_Registration", "pwdConfirm", "QLineEdit", "Wnd_Registration", "confirmLayout", 1,
        QStringLiteral("Повторите пароль"), 0, props({{"echoMode", Password}}));
    row("Wnd_Registration", "showPwdConfirm", "ClickableLabel", "Wnd_Registration", "confirmLayout",
        2, Empty);
    row("Wnd_Registration", "errorLabel", "QLabel", "Wnd_Registration", "verticalLayout_4", 4,
        Empty, 0, props({{"alignment", Centre}}));
    // Place 0 is a spacer of an unusual size with its own row in spacers_data(), so the buttons
    // start at 1.
    row("Wnd_Registration", "verticalLayout_3", "QVBoxLayout", "Wnd_Registration",
        "verticalLayout_4", 5, NoText, 0, props({{"count", 3}, {"spacing", 20}}));
    row("Wnd_Registration", "regBtn", "QPushButton", "Wnd_Registration", "verticalLayout_3", 1,
        QStringLiteral("Зарегистрироваться"), HCentre);
    row("Wnd_Registration", "cancelBtn", "QPushButton", "Wnd_Registration", "verticalLayout_3", 2,
        QStringLiteral("Отмена"), HCentre);

    // The password reset form: two pages in a stacked widget, the cancel button outside them.
    row("Wnd_ResetPwd", "Wnd_ResetPwd", "QWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(615, 555)}, {"styleSheet", Empty}}));
    row("Wnd_ResetPwd", "verticalLayout", "QVBoxLayout", "Wnd_ResetPwd", "", -1, NoText, 0,
        props({{"count", 8}, {"spacing", 20}, {"margins", margins(-1, -1, -1, 20)}}));
    row("Wnd_ResetPwd", "horizontalLayout_3", "QHBoxLayout", "Wnd_ResetPwd", "verticalLayout", 1,
        NoText, 0, props({{"count", 3}}));
    row("Wnd_ResetPwd", "logo", "QLabel", "Wnd_ResetPwd", "horizontalLayout_3", 1, Empty, HVCentre);
    row("Wnd_ResetPwd", "title", "QLabel", "Wnd_ResetPwd", "verticalLayout", 3,
        QStringLiteral("Восстановление пароля"), 0, props({{"alignment", Centre}}));
    // For a stacked widget count means pages. The form comes with page 1, save, on top, whereas
    // the finished page must start at request, which pagesAddTheirSettings() verifies.
    row("Wnd_ResetPwd", "stackedWidget", "QStackedWidget", "Wnd_ResetPwd", "verticalLayout", 5,
        NoText, 0, props({{"count", 2}, {"currentIndex", 1}}));
    // A page has the stacked widget as both parent and container, and its index is its page
    // number. Widgets inside the page name the page as their parent, not the window.
    row("Wnd_ResetPwd", "request", "QWidget", "stackedWidget", "stackedWidget", 0, NoText, 0,
        props({{"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum))}}));
    // The outermost layout of a page, so it has no container even though the page itself lies deep
    // inside the window.
    row("Wnd_ResetPwd", "horizontalLayout", "QHBoxLayout", "request", "", -1, NoText, 0,
        props({{"count", 3}}));
    // Four places: the e-mail line at 0, the error at 1, a spacer at 2 and the button at 3.
    row("Wnd_ResetPwd", "requestLayout", "QVBoxLayout", "request", "horizontalLayout", 1, NoText, 0,
        props({{"count", 4}, {"spacing", 10}, {"margins", margins(0, 0, 0, -1)}}));
    row("Wnd_ResetPwd", "emailLayout", "QHBoxLayout", "request", "requestLayout", 0, NoText, 0,
        props({{"count", 4}, {"spacing", 0}}));
    row("Wnd_ResetPwd", "emailIcon", "QLabel", "request", "emailLayout", 1, Empty);
    row("Wnd_ResetPwd", "emailEdit", "QLineEdit", "request", "emailLayout", 2,
        QStringLiteral("Почта"), 0, unbounded);
    row("Wnd_ResetPwd", "requestError", "QLabel", "request", "requestLayout", 1, Empty, 0,
        props({{"alignment", Centre}}));
    row("Wnd_ResetPwd", "sendCode", "QPushButton", "request", "requestLayout", 3,
        QStringLiteral("Отправить"), HVCentre);
    row("Wnd_ResetPwd", "save", "QWidget", "stackedWidget", "stackedWidget", 1, NoText, 0,
        props({{"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum))}}));
    row("Wnd_ResetPwd", "horizontalLayout_7", "QHBoxLayout", "save", "", -1, NoText, 0,
        props({{"count", 3}}));
    // Six places: three field lines at 0 to 2, the error at 3, a spacer at 4 and the button at 5.
    row("Wnd_ResetPwd", "saveLayout", "QVBoxLayout", "save", "horizontalLayout_7", 1, NoText, 0,
        props({{"count", 6}, {"spacing", 20}, {"margins", margins(0, 0, 0, -1)}}));
    row("Wnd_ResetPwd", "codeLayout", "QHBoxLayout", "save", "saveLayout", 0, NoText, 0,
        props({{"count", 4}, {"spacing", 0}}));
    row("Wnd_ResetPwd", "codeIcon", "QLabel", "save", "codeLayout", 1, Empty);
    row("Wnd_ResetPwd", "codeEdit", "QLineEdit", "save", "codeLayout", 2,
        QStringLiteral("Проверочный код"), 0, unbounded);
    row("Wnd_ResetPwd", "passwdLayout", "QHBoxLayout", "save", "saveLayout", 1, NoText, 0,
        props({{"count", 5}, {"spacing", 0}}));
    row("Wnd_ResetPwd", "passwdIcon", "QLabel", "save", "passwdLayout", 1, Empty);
    row("Wnd_ResetPwd", "passwdEdit", "QLineEdit", "save", "passwdLayout", 2,
        QStringLiteral("Новый пароль"), 0,
        props({{"echoMode", Password}, {"inputMethodHints", PasswordHints}}));
    row("Wnd_ResetPwd", "showPass", "ClickableLabel", "save", "passwdLayout", 3, Empty);
    row("Wnd_ResetPwd", "confirmLayout", "QHBoxLayout", "save", "saveLayout", 2, NoText, 0,
        props({{"count", 5}, {"spacing", 0}}));
    row("Wnd_ResetPwd", "confirmIcon", "QLabel", "save", "confirmLayout", 1, Empty);
    row("Wnd_ResetPwd", "confirmEdit", "QLineEdit", "save", "confirmLayout", 2,
        QStringLiteral("Подтверждение пароля"), 0, props({{"echoMode", Password}}));
    row("Wnd_ResetPwd", "showConfirm", "ClickableLabel", "save", "confirmLayout", 3, Empty);
    row("Wnd_ResetPwd", "restoreError", "QLabel", "save", "saveLayout", 3, Empty, 0,
        props({{"alignment", Centre}}));
    row("Wnd_ResetPwd", "savePass", "QPushButton", "save", "saveLayout", 5,
        QStringLiteral("Сохранить"), HVCentre);
    // Its parent is the window and it follows the stacked widget in the outer column, so it stays
    // visible whichever page is shown.
    row("Wnd_ResetPwd", "cancel", "QPushButton", "Wnd_ResetPwd", "verticalLayout", 6,
        QStringLiteral("Отмена"), HVCentre);

    // The invitation e-mail dialog.
    row("EmailForInviteDialog", "EmailForInviteDialog", "QDialog", "", "", -1,
        QStringLiteral("Form"), 0,
        props({{"size", QSize(400, 300)},
               {"minimumSize", QSize(400, 300)},
               {"enabled", true},
               {"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum))}}));
    // Four items and no spacer, so places 0 to 3 all have rows below.
    row("EmailForInviteDialog", "verticalLayout", "QVBoxLayout", "EmailForInviteDialog", "", -1,
        NoText, 0, props({{"count", 4}, {"spacing", 20}, {"margins", margins(9, -1, 9, -1)}}));
    row("EmailForInviteDialog", "header", "QLabel", "EmailForInviteDialog", "verticalLayout", 0,
        QStringLiteral("Приглашение новой команды в Korvain"), HCentre,
        props({{"wordWrap", false}, {"textInteractionFlags", int(Qt::NoTextInteraction)}}));
    // Two spacers enclose two columns, the labels at 1 and the input widgets at 2.
    row("EmailForInviteDialog", "horizontalLayout_3", "QHBoxLayout", "EmailForInviteDialog",
        "verticalLayout", 1, NoText, 0,
        props({{"count", 4}, {"spacing", 10}, {"margins", margins(5, 5, 5, 5)}}));
    // Labels and inputs sit in separate columns, so a label faces its field only because both have
    // the same index: e-mail at 0 in each, language at 1 in each. Reordering one column means
    // reordering the other.
    row("EmailForInviteDialog", "verticalLayout_3", "QVBoxLayout", "EmailForInviteDialog",
        "horizontalLayout_3", 1, NoText, 0, props({{"count", 2}}));
    row("EmailForInviteDialog", "emailLabel", "QLabel", "EmailForInviteDialog", "verticalLayout_3",
        0, QStringLiteral("Email: "));
    row("EmailForInviteDialog", "languageLable", "QLabel", "EmailForInviteDialog",
        "verticalLayout_3", 1, QStringLiteral("Язык письма: "));
    row("EmailForInviteDialog", "verticalLayout_2", "QVBoxLayout", "EmailForInviteDialog",
        "horizontalLayout_3", 2, NoText, 0, props({{"count", 2}}));
    row("EmailForInviteDialog", "email", "QLineEdit", "EmailForInviteDialog", "verticalLayout_2", 0,
        QStringLiteral("Email"), 0,
        props({{"alignment", int(Qt::AlignLeft | Qt::AlignVCenter)}, {"maxLength", 32767}}));
    // A count of 0 means the form itself offers no languages; entries put into the designer file
    // would fail this row.
    row("EmailForInviteDialog", "language", "QComboBox", "EmailForInviteDialog", "verticalLayout_2",
        1, NoText, 0,
        props({{"minimumSize", QSize(0, 24)},
               {"baseSize", QSize(0, 24)},
               {"iconSize", QSize(0, 0)},
               {"duplicatesEnabled", false},
               {"frame", true},
               {"count", 0}}));
    row("EmailForInviteDialog", "send", "QPushButton", "EmailForInviteDialog", "verticalLayout", 2,
        QStringLiteral("Отправить"), HCentre, props({{"styleSheet", Empty}, {"enabled", true}}));
    row("EmailForInviteDialog", "cancel", "QPushButton", "EmailForInviteDialog", "verticalLayout",
        3, QStringLiteral("Отмена"), HCentre);

    // The server selector.
    row("ServerSelector", "ServerSelector", "QWidget", "", "", -1, QStringLiteral("Form"));
    row("ServerSelector", "horizontalLayout", "QHBoxLayout", "ServerSelector", "", -1, NoText, 0,
        props({{"count", 3}}));
    // Nine places: five items at 1, 3, 5, 6 and 8, with spacers at 0, 2, 4 and 7.
    row("ServerSelector", "verticalLayout", "QVBoxLayout", "ServerSelector", "horizontalLayout", 1,
        NoText, 0, props({{"count", 9}}));
    row("ServerSelector", "logoLayout", "QHBoxLayout", "ServerSelector", "verticalLayout", 1,
        NoText, 0, props({{"count", 3}}));
    row("ServerSelector", "logo", "QLabel", "ServerSelector", "logoLayout", 1, Empty);
    row("ServerSelector", "title", "QLabel", "ServerSelector", "verticalLayout", 3,
        QStringLiteral("Выбор сервера"), 0, props({{"alignment", Centre}}));
    // A vertical spacer at 1 separates the selection line at 0 from the connect line at 2.
    row("ServerSelector", "serverLayout", "QVBoxLayout", "ServerSelector", "verticalLayout", 5,
        NoText, 0, props({{"count", 3}}));
    row("ServerSelector", "serverSelectingLayout", "QHBoxLayout", "ServerSelector", "serverLayout",
        0, NoText, 0, props({{"count", 2}}));
    row("ServerSelector", "serverSelector", "QComboBox", "ServerSelector", "serverSelectingLayout",
        0, NoText, 0, props({{"editable", false}, {"duplicatesEnabled", false}, {"frame", true}}));
    // Designer stores a formatted tool tip as a whole HTML document, so the expected string has to
    // repeat the surrounding tags as well as the words.
    row("ServerSelector", "editServersButton", "QPushButton", "ServerSelector",
        "serverSelectingLayout", 1, Empty, 0,
        props({{"toolTip",
                QStringLiteral(
                    "<html><head/><body><p>Редактирование списка серверов</p></body></html>")},
               {"sizePolicy",
                QVariant::fromValue(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed))},
               {"iconSize", QSize(24, 24)},
               {"flat", true}}));
    row("ServerSelector", "serverConnectingLayout", "QHBoxLayout", "ServerSelector", "serverLayout",
        2, NoText, 0, props({{"count", 3}}));
    // With both autoDefault and default off, pressing Enter in a surrounding dialog does not
    // trigger this button.
    row("ServerSelector", "connectButton", "QPushButton", "ServerSelector",
        "serverConnectingLayout", 1, QStringLiteral("Подключиться"), 0,
        props({{"flat", true}, {"autoDefault", false}, {"default", false}}));
    row("ServerSelector", "errorLabel", "QLabel", "ServerSelector", "verticalLayout", 6, Empty, 0,
        props({{"alignment", Centre}}));
    row("ServerSelector", "version", "QLabel", "ServerSelector", "verticalLayout", 8,
        QStringLiteral("Версия"), 0, props({{"alignment", Centre}}));

    // The server editor.
    row("ServerEditor", "ServerEditor", "QWidget", "", "", -1, QStringLiteral("Form"));
    row("ServerEditor", "horizontalLayout", "QHBoxLayout", "ServerEditor", "", -1, NoText, 0,
        props({{"count", 3}}));
    // Eleven places: six items at 1, 3, 5, 6, 8 and 10, with spacers at 0, 2, 4, 7 and 9.
    row("ServerEditor", "verticalLayout", "QVBoxLayout", "ServerEditor", "horizontalLayout", 1,
        NoText, 0, props({{"count", 11}}));
    row("ServerEditor", "horizontalLayout_2", "QHBoxLayout", "ServerEditor", "verticalLayout", 1,
        NoText, 0, props({{"count", 3}}));
    row("ServerEditor", "logo", "QLabel", "ServerEditor", "horizontalLayout_2", 1, Empty);
    row("ServerEditor", "title", "QLabel", "ServerEditor", "verticalLayout", 3,
        QStringLiteral("Редактирование серверов"), 0, props({{"alignment", Centre}}));
    row("ServerEditor", "serversListWidget", "QListWidget", "ServerEditor", "verticalLayout", 5,
        NoText, 0, props({{"selectionMode", int(QAbstractItemView::SingleSelection)}}));
    // Three tool buttons at 1 to 3 between spacers at 0 and 4, set only 3 pixels apart.
    row("ServerEditor", "horizontalLayout_3", "QHBoxLayout", "ServerEditor", "verticalLayout", 6,
        NoText, 0, props({{"count", 5}, {"spacing", 3}}));
    row("ServerEditor", "addServerButton", "QPushButton", "ServerEditor", "horizontalLayout_3", 1,
        Empty, 0, props({{"toolTip", QStringLiteral("Добавить")}, {"flat", true}}));
    row("ServerEditor", "editServerButton", "QPushButton", "ServerEditor", "horizontalLayout_3", 2,
        Empty, 0, props({{"toolTip", QStringLiteral("Редактировать")}, {"flat", true}}));
    row("ServerEditor", "deleteServerButton", "QPushButton", "ServerEditor", "horizontalLayout_3",
        3, Empty, 0, props({{"toolTip", QStringLiteral("Удалить")}, {"flat", true}}));
    row("ServerEditor", "backButton", "QPushButton", "ServerEditor", "verticalLayout", 8,
        QStringLiteral("Назад"), HCentre);
    row("ServerEditor", "version", "QLabel", "ServerEditor", "verticalLayout", 10,
        QStringLiteral("Версия"), 0, props({{"alignment", Centre}}));
}

// Builds the form anew for each row, so a row never sees what another one left behind. Only the
// form name is read here, to choose what to build; the comparison itself is left to the macro,
// which gets the host as the root of the walk.
void TestPageForms::tree()
{
    QFETCH(QString, form);

    const std::unique_ptr<QWidget> host = makeForm(form);
    FORMWALK_CHECK_ROW(host.get());
}

// A QSpacerItem is not a QObject: it has no object name and findChild() cannot return it, so
// spacers are addressed by layout and place. For each layout, the places listed here plus its
// items in tree_data() add up to the count expected there.
void TestPageForms::spacers_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("layout");
    // A list, so that one row can cover several spacers of the same layout, provided they share
    // size and policies.
    QTest::addColumn<QList<int>>("places");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<int>("horizontal"); // size policies
    QTest::addColumn<int>("vertical");

    // Designer's usual spacer sizes: 40 by 20 for a horizontal one and 20 by 40 for a vertical
    // one.
    const QSize h(40, 20);
    const QSize v(20, 40);
    // Stored as int because the policy columns are int, and a value streamed into a row must have
    // exactly its column's type.
    const int expanding = QSizePolicy::Expanding;
    const int minimum = QSizePolicy::Minimum;
    // Adds a row for ordinary horizontal spacers, which take up spare width and ask for no extra
    // height. The tag is form and layout, so a layout needing two rows has to be written out with
    // tags of its own, as horizontalLayout_7 is below.
    auto hs = [&](const char *form, const char *layout, QList<int> places) {
        QTest::addRow("%s/%s", form, layout)
            << QString::fromLatin1(form) << QString::fromLatin1(layout) << places << h << expanding
            << minimum;
    };
    // The vertical counterpart, with the size turned round and the two policies swapped.
    auto vs = [&](const char *form, const char *layout, QList<int> places) {
        QTest::addRow("%s/%s", form, layout)
            << QString::fromLatin1(form) << QString::fromLatin1(layout) << places << v << minimum
            << expanding;
    };

    hs("Wnd_Auth", "horizontalLayout", {0, 2});
    // Places 0, 6 and 10 are exactly the indexes that the log-in rows of tree_data() skip in this
    // layout of 12.
    vs("Wnd_Auth", "verticalLayout", {0, 6, 10});
    hs("Wnd_Auth", "logoLayout", {0, 2});
    hs("Wnd_Auth", "loginLayout", {0, 3});
    hs("Wnd_Auth", "passwdLayout", {0, 4});
    hs("Wnd_Auth", "forgotLayout", {0, 2});

    hs("Wnd_RegistrationCode", "horizontalLayout", {0, 2});
    vs("Wnd_RegistrationCode", "mainverticalLayout", {0, 2, 4, 7, 10});
    hs("Wnd_RegistrationCode", "logoLayout", {0, 2});
    hs("Wnd_RegistrationCode", "codeLayout", {0, 3});

    vs("Wnd_Registration", "verticalLayout_5", {0, 2, 4, 6});
    hs("Wnd_Registration", "horizontalLayout_6", {0, 2});
    // Written out because it fits neither helper: 20 by 20 with a Maximum vertical policy, so it
    // may shrink but never grows past its hint. It keeps a limited gap above the buttons instead
    // of pushing them away.
    QTest::addRow("Wnd_Registration/verticalLayout_3")
        << QStringLiteral("Wnd_Registration") << QStringLiteral("verticalLayout_3") << QList<int>{0}
        << QSize(20, 20) << minimum << int(QSizePolicy::Maximum);

    vs("Wnd_ResetPwd", "verticalLayout", {0, 2, 4, 7});
    hs("Wnd_ResetPwd", "horizontalLayout_3", {0, 2});
    hs("Wnd_ResetPwd", "horizontalLayout", {0, 2});
    vs("Wnd_ResetPwd", "requestLayout", {2});
    hs("Wnd_ResetPwd", "emailLayout", {0, 3});
    // The two side spacers differ by one pixel in width, 76 against 75. Size hints are compared
    // exactly, so each needs its own row and its own tag.
    QTest::addRow("Wnd_ResetPwd/horizontalLayout_7 left")
        << QStringLiteral("Wnd_ResetPwd") << QStringLiteral("horizontalLayout_7") << QList<int>{0}
        << QSize(76, 20) << expanding << minimum;
    QTest::addRow("Wnd_ResetPwd/horizontalLayout_7 right")
        << QStringLiteral("Wnd_ResetPwd") << QStringLiteral("horizontalLayout_7") << QList<int>{2}
        << QSize(75, 20) << expanding << minimum;
    vs("Wnd_ResetPwd", "saveLayout", {4});
    hs("Wnd_ResetPwd", "codeLayout", {0, 3});
    hs("Wnd_ResetPwd", "passwdLayout", {0, 4});
    hs("Wnd_ResetPwd", "confirmLayout", {0, 4});

    // The dialog's only layout with spacers; its other three layouts are filled with widgets and
    // layouts alone.
    hs("EmailForInviteDialog", "horizontalLayout_3", {0, 3});

    hs("ServerSelector", "horizontalLayout", {0, 2});
    vs("ServerSelector", "verticalLayout", {0, 2, 4, 7});
    hs("ServerSelector", "logoLayout", {0, 2});
    // A single vertical spacer at 1, between the selection line and the connect line.
    vs("ServerSelector", "serverLayout", {1});
    hs("ServerSelector", "serverConnectingLayout", {0, 2});

    hs("ServerEditor", "horizontalLayout", {0, 2});
    vs("ServerEditor", "verticalLayout", {0, 2, 4, 7, 9});
    hs("ServerEditor", "horizontalLayout_2", {0, 2});
    hs("ServerEditor", "horizontalLayout_3", {0, 4});
}

// Finds the layout by name, then checks each listed place for a spacer of the expected size and
// policies. It does not look for spacers at unlisted places; an added one shows up as a changed
// count or index in tree().
void TestPageForms::spacers()
{
    QFETCH(QString, form);
    QFETCH(QString, layout);
    QFETCH(QList<int>, places);
    QFETCH(QSize, hint);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);

    const std::unique_ptr<QWidget> host = makeForm(form);
    // The search is recursive, so layouts nested in other layouts or in the stacked pages are
    // found as well. Layout names repeat between forms, but only one form exists at a time.
    auto *holding = host->findChild<QLayout *>(layout);
    QVERIFY(holding);
    for (int place : places) {
        // spacerItem() is null when the place holds a widget or a layout, so an item that has
        // moved into a spacer's place is reported with its index.
        QSpacerItem *spacer = holding->itemAt(place)->spacerItem();
        QVERIFY2(spacer, qPrintable(QStringLiteral("no spacer at %1").arg(place)));
        QCOMPARE(spacer->sizeHint(), hint);
        // QCOMPARE wants the same type on both sides, hence the cast from the policy enum to the
        // int of the column.
        QCOMPARE(int(spacer->sizePolicy().horizontalPolicy()), horizontal);
        QCOMPARE(int(spacer->sizePolicy().verticalPolicy()), vertical);
    }
}

// The same seven names as in the table of makeForm(); a form added there belongs here too.
void TestPageForms::windowKeepsItsName_data()
{
    QTest::addColumn<QString>("form");
    for (const char *form : {"Wnd_Auth", "Wnd_RegistrationCode", "Wnd_Registration", "Wnd_ResetPwd",
                             "EmailForInviteDialog", "ServerSelector", "ServerEditor"})
        QTest::newRow(form) << QString::fromLatin1(form);
}

// Builds each form twice. The first host starts without a name and must receive the form's; the
// second is named beforehand and must keep that name. A window class can thus be named by its
// creator without the form overwriting it.
void TestPageForms::windowKeepsItsName()
{
    QFETCH(QString, form);
    QCOMPARE(makeForm(form)->objectName(), form);
    QCOMPARE(makeForm(form, QStringLiteral("alreadyNamed"))->objectName(),
             QStringLiteral("alreadyNamed"));
}

// One row for each page that makePage() can build. The rule column holds a selector that must
// occur in the window's own style sheet, as a sign that the sheet was loaded onto that page.
void TestPageForms::pagesAddTheirSettings_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("linuxFalse"); // where the property is set, and nowhere else
    QTest::addColumn<QString>("styleSheetRule"); // a rule of the page's own style sheet

    QTest::newRow("log-in") << QStringLiteral("Wnd_Auth") << QStringList{QStringLiteral("Wnd_Auth")}
                            << QStringLiteral("#entranceButton");
    QTest::newRow("registration code")
        << QStringLiteral("Wnd_RegistrationCode")
        << QStringList{QStringLiteral("Wnd_RegistrationCode")} << QStringLiteral("#codeIcon");
    QTest::newRow("registration") << QStringLiteral("Wnd_Registration")
                                  << QStringList{QStringLiteral("Wnd_Registration")}
                                  << QStringLiteral("#regBtn");
    // The one page where the property sits on inner widgets, the two pages of the stacked widget,
    // and not on the window itself.
    QTest::newRow("password reset")
        << QStringLiteral("Wnd_ResetPwd")
        << QStringList{QStringLiteral("request"), QStringLiteral("save")}
        << QStringLiteral("#savePass");
    // An empty list is a check too: no widget of the page may carry the property.
    QTest::newRow("server selector")
        << QStringLiteral("ServerSelector") << QStringList() << QStringLiteral("#connectButton");
    QTest::newRow("server editor")
        << QStringLiteral("ServerEditor") << QStringList() << QStringLiteral("#serversListWidget");
}

// Checks a finished page for its name, its style sheet, the exact set of widgets with the "linux"
// property and, where present, the version label and the visible step.
void TestPageForms::pagesAddTheirSettings()
{
    QFETCH(QString, page);
    QFETCH(QStringList, linuxFalse);
    QFETCH(QString, styleSheetRule);

    const std::unique_ptr<QWidget> window = makePage(page);
    QCOMPARE(window->objectName(), page);
    // Only the presence of the selector text is tested here; some of the sizes that the rules
    // produce are tested in styleSheetSizes().
    QVERIFY(window->styleSheet().contains(styleSheetRule));

    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren() returns descendants only, so the window is added by hand. Without it the
    // pages that carry the property on the window itself would go unchecked.
    widgets << window.get();
    for (QWidget *widget : widgets) {
        const QVariant linux = widget->property("linux");
        if (linuxFalse.contains(widget->objectName())) {
            // The property must exist and be false. isValid() is needed because a property that
            // was never set gives an invalid QVariant, whose toBool() is false as well.
            QVERIFY2(linux.isValid() && !linux.toBool(), qPrintable(widget->objectName()));
        } else {
            QVERIFY2(!linux.isValid(), qPrintable(widget->objectName()));
        }
    }
    // The version label is present on the log-in page, the server selector and the server editor;
    // pages without one skip the check. The expected number is fixed here, so it has to follow the
    // application's version.
    if (auto *version = window->findChild<QLabel *>(QStringLiteral("version")))
        QCOMPARE(version->text(), QStringLiteral("3.8.7"));
    // Applies to the password reset only. Its form is stored with the save page on top (index 1),
    // so finding request here shows that the page class switched to index 0.
    if (auto *stack = window->findChild<QStackedWidget *>())
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("request"));
}

// Lists widgets whose size comes from the page's style sheet. Edit fields fix only their width, so
// their height is given as -1 and skipped by the test.
void TestPageForms::styleSheetSizes_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("object");
    QTest::addColumn<QSize>("size"); // fixed by the style sheet; -1 where only one side is fixed

    // The field icons: 24 by 30 of picture, 10 px of inner space either side, 2 px above, a
    // 1 px line below.
    const QSize icon(44, 33);
    // The same on all six pages, including those whose form sets no size for the logo.
    const QSize logo(65, 80);
    // Tags each row with page and object, since names such as logo and passwdEdit occur on more
    // than one page.
    auto add = [](const char *page, const char *object, QSize size) {
        QTest::addRow("%s/%s", page, object)
            << QString::fromLatin1(page) << QString::fromLatin1(object) << size;
    };
    add("Wnd_Auth", "logo", logo);
    add("Wnd_Auth", "loginIcon", icon);
    add("Wnd_Auth", "passwdIcon", icon);
    add("Wnd_Auth", "showPass", icon);
    add("Wnd_Auth", "loginEdit", QSize(280, -1));
    // Password fields are 42 narrower than the 280 of plain ones because a 44-wide show label
    // stands beside them. With the icon, a plain line comes to 44 + 280 = 324 and a password line
    // to 44 + 238 + 44 = 326, so the lines look about equally long.
    add("Wnd_Auth", "passwdEdit", QSize(238, -1));
    add("Wnd_Auth", "entranceButton", QSize(150, 40));
    add("Wnd_RegistrationCode", "logo", logo);
    add("Wnd_RegistrationCode", "codeIcon", icon);
    // The code field has its own width of 160, while the check code on the password reset page
    // uses the full 280.
    add("Wnd_RegistrationCode", "codeEdit", QSize(160, -1));
    add("Wnd_RegistrationCode", "next", QSize(150, 40));
    add("Wnd_Registration", "logo", logo);
    // The two show labels share the icons' size, so one loop covers all six labels.
    for (const char *object :
         {"nameIcon", "loginIcon", "pwdIcon", "confirmIcon", "showPwd", "showPwdConfirm"})
        add("Wnd_Registration", object, icon);
    add("Wnd_Registration", "name", QSize(280, -1));
    add("Wnd_Registration", "login", QSize(280, -1));
    add("Wnd_Registration", "pwd", QSize(238, -1));
    add("Wnd_Registration", "pwdConfirm", QSize(238, -1));
    // Wider than the 150 of the other buttons listed here, with the same height of 40.
    add("Wnd_Registration", "regBtn", QSize(200, 40));
    add("Wnd_ResetPwd", "logo", logo);
    for (const char *object :
         {"emailIcon", "codeIcon", "passwdIcon", "confirmIcon", "showPass", "showConfirm"})
        add("Wnd_ResetPwd", object, icon);
    add("Wnd_ResetPwd", "emailEdit", QSize(280, -1));
    add("Wnd_ResetPwd", "codeEdit", QSize(280, -1));
    add("Wnd_ResetPwd", "passwdEdit", QSize(238, -1));
    add("Wnd_ResetPwd", "confirmEdit", QSize(238, -1));
    add("Wnd_ResetPwd", "sendCode", QSize(150, 40));
    add("Wnd_ResetPwd", "savePass", QSize(150, 40));
    add("ServerSelector", "logo", logo);
    add("ServerEditor", "logo", logo);
}

// Reads back the size limits that the style sheet puts on a widget once it has been polished. The
// page is never shown, so no layout pass or screen size influences the result.
void TestPageForms::styleSheetSizes()
{
    QFETCH(QString, page);
    QFETCH(QString, object);
    QFETCH(QSize, size);

    const std::unique_ptr<QWidget> window = makePage(page);
    // Qt normally polishes a widget just before it is first shown, and that is when style-sheet
    // sizes reach it. As this window stays hidden, polishing is requested explicitly; otherwise
    // the widget could still report its unstyled limits.
    window->ensurePolished();
    auto *widget = window->findChild<QWidget *>(object);
    QVERIFY(widget);
    // The child is polished on its own, because asking for it on the window does not guarantee it
    // for a hidden child.
    widget->ensurePolished();
    // Equal minimum and maximum are what makes a side fixed. For entranceButton, 150 by 40, both
    // blocks run; for loginEdit, 280 by -1, only this one does, and its height may be anything.
    if (size.width() >= 0) {
        QCOMPARE(widget->minimumWidth(), size.width());
        QCOMPARE(widget->maximumWidth(), size.width());
    }
    if (size.height() >= 0) {
        QCOMPARE(widget->minimumHeight(), size.height());
        QCOMPARE(widget->maximumHeight(), size.height());
    }
}

// Supplies the program's entry point for the test class. The moc include comes last because
// Q_OBJECT is used in a .cpp file: the generated code needs the class definition above it, and
// without the include the class's meta-object would be missing at link time.
KORVAIN_SANDBOXED_TEST_MAIN(TestPageForms)
#include "tst_pageforms.moc"
