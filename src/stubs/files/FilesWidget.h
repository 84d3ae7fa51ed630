#pragma once

#include "files/FileItemModel.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace FileSystem {

// The account's file browser. Stand-in: its title, and what it was told.
class FilesWidget : public QWidget {
    Q_OBJECT
public:
    explicit FilesWidget(QWidget *parent = nullptr);

    // Test seams.
    QList<TypeFile> shownTypes() const { return types; }
    int clears() const { return clearCount; }
    QJsonObject lastData() const { return data; }
    QJsonObject lastContactData() const { return contactData; }
    QJsonObject lastDeleted() const { return deleted; }

signals:
    void getFilesList();
    void deleteFileFromServer(int fileID);
    void getContactFromServer(int contactID);
    void newWatchedWidget(QWidget *widget);

public slots:
    // The replies point at the dispatcher's local: copied here.
    void setData(QJsonObject *json);
    void showListType(FileSystem::TypeFile type);
    void clear();
    void setContactData(QJsonObject *json);
    void deleteFile(QJsonObject *json);

private:
    QList<TypeFile> types;
    int clearCount = 0;
    QJsonObject data;
    QJsonObject contactData;
    QJsonObject deleted;
};

} // namespace FileSystem
