#include "contacts/ContactListWidgetV2.h"

#include "app/ServerParameters.h"
#include "contacts/CLWv2ChatsProxyModel.h"
#include "contacts/CLWv2ContactsProxyModel.h"
#include "contacts/CLWv2GroupsProxyModel.h"
#include "contacts/CLWv2ItemDelegate.h"
#include "contacts/CLWv2Roles.h"
#include "contacts/Logging.h"
#include "contacts/PanelRowsModel.h"
#include "contacts/SearchProxyModel.h"
#include "contacts/StyleSheetText.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_SearchItem.h"
#include "contacts/ZD_User.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/UnsentNotice.h"
#include "ui/widgets/ZDSearchLineEdit.h"
#include "ui/widgets/ZDTextIconButton.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString styleDir = QStringLiteral(":/") + QStringLiteral("style/newStyle");
const QString addGroupIcon = QStringLiteral(":/style/newStyle/pics/contact-list/add_group.svg");

int ownAccountId()
{
    const ZD_User *me = ContactList::currentUser();
    return me ? me->id() : 0;
}

bool isOwnAccount(const ZD_User *user)
{
    const ZD_User *me = ContactList::currentUser();
    return me && user->id() == me->id();
}

PanelRow contactRow(const ZD_User *user, int ownId, int section)
{
    PanelRow row;
    row.setTitle(user->name())
        .setKind(CLWv2RowKind::Contact)
        .setVisible(true)
        .setText(user->login())
        .setOwnId(ownId)
        .setId(user->id())
        .setAuthType(int(user->authType()))
        .setStatus(int(user->status()))
        // Search rows carry it too: the move menu leaves out the group the contact is in.
        .setGroupId(user->groupId());
    if (section >= 0)
        row.setSection(section);
    return row;
}

PanelRow headerRow(const QString &title, int section)
{
    PanelRow row;
    row.setTitle(title).setKind(CLWv2RowKind::SearchHeader).setVisible(true).setSection(section);
    return row;
}

// The panel's list. Moving a widget under a style sheet restyles it, and a list view lays out
// every row, a size hint each, on every restyle: the application page is built hidden and moved
// twice before it is shown. Hidden, a restyle only marks the rows for a layout, done once when
// the view is shown or first asked where a row is.
class PanelListView : public QListView {
public:
    using QListView::QListView;

    // A left-button press, told before the view takes it; and its end, told after the view took
    // it: the release (true), or a move with the button up when the release never came (false).
    std::function<void(const QPoint &)> pressed;
    std::function<void(const QPoint &, bool)> released;

    void doItemsLayout() override
    {
        if (restyling) {
            scheduleDelayedItemsLayout();
            return;
        }
        QListView::doItemsLayout();
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && pressed)
            pressed(event->pos());
        QListView::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && pressed)
            pressed(event->pos());
        QListView::mouseDoubleClickEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) && released)
            released(event->pos(), false);
        QListView::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // What the click opens may run a nested event loop (a question), long enough for the
        // panel to go.
        const QPointer<PanelListView> self(this);
        QListView::mouseReleaseEvent(event);
        if (self && event->button() == Qt::LeftButton && released)
            released(event->pos(), true);
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::StyleChange || isVisible())
            return QListView::event(event);
        restyling = true;
        const bool handled = QListView::event(event);
        restyling = false;
        return handled;
    }

private:
    bool restyling = false;
};
} // namespace

ContactListWidgetV2::ContactListWidgetV2(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    setViewMode(0);
}

ContactListWidgetV2::~ContactListWidgetV2()
{
    qDeleteAll(foundItems);
}

