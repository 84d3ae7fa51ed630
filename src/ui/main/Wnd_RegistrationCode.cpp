/*
 * Takes an invitation code, checks its length and the connection, and emits it for the server to
 * judge. The answer returns through one of two slots: acceptance empties the field, rejection
 * shows an error and leaves the text. Editing the code clears the error.
 */
#include "ui/main/Wnd_RegistrationCode.h"

#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_Wnd_RegistrationCode.h"

#include <QRegExpValidator>

Wnd_RegistrationCode::Wnd_RegistrationCode(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_Wnd_RegistrationCode)
{
    ui->setupUi(this);
    // A message of two lines, as the one of a check without a connection, keeps to the form.
    ui->error->setWordWrap(true);
    setProperty("linux", false);
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/wnd_reg.qss"))));
    // Fewer than 12 characters count as unfinished and can still be typed on; a 65th is refused.
    // The limits repeat minCodeLength and maxCodeLength and must change with them.
    ui->codeEdit->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("([a-zA-Z0-9-]{12,64})"), Qt::CaseSensitive), ui->codeEdit));

    connect(ui->cancel, &QPushButton::clicked, this, &Wnd_RegistrationCode::cancelRegistration);
    connect(ui->cancel, &QPushButton::clicked, ui->codeEdit, &QLineEdit::clear);
    connect(ui->cancel, &QPushButton::clicked, ui->error, &QLabel::clear);
    // QLineEdit sends this only for text the validator accepts, so a code that is too short gets
    // its message through the button.
    connect(ui->codeEdit, &QLineEdit::returnPressed, this, &Wnd_RegistrationCode::tryCode);
    connect(ui->codeEdit, &QLineEdit::textChanged, ui->error, &QLabel::clear);
    connect(ui->next, &QPushButton::clicked, this, &Wnd_RegistrationCode::tryCode);
}

Wnd_RegistrationCode::~Wnd_RegistrationCode()
{
    delete ui;
}

void Wnd_RegistrationCode::onRegistrationCodeAccepted()
{
    ui->codeEdit->clear();
}

void Wnd_RegistrationCode::onRegistrationCodeRejected()
{
    ui->error->setText(tr("Неверный код регистрации!"));
}

void Wnd_RegistrationCode::tryCode()
{
    const QString code = ui->codeEdit->text().trimmed();
    if (code.size() < minCodeLength) {
        ui->error->setText(
            tr("Минимальная длина кода регистрации %1 символов.").arg(minCodeLength));
        return;
    }
    if (code.size() > maxCodeLength) {
        ui->error->setText(tr("Превышена максимальная длина кода регистрации."));
        return;
    }
    // No loading page for a check that would go nowhere.
    if (!UnsentNotice::canReach()) {
        ui->error->setText(tr("Нет соединения с сервером: код не проверен. Нажмите «Далее» ещё "
                              "раз, когда соединение восстановится."));
        return;
    }
    // The field is not emptied here, so that a rejected code can be corrected.
    emit checkCode(code);
}

void Wnd_RegistrationCode::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    ui->codeEdit->setFocus(Qt::OtherFocusReason);
}
