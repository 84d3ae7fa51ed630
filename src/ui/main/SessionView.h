#pragma once

#include "ui/main/SessionRecord.h"

#include <QWidget>

class QMenu;
class Ui_SessionItemView;

// One session in the security page: its device system, address and last activity, with a
// context menu that ends it.
class SessionView : public QWidget {
    Q_OBJECT
public:
    // The form builds one for an empty record, with the parent only.
    explicit SessionView(QWidget *parent = nullptr, const SessionRecord &session = SessionRecord());
    ~SessionView() override;

    void setSession(const SessionRecord &session);
    const SessionRecord &session() const { return record; }
    QMenu *menu() const { return contextMenu; }

signals:
    void terminateSession(const QString &session);

private:
    void showSession();

    Ui_SessionItemView *ui;
    SessionRecord record;
    QMenu *contextMenu;
};
