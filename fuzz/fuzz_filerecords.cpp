// The file records. The input is a script (FuzzScript.h) of the server's file lists, search
// results, deletion replies and contact records, and of what the user does; it goes through the
// file browser, wired as the files section wires it, and through the file pages of a dialog and
// of a group chat, which wire themselves. The contact panel's flow takes the contact records
// first, as in the client. Questions are answered "yes" and save dialogs cancelled: nothing is
// downloaded.
//
// Actions: "!list <type>" (the browser shows received 1, sent 2 or favourite 3 files), "!search
// <text>" (typed into the browser's search field), "!find <d|c> [name]" (a page's filter is
// applied), "!show <d|c>" (a page is opened), "!delete <file id>" (the browser's delete entry),
// "!pagedelete <d|c> <file id>" (a page's), "!reset" (the section is reset, as at a log-out).
#include "FuzzSandbox.h"
#include "FuzzScript.h"
#include "app/ServerParameters.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"
#include "files/ChatFilesWidget.h"
#include "files/FileItemWidget.h"
#include "files/FilesWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDListWidget.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>

using FileSystem::FileItemPtr;
using FileSystem::FilesWidget;

namespace {

// Alice of tests/server/fixtures/demo.json, as the server lists her contacts and chats. Dave
// (1004) is no contact: his files make the pages ask for him.
const int OwnId = 1001;
const int Bob = 1002;
const int DemoChat = 5001;

const QJsonObject &contactList()
{
    static const QJsonObject list = QJsonDocument::fromJson(R"({
        "command": "contact_list",
        "groups": [{"id": 1, "name": "Friends"}],
        "users": [
            {"id": 1001, "name": "Alice Demo", "login": "alice", "auth": "authed"},
            {"id": 1002, "name": "Bob Demo", "login": "bob", "auth": "authed", "group_id": 1},
            {"id": 1003, "name": "Carol Demo", "login": "carol", "auth": "authed"}
        ],
        "chats": [
            {"id": 5001, "name": "Demo chat", "owner": 1001, "users": [1001, 1002, 1003]},
            {"id": 5002, "name": " ", "owner": 1002, "users": [1001, 1002]}
        ]})")
                                        .object();
    return list;
}

QWidget *window = nullptr;
FilesWidget *browser = nullptr;
ChatFilesWidget *dialogPage = nullptr;
ChatFilesWidget *chatPage = nullptr;

