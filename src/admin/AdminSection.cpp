/*
 * Builds a list column and a stack of pages around one Director and joins them by signals: a
 * request from the list raises the matching page, hands it its object and turns it to the main or
 * help view. Each add method creates one page and makes that page's connections. The code relies
 * on the order in which slots are connected, and on the Director outliving the QML in both
 * columns.
 */
#include "admin/AdminSection.h"

#include "admin/AdministrationWidget.h"
#include "admin/GroupWidget.h"
#include "admin/UnitWidget.h"
#include "admin/UserWidget.h"
#include "ou/OrganizationalUnit.h"
#include "ou/SecurityGroup.h"
#include "ou/User.h"
#include "ui/main/AppSectionView.h"
#include "ui/widgets/QPaintedWidgetClick.h"

#include <QObject>
#include <QStackedWidget>

namespace {
const QString icon = QStringLiteral("image://icons/style/newStyle/pics/panel/admin_active.png");
}

// The list's constructor already uses the Director and isSimple, so both must stay declared ahead
// of left in the header: members are built in declaration order.
AdminSection::AdminSection(View view)
    : isSimple(view == View::Simple)
    , right(new QStackedWidget)
    , left(new AdministrationWidget(&m_director, isSimple))
{
    auto *blank = new QPaintedWidgetClick;
    right->addWidget(blank);
    right->setCurrentWidget(blank);
    if (!isSimple) {
        addUnitPage();
        addGroupPage();
    }
    // Makes itself current, so the simple view starts on it; there the search below finds no unit
    // page and changes nothing.
    addUserPage();
    // The full view opens on its units tab.
    if (auto *units = right->findChild<UnitWidget *>())
        right->setCurrentWidget(units);
    // Qt runs slots in the order they were connected, so this must follow the add calls: on
    // reloadAll each page clears its context before getAllList is called.
    QObject::connect(left, &AdministrationWidget::reloadAll, &m_director,
                     &logic::ou::Director::getAllList);
}

// An empty URL unloads the QML while m_director, destroyed only after this body, can still serve
// its bindings. Both columns must therefore still exist when the section is deleted.
AdminSection::~AdminSection()
{
    // The area deletes the two columns after the section: their QML goes with the Director.
    left->setSource(QUrl());
    for (BaseRightWidget *page : right->findChildren<BaseRightWidget *>())
        page->setSource(QUrl());
}

void AdminSection::initView(AppSectionView &view)
{
    if (info.icon() != icon)
        info.setIcon(icon);
    const QString title = QObject::tr("Админ");
    if (info.title() != title)
        info.setTitle(title);
    view.left = left;
    view.right = right;
}

void AdminSection::onActivated()
{
    // Skips the list's reloadAll signal, so the pages' clearContext does not run on this path.
    m_director.getAllList();
}

void AdminSection::addUserPage()
{
    auto *page = new UserWidget(&m_director, isSimple);
    right->addWidget(page);
    right->setCurrentWidget(page);
    // The page is the context: the two columns are deleted by the area in no fixed order.
    QStackedWidget *stack = right;
    // Captures the two pointers by value and not the section, because the columns outlive it.
    auto show = [stack, page] { stack->setCurrentWidget(page); };
    QObject::connect(left, &AdministrationWidget::changeUserPage, page, [show, page] {
        show();
        page->setHelpPage();
    });
    QObject::connect(left, &AdministrationWidget::addUser, page, [show, page] {
        show();
        page->setEmptyUser();
        page->setMainPage();
    });
    // The user is null when QML passed something that is not a User, as onSelectUser forwards its
    // cast unchecked.
    QObject::connect(left, &AdministrationWidget::selectUser, page,
                     [show, page](logic::ou::User *user) {
                         show();
                         page->setUser(user);
                         page->setMainPage();
                     });
    // Does not call show(): the page turns to its help view, but whichever page is on top of the
    // stack stays there.
    QObject::connect(left, &AdministrationWidget::deleteUser, page,
                     [page] { page->setHelpPage(); });
    QObject::connect(left, &AdministrationWidget::createInvite, page,
                     [page] { page->createInvite(); });
    QObject::connect(left, &AdministrationWidget::reloadAll, page, &UserWidget::clearContext);
    QObject::connect(&m_director, &logic::ou::Director::beginResetData, page,
                     &BaseRightWidget::setHelpPage);
}

void AdminSection::addUnitPage()
{
    auto *page = new UnitWidget(&m_director);
    right->addWidget(page);
    QStackedWidget *stack = right;
    logic::ou::Director *director = &m_director;
    auto show = [stack, page] { stack->setCurrentWidget(page); };
    QObject::connect(left, &AdministrationWidget::changeUnitPage, page, [show, page] {
        show();
        page->setHelpPage();
    });
    QObject::connect(left, &AdministrationWidget::addUnit, page, [show, page] {
        show();
        page->setEmptyUnit();
        page->setMainPage();
    });
    QObject::connect(left, &AdministrationWidget::selectUnit, page,
                     [show, page](logic::ou::OrganizationalUnit *unit) {
                         show();
                         page->setUnit(unit);
                         page->setMainPage();
                     });
    // The signal carries no unit, so the root is asked for on each click and not kept from
    // construction, when nothing has been loaded through this section.
    QObject::connect(left, &AdministrationWidget::selectRoot, page, [show, page, director] {
        show();
        page->setUnit(director->rootUnit());
        page->setMainPage();
    });
    QObject::connect(left, &AdministrationWidget::deleteUnit, page,
                     [page] { page->setHelpPage(); });
    QObject::connect(left, &AdministrationWidget::reloadAll, page, &UnitWidget::clearContext);
    QObject::connect(&m_director, &logic::ou::Director::beginResetData, page,
                     &BaseRightWidget::setHelpPage);
}

void AdminSection::addGroupPage()
{
    auto *page = new GroupWidget(&m_director);
    right->addWidget(page);
    QStackedWidget *stack = right;
    auto show = [stack, page] { stack->setCurrentWidget(page); };
    QObject::connect(left, &AdministrationWidget::changeGroupPage, page, [show, page] {
        show();
        page->setHelpPage();
    });
    QObject::connect(left, &AdministrationWidget::addGroup, page, [show, page] {
        show();
        page->setEmptyGroup();
        page->setMainPage();
    });
    QObject::connect(left, &AdministrationWidget::selectGroup, page,
                     [show, page](logic::ou::SecurityGroup *group) {
                         show();
                         page->setGroup(group);
                         page->setMainPage();
                     });
    // Runs only after deleteGroup on the Director has returned true. The handler ignores the
    // signal's group pointer, so it does not depend on the object still existing.
    QObject::connect(left, &AdministrationWidget::deleteGroup, page,
                     [page] { page->setHelpPage(); });
    QObject::connect(left, &AdministrationWidget::reloadAll, page, &GroupWidget::clearContext);
    QObject::connect(&m_director, &logic::ou::Director::beginResetData, page,
                     &BaseRightWidget::setHelpPage);
}
