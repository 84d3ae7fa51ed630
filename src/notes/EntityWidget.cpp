#include "notes/EntityWidget.h"

#include "files/FileSaving.h"
#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/Director.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"
#include "notes/NodeModel.h"

#include <QDir>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

using namespace logic::note;

namespace {

// Everything a page can write, through the setters, as the page itself writes it.
void copyFields(const Node *from, Node *to)
{
    const QMetaObject *meta = from->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.isWritable())
            property.write(to, property.read(from));
    }
}

// Forms an entry's item may have on the server, newest first; a few are plenty.
constexpr int KeptForms = 4;

const QUrl EmptyPage(QStringLiteral("qrc:/qml/Note/EmptyPage.qml"));

// The local file a file page's dialog chose; empty while none was.
QUrl chosenFile(const QQuickItem *page)
{
    const QUrl url = page ? page->property("chosenUrl").toUrl() : QUrl();
    return url.isLocalFile() ? url : QUrl();
}

} // namespace

EntityWidget::EntityWidget(Director *director, QWidget *parent)
    : QQuickWidget(parent)
    , director(director)
{
    qmlRegisterType<Account>("korvain", 1, 0, "Account");
    qmlRegisterType<Contact>("korvain", 1, 0, "Contact");
    qmlRegisterType<BankCard>("korvain", 1, 0, "BankCard");
    qmlRegisterType<Memo>("korvain", 1, 0, "Memo");
    qmlRegisterType<File>("korvain", 1, 0, "File");
    qmlRegisterType<Folder>("korvain", 1, 0, "Folder");
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setFocusPolicy(Qt::StrongFocus);
    rootContext()->setContextProperty(QStringLiteral("Director"), director);
    connect(director, &Director::nodeSaved, this, &EntityWidget::onNodeSaved);
    connect(director, &Director::errorMessage, this, &EntityWidget::showErrorWithoutPage);
}

void EntityWidget::setNode(Node *node, bool isCreate)
{
    if (!node)
        return;
    // The old page's requests must not reach the new entry.
    if (QQuickItem *old = rootObject())
        disconnect(old, nullptr, this, nullptr);
    Node *previous = draft;
    draft = logic::note::createNode(node->typeId(), this);
    copyFields(node, draft);
    forms.clear();
    home.clear();
    attach(node);
    if (node->folder())
        remember(node);
    rootContext()->setContextProperty(QStringLiteral("currentNode"), draft);
    rootContext()->setContextProperty(QStringLiteral("isCreate"), isCreate);
    setSource(node->qmlPage());
    if (previous)
        previous->deleteLater();
    QQuickItem *root = rootObject();
    if (!root)
        return;
    QMetaObject::invokeMethod(root, "data2view");
    // Before open(), which asks at once while creating. Queued: the question waits for the user
    // in an event loop of its own, never inside the page's handler.
    if (root->metaObject()->indexOfSignal("chooseFile()") != -1)
        connect(root, SIGNAL(chooseFile()), this, SLOT(chooseFile()), Qt::QueuedConnection);
    QMetaObject::invokeMethod(root, "open");
    // Queued: the page asking must not be replaced inside its own handler.
    connect(root, SIGNAL(create()), this, SLOT(createNode()), Qt::QueuedConnection);
    connect(root, SIGNAL(change()), this, SLOT(changeNode()), Qt::QueuedConnection);
    connect(root, SIGNAL(close()), this, SLOT(closePage()), Qt::QueuedConnection);
    connect(root, SIGNAL(cancel()), this, SLOT(revertData()), Qt::QueuedConnection);
}

void EntityWidget::setNode(Node *node)
{
    setNode(node, false);
}

void EntityWidget::attach(Node *entry)
{
    disconnect(watching);
    node = entry;
    if (!entry)
        return;
    if (entry->folder())
        home = entry->folder();
    // Told after the deletion has finished: the folder then holds what replaced the entry.
    watching = connect(entry, &QObject::destroyed, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { entryGone(); }, Qt::QueuedConnection);
    });
}

void EntityWidget::remember(const Node *entry)
{
    forms.prepend(entry->toOldJson());
    while (forms.size() > KeptForms)
        forms.removeLast();
}

Node *EntityWidget::entry()
{
    if (node || !home || !draft)
        return node.data();
    for (const QJsonValue &form : qAsConst(forms)) {
        for (Node *child : home->childList()) {
            if (child->typeId() == draft->typeId() && child->toOldJson() == form) {
                attach(child);
                forms = {form};
                return child;
            }
        }
    }
    return nullptr;
}

