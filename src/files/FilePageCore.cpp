#include "files/FilePageCore.h"

#include "common/Helpers.h"
#include "files/DownloadManager.h"
#include "files/FileSaving.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/UnsentNotice.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace FileSystem {

namespace {

// Rows made from the first one in view, in view or not: a list that was just filled or is
// hidden has no final size yet, and the first screen is complete when it shows.
constexpr int RowsAhead = 20;

} // namespace

FilePageCore::FilePageCore(QWidget *page, const char *context, DownloadManager *manager,
                           QMap<int, FileItemPtr> &models, QMultiHash<int, int> &pendingContacts)
    : page(page)
    , context(context)
    , manager(manager)
    , models(models)
    , pendingContacts(pendingContacts)
{
}

QString FilePageCore::tr(const char *text) const
{
    return QCoreApplication::translate(context, text);
}

void FilePageCore::attach(QListWidget *list)
{
    files = list;
    const QByteArray sheet =
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/fileSystem/FilesWidget.qss"));
    const int end = sheet.indexOf('\0');
    page->setStyleSheet(QString::fromLatin1(end < 0 ? sheet : sheet.left(end)));
    files->setStyleSheet(FileItemWidget::listStyleSheet());
}

FileItemWidget *FilePageCore::rowOf(QListWidgetItem *item) const
{
    return item ? qobject_cast<FileItemWidget *>(files->itemWidget(item)) : nullptr;
}

FileItemWidget *FilePageCore::ensureRow(
    QListWidgetItem *item, const FileItemPtr &record,
    const std::function<FileItemWidget *(const FileItemPtr &)> &make) const
{
    if (FileItemWidget *row = rowOf(item))
        return row;
    if (!record)
        return nullptr;
    FileItemWidget *row = make(record);
    // The list marks only the rows it has when the selection changes.
    row->setProperty("selection", item->isSelected());
    files->setItemWidget(item, row);
    return row;
}

void FilePageCore::makeRowsInView(
    const std::function<FileItemWidget *(QListWidgetItem *)> &ensure) const
{
    const int count = files->count();
    if (count == 0)
        return;
    const QModelIndex top = files->indexAt(QPoint(1, 1));
    const int bottom = files->viewport()->height();
    QList<QListWidgetItem *> missing;
    int seen = 0;
    for (int row = top.isValid() ? top.row() : 0; row < count; ++row) {
        QListWidgetItem *item = files->item(row);
        if (item->isHidden())
            continue;
        if (seen >= RowsAhead &&
            (!files->isVisible() || files->visualItemRect(item).top() >= bottom))
            break;
        ++seen;
        if (!files->itemWidget(item))
            missing << item;
    }
    // Rows after the walk: placing a row asks the list to lay its items out again.
    for (QListWidgetItem *item : qAsConst(missing))
        ensure(item);
}

QSize FilePageCore::rowSize()
{
    if (!measuredRow.isValid()) {
        // A row inside the list, so that it has the list's fonts.
        FileItemWidget probe(FileItemPtr(new FileItemModel(QJsonObject{
                                 {QStringLiteral("name"), QStringLiteral("name.txt")}})),
                             files->viewport());
        probe.ensurePolished();
        measuredRow = probe.sizeHint();
    }
    return measuredRow;
}

FileItemWidget *FilePageCore::newRow(const FileItemPtr &record) const
{
    auto *row = new FileItemWidget(record);
    if (manager->hasDownload(record->fileKey))
        row->continueDownload();
    return row;
}

void FilePageCore::download(const FileItemPtr &record, const QString &acceptLabel,
                            const std::function<void(QFileDialog *)> &created)
{
    if (!record)
        return;
    FileSaving::SaveQuestion question;
    question.parent = page;
    question.caption = tr("Сохранение файла");
    question.proposed = FileSaving::proposedPath(record->name);
    question.acceptLabel = acceptLabel;
    question.suffix = FileSaving::suffixOf(record->name);
    question.created = created;
    // The page may go while the user answers (its tab closed, a log-out), and this with it;
    // the record is held by the caller.
    const QPointer<QWidget> self(page);
    const QString path = FileSaving::askSavePath(question);
    if (path.isEmpty() || !self) {
        emit record->sgDownoadFinish();
        return;
    }
    manager->addFile(path, record);
}

void FilePageCore::offerToOpen(const QString &path, const QString &no, const QString &yes)
{
    FileSaving::offerToOpen(page, path, tr("Загрузка файла завершена"), tr("Открыть файл сейчас?"),
                            no, yes);
}

bool FilePageCore::confirmDelete(const FileItemPtr &record)
{
    if (manager->hasDownload(record->fileKey)) {
        ModalHooks::message(QMessageBox::Warning, page, tr("Файл загружается"),
                            tr("Дождитесь загрузки файла."));
        return false;
    }
    // The page may go while the user answers (its tab closed, a log-out), and this and the box
    // with it: then nothing is deleted, and nothing of this is touched again.
    HeapModal<QMessageBox> box(
        QMessageBox::Question, tr("Подтверждение действий"),
        tr("Вы уверены что хотите удалить этот файл?\nДанное действие необратимо."),
        QMessageBox::Yes | QMessageBox::No, page);
    box->button(QMessageBox::Yes)->setText(tr("Да"));
    box->button(QMessageBox::No)->setText(tr("Нет"));
    if (box.exec() != QMessageBox::Yes || !box)
        return false;
    // Asked for without a connection, no answer would ever come and the file would stay listed
    // without a word.
    return UnsentNotice::canSendOrWarn(page, tr("Файл не удалён. Удалите его ещё раз, когда "
                                                "соединение восстановится."));
}

bool FilePageCore::deleted(const QJsonObject &reply)
{
    if (jsonToString(reply.value(QLatin1String("status"))) == QLatin1String("ok"))
        return true;
    ModalHooks::openMessage(
        QMessageBox::Warning, page, tr("Ошибка удаления файла"),
        tr("Во время удаления файла произошла ошибка.\nПожалуйста, повторите попытку позже."));
    return false;
}

void FilePageCore::awaitContact(int contactId, int fileId, const std::function<void(int)> &ask)
{
    if (!pendingContacts.contains(contactId))
        ask(contactId);
    pendingContacts.insert(contactId, fileId);
}

bool FilePageCore::contactArrived(const QJsonObject *reply)
{
    if (!reply || !reply->contains(QLatin1String("contact")))
        return false;
    const int contactId =
        jsonToInt(reply->value(QLatin1String("contact")).toObject().value(QLatin1String("id")));
    if (!pendingContacts.contains(contactId))
        return false;

    const QList<int> waiting = pendingContacts.values(contactId);
    const QSet<int> fileIds(waiting.begin(), waiting.end());
    for (int i = 0; i < files->count(); ++i) {
        FileItemWidget *row = rowOf(files->item(i));
        if (row && fileIds.contains(row->model->fileId))
            row->updateData();
    }
    for (int fileId : fileIds) {
        if (const FileItemPtr record = models.value(fileId))
            record->resolveOwner();
    }
    pendingContacts.remove(contactId);
    return true;
}

void FilePageCore::focusSoon(QLineEdit *search)
{
    const QPointer<QLineEdit> field(search);
    QTimer::singleShot(0, page, [field] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace FileSystem
