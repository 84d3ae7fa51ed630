// The pages behind the sections, walked as tst_pagesfit walks the window's own pages: every page
// and dialog of the conversations, the calls, the vault and the administration, in both
// interface languages, at the main window's smallest and default size (a window of its own at
// its own), has nothing clipped and nothing past the window's edge (PagesFit.h). Two programs
// are built from this file: tst_conversationsfit walks the conversations and the calls,
// tst_adminvaultfit (KORVAIN_WALK_ADMINISTRATIVE) the vault and the administration. The contact
// list is tests/contacts' fixture, the organisation tests/ou's; the vault holds one entry of each
// kind. Pictures of every page land in the binary folder (or in KORVAIN_SHOTS).
#include "MainWindowTestMain.h"
#include "PagesFit.h"

#include "../conversations/ChatFixtures.h"
#include "../ou/OrganisationFixture.h"

#include "admin/AdministrationWidget.h"
#include "admin/UserWidget.h"
#include "calls/CallWidget.h"
#include "calls/ChatCallWidget.h"
#include "contacts/ContactListWidgetV2.h"
#include "conversations/Msg_SD_Widget.h"
#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/Director.h"
#include "notes/EntityWidget.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NoteListWidget.h"
#include "notes/Storage.h"
#include "ou/Director.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QDialog>
#include <QMenu>
#include <QQmlContext>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>

using namespace groupchat;

