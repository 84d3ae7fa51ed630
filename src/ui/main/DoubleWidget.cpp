/*
 * Assembles the application area and routes outside events to its sections. The constructor puts
 * the controller's two layouts into a splitter, creates the sections, hands them to the controller
 * and then builds the bar on top of it. The contacts and chats sections share one ContactChatFlow,
 * so escape and window activation go to that flow, and only while one of the two is current.
 * Signals of the flow and the controller are passed on as the widget's own.
 */
#include "ui/main/DoubleWidget.h"

#include "admin/AdminSection.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZDBaseChat.h"
#include "notes/NoteSection.h"
#include "ou/CacheLists.h"
#include "ou/LinkGroup.h"
#include "ou/LinkUnit.h"
#include "ou/LinkUser.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionPanel.h"
#include "ui/main/ChatSection.h"
#include "ui/main/DeferredSection.h"
#include "ui/main/FilesSection.h"
#include "ui/main/SettingsSection.h"

#include <QLoggingCategory>
#include <QQmlEngine>
#include <QSplitter>
#include <QVBoxLayout>

// The area's category; it logs nothing so far.
Q_LOGGING_CATEGORY(lcDoubleWidget, "korvein.doubleWidget")

namespace {
// The organisation types the administration pages create and read.
void registerOrganisationTypes()
{
    // QML type registration holds for the whole process, while this widget can be built many
    // times, so only the first construction registers.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    using namespace logic::ou;
    const char *uri = "korvain";
    qmlRegisterType<OrganizationalUnit>(uri, 1, 0, "OrganizationalUnit");
    qmlRegisterType<LinkUnit>(uri, 1, 0, "LinkUnit");
    qmlRegisterType<SecurityGroup>(uri, 1, 0, "SecurityGroup");
    qmlRegisterType<LinkGroup>(uri, 1, 0, "LinkGroup");
    qmlRegisterType<User>(uri, 1, 0, "User");
    qmlRegisterType<LinkUser>(uri, 1, 0, "LinkUser");
    // Shown by the QML engine when a page tries to create one of the list types below; pages can
    // name these types but must get the objects from C++.
    const QString reason = QStringLiteral("can't creatable");
    qmlRegisterUncreatableType<CacheGroupList>(uri, 1, 0, "CacheGroupList", reason);
    qmlRegisterUncreatableType<CacheUnitList>(uri, 1, 0, "CacheUnitList", reason);
    qmlRegisterUncreatableType<CacheUserList>(uri, 1, 0, "CacheUserList", reason);
    qmlRegisterUncreatableType<CacheLinkGroupList>(uri, 1, 0, "CacheLinkGroupList", reason);
    qmlRegisterUncreatableType<CacheLinkUnitList>(uri, 1, 0, "CacheLinkUnitList", reason);
    qmlRegisterUncreatableType<CacheLinkUserList>(uri, 1, 0, "CacheLinkUserList", reason);
}
} // namespace

