/*
 * Loads the QML notes list and passes its signals on as signals of the widget, so that C++ code
 * can connect to them with checked signatures. The director is published to QML as a context
 * property, and the pointer types it hands out are registered before the page is loaded. Control
 * comes back the other way: a signal of the QML root object is re-emitted here unchanged.
 */
#include "notes/NoteListWidget.h"

#include "notes/Director.h"
#include "notes/Folder.h"
#include "notes/Node.h"
#include "notes/NodeModel.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

NoteListWidget::NoteListWidget(logic::note::Director *director, QWidget *parent)
    : QQuickWidget(parent)
{
    // The view reads these through the Director's properties and hands nodes back in signals.
    qRegisterMetaType<logic::note::NodeModel *>();
    // The selectNode and deleteNode signals carry node pointers, so these types must be known to
    // the meta-object system before QML reads or sends them.
    qRegisterMetaType<logic::note::Folder *>();
    qRegisterMetaType<logic::note::Node *>();
    // QML may name the Node type but not make one; an attempt fails with this text.
    qmlRegisterUncreatableType<logic::note::Node>("korvain", 1, 0, "Node",
                                                  QStringLiteral("cant create Node"));
    // Must come before setSource(), because the page's bindings look up Director while it loads.
    rootContext()->setContextProperty(QStringLiteral("Director"), director);
    setResizeMode(QQuickWidget::SizeRootObjectToView);
    setSource(QUrl(QStringLiteral("qrc:/qml/Note/NodeView.qml")));
    QQuickItem *root = rootObject();
    // A page that failed to load has no root object; the widget then stays empty and relays
    // nothing.
    if (!root)
        return;
    // The root's signals come from QML and are known only at run time, hence the string form. A
    // name or parameter type that differs from the QML declaration is reported when this runs, not
    // by the compiler.
    connect(root, SIGNAL(addFolder(QString)), this, SIGNAL(addFolder(QString)));
    connect(root, SIGNAL(addMemo()), this, SIGNAL(addMemo()));
    connect(root, SIGNAL(addAccount()), this, SIGNAL(addAccount()));
    connect(root, SIGNAL(addContact()), this, SIGNAL(addContact()));
    connect(root, SIGNAL(addBankCard()), this, SIGNAL(addBankCard()));
    connect(root, SIGNAL(addFile()), this, SIGNAL(addFile()));
    connect(root, SIGNAL(backFolder()), this, SIGNAL(backFolder()));
    connect(root, SIGNAL(homeFolder()), this, SIGNAL(homeFolder()));
    connect(root, SIGNAL(selectNode(logic::note::Node*)), this,
            SIGNAL(selectNode(logic::note::Node*)));
    connect(root, SIGNAL(deleteNode(logic::note::Node*)), this,
            SIGNAL(deleteNode(logic::note::Node*)));
}