void EntityWidget::entryGone()
{
    if (!draft || node)
        return;
    // Found again: the page goes on editing it; gone: the input stays, as a new entry.
    setCreating(!entry());
}

void EntityWidget::createNode()
{
    // A file entry is nothing without its file: the page says so and nothing is made.
    if (!draft || (qobject_cast<File *>(draft) && chosenFile(rootObject()).isEmpty()))
        return;
    // The page keeps the input and the chosen file while nothing can be stored.
    if (!director->canSend()) {
        setSaveFailed(true);
        return;
    }
    Node *target = entry();
    if (target && target->folder()) {
        // Stored after all (a reply that came too late); the page edits it from now on.
        setCreating(false);
        changeNode();
        return;
    }
    if (!target) {
        // Made where the section makes new entries: under the folder shown, which owns it.
        Folder *shown = director->nodeModel()->currentFolder();
        if (!shown) {
            setSaveFailed(true);
            return;
        }
        target = logic::note::createNode(draft->typeId(), shown);
    }
    copyFields(draft, target);
    if (auto *file = qobject_cast<File *>(target)) {
        // Created once the upload has stored the file. The page closes first, so that whatever
        // the Director reports of the upload, at once or later, opens on the empty pane.
        const QUrl url = chosenFile(rootObject());
        closePage();
        director->loadFile(file, url);
        return;
    }
    attach(target);
    remember(target);
    director->createOldNode(target);
    // Refused before it was sent, the page still creates it; otherwise it is the entry's page.
    if (node && node->folder()) {
        home = node->folder();
        setCreating(false);
    }
}

void EntityWidget::changeNode()
{
    if (!draft)
        return;
    // Before the input is copied into the entry, which the list shows.
    if (!director->canSend()) {
        setSaveFailed(true);
        return;
    }
    Node *target = entry();
    if (!target || !target->folder()) {
        // Gone with a re-read of its folder: what the page holds becomes a new entry.
        setCreating(true);
        createNode();
        return;
    }
    copyFields(draft, target);
    remember(target);
    director->updateOldNode(target);
}

void EntityWidget::chooseFile()
{
    const QPointer<QQuickItem> page = rootObject();
    if (!page)
        return;
    const bool creating = rootContext()->contextProperty(QStringLiteral("isCreate")).toBool();
    FileSystem::FileSaving::OpenQuestion question;
    question.parent = this;
    question.caption = creating ? tr("Укажите файл") : tr("Место для сохранения");
    question.startFolder = QDir::homePath();
    question.folder = !creating;
    // Nothing comes back when the pane went while the question was open; it may have shown
    // another page meanwhile, which the answer is not for.
    const QString path = FileSystem::FileSaving::askOpenPath(question);
    if (path.isEmpty() || !page || rootObject() != page)
        return;
    QMetaObject::invokeMethod(page, "chosen", Q_ARG(QVariant, QUrl::fromLocalFile(path)));
}

void EntityWidget::closePage()
{
    if (QQuickItem *root = rootObject())
        disconnect(root, nullptr, this, nullptr);
    setSource(QUrl());
    dropDraft();
}

void EntityWidget::dropDraft()
{
    disconnect(watching);
    node.clear();
    home.clear();
    forms.clear();
    rootContext()->setContextProperty(QStringLiteral("currentNode"), nullptr);
    if (draft)
        draft->deleteLater();
    draft = nullptr;
}

void EntityWidget::revertData()
{
    // The page has filled its fields from its copy; after a refused save the copy still holds
    // the input, so it is taken from the entry as it stands.
    Node *target = entry();
    if (!draft || !target || !target->folder())
        return;
    copyFields(target, draft);
    setSaveFailed(false);
    if (QQuickItem *root = rootObject())
        QMetaObject::invokeMethod(root, "data2view");
}

void EntityWidget::showErrorWithoutPage(const QString &message)
{
    // An entry page shows the Director's messages itself.
    if (rootObject() && source() != EmptyPage)
        return;
    if (!rootObject())
        setSource(EmptyPage);
    if (QQuickItem *root = rootObject())
        QMetaObject::invokeMethod(root, "showError", Q_ARG(QVariant, message));
}

void EntityWidget::onNodeSaved(Node *saved, bool ok)
{
    if (draft && saved && saved == node)
        setSaveFailed(!ok);
}

void EntityWidget::setCreating(bool creating)
{
    rootContext()->setContextProperty(QStringLiteral("isCreate"), creating);
}

void EntityWidget::setSaveFailed(bool failed)
{
    if (QQuickItem *root = rootObject())
        root->setProperty("saveFailed", failed);
}
