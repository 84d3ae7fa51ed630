#include "notes/EntityWidget.h"

#include "notes/Account.h"
#include "notes/BankCard.h"
#include "notes/Contact.h"
#include "notes/Director.h"
#include "notes/File.h"
#include "notes/Folder.h"
#include "notes/Memo.h"

#include <QMetaObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

using namespace logic::note;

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
}

void EntityWidget::setNode(Node *node, bool isCreate)
{
    // The old page's requests must not reach the new entry.
    if (QQuickItem *old = rootObject())
        disconnect(old, nullptr, this, nullptr);
    this->node = node;
    rootContext()->setContextProperty(QStringLiteral("currentNode"), node);
    rootContext()->setContextProperty(QStringLiteral("isCreate"), isCreate);
    setSource(node->qmlPage());
    QQuickItem *root = rootObject();
    if (!root)
        return;
    QMetaObject::invokeMethod(root, "data2view");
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

void EntityWidget::createNode()
{
    director->createOldNode(node);
    rootContext()->setContextProperty(QStringLiteral("isCreate"), false);
}

void EntityWidget::changeNode()
{
    director->updateOldNode(node);
}

void EntityWidget::closePage()
{
    if (QQuickItem *root = rootObject())
        disconnect(root, nullptr, this, nullptr);
    setSource(QUrl());
}

void EntityWidget::revertData() {}