void ContactListWidgetV2::buildUi()
{
    contactsModel = new PanelRowsModel(this);
    contactsProxy = new CLWv2ContactsProxyModel(this);
    contactsProxy->setSourceModel(contactsModel);
    contactsProxy->sort(0, Qt::AscendingOrder);
    chatsModel = new PanelRowsModel(this);
    chatsProxy = new CLWv2ChatsProxyModel(this);
    chatsProxy->setSourceModel(chatsModel);
    groupsModel = new PanelRowsModel(this);
    groupsProxy = new CLWv2GroupsProxyModel(this);
    groupsProxy->setSourceModel(groupsModel);
    searchModel = new PanelRowsModel(this);
    searchProxy = new SearchProxyModel(this);
    searchProxy->setDynamicSortFilter(false);
    searchProxy->setSourceModel(searchModel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);

    searchLine = new ZDSearchLineEdit(this);
    searchLine->setObjectName(QStringLiteral("search_line_edit"));
    connect(searchLine, &QLineEdit::textChanged, this, &ContactListWidgetV2::onSearchTextChanged);
    layout->addWidget(searchLine);

    createChatButton = new ZDTextIconButton(tr("Cоздать групповой чат"), addGroupIcon, this);
    connect(createChatButton, &ZDTextIconButton::clicked, this, &ContactListWidgetV2::sgAddChat);
    layout->addWidget(createChatButton);

    tabBar = new QWidget(this);
    auto *tabLayout = new QHBoxLayout(tabBar);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    contactsButton = new QToolButton(tabBar);
    contactsButton->setObjectName(QStringLiteral("contacts_btn"));
    contactsButton->setCheckable(true);
    contactsButton->setText(tr("Contacts"));
    groupsButton = new QToolButton(tabBar);
    groupsButton->setObjectName(QStringLiteral("groups_btn"));
    groupsButton->setCheckable(true);
    groupsButton->setText(tr("Groups"));
    tabLayout->addWidget(contactsButton, 0, Qt::AlignRight);
    tabLayout->addWidget(groupsButton, 0, Qt::AlignLeft);
    buttonGroup = new QButtonGroup(this);
    buttonGroup->addButton(contactsButton);
    buttonGroup->addButton(groupsButton);
    connect(buttonGroup, QOverload<QAbstractButton *, bool>::of(&QButtonGroup::buttonToggled), this,
            &ContactListWidgetV2::onPageButtonToggled);
    layout->addWidget(tabBar);

    createGroupButton = new ZDTextIconButton(tr("Создать группу"), addGroupIcon, this);
    connect(createGroupButton, &ZDTextIconButton::clicked, this,
            [this] { emit sgCreateGroupEditBox(); });
    layout->addWidget(createGroupButton);

    auto *view = new PanelListView(this);
    view->pressed = [this](const QPoint &pos) { holdRows(pos); };
    view->released = [this](const QPoint &pos, bool release) { onListReleased(pos, release); };
    listView = view;
    listView->setAttribute(Qt::WA_MouseTracking);
    listView->setFrameStyle(0);
    listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listView->installEventFilter(this);
    listView->setItemDelegate(new CLWv2ItemDelegate(this));
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(listView, 1);

    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(styleSheetText(styleDir + QStringLiteral("/qss/contactlist.qss")));
    connect(this, &ContactListWidgetV2::sgContextMenu, this, &ContactListWidgetV2::showContextMenu);

    listView->verticalScrollBar()->setStyleSheet(
        styleSheetText(styleDir + QStringLiteral("/qss/scrollbars.qss")));
    setStyleSheet(styleSheetText(styleDir + QStringLiteral("/qss/contactlistv2.qss")));

    ensurePolished();
    searchLine->ensurePolished();
}

ContactListWidgetV2::RowColours ContactListWidgetV2::rowColours() const
{
    return {item_bg_selected_color,    item_bg_hover_color,       item_text1_color,
            item_text1_selected_color, item_text2_color,          item_text2_selected_color,
            item_header_color,         item_header_bg_hover_color};
}

// ---- pages ----

void ContactListWidgetV2::onPageButtonToggled(QAbstractButton *button, bool checked)
{
    if (checked && button == contactsButton)
        setViewMode(0);
    else if (checked && button == groupsButton)
        setViewMode(1);
    searchLine->setFocus(Qt::OtherFocusReason);
}

void ContactListWidgetV2::setViewMode(int newMode)
{
    // Another page under a held button: the press was on none of its rows.
    if (heldProxy && newMode != press.page) {
        press.kind = -1;
        releaseRows();
    }
    if (newMode != 3 && !searchLine->text().isEmpty())
        searchLine->clear();
    previousViewMode = mode;
    mode = newMode;

    const auto checkPage = [this](QToolButton *checked) {
        const QSignalBlocker blockContacts(contactsButton);
        const QSignalBlocker blockGroups(groupsButton);
        checked->setChecked(true);
    };
    switch (newMode) {
    case 0:
        createChatButton->hide();
        createGroupButton->hide();
        tabBar->show();
        checkPage(contactsButton);
        showProxy(contactsProxy);
        sortProxy(contactsProxy);
        break;
    case 1:
        createChatButton->hide();
        createGroupButton->show();
        tabBar->show();
        checkPage(groupsButton);
        collapseAllGroups();
        showProxy(groupsProxy);
        break;
    case 2:
        createChatButton->show();
        createGroupButton->hide();
        tabBar->hide();
        showProxy(chatsProxy);
        sortProxy(chatsProxy);
        break;
    case 3:
        createChatButton->hide();
        createGroupButton->hide();
        tabBar->hide();
        showProxy(searchProxy);
        break;
    default:
        break;
    }
    connectItemClicks();
}

void ContactListWidgetV2::showProxy(QSortFilterProxyModel *proxy)
{
    QItemSelectionModel *old = listView->selectionModel();
    listView->setModel(proxy);
    // The view makes a new selection model per model and keeps the old one as its child.
    if (old && old != listView->selectionModel())
        old->deleteLater();
}

QSortFilterProxyModel *ContactListWidgetV2::currentProxy() const
{
    switch (mode) {
    case 0:
        return contactsProxy;
    case 1:
        return groupsProxy;
    case 2:
        return chatsProxy;
    case 3:
        return searchProxy;
    default:
        return nullptr;
    }
}

void ContactListWidgetV2::connectItemClicks()
{
    connect(listView, &QAbstractItemView::clicked, this, &ContactListWidgetV2::onItemClicked,
            Qt::UniqueConnection);
}