namespace {

// Where the page shows: the main window's page in front, or a window of its own (a pop-up menu
// at its size, a call window at its smallest and default size, a modal dialog at its size while
// `open` runs it).
enum class Shown { Page, Popup, Window, Modal };

// What a row hands back to the test. The defaults mean the page in front of the main window; a
// pop-up or a window of its own comes in `window`, and a modal dialog as `open`, which the test
// runs once it is ready to answer it.
struct Shows {
    Shown where = Shown::Page;
    QWidget *window = nullptr;
    std::function<void()> open;
};

using ShowPage = std::function<Shows(MainWindow &)>;

// Boris and this chat come from the fixture list that initTestCase() loads; the chat's keys are
// set there as well, before a row opens it.
const int BorisId = 6;
const int OwnChat = 24;
// The user the "admin-user" row opens, so the organisation from loadOrganisation() has to contain
// this id.
enum : int { Smith = 22 };

// Asking for the panel also brings the conversations section to the front, so a row that starts
// here does not depend on the section the last one left.
ContactListWidgetV2 *contactPanel(MainWindow &window)
{
    return pagesfit::applicationArea(window, 1)->chatFlow()->listWidget;
}

// The dialog with Anna, with a few messages.
UserMessageWidget *annasDialog(MainWindow &window)
{
    Wnd_MsgHistory *conversations = pagesfit::applicationArea(window, 1)->chatFlow()->historyWindow;
    ZD_User *anna = ContactList::instance()->findUser(AnnaId);
    // The page is opened through the panel's own signal, so it takes the way the window has
    // connected for it; only then is the page asked for.
    emit contactPanel(window)->sgOpenChat(anna);
    UserMessageWidget *page = conversations->userPage(anna);
    // Several rows open this dialog in the same window. The messages go in only while it is empty,
    // so they are not added twice.
    if (page && page->chatModel()->rowCount() == 0) {
        QJsonArray records;
        const QStringList texts{"Привет! Как дела с отчётом?", "Почти готов, пришлю вечером."};
        // Message 300 has Anna's id first and 301 the user's own, so the dialog shows both
        // directions. Prepending puts the newer one, 301, at the front of the answer.
        for (int i = 0; i < texts.size(); ++i)
            records.prepend(textRecord(300 + i, texts.at(i), KeyV3, 3, i % 2 ? OwnId : AnnaId,
                                       i % 2 ? AnnaId : OwnId));
        inject(QJsonObject{{"command", "history_recv"}, {"user_id", AnnaId}, {"history", records}});
        inject(QJsonObject{
            {"command", "history_recv"}, {"user_id", AnnaId}, {"history", QJsonArray()}});
    }
    return page;
}

// A text and a file sent with no connection: the text stays in its field, grown to its
// largest, and the notices say what was not sent.
void sendUnsent(ZDTextEdit *field, const std::function<void()> &sendText,
                const std::function<void(const QString &)> &sendFile)
{
    // Ten lines are meant to be enough for the field to reach its largest height; fewer could
    // leave room that a user's longer text would take.
    QStringList lines;
    for (int line = 1; line <= 10; ++line)
        lines << QStringLiteral("строка %1").arg(line);
    field->setPlainText(lines.join(QLatin1Char('\n')));
    sendText();
    // The folder and its file are deleted when this function returns, so the file exists only
    // while sendFile() runs.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Квартальный отчёт отдела продаж.pdf")));
    // Three is the length of "pdf", so the file is offered only when it was written whole, and
    // closing it first puts the bytes on disk.
    if (file.open(QIODevice::WriteOnly) && file.write("pdf") == 3) {
        file.close();
        sendFile(file.fileName());
    }
}

// `ask` emits one of the panel's signals, and the page it brings up is checked as the main
// window's front page, which an empty Shows stands for.
Shows conversationPage(MainWindow &window, const std::function<void(ContactListWidgetV2 *)> &ask)
{
    ask(contactPanel(window));
    return {};
}

// The administration section with the organisation loaded; its list in front.
AdministrationWidget *administration(MainWindow &window)
{
    DoubleWidget *area = pagesfit::applicationArea(window, 2);
    auto *list = area->findChild<AdministrationWidget *>();
    // The director is reached the way the QML screen reaches it, through the context property, and
    // cast back from the plain object the property holds.
    auto *director = qobject_cast<logic::ou::Director *>(
        list->rootContext()->contextProperty(QStringLiteral("Director")).value<QObject *>());
    // The rows share the storage as long as the window lives, so the organisation is loaded once
    // and not added again by the next row.
    if (director->storage()->users().isEmpty())
        loadOrganisation(director->storage());
    return list;
}

// Returned as a QQuickWidget because the callers need no more than its QML root object.
QQuickWidget *userPage(MainWindow &window)
{
    return window.applicationPage()->findChild<UserWidget *>();
}

// Looks for a QObject and not an item, since a QML pop-up is not an item itself. The root object
// is not among its own children and would not be found by its name.
QObject *rootObject(QQuickWidget *view, const char *name)
{
    return view->rootObject()->findChild<QObject *>(QLatin1String(name));
}

// The vault with one entry of each kind in its root.
NoteListWidget *vault(MainWindow &window)
{
    DoubleWidget *area = pagesfit::applicationArea(window, 4);
    auto *list = area->findChild<NoteListWidget *>();
    auto *director = qobject_cast<logic::note::Director *>(
        list->rootContext()->contextProperty(QStringLiteral("Director")).value<QObject *>());
    logic::note::Storage *storage = director->storage();
    logic::note::Folder *root = storage->root();
    // Filled on the first call for a storage and left alone afterwards, so the rows that come back
    // here find one set of entries and not several.
    if (root->childList().isEmpty()) {
        using namespace logic::note;
        auto add = [&](Node *node, const QString &name,
                       std::initializer_list<std::pair<const char *, QString>> fields) {
            // Name and fields are set before append() hands the entry to the storage, so it is
            // complete when the list first sees it. The fields go by property name, which lets one
            // helper serve the different kinds.
            node->setName(name);
            for (const auto &field : fields)
                node->setProperty(field.first, field.second);
            storage->append(node, root);
        };
        auto *folder = new Folder(root);
        // A step that the other kinds do not have, taken while the folder is still outside the
        // storage.
        folder->createOldKey();
        add(folder, QStringLiteral("Работа"), {});
        add(new Account(root), QStringLiteral("Корпоративная почта"),
            {{"login", "a.ivanova"},
             {"password", "Пароль-2024"},
             {"email", "a.ivanova@example.org"},
             {"uri", "https://mail.example.org"},
             {"comment", "Пароль меняется каждые три месяца"}});
        add(new Contact(root), QStringLiteral("Стоматолог"),
            {{"firstName", "Мария"},
             {"secondName", "Константинова"},
             {"companyName", "Клиника на Садовой"},
             {"phoneNumber", "+7 495 123-45-67"},
             {"email", "clinic@example.org"},
             {"address", "Москва, Садовая ул., 12"}});
        add(new BankCard(root), QStringLiteral("Зарплатная карта"),
            {{"number", "4000 1234 5678 9010"},
             {"month", "09"},
             {"year", "27"},
             {"holderName", "ANNA"},
             {"holderSurname", "IVANOVA"},
             {"cvc", "123"}});
        add(new Memo(root), QStringLiteral("Список покупок"),
            {{"comment", "Хлеб, молоко, сыр, яблоки, кофе"}});
        // No file on disk belongs to this entry; its page has just these properties to show.
        add(new File(root), QStringLiteral("Договор аренды"),
            {{"size", "182340"}, {"type", "pdf"}, {"keyFile", "k"}});
        // The entries were put in by hand and not by a server's answer, so the root is marked as
        // loaded before it is opened.
        root->setLoaded(true);
        director->openRoot();
    }
    return list;
}

// Goes through vault(), so the entries exist by the time they are searched. The name has to match
// one given there exactly; otherwise the result is null.
logic::note::Node *entry(MainWindow &window, const QString &name)
{
    for (logic::note::Node *node : vault(window)
                                       ->rootContext()
                                       ->contextProperty(QStringLiteral("Director"))
                                       .value<logic::note::Director *>()
                                       ->storage()
                                       ->root()
                                       ->childList()) {
        if (node->name() == name)
            return node;
    }
    return nullptr;
}

// Searched from the top-level window, as the page of an entry is not part of the list widget. The
// vault section comes to the front on the way.
EntityWidget *entryPage(MainWindow &window)
{
    return vault(window)->window()->findChild<EntityWidget *>();
}

// A pop-up of the QML screen, opened where it opens by itself.
void openPopup(QQuickWidget *view, const char *name)
{
    QObject *popup = rootObject(view, name);
    QVERIFY2(popup, name);
    QMetaObject::invokeMethod(popup, "open");
    // A QML pop-up reports "opened" only after its opening transition has ended; measured earlier
    // it could still be moving or growing.
    QTRY_VERIFY(popup->property("opened").toBool());
}

// The main window hands out the call window and `steps` brings it to the wanted state. It is
// returned without being shown here, as the test shows it if needed and hides it afterwards.
Shows callWindow(MainWindow &window, const std::function<void(Calls::CallWidget *)> &steps)
{
    Calls::CallWidget *call = window.callWindow();
    steps(call);
    return {Shown::Window, call, {}};
}

Shows groupCallWindow(MainWindow &window, const std::function<void(Calls::ChatCallWidget *)> &steps)
{
    Calls::ChatCallWidget *call = window.chatCallWindow();
    steps(call);
    return {Shown::Window, call, {}};
}

// The two programs built from this file walk half of the pages each.
bool walkedHere(const QByteArray &row)
{
    // The row's name alone decides: "vault-new-memo" and "admin-user" belong to one program,
    // "chat-new" to the other. A new page of the vault or the administration has to keep one of
    // the two prefixes to be walked there.
    const bool administrative = row.startsWith("vault") || row.startsWith("admin");
#if defined(KORVAIN_WALK_ADMINISTRATIVE)
    return administrative;
#else
    return !administrative;
#endif
}

} // namespace

