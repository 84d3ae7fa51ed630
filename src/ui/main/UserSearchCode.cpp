/*
 * Fills the form from the server's payload and ends the dialog with done(): 1 after copying, 0 on
 * cancel. The formatted expiry is kept, so the label and the copied text show the same time.
 */
#include "ui/main/UserSearchCode.h"

#include "common/Helpers.h"

#include "ui_UserSearchCode.h"

#include <QClipboard>
#include <QGuiApplication>

UserSearchCode::UserSearchCode(const QJsonObject &payload, QWidget *parent)
    : BaseDialog(parent)
    , form(new Ui_UserSearchCode)
{
    form->setupUi(this);

    form->code->setText(jsonToString(payload.value(QLatin1String("code"))));
    const QDateTime expiredAt = jsonToDateTime(payload.value(QLatin1String("expired_at")));
    // A missing or unreadable date leaves the expiry empty, and both texts then end without one.
    // The hour has no leading zero: five past nine reads "9:05".
    if (expiredAt.isValid())
        expiry = expiredAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy h:mm"));
    form->timeToLife->setText(tr("Код действителен до: %1").arg(expiry));

    QObject::connect(form->copy, &QPushButton::clicked, this, [this] { copyToClipboard(); });
    QObject::connect(form->cancel, &QPushButton::clicked, this, [this] { done(0); });

    applyStyle();
}

UserSearchCode::~UserSearchCode()
{
    delete form;
}

void UserSearchCode::applyStyle() {}

void UserSearchCode::copyToClipboard()
{
    // Without an application object or a clipboard nothing is copied, and the dialog stays open.
    QClipboard *clipboard = qApp ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return;
    const QString code = form->code->text();
    // The two-argument arg() fills both places in one pass, so a "%2" inside the code would stay
    // as it is.
    clipboard->setText(tr("Вставьте этот код \"%1\" без кавычек в поле поиска на вкладе "
                          "«Контакты» и вы найдете пользователя, создавшего приглашение. "
                          "Код действителен до: %2.")
                           .arg(code, expiry),
                       QClipboard::Clipboard);
    done(1);
}
