#include "files/FilesWidget.h"

#include "common/Helpers.h"
#include "files/DownloadManager.h"
#include "files/FileItemWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDListWidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace FileSystem {

namespace {

QString formTr(const char *text)
{
    return QCoreApplication::translate("FilesWidget", text);
}

// The list's item data: the index of the file among the listed ones.
constexpr int EntryRole = Qt::UserRole + 1;
// Insertions and removals done at once while the rows stay; more go without them.
constexpr int RunsWithRows = 4;

} // namespace

void FilesWidgetForm::setupUi(QWidget *browser)
{
    if (browser->objectName().isEmpty())
        browser->setObjectName(QStringLiteral("FilesWidget"));
    browser->resize(641, 400);
    browser->setWindowTitle(formTr("Form"));

    verticalLayout = new QVBoxLayout(browser);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 9);

    header = new QLabel(formTr("Входящие/Исходящие"), browser);
    header->setObjectName(QStringLiteral("header"));
    header->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(header);

    subWgt = new QWidget(browser);
    subWgt->setObjectName(QStringLiteral("subWgt"));
    subWgt->setFixedHeight(60);
    horizontalLayout = new QHBoxLayout(subWgt);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(20, 0, 0, 0);
    search = new QLineEdit(subWgt);
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(formTr("Имя файла..."));
    horizontalLayout->addWidget(search);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    user = new QLabel(formTr("Кому/от кого"), subWgt);
    user->setObjectName(QStringLiteral("user"));
    QFont userFont;
    userFont.setFamily(QStringLiteral("Open Sans"));
    user->setFont(userFont);
    horizontalLayout->addWidget(user);
    horizontalLayout->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    verticalLayout->addWidget(subWgt);

    files = new ZDListWidget(browser);
    files->setObjectName(QStringLiteral("files"));
    files->setFrameShape(QFrame::NoFrame);
    files->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(files);
}

FilesWidget::FilesWidget(QWidget *parent)
    : ZDWidget(parent)
    , ui(new FilesWidgetForm)
    , downloadManager(new DownloadManager(this))
    , core(this, staticMetaObject.className(), downloadManager, models, pendingContacts)
{
    ui->setupUi(this);
    core.attach(ui->files);
    // Every row has the same height: the list lays thousands of items out without asking each.
    ui->files->setUniformItemSizes(true);
    ui->files->viewport()->installEventFilter(this);
    connect(ui->files->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &FilesWidget::makeRowsInView);

    connect(downloadManager, &DownloadManager::sgErrorMsg, this, &FilesWidget::errorMsg);
    connect(downloadManager, &DownloadManager::sgOpenFile, this, &FilesWidget::openFile);
    connect(ui->search, &QLineEdit::textChanged, this, &FilesWidget::searchFile);
    connect(ui->files, &QListWidget::itemDoubleClicked, this, &FilesWidget::tryDownloadFile);
    connect(ui->files, &ZDListWidget::sgItemContextMenu, this, &FilesWidget::itemContextMenu);
}

FilesWidget::~FilesWidget()
{
    // The list outlives the members: nothing of it may call back once they are gone.
    ui->files->viewport()->removeEventFilter(this);
    disconnect(ui->files->verticalScrollBar(), nullptr, this, nullptr);
    // Rows hold records; the list goes before the records' map.
    ui->files->clear();
    delete ui;
}

void FilesWidget::closeChildDialogs()
{
    if (saveDialog)
        saveDialog->reject();
}

FileItemPtr FilesWidget::recordOf(QListWidgetItem *item) const
{
    if (!item)
        return {};
    bool ok = false;
    const int index = item->data(EntryRole).toInt(&ok);
    return ok && index >= 0 && index < entries.size() ? entries.at(index).record : FileItemPtr();
}

FileItemWidget *FilesWidget::ensureRow(QListWidgetItem *item)
{
    return core.ensureRow(item, recordOf(item),
                          [this](const FileItemPtr &record) { return createNewItemWgt(record); });
}

