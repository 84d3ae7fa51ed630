#pragma once

#include "files/FileItemModel.h"
#include "ui/widgets/ZDWidget.h"

#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
#include <QPointer>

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

private:
    FileItemPtr createNewModel(const QJsonObject &json);
    FileItemWidget *createNewItemWgt(const FileItemPtr &model);
    FileItemWidget *rowOf(QListWidgetItem *item) const;

    QPointer<QFileDialog> saveDialog; // open while the browser asks where to save
};

} // namespace FileSystem