// ShowPage is a plain std::function, so Qt has to be told of it before it can be a column of the
// test table.
Q_DECLARE_METATYPE(ShowPage)

class TestSectionsFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyPageFitsTheWindow_data();
    void everyPageFitsTheWindow();
    void cleanup();
    void cleanupTestCase();

private:
    // Keeps the main window from row to row, and the list of faults that a row clears at its start
    // and reads at its end.
    pagesfit::Walk walk;
    // The size each window of its own first showed at, for the main window they belong to.
    QHash<QWidget *, QSize> firstSizes;
    // Turns null when that window is deleted, so a new window that happens to get the same address
    // is not taken for the old one.
    QPointer<MainWindow> sizesOf;
};

void TestSectionsFit::initTestCase()
{
    // The list comes first, because the keys below are set on contacts and chats looked up in it.
    panel::loadFixtureList();
    ServerParameters::instance()->setPrivateKey(fileBytes(AliceKeyFile));
    // The key goes in as version 3, the same key and version annasDialog() makes its records with,
    // so its messages can be read. Contact 7 is the one the "dialog-unsent" row writes to.
    for (int id : {AnnaId, BorisId, 7}) {
        ContactList::instance()->findUser(id)->setKey(
            3, CLDeclarations::GKData{QDateTime::currentDateTime(), true, KeyV3});
    }
    for (int id : {ProjectId, OwnChat})
        giveKeys(chat(id), {{1, ChatKeyV1}});
}