// The demo's key versions: files under other versions have no row on a page.
void loadWorld()
{
    ContactList *list = ContactList::instance();
    ServerParameters::instance()->setMyUserId(OwnId);
    list->setMyId(-1); // a whole new list, not an update of the last input's
    list->loadContactList(contactList());
    const CLDeclarations::GKData key{QDateTime::currentDateTime(), true, QByteArray(32, 'k')};
    for (int version : {1, 2})
        list->findUser(Bob)->setKey(version, key);
    list->findUser(OwnId)->setKey(1, key);
    list->findChat(DemoChat)->setKey(1, key);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The files section's wiring of the browser.
void wireBrowser()
{
    WSClient *client = WSClient::instance();
    const auto direct = Qt::DirectConnection;
    QObject::connect(client, &WSClient::init_files_list, browser, &FilesWidget::setData, direct);
    QObject::connect(client, &WSClient::deleteFileResult, browser, &FilesWidget::deleteFile,
                     direct);
    QObject::connect(client, &WSClient::getContactResult, browser, &FilesWidget::setContactData,
                     direct);
    QObject::connect(browser, &FilesWidget::getFilesList, client, &WSClient::getFilesList);
    QObject::connect(browser, &FilesWidget::deleteFileFromServer, client,
                     &WSClient::deleteFileFromServer);
    QObject::connect(browser, &FilesWidget::getContactFromServer, client,
                     &WSClient::getContactFromServer);
}

bool concernsFiles(const QString &frame)
{
    const QJsonObject json = QJsonDocument::fromJson(frame.toUtf8()).object();
    const QString command = json.value(QLatin1String("command")).toString();
    return command == QLatin1String("listFiles") ||
           command == QLatin1String("file_storage.file.search") ||
           command == QLatin1String("deleteFile") || command == QLatin1String("deteleFile") ||
           command == QLatin1String("contact_update");
}

void settle()
{
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Opened at the first action on it, as the user opens a conversation's file page: a page that
// has asked nothing takes no reply, and most inputs never open one.
ChatFilesWidget *pageOf(const QString &which)
{
    const bool chat = which == QLatin1String("c");
    ChatFilesWidget *&page = chat ? chatPage : dialogPage;
    if (!page)
        page =
            chat ? new ChatFilesWidget(DemoChat, 1, window) : new ChatFilesWidget(Bob, 0, window);
    return page;
}

void act(const QStringList &words)
{
    const QString what = words.value(0);
    if (what == QLatin1String("list")) {
        // As the type selector asks for a list.
        emit browser->getFilesList();
        browser->showListType(FileSystem::TypeFile(FuzzScript::number(words, 1)));
    } else if (what == QLatin1String("search")) {
        browser->ui->search->setText(words.mid(1).join(QLatin1Char(' ')));
    } else if (what == QLatin1String("find")) {
        ChatFilesWidget *page = pageOf(words.value(1));
        page->ui->search->setText(words.mid(2).join(QLatin1Char(' ')));
        emit page->ui->pushButton->pressed();
    } else if (what == QLatin1String("show")) {
        ChatFilesWidget *page = pageOf(words.value(1));
        page->hide();
        page->show();
    } else if (what == QLatin1String("delete")) {
        if (const FileItemPtr record = browser->models.value(FuzzScript::number(words, 1)))
            QMetaObject::invokeMethod(browser, "tryDeteleFile",
                                      Q_ARG(FileSystem::FileItemPtr, record));
    } else if (what == QLatin1String("pagedelete")) {
        ChatFilesWidget *page = pageOf(words.value(1));
        if (const FileItemPtr record = page->models.value(FuzzScript::number(words, 2)))
            QMetaObject::invokeMethod(page, "tryDeteleFile",
                                      Q_ARG(FileSystem::FileItemPtr, record));
    } else if (what == QLatin1String("reset")) {
        browser->clear();
    }
}

// The browser shows exactly the listed files of its type whose names hold the search text.
void checkBrowser()
{
    const QString searched = browser->ui->search->text().toLower();
    const auto wanted = [&](const FileItemPtr &record) {
        return record->type == browser->listType && record->name.toLower().contains(searched);
    };
    int shown = 0;
    for (int i = 0; i < browser->ui->files->count(); ++i) {
        QListWidgetItem *item = browser->ui->files->item(i);
        if (item->isHidden())
            continue;
        const FileItemPtr record = browser->recordOf(item);
        if (!record || !wanted(record) || browser->models.value(record->fileId) != record)
            abort();
        ++shown;
    }
    int listed = 0;
    for (const FileItemPtr &record : qAsConst(browser->models))
        listed += wanted(record) ? 1 : 0;
    if (shown != listed)
        abort();
}

// A page shows a file once, and only with a key to open it.
void checkPage(const ChatFilesWidget *page)
{
    if (!page)
        return;
    QSet<int> ids;
    for (int i = 0; i < page->ui->files->count(); ++i) {
        QListWidgetItem *item = page->ui->files->item(i);
        const auto *row =
            qobject_cast<FileSystem::FileItemWidget *>(page->ui->files->itemWidget(item));
        if (item->isHidden() || !row)
            continue;
        const FileItemPtr &record = row->model;
        if (!record->owner || !record->owner->keys().value(record->keyVersion).valid ||
            ids.contains(record->fileId))
            abort();
        ids.insert(record->fileId);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSandbox::start(argc, argv, "fuzz-filerecords", true);
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));
    WSClient::instance()->setFrameTap([](const QString &) {});
    ModalHooks::setDialogAnswerer([](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            return int(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        return int(QDialog::Rejected);
    });
    ModalHooks::setMenuAnswerer([](QMenu &, const QPoint &) { return nullptr; });
    ServerParameters::instance()->setLoggedIn(true);

    window = new QWidget;
    // The contact panel's flow takes contact records before the file lists do.
    new ContactChatFlow(window);
    browser = new FilesWidget(window);
    wireBrowser();
    window->resize(800, 600);
    browser->resize(640, 400);
    window->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    loadWorld();
    browser->clear();
    browser->pendingContacts.clear();
    browser->showListType(FileSystem::Incomings);
    settle();

    for (const FuzzScript::Step &step : FuzzScript::read(data, size)) {
        if (step.action)
            act(step.words);
        else if (concernsFiles(step.frame))
            WSClient::instance()->injectFrame(step.frame);
        settle();
        checkBrowser();
        checkPage(dialogPage);
        checkPage(chatPage);
    }
    delete dialogPage;
    delete chatPage;
    dialogPage = chatPage = nullptr;
    settle();
    return 0;
}
