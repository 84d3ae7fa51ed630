#pragma once

#include "files/FileItemModel.h"

#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class ZDElidedLabel;
class ZDKorvainProgressBar;

namespace FileSystem {

// The widgets of one file row.
struct FileItemWidgetForm {
    void setupUi(QWidget *row);

    QHBoxLayout *horizontalLayout;
    ZDKorvainProgressBar *load;
    QLabel *icon;
    QVBoxLayout *verticalLayout;
    ZDElidedLabel *fileName;
    QHBoxLayout *horizontalLayout_2;
    QLabel *date;
    QLabel *size;
    QVBoxLayout *verticalLayout_3;
    QLabel *userName;
    QLabel *chatName;
};

// One file record as a row of a file list: icon or download ring, name, date, size, and who
// the file came from or went to.
class FileItemWidget : public QWidget {
    Q_OBJECT
public:
    explicit FileItemWidget(FileItemPtr model, QWidget *parent = nullptr);
    ~FileItemWidget() override;

    // The rows' look, set once on the list that holds them: a sheet of each row's own was
    // parsed and polished again for every row.
    static const QString &listStyleSheet();

    // Rebuilt for the current state each time; the page shows it.
    QMenu *getMenu();
    void updateData();
    void setExtension(const QString &fileName);

    FileItemWidgetForm *ui;
    FileItemPtr model;
    bool isDownloading = false;
    QMenu *menu;

signals:
    void itemDoubleClicked();
    void sgFileDelete(FileSystem::FileItemPtr model);

public slots:
    void setLoadProgress(qlonglong progress);
    void downoadFinish();
    void continueDownload();

private slots:
    void startDownload();
    void fileMenuItemClicked(QAction *action);
};

} // namespace FileSystem
