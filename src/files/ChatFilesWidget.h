#pragma once

#include "files/FileItemModel.h"
#include "files/FilePageCore.h"

#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
#include <QVector>
#include <QWidget>

class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class ZDListWidget;

namespace FileSystem {
class DownloadManager;
class FileItemWidget;
} // namespace FileSystem

// The widgets of a conversation's file page.
struct ChatFilesWidgetForm {
    void setupUi(QWidget *page);

    QVBoxLayout *verticalLayout;
    QLabel *header;
    QPushButton *goToChat;
    QWidget *subWgt;
    QLineEdit *search;
    QLineEdit *fileTypeLineEdit;
    QDateTimeEdit *dateTimeEditFrom;
    QDateTimeEdit *dateTimeEditTo;
    QDoubleSpinBox *sizeFrom;
    QDoubleSpinBox *sizeTo;
    QWidget *subWgt_2;
    QPushButton *pushButton;
    ZDListWidget *files;
};

// The files of one dialog (kind 0, a contact's id) or group chat (kind 1, the chat's id):
// searched on the server with a filter, saved where the user chooses, deleted after asking.
// Only files whose key the client holds get a row.
class ChatFilesWidget : public QWidget {
    Q_OBJECT
public:
    ChatFilesWidget(int id, int kind, QWidget *parent = nullptr);
    ~ChatFilesWidget() override;

    // The record a list item shows, whether or not its row widget has been made yet.
    FileSystem::FileItemPtr recordOf(QListWidgetItem *item) const;

    ChatFilesWidgetForm *ui;
    int id;
    int kind;
    QMap<int, FileSystem::FileItemPtr> models;
    FileSystem::DownloadManager *downloadManager;
    QMultiHash<int, int> pendingContacts; // contact id -> file ids waiting for it

signals:
    void clickBack();

private slots:
    FileSystem::FileItemWidget *createNewItemWgt(FileSystem::FileItemPtr model);
    // Server replies point at the dispatcher's local object; nothing keeps them.
    void setData(QJsonObject *json);
    void getFilePath(int fileId);
    void clearFilter();
    void itemContextMenu(QListWidgetItem *item, QPoint pos);
    void tryGetContact(int contactID, int fileID);
    void setContactData(QJsonObject *json);
    void openFile(QString filePath);
    void tryDeteleFile(FileSystem::FileItemPtr model);
    void deleteFile(QJsonObject *json);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FileSystem::FileItemPtr createNewModel(const QJsonObject &json);
    void updateView();
    // The item's row, made now when it has none; null for a deleted file's item.
    FileSystem::FileItemWidget *ensureRow(QListWidgetItem *item);
    void makeRowsInView();
    void applyFilter();
    void search(const QJsonObject &filter);
    void onDoubleClicked(QListWidgetItem *item);

    // Replies carry no request id: a page takes only the replies to requests it sent.
    int searchesPending = 0;
    QList<int> deletesPending; // file ids
    // The records of the list's items, in their order; a deleted file's is null. Rows are made
    // for the items in view only: a row per file placed at once took a relayout of the rows
    // before it each, seconds for a search of a few hundred files.
    QVector<FileSystem::FileItemPtr> listed;
    FileSystem::FilePageCore core; // rows, questions and owners, as the file browser has them
};
