#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ContactList.h"
#include "contacts/SearchList.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVector>
#include <QWidget>

#include <functional>

class CLWv2ChatsProxyModel;
class CLWv2ContactsProxyModel;
class CLWv2GroupsProxyModel;
class PanelRowsModel;
struct PanelRow;
class QAbstractButton;
class QButtonGroup;
class QListView;
class QMenu;
class QSortFilterProxyModel;
class QToolButton;
class SearchProxyModel;
class ZDBaseChat;
class ZDModelAbstract;
class ZDSearchLineEdit;
class ZDTextIconButton;
class ZD_Group;
class ZD_SearchItem;
class ZD_User;

// The contact panel: a search line over one list that shows contacts, contact groups, chats or
// search results. The rows hold copies of the items' values; the panel only emits requests.
class ContactListWidgetV2 : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor item_bg_selected_color MEMBER item_bg_selected_color)
    Q_PROPERTY(QColor item_bg_hover_color MEMBER item_bg_hover_color)
    Q_PROPERTY(QColor item_text1_color MEMBER item_text1_color)
    Q_PROPERTY(QColor item_text1_selected_color MEMBER item_text1_selected_color)
    Q_PROPERTY(QColor item_text2_color MEMBER item_text2_color)
    Q_PROPERTY(QColor item_text2_selected_color MEMBER item_text2_selected_color)
    Q_PROPERTY(QColor item_header_color MEMBER item_header_color)
    Q_PROPERTY(QColor item_header_bg_hover_color MEMBER item_header_bg_hover_color)
public:
    using Users = ContactList::Users;
    using Chats = ContactList::Chats;

    // The colours the rows are painted in, as the style sheet set them.
    struct RowColours {
        QColor bgSelected;
        QColor bgHover;
        QColor text1;
        QColor text1Selected;
        QColor text2;
        QColor text2Selected;
        QColor header;
        QColor headerBgHover;
    };

    explicit ContactListWidgetV2(QWidget *parent = nullptr);
    ~ContactListWidgetV2() override;

    void setData(ContactList *list);
    void updateContact(ContactList *list);
    void updateGroup(ContactList *list);
    void updateChats(ContactList *list);

    int viewMode() const { return mode; }
    void setViewMode(int mode);
    void clearSelection();
    void selectItem(QObject *item);
    void removeSearchItem(ZDModelAbstract *contact);

    void fillAll(ContactList *list);
    void fillContacts(const Users &users);
    void fillGroups(const QVector<ZD_Group *> &groups);
    void initChats(const Users &users, const Chats &chats);
    void setNewItemData(ZDModelAbstract *item, const QVariant &value, int role);

    RowColours rowColours() const;

public slots:
    void setGlobalSearchResponse(SearchList list);