void TestSectionsFit::cleanupTestCase()
{
    ModalHooks::setDialogAnswerer({});
    // The windows go before the data is reset, so that no page is left showing contacts, chats or
    // parameters that have been taken away.
    walk.drop();
    ZD_Crypt::instance()->dropPendingRequests();
    ServerParameters::instance()->fromJson(QJsonObject());
    fixtures::reset();
}

// A pop-up a row opened does not stay for the next one.
void TestSectionsFit::cleanup()
{
    // The pop-ups are gathered first and closed afterwards, so closing one cannot change the
    // object tree while it is being walked.
    QList<QObject *> popups;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QQuickWidget *view : top->findChildren<QQuickWidget *>()) {
            if (!view->rootObject())
                continue;
            for (QObject *object : view->rootObject()->findChildren<QObject *>()) {
                // Qt keeps the pop-up's class private, so it is recognised by name. "visible" also
                // holds during a transition, which "opened" does not.
                if (object->inherits("QQuickPopup") && object->property("visible").toBool())
                    popups << object;
            }
        }
    }
    for (QObject *popup : qAsConst(popups))
        QMetaObject::invokeMethod(popup, "close");
    // A closing transition keeps the pop-up visible for a while, and the next row must not be
    // measured with it still on the page.
    for (QObject *popup : qAsConst(popups))
        QTRY_VERIFY(!popup->property("visible").toBool());
}

