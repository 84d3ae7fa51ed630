/*
 * Runs a password reset over two pages of a stacked widget. The first sends the e-mail address,
 * and a positive result opens the second, where the code and the new password are entered. Each
 * step checks its input and the connection, empties its fields and only then emits its request.
 * Cancelling or a successful reset leads back to the first page and emits cancel, so the next
 * visit starts from the beginning.
 */
#include "ui/main/Wnd_ResetPwd.h"

#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_Wnd_ResetPwd.h"

namespace {

const int MinPasswordLength = 8;

// A plain toggle: the press shows the text and the release hides it, so the two calls have to come
// in pairs.
void switchEchoMode(QLineEdit *edit)
{
    edit->setEchoMode(edit->echoMode() == QLineEdit::Password ? QLineEdit::Normal
                                                              : QLineEdit::Password);
}

} // namespace

Wnd_ResetPwd::Wnd_ResetPwd(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_Wnd_ResetPwd)
{
    ui->setupUi(this);
    // A message of two lines, as the one of a request without a connection, keeps to the form.
    ui->requestError->setWordWrap(true);
    ui->restoreError->setWordWrap(true);
    // The style sheet selects the pages, not the window, by this property.
    ui->request->setProperty("linux", false);
    ui->save->setProperty("linux", false);
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/wnd_pwd_restore.qss"))));

    connect(ui->cancel, &QPushButton::clicked, this, &Wnd_ResetPwd::onCancelButtonClicked);
    connect(ui->emailEdit, &QLineEdit::textChanged, ui->requestError, &QLabel::clear);
    connect(ui->emailEdit, &QLineEdit::returnPressed, this, &Wnd_ResetPwd::checkEmail);
    connect(ui->sendCode, &QPushButton::clicked, this, &Wnd_ResetPwd::checkEmail);
    for (QLineEdit *edit : {ui->codeEdit, ui->passwdEdit, ui->confirmEdit}) {
        connect(edit, &QLineEdit::textChanged, ui->restoreError, &QLabel::clear);
        connect(edit, &QLineEdit::returnPressed, this, &Wnd_ResetPwd::checkCode);
    }
    connect(ui->savePass, &QPushButton::clicked, this, &Wnd_ResetPwd::checkCode);
    connect(ui->showPass, &ClickableLabel::pressed, this, &Wnd_ResetPwd::switchPassEchoMode);
    connect(ui->showPass, &ClickableLabel::released, this, &Wnd_ResetPwd::switchPassEchoMode);
    connect(ui->showConfirm, &ClickableLabel::pressed, this, &Wnd_ResetPwd::switchConfirmEchoMode);
    connect(ui->showConfirm, &ClickableLabel::released, this, &Wnd_ResetPwd::switchConfirmEchoMode);

    ui->stackedWidget->setCurrentWidget(ui->request);
}

Wnd_ResetPwd::~Wnd_ResetPwd()
{
    delete ui;
}

// Only emptiness is checked, after trimming, so an address of blanks counts as missing. Whether
// the address is valid is left to the server's answer.
void Wnd_ResetPwd::checkEmail()
{
    const QString email = ui->emailEdit->text().trimmed();
    if (email.isEmpty()) {
        ui->requestError->setText(tr("Пожалуйста, введите email."));
        return;
    }
    if (!UnsentNotice::canReach()) {
        ui->requestError->setText(tr("Нет соединения с сервером: код не запрошен. Запросите его "
                                     "ещё раз, когда соединение восстановится."));
        return;
    }
    // Emptying the field fires textChanged, which clears requestError. Done after the signal, it
    // could wipe an error set by a slot that answers at once. The local copy still holds the
    // address.
    ui->emailEdit->clear();
    emit getCode(email);
}

// The length is checked before the match, so two different passwords of three characters are
// reported as too short. The code is taken as typed, without trimming.
void Wnd_ResetPwd::checkCode()
{
    const QString code = ui->codeEdit->text();
    const QString password = ui->passwdEdit->text();
    const QString confirmation = ui->confirmEdit->text();
    if (code.isEmpty() || password.isEmpty() || confirmation.isEmpty()) {
        ui->restoreError->setText(tr("Заполните все поля!"));
        return;
    }
    if (password.size() < MinPasswordLength) {
        ui->restoreError->setText(
            tr("Минимальная длина пароля %1 символов.").arg(MinPasswordLength));
        return;
    }
    if (password != confirmation) {
        ui->restoreError->setText(tr("Пароли не совпадают!"));
        return;
    }
    if (!UnsentNotice::canReach()) {
        ui->restoreError->setText(tr("Нет соединения с сервером: пароль не сохранён. Сохраните "
                                     "его ещё раз, когда соединение восстановится."));
        return;
    }
    // Emptied first, so that a refusal shows its error over empty fields.
    ui->codeEdit->clear();
    ui->passwdEdit->clear();
    ui->confirmEdit->clear();
    emit saveNewPassword(code, password);
}

// A failure stays on the first page, where the address has to be typed again because checkEmail
// emptied it.
void Wnd_ResetPwd::onPasswordResetRequestResult(bool result)
{
    if (result)
        ui->stackedWidget->setCurrentWidget(ui->save);
    else
        ui->requestError->setText(tr("Ошибка в email!"));
}

// Success leaves the page through the same signal as the cancel button. The fields need no
// clearing here, as checkCode emptied them before sending. A failure keeps the second page open
// for another try.
void Wnd_ResetPwd::onPasswordResetResult(bool result)
{
    if (result) {
        emit cancel();
        ui->stackedWidget->setCurrentWidget(ui->request);
    } else {
        ui->restoreError->setText(tr("Ошибка в сохранении пароля!"));
    }
}

// The error labels are cleared explicitly: an error can stand over fields that are already empty,
// and clearing those fires no textChanged. The page is fully reset before cancel is emitted.
void Wnd_ResetPwd::onCancelButtonClicked()
{
    ui->emailEdit->clear();
    ui->requestError->clear();
    ui->codeEdit->clear();
    ui->passwdEdit->clear();
    ui->confirmEdit->clear();
    ui->restoreError->clear();
    ui->stackedWidget->setCurrentWidget(ui->request);
    emit cancel();
}

void Wnd_ResetPwd::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    // On the code step this puts the cursor into the code; on the first step it waits there.
    ui->codeEdit->setFocus(Qt::OtherFocusReason);
}

void Wnd_ResetPwd::switchPassEchoMode()
{
    switchEchoMode(ui->passwdEdit);
}

void Wnd_ResetPwd::switchConfirmEchoMode()
{
    switchEchoMode(ui->confirmEdit);
}
