/*
 * Shows the stored server addresses in a list and lets the user add, change or delete them. The
 * list is a copy of what the settings store holds: it is filled at construction and again on every
 * show, and each confirmed change is written to the store before serversUpdated() is emitted.
 * Adding and editing ask through a modal dialog, deleting through a message box, and each handler
 * checks that its window still exists before it touches the page again.
 */
#include "ui/main/ServerEditor.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/main/ServerEditorDialog.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_ServerEditor.h"

#include <QMessageBox>
#include <QPushButton>

ServerEditor::ServerEditor(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_ServerEditor)
{
    ui->setupUi(this);
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/ServerEditor.qss"))));

    settings = KorvainSettings::Settings::instance();
    ui->editServerButton->setEnabled(false);
    ui->deleteServerButton->setEnabled(false);

    fillList();
    // Refilling changes the list's items but not its model, so this pointer stays good as long as
    // the list does.
    selectionModel = ui->serversListWidget->selectionModel();
    ui->version->setText(QCoreApplication::applicationVersion());

    connect(ui->serversListWidget, &QListWidget::itemDoubleClicked, this,
            &ServerEditor::editServer);
    connect(ui->addServerButton, &QPushButton::clicked, this, &ServerEditor::addServer);
    connect(ui->editServerButton, &QPushButton::clicked, this, &ServerEditor::editServer);
    connect(ui->deleteServerButton, &QPushButton::clicked, this, &ServerEditor::deleteServer);
    connect(selectionModel, &QItemSelectionModel::selectionChanged, this,
            &ServerEditor::selectionChanged);
    connect(ui->backButton, &QPushButton::clicked, this, &ServerEditor::back);
}

ServerEditor::~ServerEditor()
{
    delete ui;
}

void ServerEditor::fillList()
{
    ui->serversListWidget->clear();
    ui->serversListWidget->addItems(settings->servers());
}

void ServerEditor::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    fillList();
    ui->backButton->setFocus(Qt::OtherFocusReason);
}

void ServerEditor::selectionChanged(QItemSelection selected)
{
    // `selected` holds only what this change newly selected: moving from one row to another
    // delivers the new row and enables both buttons, while clearSelection() delivers nothing and
    // disables them.
    ui->editServerButton->setEnabled(!selected.isEmpty());
    ui->deleteServerButton->setEnabled(!selected.isEmpty());
}

void ServerEditor::back()
{
    ui->serversListWidget->clearSelection();
    emit openServerSelector();
}

void ServerEditor::addServer()
{
    bool accepted = false;
    HeapModal<ServerEditorDialog> dialog(this, tr("Добавление сервера"), tr("Адрес сервера:"),
                                         QString(), &accepted);
    // Returns once the dialog has closed, and only then does `accepted` hold the answer. The page
    // may have been destroyed meanwhile, taking the dialog with it, so `dialog` is tested before
    // any member is used.
    const QString server = dialog->getText();
    if (!accepted || !dialog)
        return;
    settings->addServer(server);
    fillList();
    emit serversUpdated();
}

void ServerEditor::editServer()
{
    // Refilling the list on show drops the selection without a notification, so the buttons
    // may still be enabled with nothing selected.
    const QModelIndexList rows = selectionModel->selectedRows(0);
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    // Copied before the dialog opens, because the store is told which entry to change by its old
    // address and the row may hold another one afterwards.
    const QString oldServer = ui->serversListWidget->item(row)->text();

    bool accepted = false;
    HeapModal<ServerEditorDialog> dialog(this, tr("Редактирование сервера"), tr("Адрес сервера:"),
                                         oldServer, &accepted);
    const QString newServer = dialog->getText();
    if (!accepted || !dialog)
        return;
    // Looked up again: the list may have been refilled while the dialog was open.
    if (QListWidgetItem *item = ui->serversListWidget->item(row))
        item->setText(newServer);
    settings->updateServer(oldServer, newServer);
    emit serversUpdated();
}

void ServerEditor::deleteServer()
{
    if (!selectionModel->hasSelection())
        return;
    HeapModal<QMessageBox> box(QMessageBox::Question, tr("Удаление сервера"),
                               tr("Вы уверены, что хотите удалить этот сервер из списка?"),
                               QMessageBox::Yes | QMessageBox::No, this);
    box->button(QMessageBox::Yes)->setText(tr("Да"));
    box->button(QMessageBox::No)->setText(tr("Нет"));
    if (box.exec() != QMessageBox::Yes || !box)
        return;

    // Read only after the box has closed: a refill during its event loop may have dropped the
    // selection, and a row noted earlier could then stand for another server.
    const QModelIndexList rows = selectionModel->selectedRows(0);
    if (rows.isEmpty())
        return;
    const int first = rows.first().row();
    // Taken before removeRows(), which deletes the item holding the text.
    const QString server = ui->serversListWidget->item(first)->text();
    ui->serversListWidget->model()->removeRows(first, rows.size());
    settings->removeServer(server);
    emit serversUpdated();
}
