#pragma once

#include "ui/main/AppSectionInfo.h"
#include "ui/main/IDynamicWidgetHandler.h"
#include "ui/main/NotifiedProperty.h"
#include "ui/main/ObjectListModel.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QStackedLayout>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

class IAppSectionHandler;

// Owns the sections of the application area, shows the current one in two stacked layouts (left
// and right column) and publishes the sections to the QML section bar.
class AppSectionController : public QObject, public IDynamicWidgetHandler {
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<AppSectionInfo> list READ list NOTIFY listChanged)
    Q_PROPERTY(QVariant current READ current WRITE setCurrent NOTIFY currentChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY visibleCountChanged)
public:
    explicit AppSectionController(QObject *parent = nullptr);
    ~AppSectionController() override;

    // Takes ownership; returns the id of the section's descriptor.
    QVariant addSection(IAppSectionHandler *section);
    void setCurrent(const QVariant &id);

    QVariant current() const { return currentValue.get(); }
    int visibleCount() const { return visibleCountValue.get(); }
    QQmlListProperty<AppSectionInfo> list();

    // Made without a parent: whoever creates the controller puts them into its own layouts.
    QStackedLayout *leftLayout() const { return left; }
    QStackedLayout *rightLayout() const { return right; }

    void onWidgetActivated(QWidget *widget) override;

signals:
    void listChanged();
    void currentChanged();
    void visibleCountChanged();
    void widgetActivated(QWidget *widget);

private:
    void resetSections();

    static void appendInfo(QQmlListProperty<AppSectionInfo> *property, AppSectionInfo *info);
    static int countInfos(QQmlListProperty<AppSectionInfo> *property);
    static AppSectionInfo *infoAt(QQmlListProperty<AppSectionInfo> *property, int index);
    static void clearInfos(QQmlListProperty<AppSectionInfo> *property);

    int currentIndex = -1;
    NotifiedProperty<int> visibleCountValue;
    ObjectListModel listModel;
    NotifiedProperty<QVariant> currentValue;
    std::map<int, QVariant> ids;
    std::vector<std::unique_ptr<IAppSectionHandler>> sections;
    QPointer<QStackedLayout> left;
    QPointer<QStackedLayout> right;
    QMetaObject::Connection logoutConnection;
};
