#include "ui/main/AppSectionController.h"

#include "core/web/WSClient.h"
#include "ui/main/AppSection.h"
#include "ui/main/IAppSectionHandler.h"

#include <QSignalBlocker>
#include <QStackedLayout>

AppSectionController::AppSectionController(QObject *parent)
    : QObject(parent)
    , visibleCountValue([this] { emit visibleCountChanged(); }, 0)
    , listModel(ObjectListModel::Filter(), [this] { emit listChanged(); })
    , currentValue([this] { emit currentChanged(); })
    , left(new QStackedLayout)
    , right(new QStackedLayout)
{
    // The server ended the user's session.
    logoutConnection = connect(WSClient::instance(), &WSClient::logout, this,
                               [this](QJsonObject *) { resetSections(); });
}

AppSectionController::~AppSectionController()
{
    disconnect(logoutConnection);
    for (std::unique_ptr<IAppSectionHandler> &section : sections)
        section.reset();
    // Layouts that nobody took in are still ours.
    if (left && !left->parent())
        delete left;
    if (right && !right->parent())
        delete right;
}

QVariant AppSectionController::addSection(IAppSectionHandler *section)
{
    if (auto *appSection = dynamic_cast<AppSection *>(section))
        appSection->widgetHandler = this;
    const AppSectionView view = section->view();
    {
        const QSignalBlocker blocker(left.data());
        left->addWidget(view.left);
        right->addWidget(view.right);
    }

    AppSectionInfo *info = view.info;
    connect(info, &AppSectionInfo::visibleChanged, info, [this, info] {
        visibleCountValue.set(visibleCountValue.get() + (info->visible() ? 1 : -1));
    });
    if (info->visible())
        visibleCountValue.set(visibleCountValue.get() + 1);

    ids[int(sections.size())] = info->id();
    sections.emplace_back(section);
    listModel.append(info, false);
    return info->id();
}

void AppSectionController::setCurrent(const QVariant &id)
{
    int index = -1;
    for (int row = 0; row < listModel.rowCount(); ++row) {
        auto *info = qobject_cast<AppSectionInfo *>(listModel.at(row));
        if (info && info->id() == id) {
            index = row;
            break;
        }
    }

    left->setCurrentIndex(index);
    right->setCurrentIndex(index);

    // Rows appended from QML may have no section behind them.
    const auto hasSection = [this](int i) { return i >= 0 && i < int(sections.size()); };
    if (hasSection(currentIndex)) {
        const QSignalBlocker blocker(this);
        sections[size_t(currentIndex)]->setActive(false);
    }
    if (hasSection(index)) {
        const QSignalBlocker blocker(this);
        sections[size_t(index)]->setActive(true);
    }

    const auto known = ids.find(index);
    currentValue.set(index == -1 ? QVariant(-1)
                                 : (known != ids.end() ? known->second : QVariant()));
    currentIndex = index;

    onWidgetActivated(left->currentWidget());
    onWidgetActivated(right->currentWidget());
}

QQmlListProperty<AppSectionInfo> AppSectionController::list()
{
    return QQmlListProperty<AppSectionInfo>(
        this, &listModel, &AppSectionController::appendInfo, &AppSectionController::countInfos,
        &AppSectionController::infoAt, &AppSectionController::clearInfos);
}

void AppSectionController::onWidgetActivated(QWidget *widget)
{
    emit widgetActivated(widget);
}

void AppSectionController::resetSections()
{
    for (std::unique_ptr<IAppSectionHandler> &section : sections)
        section->reset();
}

void AppSectionController::appendInfo(QQmlListProperty<AppSectionInfo> *property,
                                      AppSectionInfo *info)
{
    static_cast<ObjectListModel *>(property->data)->append(info, true);
}

int AppSectionController::countInfos(QQmlListProperty<AppSectionInfo> *property)
{
    return static_cast<ObjectListModel *>(property->data)->rowCount();
}

AppSectionInfo *AppSectionController::infoAt(QQmlListProperty<AppSectionInfo> *property, int index)
{
    return qobject_cast<AppSectionInfo *>(
        static_cast<ObjectListModel *>(property->data)->at(index));
}

void AppSectionController::clearInfos(QQmlListProperty<AppSectionInfo> *property)
{
    static_cast<ObjectListModel *>(property->data)->clear(true);
}
