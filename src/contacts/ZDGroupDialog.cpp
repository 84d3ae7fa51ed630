/*
 * Asks for a group's name and passes it on by signal. Whether it renames is fixed at construction
 * and picks both the title and the signal, while the guarded group pointer may become null later.
 * Saving trims the name, checks the connection, emits and then closes.
 */
#include "contacts/ZDGroupDialog.h"

#include "contacts/ZDModelAbstract.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_ZDGroupDialog.h"

ZDGroupDialog::ZDGroupDialog(ZDModelAbstract *group, QWidget *parent)
    : BaseDialog(parent)
    , form(new Ui_ZDGroupDialog)
    , group(group)
    , renaming(group != nullptr)
{
    form->setupUi(this);
    applyStyle();
}

ZDGroupDialog::~ZDGroupDialog()
{
    delete form;
}

void ZDGroupDialog::applyStyle()
{
    updateTitle();
    loadStyleSheet(QStringLiteral(":/") + QStringLiteral("style/newStyle") +
                   QStringLiteral("/qss/groupdialog.qss"));
    if (group)
        form->groupNameEdit->setText(group->name());
}

void ZDGroupDialog::updateTitle()
{
    form->title->setText(renaming ? tr("Переименовать группу") : tr("Новая группа"));
}

void ZDGroupDialog::saveButtonClicked()
{
    const QString name = form->groupNameEdit->text().trimmed();
    if (!name.isEmpty()) {
        // Without a connection the dialog stays open with the name, to be saved again.
        if (!UnsentNotice::canSendOrWarn(this, tr("Группа не сохранена. Сохраните её ещё раз, "
                                                  "когда соединение восстановится.")))
            return;
        form->groupNameEdit->setText(name);
        // Decided by renaming, not by group: if the group was deleted meanwhile, nothing is
        // emitted, rather than a new group being created under its name.
        if (!renaming)
            emit sgCreateGroup(name);
        else if (group)
            emit sgUpdateGroup(group->id(), name);
    }
    // An empty name also ends here, accepted but without a signal.
    accept();
}