DoubleWidget::DoubleWidget(QWidget *parent)
    : QWidget(parent)
    , flow(parent)
    , controller(new AppSectionController)
{
    // Done before any section exists, so the types are known by the time a QML page that imports
    // them is loaded.
    registerOrganisationTypes();
    setStyleSheet(
        QString::fromUtf8(readFile(QStringLiteral(":/style/newStyle/qss/wnd/DoubleWidget.qss"))));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(1);
    // Neither column can be dragged away completely; the left one also keeps its minimum width of
    // 300.
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter);

    auto *leftWidget = new QWidget(this);
    leftWidget->setObjectName(QStringLiteral("leftWidget"));
    leftWidget->setMinimumWidth(300);
    auto *leftLayout = new QVBoxLayout(leftWidget);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    // The controller owns what appears in the columns; this widget only gives its layouts a place.
    leftLayout->addLayout(controller->leftLayout());

    auto *rightWidget = new QWidget(this);
    rightWidget->setObjectName(QStringLiteral("rightWidget"));
    auto *rightLayout = new QVBoxLayout(rightWidget);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addLayout(controller->rightLayout());

    splitter->addWidget(leftWidget);
    splitter->addWidget(rightWidget);

    // Connected before the sections are created and the first one is made current, so signals sent
    // during that work are passed on as well.
    connect(&flow, &ContactChatFlow::requestCall, this, &DoubleWidget::requestCall);
    connect(&flow, &ContactChatFlow::requestChatCall, this, &DoubleWidget::requestChatCall);
    connect(&flow, &ContactChatFlow::widgetCreated, this, &DoubleWidget::newWatchedWidget);
    connect(controller, &AppSectionController::widgetActivated, this,
            &DoubleWidget::newWatchedWidget);

    // Both chat sections get the address of the same flow, which is a member and so must not be
    // used by them after this widget is gone.
    chatsSection = new ChatSection(&flow, 2);
    // Their QML screens are built when first shown, not at every log-in.
    adminSection = new DeferredSection(
        QStringLiteral("image://icons/style/newStyle/pics/panel/admin_active.png"),
        QObject::tr("Админ"), [] { return new AdminSection; });
    notesSection =
        new DeferredSection(QStringLiteral("image://icons/style/newStyle/pics/panel/records.png"),
                            QObject::tr("Заметки"), [] { return new NoteSection; });
    contactsSection = new ChatSection(&flow, 0);
    settingsSection = new SettingsSection(this);

    // The bar shows them in this order.
    if (controller->visibleCount() == 0) {
        controller->addSection(contactsSection);
        controller->addSection(chatsSection);
        controller->addSection(adminSection);
        controller->addSection(new FilesSection);
        controller->addSection(notesSection);
        controller->addSection(settingsSection);
    }

    // Added to the left layout after the controller's columns, which places the bar below them.
    panel = new AppSectionPanel(controller, leftWidget);
    panel->setMinimumHeight(65);
    leftLayout->addWidget(panel, 0, Qt::AlignBottom);

    // Comes last, when the sections are registered and the bar exists; the area opens on the
    // chats.
    controller->setCurrent(chatsId());
}

DoubleWidget::~DoubleWidget()
{
    // The bar's bindings read the controller: it goes first, or they read a dying object.
    delete panel;
    // The flow is a member, so it is destroyed only after this body and is still there while the
    // controller goes.
    delete controller;
}

QVariant DoubleWidget::chatsId() const
{
    return chatsSection->info.id();
}

QVariant DoubleWidget::contactsId() const
{
    return contactsSection->info.id();
}

QVariant DoubleWidget::adminId() const
{
    return adminSection->info.id();
}

QVariant DoubleWidget::settingsId() const
{
    return settingsSection->info.id();
}

void DoubleWidget::onLogin(bool isAdmin)
{
    adminSection->info.setVisible(isAdmin);
    settingsSection->onLogin(isAdmin);
}

void DoubleWidget::onNotificationMessageClicked(ZDBaseChat *model)
{
    // The chats section is made current first, even if the contacts section was showing a
    // conversation, and the chat is then opened in it. A null model only switches the section.
    controller->setCurrent(chatsId());
    if (model)
        chatsSection->openChat(model);
}

void DoubleWidget::onPressEscape()
{
    // In the other sections the key is ignored here, so a conversation out of sight keeps its
    // state.
    if (conversationSectionCurrent())
        flow.pressEscape();
}

void DoubleWidget::onWindowActivated()
{
    // Reading is tied to visibility: with files or settings in front, activating the window must
    // not mark the open chat as read.
    if (conversationSectionCurrent())
        flow.markCurrentChatRead();
}

void DoubleWidget::onSettingsUpdated()
{
    // Turns the settings section's callback into a signal for whoever holds this widget.
    emit settingsUpdated();
}

bool DoubleWidget::conversationSectionCurrent() const
{
    // Compared by section id, since the controller reports the current section as a QVariant and
    // not as a pointer.
    const QVariant current = controller->current();
    return current == chatsId() || current == contactsId();
}
