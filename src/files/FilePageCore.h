#pragma once

#include "files/FileItemModel.h"
#include "files/FileItemWidget.h"

#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QSize>

#include <functional>

class QFileDialog;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace FileSystem {

class DownloadManager;

// What the account's file browser and a conversation's file page do alike: records and rows,
// the save question and the download, the delete question and its reply, the owners awaited
// from the server. Each page keeps what differs: how it asks the server and what follows. The
// texts are looked up in the page's own translation context, so each page keeps its entries.
class FilePageCore {
public:
    FilePageCore(QWidget *page, const char *context, DownloadManager *manager,
                 QMap<int, FileItemPtr> &models, QMultiHash<int, int> &pendingContacts);

    // The page's list, once its form has made it; the page and the rows get their style.
    void attach(QListWidget *files);

    FileItemWidget *rowOf(QListWidgetItem *item) const;
    // The item's row, made for its record by `make` when it has none yet; none without a record.
    FileItemWidget *ensureRow(QListWidgetItem *item, const FileItemPtr &record,
                              const std::function<FileItemWidget *(const FileItemPtr &)> &make) const;

    // Rows are made only for the items in view, and the first few while the list is hidden (it
    // has no final size yet): a row widget costs the list view on every relayout. `ensure` makes
    // an item's row when it has none.
    void makeRowsInView(const std::function<FileItemWidget *(QListWidgetItem *)> &ensure) const;
    // Every row's size, measured once on a row inside the list.
    QSize rowSize();

    // The record's download and owner requests go to the page's slots. The download is
    // queued, so that the row shows it before the save question, and a cancelled question or
    // a missing key leave it idle.
    template <class Page>
    FileItemPtr newRecord(const QJsonObject &json, Page *page, void (Page::*save)(int),
                          void (Page::*getContact)(int, int)) const
    {
        FileItemPtr record(new FileItemModel(json));
        QObject::connect(record.data(), &FileItemModel::sgStartDownload, page, save,
                         Qt::QueuedConnection);
        QObject::connect(record.data(), &FileItemModel::sgGetContact, page, getContact);
        record->requestOwner();
        return record;
    }

    // A row that goes on with the record's running download and asks the page to delete.
    template <class Page>
    FileItemWidget *newRow(const FileItemPtr &record, Page *page,
                           void (Page::*askDelete)(FileItemPtr)) const
    {
        FileItemWidget *row = newRow(record);
        QObject::connect(row, &FileItemWidget::sgFileDelete, page, askDelete);
        return row;
    }

    // Asks where to save and starts the download; the row goes idle when the user cancels or
    // the page goes meanwhile. `created` gets the page's own dialog before it runs.
    void download(const FileItemPtr &record, const QString &acceptLabel,
                  const std::function<void(QFileDialog *)> &created = {});
    // The question whether to open a downloaded file.
    void offerToOpen(const QString &path, const QString &no, const QString &yes);

    // True when the user agrees to delete; a file still downloading is not deleted.
    bool confirmDelete(const FileItemPtr &record);
    // True when the server deleted the file; tells the user otherwise.
    bool deleted(const QJsonObject &reply);

    // The contact is asked for once, however many files wait for it.
    void awaitContact(int contactId, int fileId, const std::function<void(int)> &ask);
    // The rows and records of the files that waited for the reply's contact follow it; false
    // when no file waited.
    bool contactArrived(const QJsonObject *reply);

    // The search field takes the focus once the page has shown.
    void focusSoon(QLineEdit *search);

private:
    FileItemWidget *newRow(const FileItemPtr &record) const;
    QString tr(const char *text) const;

    QWidget *page;
    const char *context;
    DownloadManager *manager;
    QMap<int, FileItemPtr> &models;
    QMultiHash<int, int> &pendingContacts;
    QListWidget *files = nullptr;
    QSize measuredRow;
};

} // namespace FileSystem