signals:
    void sgOpenChat(ZDBaseChat *chat);
    void sgOpenWndInvite();
    void sgAddChat();
    void sgCreateGroupEditBox(ZD_Group *group = nullptr);
    void sgAddContact(int id, bool openAfter);
    void sgMassMailing();
    void sgGetLocalSearch(std::function<void(ContactList *)> getLocal);
    void sgGetGlobalSearch(QString text);
    void sgContextMenu(QModelIndex index, QPoint pos);
    void deleteContact(int id);
    void sgDeleteHistoryUser(int id);
    void sgMoveUserToGroup(int id, int groupId);
    void sgUserSubscribeRequest(int id);
    void sgReadAll(int id, QList<int> messages);
    void sgGroupEditBox(int groupId);
    void sgDeleteGroup(int groupId);
    void sgReadAllChat(int id, QList<int> messages);
    void sgEditChatRequest(int chatId);
    void sgClearChat(int chatId);
    void sgDeleteChat(int chatId);
    void sgOpenChatInfo(int chatId);
    void sgGetGroupList(int groupId, std::function<void(int, QString)> addGroup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void setNewItemNameChanged(ZDModelAbstract *model, QString name);
    void setChatLastTimeMsgChanged(ZDBaseChat *chat, QDateTime time);
    void setChatUnreadCount(ZDBaseChat *chat, int count);
    void setUserStatus(ZD_User *user, CLDeclarations::Status status);
    void setUserAuthType(ZD_User *user, CLDeclarations::AuthType authType);
    void onSearchTextChanged(const QString &text);
    void onItemClicked(const QModelIndex &index);
    void showContextMenu(QModelIndex index, QPoint pos);

private:
    // What a rebuild of the models would lose: the unfolded groups and the selected row.
    struct ViewState {
        QSet<int> expandedGroups;
        int selectedKind = -1; // none selected
        int selectedId = 0;
    };
    ViewState viewState() const;
    void restoreViewState(const ViewState &state);
    void setGroupExpanded(int header, bool expanded);

    // What each update entry point rebuilds: setData, updateContact, updateGroup, updateChats.
    enum class Rebuild { Data, Contact, Group, Chats };
    void rebuild(Rebuild what, ContactList *list);

    // While the left button is held on the list its rows stay where they are: the page's proxy
    // hears of no changed row, sorts are not done, rebuilds wait; all of it comes on the release.
    void holdRows(const QPoint &pos);
    void onListReleased(const QPoint &pos, bool released);
    void releaseRows();
    bool putOff(Rebuild what, ContactList *list);
    void sortProxy(QSortFilterProxyModel *proxy);
    // A batch of the list's changes: its rows are told and its pages sorted once, at its end.
    void holdBatch();
    void releaseBatch();

    void buildUi();
    void onPageButtonToggled(QAbstractButton *button, bool checked);
    void connectItemClicks();
    void collapseAllGroups();
    void showProxy(QSortFilterProxyModel *proxy);
    QSortFilterProxyModel *currentProxy() const;
    void openChatForRow(int kind, int id);
    void toggleGroup(int groupId);
    void askToAddContact(int id);
    void addFoundContact(int id);
    bool confirm(const QString &title, const QString &text);
    // An entry of the context menu, with what it does once chosen.
    void addEntry(const QString &text, std::function<void()> act);
    void addContactEntries(int id, int own, int auth, int group);
    void addChatEntries(int id, int own, int owner);
    void dropRows();
    void clearSearchModel();
    void releaseFoundItems(const QList<ZD_SearchItem *> &found);

    PanelRow chatRow(const ZD_Chat *chat, int ownId) const;

    int mode = 0;
    int previousViewMode = 0;
    ZDSearchLineEdit *searchLine = nullptr;
    bool searchActive = false;
    QListView *listView = nullptr;
    QWidget *tabBar = nullptr;
    QToolButton *contactsButton = nullptr;
    QToolButton *groupsButton = nullptr;
    QButtonGroup *buttonGroup = nullptr;
    ZDTextIconButton *createChatButton = nullptr;
    ZDTextIconButton *createGroupButton = nullptr;
    QMenu *contextMenu = nullptr;
    QPointer<QMenu> moveMenu; // the group submenu of the last request, replaced by the next
    QHash<QAction *, std::function<void()>> entryActs; // the entries of the last request

    PanelRowsModel *contactsModel = nullptr;
    PanelRowsModel *groupsModel = nullptr;
    PanelRowsModel *chatsModel = nullptr;
    PanelRowsModel *searchModel = nullptr;
    CLWv2ContactsProxyModel *contactsProxy = nullptr;
    CLWv2GroupsProxyModel *groupsProxy = nullptr;
    CLWv2ChatsProxyModel *chatsProxy = nullptr;
    SearchProxyModel *searchProxy = nullptr;

    // The row a held left button was pressed on, by what it shows (kind -1: none), on which page,
    // and where it was in the view's viewport then. A press and its release are one click on it.
    struct Press {
        int page = -1;
        int kind = -1;
        int id = 0;
        QRect rect;
    };
    Press press;
    QSortFilterProxyModel *heldProxy = nullptr; // the page's proxy while rows are held
    bool heldSort = false;                      // a sort of it was asked for meanwhile
    // Inside a batch of the list's changes: the rows are held, the sorts put off to its end.
    bool batching = false;
    QSet<QSortFilterProxyModel *> batchSorts;
    QVector<Rebuild> heldRebuilds;
    QPointer<ContactList> heldList;

    // The found users of the answer shown; they go with the rows that show them.
    QList<ZD_SearchItem *> foundItems;
    // Answers come back in the order the searches were sent; only the answer to the search made
    // for the text now in the line is shown (0: no search stands for it).
    int searchesSent = 0;
    int searchesAnswered = 0;
    int currentSearch = 0;

    QColor item_bg_selected_color;
    QColor item_bg_hover_color;
    QColor item_text1_color;
    QColor item_text1_selected_color;
    QColor item_text2_color;
    QColor item_text2_selected_color;
    QColor item_header_color;
    QColor item_header_bg_hover_color;
};
