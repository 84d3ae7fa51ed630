#pragma once

#include "files/FileItemModel.h"
#include "files/FilePageCore.h"
#include "ui/widgets/ZDWidget.h"

#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
#include <QPointer>
#include <QSize>
#include <QVector>

class QLabel;
class QLineEdit;
class QListWidgetItem;
class QFileDialog;
class QHBoxLayout;
class QVBoxLayout;
class ZDListWidget;

namespace FileSystem {

class DownloadManager;
class FileItemWidget;

// The widgets of the file browser.
struct FilesWidgetForm {
    void setupUi(QWidget *browser);

    QVBoxLayout *verticalLayout;
    QLabel *header;
    QWidget *subWgt;
    QHBoxLayout *horizontalLayout;
    QLineEdit *search;
    QLabel *user;
    ZDListWidget *files;
};

// The browser over all files of the account: received, sent and favourites, one list shown at
// a time, searched by name; saves a file where the user chooses and deletes files. The files
// section forwards its requests to the server and hands it the replies.
class FilesWidget : public ZDWidget {
    Q_OBJECT
public:
    explicit FilesWidget(QWidget *parent = nullptr);
    ~FilesWidget() override;

    // Rejects the browser's own save dialog: the owner is going away, nothing is chosen.
    void closeChildDialogs() override;

    // The record a list item shows, whether or not its row widget has been made yet.
    FileItemPtr recordOf(QListWidgetItem *item) const;

    FilesWidgetForm *ui;
    QMap<int, FileItemPtr> models;
    QMultiHash<int, int> pendingContacts; // contact id -> file ids waiting for it
    TypeFile listType = Unlisted;
    DownloadManager *downloadManager;

signals:
    void deleteFileFromServer(int fileID);
    void getContactFromServer(int contactID);
    void getFilesList();
    void newWatchedWidget(QWidget *widget);

public slots:
    // The replies point at the dispatcher's local object; nothing keeps them.
    void setData(QJsonObject *json);
    void showListType(FileSystem::TypeFile type);
    void clear();
    void setContactData(QJsonObject *json);
    void deleteFile(QJsonObject *json);

private slots:
    void errorMsg(QString title, QString message);
    void openFile(QString filePath);
    void getFilePath(int fileId);
    void searchFile(QString fileName);
    void tryDownloadFile(QListWidgetItem *item);
    void itemContextMenu(QListWidgetItem *item, QPoint pos);
    void tryDeteleFile(FileSystem::FileItemPtr model);
    void tryGetContact(int contactID, int fileID);
    void showInputData();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One listed file, in the order of the server's list. The list widget holds items only
    // for the files shown, and row widgets only for the items in view: hidden items and rows
    // cost the list view on every relayout, so a keystroke over thousands of files took
    // seconds.
    struct Entry {
        FileItemPtr record;
        QString lowerName;   // folded once, not at every keystroke
        bool inList = false; // an item of the list shows it
        bool deleted = false; // its item stays hidden, without a row, until the next list
    };

    FileItemPtr createNewModel(const QJsonObject &json);
    FileItemWidget *createNewItemWgt(const FileItemPtr &model);
    // The item's row, made now when it has none; null for a deleted file's item.
    FileItemWidget *ensureRow(QListWidgetItem *item);
    bool shows(const Entry &entry) const;
    // Brings the list's items in line with the list type and the search text, adding and
    // removing only the items whose state changes.
    void applyFilter();
    void makeRowsInView();

    QVector<Entry> entries;
    QString searched; // the search text in lower case
    bool switchingList = false;

    QPointer<QFileDialog> saveDialog; // open while the browser asks where to save
    FilePageCore core; // rows, questions and owners, as a conversation's file page has them
};

} // namespace FileSystem
