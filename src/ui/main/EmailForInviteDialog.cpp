/*
 * Collects an e-mail address and a letter language. checkEmail() runs on every edit and enables
 * the send button only for a valid address; sending then also needs a connection before the dialog
 * closes with 1, while cancel closes it with 0.
 */
#include "ui/main/EmailForInviteDialog.h"

#include "app/EmailValue.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_EmailForInviteDialog.h"

namespace {
const int English = 0;
const int Russian = 1;
} // namespace

EmailForInviteDialog::EmailForInviteDialog(QWidget *parent)
    : BaseDialog(parent)
    , form(new Ui_EmailForInviteDialog)
{
    form->setupUi(this);

    connect(form->cancel, &QPushButton::clicked, this, [this] { done(0); });
    // Without a connection the address stays in the dialog, to be sent again.
    connect(form->send, &QPushButton::clicked, this, [this] {
        if (UnsentNotice::canSendOrWarn(this, tr("Приглашение не отправлено. Отправьте его ещё "
                                                 "раз, когда соединение восстановится.")))
            done(1);
    });
    // The address starts out unchecked and textChanged comes only with an edit, so the button has
    // to begin disabled.
    form->send->setEnabled(false);

    // The interface language first; language names are never translated.
    const QString russian = QStringLiteral("Русский");
    const QString english = QStringLiteral("English");
    // Any interface language other than Russian puts English first. Each item carries its code as
    // data, so languageCode() does not depend on the order: Russian gives 1 from either row.
    if (languageFromName(KorvainSettings::Settings::instance()->language()) == Russian) {
        form->language->addItem(russian, Russian);
        form->language->addItem(english, English);
    } else {
        form->language->addItem(english, English);
        form->language->addItem(russian, Russian);
    }
    form->language->setCurrentIndex(0);

    connect(form->email, &QLineEdit::textChanged, this, &EmailForInviteDialog::checkEmail);

    applyStyle();
}

EmailForInviteDialog::~EmailForInviteDialog()
{
    delete form;
}

QString EmailForInviteDialog::email() const
{
    return form->email->text();
}

int EmailForInviteDialog::languageCode() const
{
    return form->language->currentData(Qt::UserRole).toInt();
}

void EmailForInviteDialog::applyStyle() {}

void EmailForInviteDialog::checkEmail(QString email)
{
    form->send->setEnabled(EmailValue(email).isValid());
}
