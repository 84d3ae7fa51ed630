/*
 * Shows a session record in a form's labels and offers a menu whose action asks for that session's
 * end. The constructor and setSession() both store the record first and then call showSession(),
 * so labels and record agree.
 */
#include "ui/main/SessionView.h"

#include "ui_SessionView.h"

#include <QAction>
#include <QMenu>

SessionView::SessionView(QWidget *parent, const SessionRecord &session)
    : QWidget(parent)
    , ui(new Ui_SessionItemView)
    , record(session)
    , contextMenu(new QMenu(this))
{
    ui->setupUi(this);
    // The server's words: shown as they are, never read as markup.
    ui->deviceOs->setTextFormat(Qt::PlainText);
    ui->ip->setTextFormat(Qt::PlainText);
    showSession();

    QAction *terminate = contextMenu->addAction(tr("Деактивировать"));
    // The id is read when the action fires, so after setSession() the menu refers to the session
    // now shown.
    connect(terminate, &QAction::triggered, this,
            [this] { emit terminateSession(record.sessionId); });
}

SessionView::~SessionView()
{
    delete ui;
}

void SessionView::setSession(const SessionRecord &session)
{
    record = session;
    showSession();
}

void SessionView::showSession()
{
    ui->deviceOs->setText(record.deviceOs);
    ui->ip->setText(record.ip);
    // An invalid time formats as the empty text.
    ui->lastChange->setText(record.lastChange.toString(QStringLiteral("dd.MM.yyyy h:mm")));
}
