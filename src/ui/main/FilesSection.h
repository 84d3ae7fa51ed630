#pragma once

#include "files/FileItemModel.h"
#include "ui/main/AppSection.h"

#include <QMetaObject>
#include <QVector>

class SelectFileTypeWidget;

namespace FileSystem {
class FilesWidget;
}

// The files section: the three list buttons in the left column, the account's file browser in
// the right one, wired to the server connection.
class FilesSection : public AppSection {
public:
    FilesSection();
    ~FilesSection() override;

protected:
    void initView(AppSectionView &view) override;
    void onReset() override;

private:
    // Asks the server for the list and has the browser show one type of it.
    void requestList(FileSystem::TypeFile type);

    SelectFileTypeWidget *typeSelector;
    FileSystem::FilesWidget *filesWidget;
    // The handlers that reach the section; the widgets may outlive it in the area's tree.
    QVector<QMetaObject::Connection> handlers;
};
