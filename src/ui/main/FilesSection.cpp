/*
 * Connects the type buttons, the file browser and the server client. A button press runs
 * requestList(), which asks for the files through the browser's own signal and switches the type
 * shown; replies go from the client straight to the browser. The section itself takes part only
 * through the connections kept in handlers.
 */
#include "ui/main/FilesSection.h"

#include "core/web/WSClient.h"
#include "files/FilesWidget.h"
#include "files/SelectFileTypeWidget.h"
#include "ui/main/IDynamicWidgetHandler.h"

#include <QObject>

using FileSystem::FilesWidget;

FilesSection::FilesSection()
    : typeSelector(new SelectFileTypeWidget)
    , filesWidget(new FilesWidget)
{
    // Builds one handler per type; the type is copied into it, but the section is reached through
    // this, so the connection must not outlive the section.
    const auto showing = [this](FileSystem::TypeFile type) {
        return [this, type] { requestList(type); };
    };
    handlers << QObject::connect(typeSelector, &SelectFileTypeWidget::pressFavorites, typeSelector,
                                 showing(FileSystem::Favorites));
    handlers << QObject::connect(typeSelector, &SelectFileTypeWidget::pressIncomings, typeSelector,
                                 showing(FileSystem::Incomings));
    handlers << QObject::connect(typeSelector, &SelectFileTypeWidget::pressOutgoings, typeSelector,
                                 showing(FileSystem::Outgoings));

    WSClient *client = WSClient::instance();
    // Replies carrying a pointer point at the dispatcher's local object: delivered directly.
    const auto direct = Qt::DirectConnection;
    QObject::connect(client, &WSClient::init_files_list, filesWidget, &FilesWidget::setData,
                     direct);
    QObject::connect(client, &WSClient::deleteFileResult, filesWidget, &FilesWidget::deleteFile,
                     direct);
    QObject::connect(client, &WSClient::getContactResult, filesWidget, &FilesWidget::setContactData,
                     direct);
    // Has to be in place before the constructor's closing requestList(), whose signal would
    // otherwise reach nobody.
    QObject::connect(filesWidget, &FilesWidget::getFilesList, client, &WSClient::getFilesList);
    QObject::connect(filesWidget, &FilesWidget::deleteFileFromServer, client,
                     &WSClient::deleteFileFromServer);
    QObject::connect(filesWidget, &FilesWidget::getContactFromServer, client,
                     &WSClient::getContactFromServer);
    handlers << QObject::connect(filesWidget, &FilesWidget::newWatchedWidget, filesWidget,
                                 [this](QWidget *widget) {
                                     // Looked up at each signal rather than at connection time, so
                                     // a handler set after construction is used and a missing one
                                     // is skipped.
                                     if (widgetHandler)
                                         widgetHandler->onWidgetActivated(widget);
                                 });

    // The first list is asked for while the application area is being built.
    requestList(FileSystem::TypeFile(typeSelector->listType()));
}

FilesSection::~FilesSection()
{
    // Only the lambdas that capture the section are cut here. The connections between client and
    // browser do not involve it, and Qt drops them when either end is destroyed.
    for (const QMetaObject::Connection &handler : qAsConst(handlers))
        QObject::disconnect(handler);
}

void FilesSection::initView(AppSectionView &view)
{
    info.setIcon(QStringLiteral("image://icons/style/newStyle/pics/panel/file_active.png"));
    info.setTitle(QObject::tr("Файлы"));
    view.left = typeSelector;
    view.right = filesWidget;
}

void FilesSection::onReset()
{
    filesWidget->clear();
}

void FilesSection::requestList(FileSystem::TypeFile type)
{
    // Each switch of type asks for the list again, and the type is set right after the request is
    // emitted.
    emit filesWidget->getFilesList();
    filesWidget->showListType(type);
}
