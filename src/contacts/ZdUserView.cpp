/*
 * Shows a contact's name, login, avatar and presence in one row. The constructor fills it through
 * updateView(), and afterwards the user's status signal refreshes only the presence dot. Other
 * changes appear when updateView() is called again. The user is held weakly, so both model() and
 * updateView() cope with one that was deleted.
 */
#include "contacts/ZdUserView.h"

#include "app/ServerParameters.h"
#include "contacts/StyleSheetText.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdIconWidget.h"

#include "ui_ZdUserView.h"

#include <QStyle>

ZdUserView::ZdUserView(ZD_User *user, QWidget *parent)
    : AbstractContactListItemView(parent)
    , form(new Ui_ZdUserView)
    , user(user)
{
    form->setupUi(this);
    // What others chose to be called is shown as it is, never read as markup.
    form->name->setTextFormat(Qt::PlainText);
    form->login->setTextFormat(Qt::PlainText);
    // The connection ends by itself when either the user or the row is destroyed.
    connect(user, &ZD_User::sgStatusChanged, this, &ZdUserView::updateStatus);
    updateView();
    if (ServerParameters::instance()->hiddenLogins())
        form->login->hide();
    setStyleSheet(styleSheetText(
        QStringLiteral(":/style/newStyle/qss/Forms/ContactList/ItemViews/ZdUserView.qss")));
}

ZdUserView::~ZdUserView()
{
    delete form;
}

ZDModelAbstract *ZdUserView::model()
{
    return user;
}

void ZdUserView::updateView()
{
    if (!user)
        return;
    form->name->setText(user->name());
    form->login->setText(user->login());
    showAvatar(form->icon, user->iconData(), user->name());
    form->icon->setShowStatus(true);
    updateStatus(user, user->status());
    updateAuthed(ZD_User::authTypeToString(user->authType()));
}

void ZdUserView::updateStatus(ZD_User *, CLDeclarations::Status status)
{
    form->icon->setStatusColor(ZdIconWidget::presenceColor(status == CLDeclarations::Online));
    // The colour setter does not repaint, so the repaint is requested here.
    form->icon->update();
}

void ZdUserView::updateAuthed(QString authed)
{
    // Set before the polishing below, which otherwise would match the style rules against the old
    // value.
    form->name->setProperty("authed", isAuthedText(authed));
    // The attribute selector is evaluated at polish time only.
    form->name->style()->unpolish(form->name);
    form->name->style()->polish(form->name);
}

bool ZdUserView::isAuthedText(const QString &authed)
{
    return authed == QLatin1String("authed") || authed == QLatin1String("self");
}

ZdUserView *createUserView(ZDModelAbstract *item)
{
    // The caller must give the row a parent or delete it, as nothing owns it yet.
    if (auto *user = qobject_cast<ZD_User *>(item))
        return new ZdUserView(user);
    return nullptr;
}