void TestSectionsFit::everyPageFitsTheWindow_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<ShowPage>("show");
    using W = MainWindow;
    using Call = Calls::CallWidget;
    using GroupCall = Calls::ChatCallWidget;
    // These functions are only stored here and run later, when their row has its window. A name
    // becomes part of the row's tag, and walkedHere() reads its beginning.
    const QList<std::pair<const char *, ShowPage>> pages = {
        // Conversations.
        {"dialog",
         [](W &w) {
             annasDialog(w);
             return Shows{};
         }},
        {"dialog-self-destruct-picker",
         [](W &w) {
             UserMessageWidget *page = annasDialog(w);
             // At its widest: a lifetime shown beside its choice.
             page->sdPicker()->onceButton()->click();
             QMetaObject::invokeMethod(page, "openMenuMsgTimeLive");
             // The picker sits inside the menu, so its parent is the window to measure. Were the
             // parent not a menu, the cast would give null and the row would fail at its first
             // check.
             auto *menu = qobject_cast<QMenu *>(page->sdPicker()->parentWidget());
             return Shows{Shown::Popup, menu, {}};
         }},
        {"chat",
         [](W &w) {
             return conversationPage(
                 w, [](ContactListWidgetV2 *panel) { emit panel->sgOpenChat(chat(ProjectId)); });
         }},
        {"dialog-unsent",
         [](W &w) {
             // Another contact than Anna, so the text that stays in the field does not turn up in
             // the rows that open her dialog.
             ZD_User *vera = ContactList::instance()->findUser(7);
             emit contactPanel(w)->sgOpenChat(vera);
             UserMessageWidget *page =
                 w.applicationPage()->chatFlow()->historyWindow->userPage(vera);
             sendUnsent(
                 page->textField(), [page] { page->sendMessageEnter(); },
                 [page](const QString &path) { page->sendFileByPath(path); });
             return Shows{};
         }},
        {"chat-unsent",
         [](W &w) {
             // For the same reason not the chat of the "chat" and "chat-files" rows, whose field
             // has to stay empty.
             emit contactPanel(w)->sgOpenChat(chat(OwnChat));
             ChatWidget *page =
                 w.applicationPage()->chatFlow()->historyWindow->chatPage(chat(OwnChat));
             sendUnsent(
                 page->textField(), [page] { page->sendMessageEnter(); },
                 [page](const QString &path) { page->sendFileByPath(path); });
             return Shows{};
         }},
        {"chat-info",
         [](W &w) {
             return conversationPage(
                 w, [](ContactListWidgetV2 *panel) { emit panel->sgOpenChatInfo(ProjectId); });
         }},
        {"chat-new",
         [](W &w) {
             return conversationPage(w,
                                     [](ContactListWidgetV2 *panel) { emit panel->sgAddChat(); });
         }},
        {"chat-edit",
         [](W &w) {
             return conversationPage(
                 w, [](ContactListWidgetV2 *panel) { emit panel->sgEditChatRequest(OwnChat); });
         }},
        {"mass-mailing",
         [](W &w) {
             return conversationPage(
                 w, [](ContactListWidgetV2 *panel) { emit panel->sgMassMailing(); });
         }},
        {"dialog-files",
         [](W &w) {
             UserMessageWidget *page = annasDialog(w);
             for (QAction *action : page->settingsMenu()->actions()) {
                 // The entry is found by the number it carries and not by its text, which changes
                 // with the language. Renumbering the menu needs the same change here.
                 if (action->property("settingsEntry").toBool() && action->data().toInt() == 4)
                     action->trigger();
             }
             return Shows{};
         }},
        {"chat-files",
         [](W &w) {
             emit contactPanel(w)->sgOpenChat(chat(ProjectId));
             ChatWidget *page =
                 w.applicationPage()->chatFlow()->historyWindow->chatPage(chat(ProjectId));
             for (QAction *action : page->settingsMenu()->actions()) {
                 if (action->data().toInt() == 6)
                     action->trigger();
             }
             return Shows{};
         }},
        {"contact-group-dialog",
         [](W &w) {
             ContactListWidgetV2 *panel = contactPanel(w);
             return Shows{Shown::Modal, nullptr, [panel] { emit panel->sgCreateGroupEditBox(); }};
         }},
        // Calls.
        {"call-incoming",
         [](W &w) { return callWindow(w, [](Call *c) { c->showIncomingCall(AnnaId, false); }); }},
        {"call-incoming-streamer",
         [](W &w) { return callWindow(w, [](Call *c) { c->showIncomingCall(AnnaId, true); }); }},
        {"call-outgoing",
         [](W &w) { return callWindow(w, [](Call *c) { c->showOutcomingCall(AnnaId, false); }); }},
        {"call-talking",
         [](W &w) {
             return callWindow(w, [](Call *c) {
                 // The window is shared by the call rows, so each starts with a call of its own
                 // before it reports what became of it.
                 c->showOutcomingCall(AnnaId, false);
                 c->connectionEstablished();
             });
         }},
        {"call-no-microphone",
         [](W &w) {
             return callWindow(w, [](Call *c) {
                 c->showOutcomingCall(AnnaId, false);
                 c->microphoneDetectionError();
             });
         }},
        {"call-busy",
         [](W &w) {
             return callWindow(w, [](Call *c) {
                 c->showOutcomingCall(AnnaId, false);
                 c->callBusy();
             });
         }},
        {"group-call-incoming",
         [](W &w) {
             return groupCallWindow(w, [](GroupCall *c) { c->showIncomingCall(ProjectId, false); });
         }},
        {"group-call-outgoing",
         [](W &w) {
             return groupCallWindow(w,
                                    [](GroupCall *c) { c->showOutcomingCall(ProjectId, false); });
         }},
        {"group-call-talking",
         [](W &w) {
             return groupCallWindow(w, [](GroupCall *c) {
                 c->showOutcomingCall(ProjectId, false);
                 c->connectionEstablished();
                 // Two members in different states, so the list shows two different state texts at
                 // once.
                 c->updateConnectionState(AnnaId, QStringLiteral("connected"));
                 c->updateConnectionState(BorisId, QStringLiteral("checking"));
             });
         }},
        // The vault.
        {"vault",
         [](W &w) {
             vault(w);
             return Shows{};
         }},
        {"vault-add-menu",
         [](W &w) {
             openPopup(vault(w), "addMenu");
             return Shows{};
         }},
        {"vault-new-folder",
         [](W &w) {
             openPopup(vault(w), "folderPopup");
             return Shows{};
         }},
        {"vault-name-taken",
         [](W &w) {
             openPopup(vault(w), "namePopup");
             return Shows{};
         }},
        {"vault-delete",
         [](W &w) {
             openPopup(vault(w), "deletePopup");
             return Shows{};
         }},
        // Administration.
        {"admin-users",
         [](W &w) {
             administration(w);
             return Shows{};
         }},
        {"admin-new-user",
         [](W &w) {
             emit administration(w)->addUser();
             return Shows{};
         }},
        {"admin-new-user-refused",
         [](W &w) {
             emit administration(w)->addUser();
             QQuickWidget *page = userPage(w);
             // Saved empty: every field says what is wrong, and the error pop-up.
             QMetaObject::invokeMethod(page->rootObject(), "save");
             QObject *error = rootObject(page, "errorPopup");
             // QTRY_VERIFY returns without a value when it fails, which a function returning Shows
             // cannot do. The inner lambda takes that return, and the test notices the failure by
             // currentTestFailed().
             [&] { QTRY_VERIFY(error->property("opened").toBool()); }();
             return Shows{};
         }},
        {"admin-user",
         [](W &w) {
             AdministrationWidget *list = administration(w);
             auto *director = qobject_cast<logic::ou::Director *>(
                 list->rootContext()
                     ->contextProperty(QStringLiteral("Director"))
                     .value<QObject *>());
             // The user is looked up in the storage that administration() has just filled, so the
             // order of the two steps matters.
             emit list->selectUser(director->storage()->findUser(Smith));
             return Shows{};
         }},
        {"admin-invite",
         [](W &w) {
             emit administration(w)->createInvite();
             [&] {
                 QTRY_VERIFY(rootObject(userPage(w), "inviteDialog")->property("opened").toBool());
             }();
             return Shows{};
         }},
    };
    // The new and the existing entry of each kind.
    const QList<std::pair<const char *, const char *>> entries = {
        {"account", "Корпоративная почта"}, {"contact", "Стоматолог"},
        {"bank-card", "Зарплатная карта"},  {"memo", "Список покупок"},
        {"file", "Договор аренды"},
    };
    // The names are QByteArray here because those of the entry pages are put together at run time
    // and need an owner; the fixed names are copied in after them.
    QList<std::pair<QByteArray, ShowPage>> vaultPages;
    for (const auto &kind : entries) {
        const QString name = QString::fromUtf8(kind.second);
        vaultPages.append({QByteArray("vault-") + kind.first, [name](W &w) {
                               entryPage(w)->setNode(entry(w, name), false);
                               return Shows{};
                           }});
        vaultPages.append({QByteArray("vault-new-") + kind.first, [name](W &w) {
                               logic::note::Node *shown = entry(w, name);
                               // A fresh entry of the same type as the stored one, so the table
                               // needs no list of types. The entry page is given as its parent,
                               // and the stored entry stays untouched.
                               entryPage(w)->setNode(
                                   logic::note::createNode(shown->typeId(), entryPage(w)), true);
                               return Shows{};
                           }});
    }
    for (const auto &page : pages)
        vaultPages.append({QByteArray(page.first), page.second});
    // The language is the outer loop, so a full run changes it once and not at every page. A tag
    // reads like "ru/vault-memo".
    for (const char *language : {"ru", "en"}) {
        for (const auto &page : qAsConst(vaultPages)) {
            if (walkedHere(page.first))
                QTest::addRow("%s/%s", language, page.first.constData())
                    << (language == QLatin1String("ru")) << page.second;
        }
    }
}

