/*
 * Runs the log-in form: it checks the input, shows messages in one label and emits loginData for
 * others to act on. Both fields' Return keys and the entrance button lead to entrance(). Any edit
 * of either field clears the message label, so code that changes the fields has to set its message
 * afterwards. The buttons that lead elsewhere announce the click first and empty the form after
 * it.
 */
#include "ui/main/Wnd_Auth.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_Wnd_Auth.h"

#include <QStyle>

Wnd_Auth::Wnd_Auth(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_Wnd_Auth)
{
    ui->setupUi(this);
    // A message of two lines, as the one of a log-in without a connection, keeps to the form.
    ui->errLabel->setWordWrap(true);
    ui->version->setText(QCoreApplication::applicationVersion());
    // Evaluated when the tip is about to show, so it reflects the session of that moment. Only the
    // first five characters appear: "a1b2c3d4" gives "a1b2c".
    ui->version->setToolTipFunction([] {
        const QString session = KorvainSettings::Settings::instance()->sessionId();
        return session.isEmpty() ? tr("Неизвестная сессия") : session.left(5);
    });
    // The style sheet moves the field icons by a pixel when this is true.
    setProperty("linux", false);
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/wnd_auth.qss"))));

    connect(ui->loginEdit, &QLineEdit::returnPressed, this, &Wnd_Auth::entrance);
    // The password reads in clear only while the eye is held down.
    connect(ui->showPass, &ClickableLabel::pressed, this, &Wnd_Auth::switchPassEchoMode);
    // Press and release share one toggle, so they must come in pairs; a lone one would leave the
    // password in the opposite mode.
    connect(ui->showPass, &ClickableLabel::released, this, &Wnd_Auth::switchPassEchoMode);
    connect(ui->passwdEdit, &QLineEdit::returnPressed, this, &Wnd_Auth::entrance);
    connect(ui->forgotButton, &QPushButton::clicked, this, &Wnd_Auth::sgForgotPassword);
    connect(ui->forgotButton, &QPushButton::clicked, this, &Wnd_Auth::clearFields);
    // clearFields() leaves the login alone, because entrance() relies on that, so the login is
    // cleared by a connection of its own here and for the two buttons below.
    connect(ui->forgotButton, &QPushButton::clicked, ui->loginEdit, &QLineEdit::clear);
    connect(ui->loginEdit, &QLineEdit::textChanged, ui->errLabel, &QLabel::clear);
    connect(ui->passwdEdit, &QLineEdit::textChanged, ui->errLabel, &QLabel::clear);
    connect(ui->entranceButton, &QPushButton::clicked, this, &Wnd_Auth::entrance);
    connect(ui->regButton, &QPushButton::clicked, this, &Wnd_Auth::regButtonClicked);
    connect(ui->regButton, &QPushButton::clicked, this, &Wnd_Auth::clearFields);
    connect(ui->regButton, &QPushButton::clicked, ui->loginEdit, &QLineEdit::clear);
    connect(ui->changeServerButton, &QPushButton::clicked, this,
            &Wnd_Auth::changeServerButtonClicked);
    connect(ui->changeServerButton, &QPushButton::clicked, this, &Wnd_Auth::clearFields);
    connect(ui->changeServerButton, &QPushButton::clicked, ui->loginEdit, &QLineEdit::clear);
}

Wnd_Auth::~Wnd_Auth()
{
    delete ui;
}

void Wnd_Auth::showError(QString error)
{
    setMessage(error);
}

void Wnd_Auth::showRegistered(QString login)
{
    ui->loginEdit->setText(login);
    ui->passwdEdit->clear();
    // Comes after both field changes, since their textChanged signals would wipe the message.
    setMessage(tr("Регистрация прошла успешно. Введите пароль, чтобы войти."), true);
}

void Wnd_Auth::setMessage(const QString &text, bool notice)
{
    // An unset property reads as false, so a first message that is no notice needs no restyling.
    if (ui->errLabel->property("notice").toBool() != notice) {
        ui->errLabel->setProperty("notice", notice);
        // Qt does not reapply style sheet rules when a dynamic property changes; unpolish and
        // polish make the label pick up the rules for its new state.
        ui->errLabel->style()->unpolish(ui->errLabel);
        ui->errLabel->style()->polish(ui->errLabel);
    }
    ui->errLabel->setText(text);
}

void Wnd_Auth::clearLogin()
{
    ui->loginEdit->clear();
}

void Wnd_Auth::clearFields()
{
    // The login stays, so that after a failed attempt only the password has to be typed again.
    ui->passwdEdit->clear();
    ui->errLabel->clear();
}

void Wnd_Auth::switchPassEchoMode()
{
    ui->passwdEdit->setEchoMode(ui->passwdEdit->echoMode() == QLineEdit::Password
                                    ? QLineEdit::Normal
                                    : QLineEdit::Password);
}

void Wnd_Auth::entrance()
{
    // Taken as typed: a login of blanks is the server's to judge.
    const QString login = ui->loginEdit->text();
    // Both texts are copied before clearFields() empties the password field, and loginData carries
    // these copies.
    const QString password = ui->passwdEdit->text();
    if (login.isEmpty()) {
        setMessage(tr("Логин не введен"));
        return;
    }
    if (password.isEmpty()) {
        setMessage(tr("Пароль не введен"));
        return;
    }
    // Kept as typed, and no loading page: the log-in would go nowhere.
    if (!UnsentNotice::canReach()) {
        setMessage(tr("Нет соединения с сервером: вход не выполнен. Войдите ещё раз, когда "
                      "соединение восстановится."));
        return;
    }
    // Reached only when all checks have passed; each refusal above leaves the typed text in place
    // for another try. The old message goes before the signal, so an error set by a directly
    // connected receiver is not wiped.
    clearFields();
    emit loginData(login, password);
}

void Wnd_Auth::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    // The cursor goes to the first field still to be filled: the password when a login is already
    // there, as after showRegistered().
    if (ui->loginEdit->text().isEmpty())
        ui->loginEdit->setFocus(Qt::OtherFocusReason);
    else
        ui->passwdEdit->setFocus(Qt::OtherFocusReason);
}