bool FilesWidget::shows(const Entry &entry) const
{
    if (entry.deleted)
        return entry.inList;
    return entry.record->type == listType && entry.lowerName.contains(searched);
}

void FilesWidget::applyFilter()
{
    QAbstractItemModel *list = ui->files->model();
    const int count = entries.size();
    QVector<bool> wanted(count);
    for (int i = 0; i < count; ++i)
        wanted[i] = shows(entries.at(i));

    // Neighbours that change the same way go in one insertion or removal; files that stay
    // out take no place in the list. Gives the end of the run that starts at i.
    const auto runEnd = [&](int i, int *changed) {
        const bool adding = wanted.at(i);
        int end = i + 1;
        *changed = 1;
        for (; end < count; ++end) {
            const bool stays = wanted.at(end) == entries.at(end).inList;
            if (stays && entries.at(end).inList)
                break;
            if (!stays) {
                if (wanted.at(end) != adding)
                    break;
                ++*changed;
            }
        }
        return end;
    };
    int runs = 0;
    for (int i = 0, changed = 0; i < count;) {
        if (wanted.at(i) == entries.at(i).inList) {
            ++i;
            continue;
        }
        i = runEnd(i, &changed);
        ++runs;
    }
    if (runs == 0) {
        makeRowsInView();
        return;
    }
    // While the shown list has row widgets, every insertion or removal lays all its items out
    // again: many runs go without rows, and the rows in view are made again afterwards.
    if (runs > RunsWithRows) {
        int position = 0;
        for (const Entry &entry : qAsConst(entries)) {
            if (!entry.inList)
                continue;
            QListWidgetItem *item = ui->files->item(position++);
            if (core.rowOf(item))
                ui->files->removeItemWidget(item);
        }
    }

    int position = 0; // the list row of the next file that has an item
    for (int i = 0, changed = 0; i < count;) {
        const bool adding = wanted.at(i);
        if (adding == entries.at(i).inList) {
            position += adding ? 1 : 0;
            ++i;
            continue;
        }
        const int end = runEnd(i, &changed);
        if (adding) {
            const QSize rowSize = core.rowSize();
            list->insertRows(position, changed);
            for (int k = i; k < end; ++k) {
                if (!wanted.at(k) || entries.at(k).inList)
                    continue;
                QListWidgetItem *item = ui->files->item(position++);
                item->setData(EntryRole, k);
                item->setSizeHint(rowSize);
                entries[k].inList = true;
            }
        } else {
            list->removeRows(position, changed);
            for (int k = i; k < end; ++k) {
                if (entries.at(k).inList && !wanted.at(k))
                    entries[k].inList = false;
            }
        }
        i = end;
    }
    makeRowsInView();
}

void FilesWidget::makeRowsInView()
{
    core.makeRowsInView([this](QListWidgetItem *item) { return ensureRow(item); });
}

bool FilesWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->files->viewport()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        makeRowsInView();
    return ZDWidget::eventFilter(watched, event);
}

void FilesWidget::showListType(TypeFile type)
{
    // Cleared before the new list is chosen: filtering the old list again would be wasted.
    switchingList = true;
    ui->search->clear();
    switchingList = false;
    switch (type) {
    case Incomings:
        ui->user->setText(tr("От кого"));
        ui->header->setText(tr("Полученные"));
        break;
    case Outgoings:
        ui->user->setText(tr("Кому"));
        ui->header->setText(tr("Отправленные"));
        break;
    case Favorites:
        ui->user->setText(QString());
        ui->header->setText(tr("Избранные"));
        break;
    default:
        break;
    }
    ui->search->setFocus(Qt::OtherFocusReason);
    listType = type;
    searched.clear();
    ui->files->scrollToTop();
    applyFilter();
}

void FilesWidget::searchFile(QString fileName)
{
    if (switchingList)
        return;
    if (fileName.isEmpty()) {
        showListType(listType);
        return;
    }
    searched = fileName.toLower();
    applyFilter();
}

void FilesWidget::showInputData()
{
    showListType(listType);
}

