#pragma once

#include "files/FileItemModel.h"
#include "files/FilePageCore.h"

#include <QJsonObject>
#include <QMap>
#include <QMultiHash>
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

    ChatFilesWidgetForm *ui;
    int id;
    int kind;
    QMap<int, FileSystem::FileItemPtr> models;
    FileSystem::DownloadManager *downloadManager;
    QMultiHash<int, int> pendingContacts; // contact id -> file ids waiting for it

signals:
    void clickBack();

private slots:
    void addItem(FileSystem::FileItemWidget *itemWgt);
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

private:
    FileSystem::FileItemPtr createNewModel(const QJsonObject &json);
    void updateView();
    void applyFilter();
    void search(const QJsonObject &filter);
    void onDoubleClicked(QListWidgetItem *item);

    // Replies carry no request id: a page takes only the replies to requests it sent.
    int searchesPending = 0;
    QList<int> deletesPending; // file ids
    FileSystem::FilePageCore core; // rows, questions and owners, as the file browser has them
};