void ContactListWidgetV2::collapseAllGroups()
{
    const int rows = groupsModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = groupsModel->index(row);
        if (groupsModel->at(row).kind == CLWv2RowKind::GroupHeader)
            groupsModel->setData(index, false, CLWv2Role::Expanded);
        else
            groupsModel->setData(index, false, CLWv2Role::Visible);
    }
}

void ContactListWidgetV2::clearSelection()
{
    listView->clearSelection();
}

void ContactListWidgetV2::selectItem(QObject *item)
{
    if (!item || mode != 2)
        return;
    int row = -1;
    if (auto *user = qobject_cast<ZD_User *>(item))
        row = chatsModel->find(CLWv2RowKind::Contact, user->id());
    else if (auto *chat = qobject_cast<ZD_Chat *>(item))
        row = chatsModel->find(CLWv2RowKind::Chat, chat->id());
    if (row < 0)
        return;
    listView->selectionModel()->select(chatsProxy->mapFromSource(chatsModel->index(row)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Current);
}

void ContactListWidgetV2::removeSearchItem(ZDModelAbstract *contact)
{
    if (!contact || mode != 3)
        return;
    const int row = searchModel->find(CLWv2RowKind::Contact, contact->id());
    if (row >= 0)
        searchModel->removeRow(row);
}

void ContactListWidgetV2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    searchLine->setFocus(Qt::OtherFocusReason);
}

// ---- filling ----

void ContactListWidgetV2::setData(ContactList *list)
{
    qCInfo(lcContactListWidget) << "void ContactListWidgetV2::setData(ContactList*)";
    if (!putOff(Rebuild::Data, list))
        rebuild(Rebuild::Data, list);
    connect(list, &ContactList::sgItemNameChanged, this,
            &ContactListWidgetV2::setNewItemNameChanged, Qt::UniqueConnection);
    connect(list, &ContactList::sgChatLastTimeMsgChanged, this,
            &ContactListWidgetV2::setChatLastTimeMsgChanged, Qt::UniqueConnection);
    connect(list, &ContactList::sgChatUnreadCountChanged, this,
            &ContactListWidgetV2::setChatUnreadCount, Qt::UniqueConnection);
    connect(list, &ContactList::sgUserStatusChanged, this, &ContactListWidgetV2::setUserStatus,
            Qt::UniqueConnection);
    connect(list, &ContactList::sgUserAuthTypeChanged, this, &ContactListWidgetV2::setUserAuthType,
            Qt::UniqueConnection);
    // Rows of a list that is going away must not be acted on.
    connect(list, &ContactList::sgAboutToClear, this, &ContactListWidgetV2::dropRows,
            Qt::UniqueConnection);
    connect(list, &ContactList::sgBatchStarted, this, &ContactListWidgetV2::holdBatch,
            Qt::UniqueConnection);
    connect(list, &ContactList::sgBatchFinished, this, &ContactListWidgetV2::releaseBatch,
            Qt::UniqueConnection);
    // A new list comes after every (re)connection: answers to searches of the old one never do.
    searchesSent = searchesAnswered = currentSearch = 0;
}

void ContactListWidgetV2::updateContact(ContactList *list)
{
    qCInfo(lcContactListWidget) << "void ContactListWidgetV2::updateContact(ContactList*)";
    if (!putOff(Rebuild::Contact, list))
        rebuild(Rebuild::Contact, list);
}

void ContactListWidgetV2::updateGroup(ContactList *list)
{
    qCInfo(lcContactListWidget) << "void ContactListWidgetV2::updateGroup(ContactList*)";
    if (!putOff(Rebuild::Group, list))
        rebuild(Rebuild::Group, list);
}

void ContactListWidgetV2::updateChats(ContactList *list)
{
    qCInfo(lcContactListWidget) << "void ContactListWidgetV2::updateChats(ContactList*)";
    if (!putOff(Rebuild::Chats, list))
        rebuild(Rebuild::Chats, list);
}

void ContactListWidgetV2::rebuild(Rebuild what, ContactList *list)
{
    const ViewState kept = viewState();
    switch (what) {
    case Rebuild::Data:
        fillAll(list);
        break;
    case Rebuild::Contact:
        fillAll(list);
        setViewMode(mode);
        break;
    case Rebuild::Group:
        fillGroups(list->groups());
        if (mode == 1)
            setViewMode(1);
        break;
    case Rebuild::Chats:
        initChats(list->users(), list->chats());
        if (mode == 2)
            setViewMode(2);
        break;
    }
    restoreViewState(kept);
}

// ---- rows under a held button ----

// The server's changes keep coming while the user presses a row: moved there and then, the row
// would leave the pointer, and the release land on another conversation.
void ContactListWidgetV2::holdRows(const QPoint &pos)
{
    const QModelIndex index = listView->indexAt(pos);
    press.page = mode;
    press.kind = index.isValid() ? index.data(CLWv2Role::Kind).toInt() : -1;
    press.id = index.data(CLWv2Role::Id).toInt();
    press.rect = listView->visualRect(index);
    // A double click can come as a press too: the rows are held already.
    if (heldProxy)
        return;
    heldProxy = currentProxy();
    if (!heldProxy) {
        press = Press();
        return;
    }
    heldSort = false;
    qobject_cast<PanelRowsModel *>(heldProxy->sourceModel())->holdChanges(true);
}

