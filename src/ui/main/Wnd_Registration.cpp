/*
 * Collects the name, login and password of a new account and checks them one after another,
 * stopping at the first failure with a text in the one error label. Input that passes is emitted
 * with the stored invitation code, which has to arrive through onRegistrationCodeAccepted
 * beforehand. A refusal comes back through onRegistrationFailed and uses the same label. Editing a
 * field clears that label, so a message lasts until the user starts to correct something.
 */
#include "ui/main/Wnd_Registration.h"

#include "app/PasswordValue.h"
#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_Wnd_Registration.h"

#include <QRegExpValidator>

namespace {

const int MaxNameLength = 49;
const int MinPasswordLength = 8;

// The characters the password-rule text lists, in its order.
const char RuleCharacters[] = "`~!@#$%^&*_-+=|(){}[]:;\"'<>,.?/\\";

// Flips between hidden and readable text. It is called on both press and release, so the text
// stays readable while the label is held and the second call hides it again.
void switchEchoMode(QLineEdit *edit)
{
    edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                              : QLineEdit::Password);
}

} // namespace

Wnd_Registration::Wnd_Registration(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_Wnd_Registration)
{
    ui->setupUi(this);
    // Set ahead of the style sheet, because Qt does not restyle a widget by itself when a property
    // used in a selector changes later.
    setProperty("linux", false);
    // Latin letters, digits, "-" and "_", never doubled, no white space, not empty.
    ui->login->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral(R"re(^(?!.*(__|--|[^-_A-Za-z0-9]|\s)).+$)re"), Qt::CaseSensitive),
        ui->login));
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/wnd_registration.qss"))));
    // The password rule is a paragraph: unwrapped it would widen the page far past the window.
    ui->errorLabel->setWordWrap(true);

    connect(ui->showPwd, &ClickableLabel::pressed, this, &Wnd_Registration::switchPasswordEchoMode);
    connect(ui->showPwd, &ClickableLabel::released, this,
            &Wnd_Registration::switchPasswordEchoMode);
    connect(ui->showPwdConfirm, &ClickableLabel::pressed, this,
            &Wnd_Registration::switchConfirmEchoMode);
    connect(ui->showPwdConfirm, &ClickableLabel::released, this,
            &Wnd_Registration::switchConfirmEchoMode);
    connect(ui->regBtn, &QPushButton::clicked, this, &Wnd_Registration::doRegistration);
    connect(ui->cancelBtn, &QPushButton::clicked, this, &Wnd_Registration::cancelRegistration);
    // Slots run in the order they were connected: the cancellation is announced first, then the
    // form is emptied.
    connect(ui->cancelBtn, &QPushButton::clicked, this, &Wnd_Registration::clearForm);
    // Enter in the login field submits only text its validator accepts, since QLineEdit holds
    // returnPressed back otherwise; the button has no such condition.
    for (QLineEdit *edit : {ui->name, ui->login, ui->pwd, ui->pwdConfirm}) {
        connect(edit, &QLineEdit::textChanged, ui->errorLabel, &QLabel::clear);
        // Enter submits, as on the log-in page.
        connect(edit, &QLineEdit::returnPressed, this, &Wnd_Registration::doRegistration);
    }
}

Wnd_Registration::~Wnd_Registration()
{
    delete ui;
}

void Wnd_Registration::doRegistration()
{
    const QString name = ui->name->text();
    const QString login = ui->login->text();
    const QString password = ui->pwd->text();
    const QString confirmation = ui->pwdConfirm->text();
    const ServerParameters *params = ServerParameters::instance();

    // Both ends are allowed: 49 characters pass and 50 are refused. The lower limit comes from the
    // server parameters.
    if (name.size() < params->usernameLength() || name.size() > MaxNameLength) {
        ui->errorLabel->setText(tr("Недопустимая длина имени"));
        return;
    }
    if (login.size() < params->loginLength()) {
        ui->errorLabel->setText(tr("Недопустимая длина логина"));
        return;
    }
    // Before the length, so that two different short passwords read as a mismatch.
    if (password != confirmation) {
        ui->errorLabel->setText(tr("Пароли не совпадают"));
        return;
    }
    if (password.size() < MinPasswordLength) {
        ui->errorLabel->setText(
            tr("Пароль должен содержать хотя бы %1 символов").arg(MinPasswordLength));
        return;
    }
    if (!PasswordValue(password).isOfGoodSymbols()) {
        // The text spells out the 8, so it has to change together with MinPasswordLength.
        // RuleCharacters only feeds this message; what is accepted is decided by isOfGoodSymbols.
        QString rule = tr("Пароль не может быть короче 8 символов и обязательно должен содержать "
                          "большие буквы, маленькие буквы и цифры. Используйте только буквы "
                          "(az, A–Z), цифры и символы") +
                       QLatin1Char(' ');
        // Each character gets a space before it, which also gives the wrapped label places to
        // break the line.
        for (const char *c = RuleCharacters; *c; ++c) {
            rule += QLatin1Char(' ');
            rule += QLatin1Char(*c);
        }
        ui->errorLabel->setText(rule + QLatin1Char(' '));
        return;
    }
    // No loading page for a registration that would go nowhere.
    if (!UnsentNotice::canReach()) {
        ui->errorLabel->setText(tr("Нет соединения с сервером: регистрация не выполнена. "
                                   "Зарегистрируйтесь ещё раз, когда соединение восстановится."));
        return;
    }
    // Stored before the signal, so that a slot called directly by it already reads this login from
    // submittedLogin.
    lastLogin = login;
    emit registrate(name, login, password, m_code);
}

// The invitation code and the last login are kept. Emptying a field that held text also clears the
// error, through textChanged.
void Wnd_Registration::clearForm()
{
    ui->name->clear();
    ui->login->clear();
    ui->pwd->clear();
    ui->pwdConfirm->clear();
}

// An empty list or an unknown field name leaves the label as it is.
void Wnd_Registration::onRegistrationFailed(QStringList errors)
{
    if (errors.isEmpty())
        return;
    const QString &error = errors.first();
    QString message;
    if (error == QLatin1String("login"))
        message = tr("Пользователь с таким логином уже существует");
    else if (error == QLatin1String("email"))
        message = tr("Пользователь с таким eMail уже существует");
    else if (error == QLatin1String("password"))
        message = tr("Пароль не может быть пустым");
    else if (error == QLatin1String("name"))
        message = tr("Имя не может быть пустым");
    else if (error == QLatin1String("invited_by"))
        message = tr("Приглашение не действительно");
    else
        return;
    // Appended: only typing clears the label, so a second refusal shows the text twice.
    ui->errorLabel->setText(ui->errorLabel->text() + message + QLatin1Char('\n'));
}

// Stays in use for every later attempt until another code is accepted; clearForm does not reset
// it.
void Wnd_Registration::onRegistrationCodeAccepted(QString code)
{
    m_code = code;
}

void Wnd_Registration::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    ui->name->setFocus(Qt::OtherFocusReason);
}

void Wnd_Registration::switchPasswordEchoMode()
{
    switchEchoMode(ui->pwd);
}

void Wnd_Registration::switchConfirmEchoMode()
{
    switchEchoMode(ui->pwdConfirm);
}
