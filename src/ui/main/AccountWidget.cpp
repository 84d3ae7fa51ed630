/*
 * Runs the account page from form to signal and back. loadAccount() takes the current user from
 * ContactList and fills the fields, an edit brings up the save button, and save() puts the input
 * through validate() and then either emits saveAccountSettings or calls showErrors(). The answer
 * lands in onAccountSettingsChangeResult(), which shows the outcome and refills the form. The
 * avatar, log-out, search code and invitation have paths of their own, each going out as a signal.
 * currentAccount can turn null between these steps, so it is tested before it is used.
 */
#include "ui/main/AccountWidget.h"

#include "app/PasswordValue.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "files/FileSaving.h"
#include "ui/main/EmailForInviteDialog.h"
#include "ui/main/UserSearchCode.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/OutsidePicture.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_AccountWidget.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QStyle>

namespace {

// The name field itself takes 50 characters, so a new name of 50 can be typed and is then refused,
// while 49 passes.
const int maxNameLength = 49;
const int minPasswordLength = 8;

// Re-applies the page's style sheet to a field after its "invalid" property changed.
void repolish(QWidget *widget)
{
    // Qt matches property selectors when a widget is polished, so setting "invalid" alone would
    // not change the field's look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Empties the field, because a placeholder is visible only while there is no text. What the user
// typed is lost, and a second call on the same field replaces the first message.
void markInvalid(QLineEdit *field, const QString &message)
{
    field->clear();
    field->setPlaceholderText(message);
    field->setProperty("invalid", true);
    repolish(field);
}

} // namespace

AccountWidget::AccountWidget(QWidget *parent)
    : QWidget(parent)
    , form(new Ui_AccountWidget)
{
    // Creates the child widgets, so it has to come before anything that reaches through form.
    form->setupUi(this);
    // May carry the server's own error text; a long one is shown whole, on more lines.
    form->msg->setTextFormat(Qt::PlainText);
    form->msg->setWordWrap(true);
    // Remembered before an error can overwrite them; clearInvalid() puts them back. A field that
    // markInvalid() is to be used on must be in this list and in the one in clearInvalid().
    for (QLineEdit *edit : {form->nameEdit, form->oldPassEdit, form->newPassEdit,
                            form->confirmPassEdit, form->serverAddressEdit})
        placeholders.insert(edit, edit->placeholderText());
    setStyleSheet(QString::fromLatin1(
        readFileToByteArray(QStringLiteral(":/style/newStyle/qss/Forms/Settings/AccountWidget.qss"))
            .constData()));
    form->nameEdit->setMaxLength(50);

    connect(form->icon, &ClickableLabel::clicked, this, &AccountWidget::selectIcon);
    // Only the edits that can make a save worth sending bring the button back.
    for (QLineEdit *edit : {form->nameEdit, form->newPassEdit, form->serverAddressEdit}) {
        // textEdited fires for the user's typing but not for setText() or clear(), so filling the
        // form from code does not bring the button up.
        connect(edit, &QLineEdit::textEdited, form->saveBtn, &QWidget::show);
        connect(edit, &QLineEdit::textEdited, form->msg, &QWidget::hide);
    }
    connect(form->saveBtn, &QPushButton::clicked, this, &AccountWidget::save);
    connect(form->exitBtn, &QPushButton::clicked, this, &AccountWidget::askToLogOut);
    connect(form->userSearchCode, &QPushButton::clicked, this,
            &AccountWidget::createRequestUserSearchCode);
    connect(form->inviteNewTeam, &QPushButton::clicked, this, &AccountWidget::inviteNewTeam);
}

AccountWidget::~AccountWidget()
{
    // Only the Ui object needs deleting: the widgets it points to are children of the page and go
    // with it.
    delete form;
}

// Leaves the server address text alone; loadAccount() overwrites that once there is an account.
void AccountWidget::reset()
{
    form->msg->hide();
    form->saveBtn->hide();
    form->icon->setPixmap(QPixmap());
    for (QLineEdit *edit : {form->loginEdit, form->nameEdit, form->oldPassEdit, form->newPassEdit,
                            form->confirmPassEdit})
        edit->clear();
    clearInvalid();
}

void AccountWidget::loadAccount()
{
    // Comes before the account check, so that with nobody logged in the previous user's name and
    // passwords are not left on the page.
    reset();
    currentAccount = ContactList::currentUser();
    if (!currentAccount)
        return;
    form->loginEdit->setText(currentAccount->login());
    form->nameEdit->setText(currentAccount->name());
    form->serverAddressEdit->setText(KorvainSettings::Settings::instance()->currentServer());
    loadAvatar();
}

void AccountWidget::loadAvatar()
{
    if (!currentAccount)
        return;
    // The icon data is expected as a header and a body with a comma between them. Empty data, or
    // data without a comma, splits into a single part, and the initials are shown instead.
    const QList<QByteArray> parts = currentAccount->iconData().split(',');
    if (parts.size() < 2)
        form->icon->setInitials(currentAccount->name());
    else
        form->icon->setIconData(parts);
}

void AccountWidget::setAdminMode(bool isAdmin)
{
    const ServerParameters *params = ServerParameters::instance();
    form->searchCodeWidget->setVisible(isAdmin);
    form->inviteNewTeamWidget->setVisible(isAdmin && params->enableAdminInvite());
    // Depends on the server's parameters alone: an administrator loses the address row as well.
    if (params->hiddenLogins()) {
        form->serverAddressEdit->hide();
        form->serverAddressLabel->hide();
        form->serverAddressIcon->hide();
    }
}

// Collects every finding as a flag instead of stopping at the first, and marks nothing itself. Its
// one change to the form is writing the trimmed name back. With an old password, "abc" as the new
// one and no confirmation, it gives TooShort | ConfirmationMissing, 0x008 | 0x010 = 0x018, before
// the symbol check adds its own flag.
int AccountWidget::validate()
{
    int errors = 0;
    const QString name = form->nameEdit->text().trimmed();
    form->nameEdit->setText(name);
    if (name.size() < ServerParameters::instance()->usernameLength() || name.size() > maxNameLength)
        errors |= NameLength;

    const QString oldPass = form->oldPassEdit->text();
    const QString newPass = form->newPassEdit->text();
    const QString confirmation = form->confirmPassEdit->text();
    // A filled old password is what asks for a password change; with all three fields empty the
    // password is not checked at all.
    if (!oldPass.isEmpty()) {
        if (newPass.isEmpty()) {
            errors |= NewMissing;
            if (confirmation.isEmpty())
                errors |= ConfirmationMissing;
        } else {
            // A new password that is too short is not compared with the old one, so TooShort and
            // SameAsOld cannot occur together.
            if (newPass.size() < minPasswordLength)
                errors |= TooShort;
            else if (newPass == oldPass)
                errors |= SameAsOld;
            if (confirmation.isEmpty())
                errors |= ConfirmationMissing;
            else if (confirmation != newPass)
                errors |= Mismatch;
        }
        if (!PasswordValue().isOfGoodSymbols(newPass))
            errors |= BadSymbols;
    } else if (!newPass.isEmpty() || !confirmation.isEmpty()) {
        errors |= OldMissing;
    }
    if (form->serverAddressEdit->text().isEmpty())
        errors |= NoServerAddress;
    return errors;
}

void AccountWidget::clearInvalid()
{
    // loginEdit is left out because no error is ever put on it. The texts stay; only the marks and
    // messages go.
    for (QLineEdit *edit : {form->nameEdit, form->oldPassEdit, form->newPassEdit,
                            form->confirmPassEdit, form->serverAddressEdit}) {
        edit->setProperty("invalid", false);
        // An error gone leaves no message behind in the empty field.
        edit->setPlaceholderText(placeholders.value(edit));
        repolish(edit);
    }
}

void AccountWidget::hideEvent(QHideEvent *event)
{
    // What the last save said belongs to that visit of the page, not to the next one.
    form->msg->hide();
    clearInvalid();
    QWidget::hideEvent(event);
}

// The order decides which message stays when several flags hit one field, since each markInvalid()
// replaces the one before. For TooShort | Mismatch, 0x028, the new password field first says it is
// too short and ends up saying that the passwords differ.
void AccountWidget::showErrors(int errors)
{
    if (errors & NameLength)
        markInvalid(form->nameEdit, tr("Недопустимая длина имени"));
    if (errors & OldMissing) {
        // Emptied along with the error, so the user enters all three passwords again.
        form->newPassEdit->clear();
        form->confirmPassEdit->clear();
        markInvalid(form->oldPassEdit, tr("Введите старый пароль"));
    }
    if (errors & ConfirmationMissing)
        markInvalid(form->confirmPassEdit, tr("Введите новый пароль еще раз"));
    if (errors & NewMissing)
        markInvalid(form->newPassEdit, tr("Введите новый пароль"));
    if (errors & TooShort)
        markInvalid(form->newPassEdit, tr("Пароль слишком короткий"));
    if (errors & BadSymbols) {
        const QString message = tr("Недопустимые символы в пароле");
        markInvalid(form->newPassEdit, message);
        markInvalid(form->confirmPassEdit, message);
    }
    if (errors & SameAsOld)
        markInvalid(form->newPassEdit, tr("Новый пароль совпадает с старым"));
    if (errors & Mismatch) {
        const QString message = tr("Пароли не совпадают");
        markInvalid(form->newPassEdit, message);
        markInvalid(form->confirmPassEdit, message);
    }
    if (errors & NoServerAddress)
        markInvalid(form->serverAddressEdit, tr("Введите адрес сервера"));
}

void AccountWidget::save()
{
    // Removes the marks of the previous attempt first, or a field corrected since then would stay
    // marked.
    clearInvalid();
    int errors = validate();
    const QString name = form->nameEdit->text().trimmed();
    const QString oldPass = form->oldPassEdit->text();
    const QString newPass = form->newPassEdit->text();

    // An unchanged name is never refused for its length: the server once accepted it.
    const bool nameChanged = currentAccount && name != currentAccount->name();
    // Clears that one bit and keeps the rest: 0x081 becomes 0x080, the missing server address.
    // Without an account the name counts as unchanged too.
    if (!nameChanged)
        errors &= ~NameLength;

    // Stands before the general error check: a valid new name with the old or new password empty
    // is sent alone, with empty password strings.
    if (nameChanged && !(errors & NameLength) && (oldPass.isEmpty() || newPass.isEmpty())) {
        emit saveAccountSettings(name, QString(), QString());
        return;
    }
    if (errors) {
        showErrors(errors);
        return;
    }
    emit saveAccountSettings(name, oldPass, newPass);
}

// Turns the reply's status into a message. A null reply or an unknown status changes nothing on
// the page.
void AccountWidget::onAccountSettingsChangeResult(QJsonObject *reply)
{
    if (!reply)
        return;
    const QString status = reply->value(QLatin1String("status")).toString();
    QString text;
    bool error = true;
    if (status == QLatin1String("saved")) {
        text = tr("Настройки сохранены");
        error = false;
    } else if (status == QLatin1String("pwd_failed")) {
        // This error is the reply's value and hides the bool of the same name, which stays true
        // for the red text. A missing key reads as undefined and counts as a wrong password.
        const QJsonValue error = reply->value(QLatin1String("error"));
        if (error.toString() == QLatin1String("Block password can't be same as password"))
            text = tr("Пароль под принуждением должен отличаться от пароля аккаунта");
        else if (error.isUndefined() || error.toString() == QLatin1String("Protocol error"))
            text = tr("Неправильный пароль текущего пользователя");
        else
            text = error.toString();
    } else if (status == QLatin1String("hash2_is_empty")) {
        text = tr("Пустой пароль не может быть принят");
    } else if (status == QLatin1String("priv_enc_is_empty")) {
        text = tr("Пустой приватный ключ не может быть принят");
    } else {
        return;
    }
    showStatus(text, error);
    // Hidden after a refusal too; the next edit of the name, new password or address brings it
    // back.
    form->saveBtn->hide();
    if (!currentAccount)
        return;
    // A refused save leaves the account's name as the server has it.
    if (status == QLatin1String("saved"))
        currentAccount->setName(form->nameEdit->text());
    // Has to follow setName(), because it refills the name from the account: after a refusal the
    // old name returns, after a save the new one stays.
    update();
}

void AccountWidget::showStatus(const QString &text, bool error)
{
    form->msg->setText(text);
    // An empty sheet drops the red and lets the page's own style apply again.
    form->msg->setStyleSheet(error ? QStringLiteral("QLabel { color : red; }") : QString());
    form->msg->show();
}

void AccountWidget::askToLogOut()
{
    // Asked without a connection, the log-out would reach nobody and the session would stay.
    if (!UnsentNotice::canSend()) {
        showStatus(UnsentNotice::notLoggedOut(), true);
        return;
    }
    emit logout();
}

// Hides QWidget::update(), so a call through this class refills the form and does not ask for a
// repaint.
void AccountWidget::update()
{
    if (currentAccount)
        form->nameEdit->setText(currentAccount->name());
    form->oldPassEdit->clear();
    form->newPassEdit->clear();
    form->confirmPassEdit->clear();
}

// The dialog can outlive the page, so after an empty path no member is touched.
void AccountWidget::selectIcon()
{
    const QString caption = tr("Выберете файл");
    const QString filter = tr("(*.png *.jpg)");
    // Empty also when the page went while it was open (a log-out).
    const QString path = FileSystem::FileSaving::askOpenPath(
        {this, caption, QDir::homePath(), filter,
         [this](QFileDialog *dialog) { emit newWatchedWidget(dialog); }});
    if (!path.isEmpty())
        useIconFile(path);
}

// Checks the file first and the connection second; neither the shown picture nor the account
// changes until both have passed.
void AccountWidget::useIconFile(const QString &path)
{
    const OutsidePicture::Icon icon = OutsidePicture::pickedIcon(path, 128);
    // A file that gives no picture would wipe the avatar everywhere: the old one stays.
    if (icon.picture.isNull()) {
        ModalHooks::message(QMessageBox::Warning, this, tr("Картинка не изменена"), icon.refusal);
        return;
    }
    // Shown and kept only once it can reach the server: the account would show a picture
    // nobody else ever sees.
    if (!UnsentNotice::canSend()) {
        showStatus(tr("Нет соединения с сервером: картинка не сохранена. Выберите её ещё раз, "
                      "когда соединение восстановится."),
                   true);
        return;
    }
    const QPixmap scaled = QPixmap::fromImage(icon.picture);
    const QString dataUrl = QString::fromLatin1(icon.text);

    form->icon->setPixmap(scaled);
    if (!currentAccount)
        return;
    // Set before infoPublic() is read for the signal, so the account already holds the new picture
    // by then.
    currentAccount->setDataUrl(dataUrl);
    emit saveUserInfo(currentAccount->infoPublic());
}

// Only asks; the code itself comes in through responseUserSearchCode().
void AccountWidget::createRequestUserSearchCode()
{
    emit requestUserSearchCode();
}

void AccountWidget::responseUserSearchCode(const QJsonObject &response)
{
    const QJsonValue payload = response.value(QLatin1String("payload"));
    if (payload.isNull())
        return;
    // Its page owns it, and so the handler cannot outlive the page.
    ModalHooks::open(new UserSearchCode(payload.toObject(), this), [this](int result) {
        if (result == QDialog::Accepted)
            showInfo(tr("Код скопирован в буфер обмена"));
    });
}

void AccountWidget::inviteNewTeam()
{
    HeapModal<EmailForInviteDialog> dialog(this);
    // Announced before exec(), which does not return until the dialog is closed.
    emit newWatchedWidget(dialog.get());
    // The dialog is tested again after exec(), as it may have been destroyed along with the page
    // in the meantime; then nothing is sent.
    if (dialog.exec() == QDialog::Accepted && dialog)
        emit sendInvite(dialog->email(), dialog->languageCode());
}

void AccountWidget::responseSendInvite(const QJsonObject &response)
{
    // Only an explicit 0 means sent: anything else the server says is a failure.
    const QJsonValue code = response.value(QLatin1String("error_code"));
    bool sent = code.isDouble() && code.toDouble() == 0;
    if (code.isString()) {
        bool ok = false;
        // toInt() also returns 0 for text that is no number, so ok has to confirm it: "0" counts
        // as sent, "" and "abc" do not.
        sent = code.toString().toInt(&ok) == 0 && ok;
    }
    if (!sent) {
        ModalHooks::openMessage(QMessageBox::Warning, this, tr("Ошибка"),
                                tr("Не удалось отправить приглашение"));
        return;
    }
    showInfo(tr("Приглашение успешно отправлено"));
}

// Shared by the two success notices, the copied code and the sent invitation.
void AccountWidget::showInfo(const QString &title)
{
    // It closes itself when its countdown ends.
    auto *dialog = new QZDWidgetInfoDialog(this);
    dialog->setTitle(title);
    dialog->startAutoClose(3);
    ModalHooks::open(dialog);
}