void FilesWidget::setData(QJsonObject *json)
{
    if (!json || !json->contains(QLatin1String("files")))
        return;
    ui->files->clear();
    entries.clear();

    QMap<int, FileItemPtr> listed;
    const QJsonArray files = json->value(QLatin1String("files")).toArray();
    entries.reserve(files.size());
    for (const QJsonValue &value : files) {
        const QJsonObject file = value.toObject();
        if (file.value(QLatin1String("chat_id")).isNull()
            && file.value(QLatin1String("user_id")).isNull())
            continue;
        const int fileId = jsonToInt(file.value(QLatin1String("file_id")));
        // One row per file: a repeated id is listed once.
        if (listed.contains(fileId))
            continue;
        FileItemPtr record = models.take(fileId);
        if (!record)
            record = createNewModel(file);
        listed.insert(fileId, record);
        Entry entry;
        entry.record = record;
        entry.lowerName = record->name.toLower();
        entries << entry;
    }
    models = listed;
    // While contacts are awaited the search text stays; it filters the new list too.
    searched = ui->search->text().toLower();
    applyFilter();

    if (pendingContacts.isEmpty())
        showListType(listType);
}

FileItemPtr FilesWidget::createNewModel(const QJsonObject &json)
{
    return core.newRecord(json, this, &FilesWidget::getFilePath, &FilesWidget::tryGetContact);
}

FileItemWidget *FilesWidget::createNewItemWgt(const FileItemPtr &model)
{
    return core.newRow(model, this, &FilesWidget::tryDeteleFile);
}

void FilesWidget::tryDownloadFile(QListWidgetItem *item)
{
    FileItemWidget *row = ensureRow(item);
    if (row && !row->isDownloading)
        emit row->itemDoubleClicked();
}

void FilesWidget::itemContextMenu(QListWidgetItem *item, QPoint pos)
{
    if (FileItemWidget *row = ensureRow(item))
        ModalHooks::exec(*row->getMenu(), pos);
}

void FilesWidget::getFilePath(int fileId)
{
    // The browser's own save dialog is closed with its other dialogs.
    core.download(models.value(fileId), tr("save"), [this](QFileDialog *dialog) {
        saveDialog = dialog;
        emit newWatchedWidget(dialog);
    });
}

void FilesWidget::tryDeteleFile(FileItemPtr model)
{
    if (core.confirmDelete(model))
        emit deleteFileFromServer(model->fileId);
}

void FilesWidget::deleteFile(QJsonObject *json)
{
    if (!json || !core.deleted(*json))
        return;
    const int fileId = jsonToInt(json->value(QLatin1String("file_id")));
    int position = 0; // the list row of the file's item
    for (Entry &entry : entries) {
        if (!entry.deleted && entry.record->fileId == fileId) {
            entry.deleted = true;
            entry.record.reset();
            if (entry.inList) {
                QListWidgetItem *item = ui->files->item(position);
                item->setHidden(true);
                ui->files->removeItemWidget(item);
            }
            break;
        }
        position += entry.inList ? 1 : 0;
    }
    models.remove(fileId);
}

void FilesWidget::tryGetContact(int contactID, int fileID)
{
    core.awaitContact(contactID, fileID, [this](int id) { emit getContactFromServer(id); });
}

void FilesWidget::setContactData(QJsonObject *json)
{
    // The list shows once no owner is awaited any more.
    if (core.contactArrived(json) && pendingContacts.isEmpty())
        showListType(listType);
}

void FilesWidget::openFile(QString filePath)
{
    core.offerToOpen(filePath, tr("No"), tr("Yes"));
}

void FilesWidget::errorMsg(QString title, QString message)
{
    // It comes from inside a download's end or a key reply: shown without a loop of its own,
    // and it goes with the browser.
    ModalHooks::openMessage(QMessageBox::Warning, this, title, message);
}

void FilesWidget::clear()
{
    ui->search->clear();
    ui->files->clear();
    entries.clear();
    models.clear();
    downloadManager->clear();
}

void FilesWidget::showEvent(QShowEvent *event)
{
    ZDWidget::showEvent(event);
    core.focusSoon(ui->search);
}

} // namespace FileSystem
