/*
 * Joins the notes list, the entry page and the notes director into one section of the application.
 * The list only reports what the user asked for; the handlers connected here turn each request
 * into a call on the director, on the page, or on both. Requests that change the shown folder or
 * delete a node close the page first. New entries other than folders go to the page as drafts,
 * while a new folder is sent to the director at once.
 */
#include "notes/NoteSection.h"

#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/EntityWidget.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"
#include "notes/NoteListWidget.h"

#include <QObject>
#include <QStackedWidget>

using namespace logic::note;

// Both widgets get a pointer to the same director, so the list, the page and the handlers below
// work on one state.
NoteSection::NoteSection()
    : right(new QStackedWidget)
{
    list = new NoteListWidget(&notes);
    entity = new EntityWidget(&notes);
    right->addWidget(entity);
    right->setCurrentWidget(entity);

    // A new entry lives under the folder it was made in; it joins the folder's children only
    // when its page creates it.
    auto showNew = [this](Node *node) { entity->setNode(node, true); };
    // The folder is looked up when the signal arrives, not when the connection is made, so the
    // draft gets the folder shown at that moment. The list is the context object, so the
    // connection ends with it. The four connections that follow differ only in the class they
    // create.
    QObject::connect(list, &NoteListWidget::addAccount, list,
                     [this, showNew] { showNew(new Account(notes.nodeModel()->currentFolder())); },
                     Qt::DirectConnection);
    QObject::connect(list, &NoteListWidget::addContact, list,
                     [this, showNew] { showNew(new Contact(notes.nodeModel()->currentFolder())); },
                     Qt::DirectConnection);
    QObject::connect(list, &NoteListWidget::addBankCard, list,
                     [this, showNew] { showNew(new BankCard(notes.nodeModel()->currentFolder())); },
                     Qt::DirectConnection);
    QObject::connect(list, &NoteListWidget::addMemo, list,
                     [this, showNew] { showNew(new Memo(notes.nodeModel()->currentFolder())); },
                     Qt::DirectConnection);
    QObject::connect(list, &NoteListWidget::addFile, list,
                     [this, showNew] { showNew(new File(notes.nodeModel()->currentFolder())); },
                     Qt::DirectConnection);
    // A folder has no page of its own to fill in: the name comes with the signal, and the folder
    // is created straight away.
    QObject::connect(list, &NoteListWidget::addFolder, list,
                     [this](const QString &name) {
                         entity->closePage();
                         Folder *parent = notes.nodeModel()->currentFolder();
                         // The key and the name are set before createOldFolder(), so the director
                         // receives a folder that is already filled in.
                         auto *folder = new Folder(parent);
                         folder->createOldKey();
                         folder->setName(name);
                         notes.createOldFolder(parent, folder);
                     },
                     Qt::DirectConnection);
    // The page is closed before the director changes folders, so it does not stay open on an entry
    // of the folder being left.
    QObject::connect(list, &NoteListWidget::backFolder, list,
                     [this] {
                         entity->closePage();
                         notes.openParentFolder();
                     },
                     Qt::DirectConnection);
    QObject::connect(list, &NoteListWidget::homeFolder, list,
                     [this] {
                         entity->closePage();
                         notes.openRoot();
                     },
                     Qt::DirectConnection);
    // An entry opens on the page with false, which marks it as existing, while drafts pass true. A
    // folder replaces the list's content instead, and a null node is ignored.
    QObject::connect(list, &NoteListWidget::selectNode, list,
                     [this](Node *node) {
                         if (!node)
                             return;
                         if (!node->isFolder()) {
                             entity->setNode(node, false);
                             return;
                         }
                         entity->closePage();
                         // The cast relies on the isFolder() test above; other nodes have already
                         // returned.
                         notes.openFolder(static_cast<Folder *>(node));
                     },
                     Qt::DirectConnection);
    // The page may be showing the very node that is to go, so it is closed before the deletion
    // starts. It closes for a null node too.
    QObject::connect(list, &NoteListWidget::deleteNode, list,
                     [this](Node *node) {
                         entity->closePage();
                         if (node)
                             notes.deleteOldNode(node);
                     },
                     Qt::DirectConnection);
}

// Destroys the director held by value but none of the widgets, which are plain pointers here and
// are handed over in initView().
NoteSection::~NoteSection() = default;

// Fills in the section's icon and title and gives the list and the page stack to the view. Icon
// and title are set only when they differ, so a repeated call does not set the same values again.
void NoteSection::initView(AppSectionView &view)
{
    const QString icon = QStringLiteral("image://icons/style/newStyle/pics/panel/records.png");
    const QString title = QObject::tr("Заметки");
    if (info.icon() != icon)
        info.setIcon(icon);
    if (info.title() != title)
        info.setTitle(title);
    view.left = list;
    view.right = right;
}

// Each activation closes the entry page if it is the one on top and then has the director
// initialise itself, so no page from the previous visit stays open.
void NoteSection::onActivated()
{
    if (right->currentWidget() == entity)
        entity->closePage();
    notes.init();
}