void TestSectionsFit::everyPageFitsTheWindow()
{
    QFETCH(bool, russian);
    QFETCH(ShowPage, show);
    MainWindow *window = walk.window(russian);
    QVERIFY(window);
    // Call windows belong to a main window. When the walk hands out another one, the sizes noted
    // for the old one's windows no longer count.
    if (sizesOf != window) {
        firstSizes.clear();
        sizesOf = window;
    }
    const QString name = QLatin1String(QTest::currentDataTag());
    // The list lives in the walk, which outlasts the row; what an earlier row found would fail
    // this one.
    walk.faults.clear();
    // A page may ask a question as it opens (a new file entry asks for its file): the question
    // must fit as a window of its own, and is dismissed as a user may.
    const ModalHooks::DialogAnswerer dismiss = [this, &name](QDialog &dialog) {
        pagesfit::checkOwnWindow(&dialog, name + QLatin1String("/question"), walk.faults);
        return int(QDialog::Rejected);
    };
    ModalHooks::setDialogAnswerer(dismiss);
    // A destructor does this because the test can return at many places, a failed check among
    // them. The events are run while the answer is still installed, or a late question would find
    // nobody to dismiss it.
    struct Answered {
        ~Answered()
        {
            // A question still on its way is answered before the next page.
            QCoreApplication::processEvents();
            ModalHooks::setDialogAnswerer({});
        }
    } answered;
    const Shows shows = show(*window);
    // The row's steps use check macros inside helpers and lambdas, which end only those; without
    // this the test would go on to measure a page that never came up.
    if (QTest::currentTestFailed())
        return;
    switch (shows.where) {
    case Shown::Page:
        walk.checkPage(name);
        break;
    case Shown::Popup:
        QVERIFY(shows.window);
        QTRY_VERIFY(shows.window->isVisible());
        pagesfit::checkOwnWindow(shows.window, name, walk.faults);
        // An open menu takes the mouse and keyboard for itself, so it may not be left to the next
        // row.
        shows.window->hide();
        break;
    case Shown::Modal: {
        // The call that opens the dialog returns in either case, so the flag is the only proof
        // that a dialog came and was measured.
        bool seen = false;
        ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
            seen = true;
            pagesfit::checkOwnWindow(&dialog, name, walk.faults);
            return int(QDialog::Rejected);
        });
        shows.open();
        // Put back before the check below can return, as the other answer refers to `seen`, which
        // ends with this block.
        ModalHooks::setDialogAnswerer(dismiss);
        QVERIFY(seen);
        break;
    }
    case Shown::Window:
        if (!shows.window->isVisible())
            shows.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(shows.window));
        // Noted only the first time, because the size check leaves the window resized and later
        // rows share it. If it first showed at, say, 800 by 600, a later row is still checked at
        // that size.
        if (!firstSizes.contains(shows.window))
            firstSizes.insert(shows.window, shows.window->size());
        pagesfit::checkOwnWindowSizes(shows.window, firstSizes.value(shows.window), name,
                                      walk.faults);
        shows.window->hide();
        break;
    }
    // The faults are joined into one message, so a failing row lists everything found on its page
    // and not just the first fault.
    QVERIFY2(walk.faults.isEmpty(), qPrintable(walk.faults.join(QLatin1Char('\n'))));
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestSectionsFit)
#include "tst_sectionsfit.moc"
