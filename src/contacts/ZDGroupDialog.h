#pragma once

#include "ui/widgets/BaseDialog.h"

#include <QPointer>

class Ui_ZDGroupDialog;
class ZDModelAbstract;

// Names a new contact group, or renames an existing one; it only emits, its opener sends.
class ZDGroupDialog : public BaseDialog {
    Q_OBJECT
public:
    // group: null for a new group.
    explicit ZDGroupDialog(ZDModelAbstract *group, QWidget *parent = nullptr);
    ~ZDGroupDialog() override;

    void applyStyle() override;
    void updateTitle();

signals:
    void sgCreateGroup(QString groupName);
    void sgUpdateGroup(int groupId, QString groupName);

private slots:
    void saveButtonClicked();

private:
    Ui_ZDGroupDialog *form;
    // The server may delete the group while the dialog is open.
    QPointer<ZDModelAbstract> group;
    bool renaming;
};
