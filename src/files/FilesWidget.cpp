#include "files/FilesWidget.h"

#include "common/Helpers.h"
#include "files/DownloadManager.h"
#include "files/FileItemWidget.h"
#include "files/FileSaving.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/ZDListWidget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace FileSystem {

namespace {

QString formTr(const char *text)
{
    return QCoreApplication::translate("FilesWidget", text);
}

QString styleSheetText(const QString &path)
{
    const QByteArray bytes = readFile(QStringLiteral(":/style/newStyle") + path);
    const int end = bytes.indexOf('\0');
    return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
}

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
{
    ui->setupUi(this);
    setStyleSheet(styleSheetText(QStringLiteral("/qss/Forms/fileSystem/FilesWidget.qss")));

    connect(downloadManager, &DownloadManager::sgErrorMsg, this, &FilesWidget::errorMsg);
    connect(downloadManager, &DownloadManager::sgOpenFile, this, &FilesWidget::openFile);
    connect(ui->search, &QLineEdit::textChanged, this, &FilesWidget::searchFile);
    connect(ui->files, &QListWidget::itemDoubleClicked, this, &FilesWidget::tryDownloadFile);
    connect(ui->files, &ZDListWidget::sgItemContextMenu, this, &FilesWidget::itemContextMenu);
}

FilesWidget::~FilesWidget()
{
    // Rows hold records; the list goes before the records' map.
    ui->files->clear();
    delete ui;
}

void FilesWidget::closeChildDialogs()
{
    if (saveDialog)
        saveDialog->reject();
}

FileItemWidget *FilesWidget::rowOf(QListWidgetItem *item) const
{
    return item ? qobject_cast<FileItemWidget *>(ui->files->itemWidget(item)) : nullptr;
}

void FilesWidget::showListType(TypeFile type)
{
    ui->search->clear();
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
    ui->files->scrollToTop();
    for (int i = 0; i < ui->files->count(); ++i) {
        QListWidgetItem *item = ui->files->item(i);
        if (FileItemWidget *row = rowOf(item))
            item->setHidden(row->model->type != listType);
    }
}

void FilesWidget::searchFile(QString fileName)
{
    if (fileName.isEmpty())
        showListType(listType);
    const QString wanted = fileName.toLower();
    ui->files->setUpdatesEnabled(false);
    for (int i = 0; i < ui->files->count(); ++i) {
        QListWidgetItem *item = ui->files->item(i);
        if (FileItemWidget *row = rowOf(item)) {
            item->setHidden(row->model->type != listType
                            || !row->model->name.toLower().contains(wanted));
        }
    }
    ui->files->setUpdatesEnabled(true);
}

void FilesWidget::showInputData()
{
    showListType(listType);
}

void FilesWidget::setData(QJsonObject *json)
{
    if (!json || !json->contains(QLatin1String("files")))
        return;
    ui->files->setUpdatesEnabled(false);
    ui->files->clear();

    QMap<int, FileItemPtr> listed;
    QList<FileItemWidget *> rows;
    const QJsonArray files = json->value(QLatin1String("files")).toArray();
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
        rows << createNewItemWgt(record);
    }
    // Every row first, then their widgets: a row added to a shown list relayouts the widgets
    // already placed, which made filling the list quadratic.
    QList<QListWidgetItem *> items;
    items.reserve(rows.size());
    for (FileItemWidget *row : qAsConst(rows)) {
        auto *item = new QListWidgetItem(ui->files);
        item->setSizeHint(row->sizeHint());
        item->setHidden(row->model->type != listType);
        items << item;
    }
    for (int i = 0; i < rows.size(); ++i)
        ui->files->setItemWidget(items.at(i), rows.at(i));
    models = listed;
    ui->files->setUpdatesEnabled(true);

    if (pendingContacts.isEmpty())
        showListType(listType);
}

FileItemPtr FilesWidget::createNewModel(const QJsonObject &json)
{
    FileItemPtr record(new FileItemModel(json));
    // Queued, so that the row shows its download before the save question, and a cancelled
    // question or a missing key leave it idle.
    connect(record.data(), &FileItemModel::sgStartDownload, this, &FilesWidget::getFilePath,
            Qt::QueuedConnection);
    connect(record.data(), &FileItemModel::sgGetContact, this, &FilesWidget::tryGetContact);
    record->requestOwner();
    return record;
}

FileItemWidget *FilesWidget::createNewItemWgt(const FileItemPtr &model)
{
    auto *row = new FileItemWidget(model);
    if (downloadManager->hasDownload(model->fileKey))
        row->continueDownload();
    connect(row, &FileItemWidget::sgFileDelete, this, &FilesWidget::tryDeteleFile);
    return row;
}