void ContactListWidgetV2::onListReleased(const QPoint &pos, bool released)
{
    // Nothing held, or the click on the row pressed has been taken.
    if (!heldProxy)
        return;
    const Press pressed = press;
    releaseRows();
    // The view saw no click on the row pressed: rows came or went under the pointer all the
    // same. The pointer that stayed where it pressed still clicks that row.
    if (!released || pressed.kind < 0 || pressed.page != mode || !pressed.rect.contains(pos))
        return;
    QSortFilterProxyModel *proxy = currentProxy();
    auto *model = proxy ? qobject_cast<PanelRowsModel *>(proxy->sourceModel()) : nullptr;
    const int row = model ? model->find(pressed.kind, pressed.id) : -1;
    if (row < 0)
        return;
    const QModelIndex index = proxy->mapFromSource(model->index(row));
    if (index.isValid())
        onItemClicked(index);
}

void ContactListWidgetV2::releaseRows()
{
    if (!heldProxy)
        return;
    QSortFilterProxyModel *proxy = heldProxy;
    const bool sort = heldSort;
    QVector<Rebuild> rebuilds;
    rebuilds.swap(heldRebuilds);
    const QPointer<ContactList> list = heldList;
    heldProxy = nullptr;
    heldList.clear();
    press = Press();

    // The proxy sorts and filters the rows that changed as it would have then; the others
    // stay where they are.
    qobject_cast<PanelRowsModel *>(proxy->sourceModel())->holdChanges(false);
    if (sort)
        proxy->sort(0, Qt::AscendingOrder);
    for (Rebuild what : qAsConst(rebuilds)) {
        if (list)
            rebuild(what, list);
    }
}

bool ContactListWidgetV2::putOff(Rebuild what, ContactList *list)
{
    if (!heldProxy)
        return false;
    if (heldList != list)
        heldRebuilds.clear();
    heldList = list;
    if (!heldRebuilds.contains(what))
        heldRebuilds.append(what);
    return true;
}

// Sorting a page means calling its proxy's sort; the page under a held button is sorted on the
// release, a page changed in a batch once at its end.
void ContactListWidgetV2::sortProxy(QSortFilterProxyModel *proxy)
{
    if (proxy == heldProxy)
        heldSort = true;
    else if (batching)
        batchSorts.insert(proxy);
    else
        proxy->sort(0, Qt::AscendingOrder);
}

// ---- changes made together ----

void ContactListWidgetV2::holdBatch()
{
    if (batching)
        return;
    batching = true;
    for (PanelRowsModel *model : {contactsModel, chatsModel, groupsModel, searchModel})
        model->holdChanges(true);
}

void ContactListWidgetV2::releaseBatch()
{
    if (!batching)
        return;
    batching = false;
    for (PanelRowsModel *model : {contactsModel, chatsModel, groupsModel, searchModel})
        model->holdChanges(false);
    QSet<QSortFilterProxyModel *> sorts;
    sorts.swap(batchSorts);
    for (QSortFilterProxyModel *proxy : qAsConst(sorts))
        sortProxy(proxy);
}

// The models are rebuilt whole on every change the server reports; the user's view of them
// (which groups are unfolded, which row is selected) is carried over by id.
ContactListWidgetV2::ViewState ContactListWidgetV2::viewState() const
{
    ViewState state;
    const int rows = groupsModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const PanelRow &item = groupsModel->at(row);
        if (item.kind == CLWv2RowKind::GroupHeader && item.expanded)
            state.expandedGroups.insert(item.id);
    }
    const QModelIndexList selected = listView->selectionModel()
                                         ? listView->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (!selected.isEmpty()) {
        state.selectedKind = selected.first().data(CLWv2Role::Kind).toInt();
        state.selectedId = selected.first().data(CLWv2Role::Id).toInt();
    }
    return state;
}

void ContactListWidgetV2::restoreViewState(const ViewState &state)
{
    const int rows = groupsModel->rowCount();
    for (int row = 0; row < rows; ++row) {
        const PanelRow &item = groupsModel->at(row);
        if (item.kind == CLWv2RowKind::GroupHeader && state.expandedGroups.contains(item.id))
            setGroupExpanded(row, true);
    }

    QSortFilterProxyModel *proxy = currentProxy();
    if (state.selectedKind < 0 || !proxy || !listView->selectionModel())
        return;
    auto *model = qobject_cast<PanelRowsModel *>(proxy->sourceModel());
    const int row = model->find(state.selectedKind, state.selectedId);
    if (row < 0)
        return;
    // A selected contact that moved into a folded group: the group is unfolded to show it.
    if (model == groupsModel && !groupsModel->at(row).visible) {
        for (int at = row - 1; at >= 0; --at) {
            if (groupsModel->at(at).kind == CLWv2RowKind::GroupHeader) {
                setGroupExpanded(at, true);
                break;
            }
        }
    }
    const QModelIndex shown = proxy->mapFromSource(model->index(row));
    if (shown.isValid())
        listView->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
}

