/*
 * Builds the settings menu and its four pages and ties them together. A menu signal switches the
 * stack to a page, the account and security pages send their requests to the WSClient singleton,
 * and its replies come back to their slots. initView() hands over the menu and the stack;
 * onLogin(), onActivated() and onReset() then pass changes of state on to the pages. Connections
 * whose lambdas capture the section are collected in `handlers` and cut by the destructor, while
 * Qt ends the plain ones with either of their objects.
 */
#include "ui/main/SettingsSection.h"

#include "calls/CallsSettingsWidget.h"
#include "core/web/WSClient.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/ChoiceOfLanguageWidget.h"
#include "ui/main/IDynamicWidgetHandler.h"
#include "ui/main/ISettingsSectionCallback.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/SettingsWidget.h"

#include <QObject>
#include <QScrollArea>
#include <QStackedWidget>

SettingsSection::SettingsSection(ISettingsSectionCallback *callback)
    : callback(callback)
    , menu(new SettingsWidget)
    , pages(new QStackedWidget)
{
    WSClient *client = WSClient::instance();
    // Replies carrying a pointer point at the dispatcher's local object: delivered directly.
    const auto direct = Qt::DirectConnection;

    accountPage = new AccountWidget;
    // An administrator's account page is taller than the window at its least height: it
    // scrolls there instead of being squeezed.
    auto *accountScroll = new QScrollArea;
    accountScroll->setObjectName(QStringLiteral("accountScrollArea"));
    accountScroll->setFrameShape(QFrame::NoFrame);
    // Lets the page fill the viewport and follow its size; scroll bars appear only when the
    // viperport becomes smaller than the page's minimum size.
    accountScroll->setWidgetResizable(true);
    accountScroll->setWidget(accountPage);
    // The window's white shows through, as behind the other pages.
    accountScroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches the page's automatic background filling on.
    accountPage->setAutoFillBackground(false);
    // What goes into the stack is the scroll area, not the page inside it. The indexes come out as
    // 0 here and 1, 2 and 3 for the pages below; the lambdas keep them by value, so they hold only
    // while no page is removed or inserted in front of another.
    const int accountIndex = pages->addWidget(accountScroll);
    // The lambda uses the section, but its context object is the menu, which may live longer. Qt
    // would therefore not cut the connection along with the section, and a new handler of this
    // kind must be added to `handlers` too.
    handlers << QObject::connect(menu, &SettingsWidget::openAccountWidget, menu,
                                 [this, accountIndex] { pages->setCurrentIndex(accountIndex); });
    QObject::connect(accountPage, &AccountWidget::saveAccountSettings, client,
                     &WSClient::saveAccountSettings);
    QObject::connect(accountPage, &AccountWidget::saveUserInfo, client, &WSClient::savePublicInfo);
    QObject::connect(accountPage, &AccountWidget::logout, client, &WSClient::proceedLogout);
    QObject::connect(client, &WSClient::accountSettingsChangeResult, accountPage,
                     &AccountWidget::onAccountSettingsChangeResult, direct);
    QObject::connect(accountPage, &AccountWidget::requestUserSearchCode, client,
                     &WSClient::requestUserSearchCode);
    QObject::connect(client, &WSClient::onUserSearchCode, accountPage,
                     &AccountWidget::responseUserSearchCode);
    QObject::connect(accountPage, &AccountWidget::sendInvite, client, &WSClient::trySendInvite);
    QObject::connect(client, &WSClient::onSendInvite, accountPage,
                     &AccountWidget::responseSendInvite);
    handlers << QObject::connect(accountPage, &AccountWidget::newWatchedWidget, accountPage,
                                 [this](QWidget *widget) { watch(widget); });

    securityPage = new SecurityWidget;
    const int securityIndex = pages->addWidget(securityPage);
    handlers << QObject::connect(menu, &SettingsWidget::openSecurityWidget, menu,
                                 [this, securityIndex] {
                                     pages->setCurrentIndex(securityIndex);
                                     // Runs at each opening from the menu. The account page has no
                                     // such call in its handler, because onActivated() loads it.
                                     securityPage->init();
                                 });
    handlers << QObject::connect(securityPage, &SecurityWidget::settingsUpdated, securityPage,
                                 [this] {
                                     // `this->` is needed: the plain name would mean the
                                     // constructor's parameter, which the lambda does not capture.
                                     // A null callback just means that nobody is told.
                                     if (this->callback)
                                         this->callback->onSettingsUpdated();
                                 });
    QObject::connect(securityPage, &SecurityWidget::saveBlockPass, client,
                     &WSClient::changeBlockPassword);
    QObject::connect(client, &WSClient::change_block_password, securityPage,
                     &SecurityWidget::onBlockPass);
    QObject::connect(securityPage, &SecurityWidget::getSessionList, client,
                     &WSClient::getSessionList);
    QObject::connect(client, &WSClient::onSessionList, securityPage,
                     &SecurityWidget::onSessionList);
    QObject::connect(securityPage, &SecurityWidget::requestTerminateSession, client,
                     &WSClient::terminateSession);
    QObject::connect(client, &WSClient::onTerminateSession, securityPage,
                     &SecurityWidget::onTerminateSession);

    languagePage = new ChoiceOfLanguageWidget;
    const int languageIndex = pages->addWidget(languagePage);
    handlers << QObject::connect(menu, &SettingsWidget::openChoiceOfLanguageWidget, menu,
                                 [this, languageIndex] {
                                     pages->setCurrentIndex(languageIndex);
                                     languagePage->init();
                                 });

    callsPage = new CallsSettingsWidget;
    const int callsIndex = pages->addWidget(callsPage);
    handlers << QObject::connect(menu, &SettingsWidget::openCallSettingsWidget, menu,
                                 [this, callsIndex] {
                                     pages->setCurrentIndex(callsIndex);
                                     callsPage->loadSettings();
                                 });
    handlers << QObject::connect(callsPage, &CallsSettingsWidget::newWatchedWidget, callsPage,
                                 [this](QWidget *widget) { watch(widget); });

    // The section starts on the account page, the one that onActivated() loads.
    pages->setCurrentIndex(accountIndex);
}

SettingsSection::~SettingsSection()
{
    // Disconnecting a connection that has already ended does nothing, so it does not matter
    // whether the menu and the pages are destroyed before the section or after it.
    for (const QMetaObject::Connection &handler : qAsConst(handlers))
        QObject::disconnect(handler);
}

void SettingsSection::onLogin(bool isAdmin)
{
    accountPage->setAdminMode(isAdmin);
}

void SettingsSection::initView(AppSectionView &view)
{
    info.setIcon(
        QStringLiteral("image://icons/style/newStyle/pics/panel/properties_new_active.png"));
    info.setTitle(QObject::tr("Настройки"));
    // The right column gets the whole stack, so a later change of page happens inside it and the
    // view need not be told.
    view.left = menu;
    view.right = pages;
}

void SettingsSection::onActivated()
{
    accountPage->loadAccount();
    menu->updateVersion();
}

void SettingsSection::onReset()
{
    // The calls page is left out here; it loads its settings whenever the menu opens it.
    accountPage->reset();
    securityPage->hideTimeoutControls();
    languagePage->init();
}

void SettingsSection::watch(QWidget *widget)
{
    // Without a handler the widget is dropped, not remembered: one announced before
    // `widgetHandler` is set is not reported later.
    if (widgetHandler)
        widgetHandler->onWidgetActivated(widget);
}