void FilesWidget::tryDownloadFile(QListWidgetItem *item)
{
    FileItemWidget *row = rowOf(item);
    if (row && !row->isDownloading)
        emit row->itemDoubleClicked();
}

void FilesWidget::itemContextMenu(QListWidgetItem *item, QPoint pos)
{
    if (FileItemWidget *row = rowOf(item))
        ModalHooks::exec(*row->getMenu(), pos);
}

void FilesWidget::getFilePath(int fileId)
{
    const FileItemPtr record = models.value(fileId);
    if (!record)
        return;

    FileSaving::SaveQuestion question;
    question.parent = this;
    question.caption = tr("Сохранение файла");
    question.proposed = FileSaving::proposedPath(record->name);
    question.acceptLabel = tr("save");
    question.created = [this](QFileDialog *dialog) {
        saveDialog = dialog;
        emit newWatchedWidget(dialog);
    };
    const QString path = FileSaving::askSavePath(question);
    if (path.isEmpty()) {
        emit record->sgDownoadFinish();
        return;
    }
    downloadManager->addFile(FileSaving::withSuffixOf(path, record->name), record);
}

void FilesWidget::tryDeteleFile(FileItemPtr model)
{
    if (downloadManager->hasDownload(model->fileKey)) {
        ModalHooks::message(QMessageBox::Warning, this, tr("Файл загружается"),
                            tr("Дождитесь загрузки файла."));
        return;
    }
    QMessageBox box(QMessageBox::Question, tr("Подтверждение действий"),
                    tr("Вы уверены что хотите удалить этот файл?\nДанное действие необратимо."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(tr("Да"));
    box.button(QMessageBox::No)->setText(tr("Нет"));
    if (ModalHooks::exec(box) == QMessageBox::Yes)
        emit deleteFileFromServer(model->fileId);
}

void FilesWidget::deleteFile(QJsonObject *json)
{
    if (!json)
        return;
    if (jsonToString(json->value(QLatin1String("status"))) != QLatin1String("ok")) {
        ModalHooks::message(
            QMessageBox::Warning, this, tr("Ошибка удаления файла"),
            tr("Во время удаления файла произошла ошибка.\nПожалуйста, повторите попытку позже."));
        return;
    }
    const int fileId = jsonToInt(json->value(QLatin1String("file_id")));
    for (int i = 0; i < ui->files->count(); ++i) {
        QListWidgetItem *item = ui->files->item(i);
        FileItemWidget *row = rowOf(item);
        if (row && row->model->fileId == fileId) {
            item->setHidden(true);
            ui->files->removeItemWidget(item);
            break;
        }
    }
    models.remove(fileId);
}

void FilesWidget::tryGetContact(int contactID, int fileID)
{
    if (!pendingContacts.contains(contactID))
        emit getContactFromServer(contactID);
    pendingContacts.insert(contactID, fileID);
}

void FilesWidget::setContactData(QJsonObject *json)
{
    if (!json || !json->contains(QLatin1String("contact")))
        return;
    const int contactId =
        jsonToInt(json->value(QLatin1String("contact")).toObject().value(QLatin1String("id")));
    if (!pendingContacts.contains(contactId))
        return;

    const QList<int> waiting = pendingContacts.values(contactId);
    const QSet<int> fileIds(waiting.begin(), waiting.end());
    for (int i = 0; i < ui->files->count(); ++i) {
        FileItemWidget *row = rowOf(ui->files->item(i));
        if (row && fileIds.contains(row->model->fileId))
            row->updateData();
    }
    for (int fileId : fileIds) {
        if (const FileItemPtr record = models.value(fileId))
            record->resolveOwner();
    }
    pendingContacts.remove(contactId);
    if (pendingContacts.isEmpty())
        showListType(listType);
}

void FilesWidget::openFile(QString filePath)
{
    FileSaving::offerToOpen(this, filePath, tr("Загрузка файла завершена"),
                            tr("Открыть файл сейчас?"), tr("No"), tr("Yes"));
}

void FilesWidget::errorMsg(QString title, QString message)
{
    ModalHooks::message(QMessageBox::Warning, this, title, message);
}

void FilesWidget::clear()
{
    ui->search->clear();
    ui->files->clear();
    models.clear();
    downloadManager->clear();
}

void FilesWidget::showEvent(QShowEvent *event)
{
    ZDWidget::showEvent(event);
    QPointer<FilesWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->ui->search->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace FileSystem