void ContactListWidgetV2::setGroupExpanded(int header, bool expanded)
{
    groupsModel->setData(groupsModel->index(header), expanded, CLWv2Role::Expanded);
    for (int row : groupsModel->memberRows(header))
        groupsModel->setData(groupsModel->index(row), expanded, CLWv2Role::Visible);
}

void ContactListWidgetV2::fillAll(ContactList *list)
{
    fillContacts(list->users());
    fillGroups(list->groups());
    initChats(list->users(), list->chats());
}

PanelRow ContactListWidgetV2::chatRow(const ZD_Chat *chat, int ownId) const
{
    PanelRow row;
    row.setTitle(chat->name())
        .setKind(CLWv2RowKind::Chat)
        .setVisible(true)
        .setText(ServerParameters::instance()->hiddenLogins() ? chat->ownerName()
                                                              : chat->ownerLogin())
        .setOwnId(ownId)
        .setId(chat->id())
        .setTime(chat->lastMessageTime())
        .setUnread(chat->unreadCount())
        .setOwnerId(chat->ownerId());
    return row;
}

void ContactListWidgetV2::fillContacts(const Users &users)
{
    contactsModel->clear();
    const int ownId = ownAccountId();
    QVector<PanelRow> rows;
    rows.reserve(users.size());
    for (const ZD_User *user : users) {
        if (isOwnAccount(user))
            continue;
        rows.append(contactRow(user, ownId, -1));
        rows.last().setUnread(user->unreadCount());
    }
    contactsModel->append(std::move(rows));
    sortProxy(contactsProxy);
}

void ContactListWidgetV2::fillGroups(const QVector<ZD_Group *> &groups)
{
    groupsModel->clear();
    const int ownId = ownAccountId();
    QVector<PanelRow> rows;
    for (const ZD_Group *group : groups) {
        // The header's member rows are the rows after it, up to the next header.
        PanelRow header;
        header.setTitle(group->name())
            .setKind(CLWv2RowKind::GroupHeader)
            .setVisible(true)
            .setExpanded(false)
            .setOwnId(ownId)
            .setId(group->id());
        rows.append(header);
        for (const ZD_User *member : group->members()) {
            if (isOwnAccount(member))
                continue;
            PanelRow row;
            row.setTitle(member->name())
                .setKind(CLWv2RowKind::Contact)
                .setVisible(false)
                .setText(member->login())
                .setOwnId(ownId)
                .setId(member->id())
                .setGroupId(member->groupId())
                .setAuthType(int(member->authType()))
                .setUnread(member->unreadCount())
                .setStatus(int(member->status()));
            rows.append(row);
        }
    }
    groupsModel->append(std::move(rows));
}

void ContactListWidgetV2::initChats(const Users &users, const Chats &chats)
{
    qCInfo(lcContactListWidget)
        << "void ContactListWidgetV2::initChats(const Users&, const Chats&)";
    chatsModel->clear();
    if (!ContactList::currentUser())
        return;
    const int ownId = ownAccountId();
    QVector<PanelRow> rows;
    rows.reserve(users.size() + chats.size());
    for (const ZD_User *user : users) {
        PanelRow row;
        row.setTitle(user->name())
            .setKind(CLWv2RowKind::Contact)
            .setVisible(true)
            .setOwnId(ownId)
            .setId(user->id())
            .setGroupId(user->groupId())
            .setAuthType(int(user->authType()))
            .setTime(user->lastMessageTime())
            .setUnread(user->unreadCount())
            .setStatus(int(user->status()));
        if (isOwnAccount(user))
            row.setTitle(tr("Favorites")).setFavorite(true);
        else
            row.setText(user->login());
        rows.append(row);
    }
    for (const ZD_Chat *chat : chats)
        rows.append(chatRow(chat, ownId));
    chatsModel->append(std::move(rows));
    sortProxy(chatsProxy);
}

void ContactListWidgetV2::dropRows()
{
    // A row pressed on belonged to the list going away.
    press.kind = -1;
    contactsModel->clear();
    groupsModel->clear();
    chatsModel->clear();
    clearSearchModel();
}

// ---- single values ----

void ContactListWidgetV2::setNewItemData(ZDModelAbstract *item, const QVariant &value, int role)
{
    qCInfo(lcContactListWidget)
        << "void ContactListWidgetV2::setNewItemData(ZDModelAbstract*, const QVariant&, int)"
        << role << value;
    const bool isTime = role == CLWv2Role::LastMessageTime;
    const bool isEpoch = isTime && value.toDateTime() == QDateTime::fromSecsSinceEpoch(0);

    // Writes the value into the row of `kind` showing the item; false when there is none.
    const auto write = [&value, role, item](PanelRowsModel *model, int kind) {
        const int row = model->find(kind, item->id());
        if (row < 0)
            return false;
        model->setData(model->index(row), value, role);
        return true;
    };
    if (qobject_cast<ZD_User *>(item)) {
        const bool contact = write(contactsModel, CLWv2RowKind::Contact);
        if (contact && role == Qt::DisplayRole) {
            sortProxy(contactsProxy);
            write(chatsModel, CLWv2RowKind::Contact);
        } else if (chatsModel->find(CLWv2RowKind::Contact, item->id()) >= 0) {
            if (isEpoch)
                return;
            write(chatsModel, CLWv2RowKind::Contact);
            if (isTime)
                sortProxy(chatsProxy);
        }
        write(groupsModel, CLWv2RowKind::Contact);
    } else if (qobject_cast<ZD_Chat *>(item)) {
        if (chatsModel->find(CLWv2RowKind::Chat, item->id()) < 0 || isEpoch)
            return;
        write(chatsModel, CLWv2RowKind::Chat);
        if (isTime)
            sortProxy(chatsProxy);
    } else if (qobject_cast<ZD_Group *>(item)) {
        write(groupsModel, CLWv2RowKind::GroupHeader);
    }
}

void ContactListWidgetV2::setNewItemNameChanged(ZDModelAbstract *model, QString name)
{
    // The own account's row is titled "Favorites", whatever its name.
    auto *user = qobject_cast<ZD_User *>(model);
    if (user && user->id() == ServerParameters::instance()->myUserId())
        return;
    setNewItemData(model, name, Qt::DisplayRole);
}

void ContactListWidgetV2::setChatLastTimeMsgChanged(ZDBaseChat *chat, QDateTime time)
{
    setNewItemData(chat, time, CLWv2Role::LastMessageTime);
}

void ContactListWidgetV2::setChatUnreadCount(ZDBaseChat *chat, int count)
{
    setNewItemData(chat, count, CLWv2Role::Unread);
}

void ContactListWidgetV2::setUserStatus(ZD_User *user, CLDeclarations::Status status)
{
    setNewItemData(user, int(status), CLWv2Role::Status);
}

void ContactListWidgetV2::setUserAuthType(ZD_User *user, CLDeclarations::AuthType authType)
{
    setNewItemData(user, int(authType), CLWv2Role::AuthType);
}

// ---- clicks ----

void ContactListWidgetV2::onItemClicked(const QModelIndex &index)
{
    // Nothing under the click (an empty list, or no current row): there is no row to act on.
    if (!index.isValid())
        return;
    const int kind = index.data(CLWv2Role::Kind).toInt();
    const int id = index.data(CLWv2Role::Id).toInt();
    // The own account's entry carries no authorisation of its own (the server sends none for
    // it): it is the favourites, never a stranger to add.
    const bool own = id != 0 && id == index.data(CLWv2Role::OwnId).toInt();
    const bool unknownContact =
        !own && index.data(CLWv2Role::AuthType).toInt() == CLDeclarations::Undefined;
    if (heldProxy) {
        // A press and its release are one click on the row pressed: a row that came under the
        // pointer in between is not clicked. The rows are let go before the click acts.
        if (press.page != mode || press.kind != kind || press.id != id)
            return;
        releaseRows();
    }
    switch (mode) {
    case 0:
        if (kind == CLWv2RowKind::Contact)
            openChatForRow(kind, id);
        break;
    case 1:
        if (kind == CLWv2RowKind::GroupHeader)
            toggleGroup(id);
        else if (kind == CLWv2RowKind::Contact)
            openChatForRow(kind, id);
        break;
    case 2:
        if (kind == CLWv2RowKind::Chat)
            openChatForRow(kind, id);
        else if (kind == CLWv2RowKind::Contact && !unknownContact)
            openChatForRow(kind, id);
        else
            askToAddContact(id);
        break;
    case 3:
        if (kind == CLWv2RowKind::Chat || (kind == CLWv2RowKind::Contact && !unknownContact))
            openChatForRow(kind, id);
        else if (kind != CLWv2RowKind::SearchHeader)
            askToAddContact(id);
        break;
    default:
        break;
    }
}

// The conversation of a row, by the row's kind and id.
void ContactListWidgetV2::openChatForRow(int kind, int id)
{
    ZDBaseChat *item = ContactList::instance()->findItem(id, kind == CLWv2RowKind::Chat ? 1 : 0);
    if (item)
        emit sgOpenChat(item);
}

void ContactListWidgetV2::toggleGroup(int groupId)
{
    const int header = groupsModel->find(CLWv2RowKind::GroupHeader, groupId);
    if (header >= 0)
        setGroupExpanded(header, !groupsModel->at(header).expanded);
}

bool ContactListWidgetV2::confirm(const QString &title, const QString &text)
{
    HeapModal<QMessageBox> box(QMessageBox::Question, title, text,
                               QMessageBox::Yes | QMessageBox::No, this);
    box->button(QMessageBox::Yes)->setText(tr("Да"));
    box->button(QMessageBox::No)->setText(tr("Нет"));
    // A box that went took the list with it (a log-out): nothing was confirmed.
    return box.exec() == QMessageBox::Yes && box;
}

void ContactListWidgetV2::askToAddContact(int id)
{
    if (!confirm(tr("Подтверждение действия"),
                 tr("Добавить пользователя в список контактов и отправить запрос на авторизацию?")))
        return;
    addFoundContact(id);
}

void ContactListWidgetV2::addFoundContact(int id)
{
    // Without a connection the search stays as typed, for the user to add the contact again.
    if (!UnsentNotice::canSendOrWarn(this, tr("Контакт не добавлен. Добавьте его ещё раз, когда "
                                              "соединение восстановится.")))
        return;
    emit sgAddContact(id, true);
    searchLine->clear();
}

bool ContactListWidgetV2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == listView && event->type() == QEvent::StyleChange) {
        if (auto *rows = qobject_cast<CLWv2ItemDelegate *>(listView->itemDelegate()))
            rows->forgetSizes();
    }
    // A list hidden under a held button (its section left) sees no release.
    if (watched == listView && event->type() == QEvent::Hide && heldProxy) {
        press.kind = -1;
        releaseRows();
        return false;
    }
    if (watched == listView && event->type() == QEvent::ContextMenu) {
        // Only the menu: a right click neither opens the row nor folds a group. A click with
        // the mouse is about the row under it (none over the empty space below the rows); the
        // menu key about the current row.
        auto *request = static_cast<QContextMenuEvent *>(event);
        QModelIndex index = listView->currentIndex();
        if (request->reason() == QContextMenuEvent::Mouse)
            index = listView->indexAt(listView->viewport()->mapFrom(listView, request->pos()));
        emit sgContextMenu(index, request->globalPos());
        return true;
    }
    return false;
}

// ---- context menu ----

void ContactListWidgetV2::showContextMenu(QModelIndex index, QPoint pos)
{
    contextMenu->clear();
    entryActs.clear();
    // The submenu of the previous request is a child of the menu; it would pile up.
    delete moveMenu;

    // An invalid index reads as a contact with id 0; there is no row to offer entries for.
    if (mode >= 0 && mode <= 3 && index.isValid()) {
        const int kind = index.data(CLWv2Role::Kind).toInt();
        const int own = index.data(CLWv2Role::OwnId).toInt();
        const int id = index.data(CLWv2Role::Id).toInt();
        const bool contact = kind == CLWv2RowKind::Contact;
        const int auth = contact ? index.data(CLWv2Role::AuthType).toInt() : 0;
        const int group = contact ? index.data(CLWv2Role::GroupId).toInt() : 0;
        switch (kind) {
        case CLWv2RowKind::Contact:
            addContactEntries(id, own, auth, group);
            break;
        case CLWv2RowKind::GroupHeader:
            if (id != 0) {
                addEntry(tr("Изменить"), [this, id] { emit sgGroupEditBox(id); });
                addEntry(tr("Удалить"), [this, id] {
                    if (confirm(tr("Удаление группы"),
                                tr("Вы уверены, что хотите удалить группу?")))
                        emit sgDeleteGroup(id);
                });
            }
            break;
        case CLWv2RowKind::Chat:
            addChatEntries(id, own, index.data(CLWv2Role::OwnerId).toInt());
            break;
        case CLWv2RowKind::FoundUser:
            addEntry(tr("Добавить в контакт-лист"), [this, id] { addFoundContact(id); });
            break;
        default:
            break;
        }
    }
    // An entry acts once the menu is closed: the list, and the menu with it, may go while the
    // entry's question is open, and must not go from inside the menu's own signal. A menu that
    // went chose nothing.
    QAction *chosen = ModalHooks::exec(*contextMenu, pos);
    if (!chosen)
        return;
    const std::function<void()> act = entryActs.value(chosen);
    entryActs.clear();
    if (act)
        act();
}

void ContactListWidgetV2::addEntry(const QString &text, std::function<void()> act)
{
    entryActs.insert(contextMenu->addAction(text), std::move(act));
}

void ContactListWidgetV2::addContactEntries(int id, int own, int auth, int group)
{
    const bool isOwn = id == own;
    const bool historyPage = mode == 2 || mode == 3;
    if (!isOwn && mode != 2) {
        addEntry(tr("Удалить"), [this, id] {
            if (confirm(tr("Удаление контакта"), tr("Вы уверены, что хотите удалить контакт?")))
                emit deleteContact(id);
        });
    }
    if (!isOwn) {
        QList<QPair<int, QString>> groups;
        emit sgGetGroupList(group, [&groups](int groupId, QString name) {
            groups.append(qMakePair(groupId, name));
        });
        moveMenu = new QMenu(tr("Переместить в группу"), contextMenu);
        for (const auto &entry : qAsConst(groups))
            moveMenu->addAction(entry.second)->setData(entry.first);
        connect(moveMenu, &QMenu::triggered, this, [this, id](QAction *action) {
            emit sgMoveUserToGroup(id, action->data().toInt());
        });
        contextMenu->addMenu(moveMenu);
    }
    if (historyPage) {
        addEntry(tr("Очистить переписку"), [this, id] {
            if (confirm(tr("Очистить переписку"),
                        tr("Вы уверены, что хотите очистить историю переписки?")))
                emit sgDeleteHistoryUser(id);
        });
        addEntry(tr("Пометить как прочитанное"), [this, id] { emit sgReadAll(id, QList<int>()); });
    }
    if (auth != CLDeclarations::Authed && !isOwn) {
        addEntry(tr("Запросить авторизацию"), [this, id] { emit sgUserSubscribeRequest(id); });
    }
}

void ContactListWidgetV2::addChatEntries(int id, int own, int owner)
{
    const auto deleteChat = [this, id] {
        if (confirm(tr("Удаление чата"), tr("Вы уверены, что хотите удалить чат?")))
            emit sgDeleteChat(id);
    };
    if (owner == own) {
        addEntry(tr("Редактировать чат"), [this, id] { emit sgEditChatRequest(id); });
        addEntry(tr("Удалить чат"), deleteChat);
    } else {
        addEntry(tr("Покинуть чат"), deleteChat);
    }
    addEntry(tr("Очистить переписку"), [this, id] {
        if (confirm(tr("Очистить переписку"),
                    tr("Вы уверены, что хотите очистить историю переписки?")))
            emit sgClearChat(id);
    });
    addEntry(tr("Пометить как прочитанное"), [this, id] { emit sgReadAllChat(id, QList<int>()); });
    addEntry(tr("Информация о чате"), [this, id] { emit sgOpenChatInfo(id); });
}

// ---- search ----

void ContactListWidgetV2::clearSearchModel()
{
    searchModel->clear();
    releaseFoundItems(foundItems);
    foundItems.clear();
}

void ContactListWidgetV2::releaseFoundItems(const QList<ZD_SearchItem *> &found)
{
    for (ZD_SearchItem *item : found)
        item->deleteLater();
}

void ContactListWidgetV2::onSearchTextChanged(const QString &text)
{
    if (text.isEmpty()) {
        currentSearch = 0;
        if (searchActive) {
            searchActive = false;
            setViewMode(previousViewMode);
        }
        return;
    }
    searchActive = true;
    clearSearchModel();

    // Compared without case in place: a lowered copy of every name and login at every keystroke
    // cost most of it over a large list.
    const QString &s = text;
    const bool hiddenLogins = ServerParameters::instance()->hiddenLogins();
    const int ownId = ownAccountId();

    QList<ZD_User *> users;
    emit sgGetLocalSearch([&](ContactList *list) {
        for (ZD_User *user : list->users()) {
            if (list->isMyId(user->id()))
                continue;
            const QString &login = user->login();
            if (user->name().contains(s, Qt::CaseInsensitive) ||
                login.compare(s, Qt::CaseInsensitive) == 0 ||
                (!hiddenLogins && login.contains(s, Qt::CaseInsensitive)))
                users.append(user);
        }
    });
    QVector<PanelRow> rows;
    if (!users.isEmpty()) {
        rows.reserve(users.size() + 1);
        rows.append(headerRow(tr("Найдено локально"), CLWv2SearchSection::Local));
        for (const ZD_User *user : qAsConst(users))
            rows.append(contactRow(user, ownId, CLWv2SearchSection::Local));
    }

    QList<ZD_Chat *> chats;
    emit sgGetLocalSearch([&](ContactList *list) {
        for (ZD_Chat *chat : list->chats()) {
            if (chat->name().contains(s, Qt::CaseInsensitive))
                chats.append(chat);
        }
    });
    if (!chats.isEmpty()) {
        rows.append(headerRow(tr("Чаты"), CLWv2SearchSection::Chats));
        for (const ZD_Chat *chat : qAsConst(chats))
            rows.append(chatRow(chat, ownId).setSection(CLWv2SearchSection::Chats));
    }
    searchModel->append(std::move(rows));

    if (mode != 3)
        setViewMode(3);
    // Once sorted, the proxy sorts the rows as they come in; sorting again would double the
    // cost of a keystroke over a large list.
    if (searchProxy->sortColumn() != 0)
        sortProxy(searchProxy);

    if (text.size() >= ServerParameters::instance()->searchLength()) {
        currentSearch = ++searchesSent;
        emit sgGetGlobalSearch(text);
    } else {
        currentSearch = 0;
    }
}

void ContactListWidgetV2::setGlobalSearchResponse(SearchList list)
{
    // More answers than searches: none of ours; it cannot be matched to a text.
    bool current = false;
    if (searchesAnswered < searchesSent) {
        ++searchesAnswered;
        current = searchesAnswered == currentSearch;
    }
    if (!current || mode != 3 || list.isEmpty()) {
        releaseFoundItems(list.globalResults);
        return;
    }

    const int ownId = ownAccountId();
    QVector<PanelRow> rows;
    if (!list.globalResults.isEmpty()) {
        rows.append(headerRow(tr("Найдено Глобально"), CLWv2SearchSection::Global));
        for (ZD_SearchItem *item : qAsConst(list.globalResults)) {
            PanelRow row;
            row.setTitle(item->name())
                .setKind(CLWv2RowKind::FoundUser)
                .setVisible(true)
                .setOwnId(ownId)
                .setId(item->id())
                .setSection(CLWv2SearchSection::Global);
            rows.append(row);
            foundItems.append(item);
        }
    } else if (searchProxy->rowCount() == 0 && !list.localResults.isEmpty()) {
        rows.append(headerRow(tr("Найдено Глобально"), CLWv2SearchSection::Global));
        for (const ZD_User *user : qAsConst(list.localResults))
            rows.append(contactRow(user, ownId, CLWv2SearchSection::Global));
    }
    searchModel->append(std::move(rows));
    sortProxy(searchProxy);
}
