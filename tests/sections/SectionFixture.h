#pragma once

#include "core/web/WSClient.h"
#include "ui/main/AppSection.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionView.h"
#include "ui/main/IDynamicWidgetHandler.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QList>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

// Stands in for the controller: records what a section hands it.
class RecordingHandler : public IDynamicWidgetHandler {
public:
    void onWidgetActivated(QWidget *widget) override { widgets << widget; }
    QList<QWidget *> widgets;
};

// A section and the two widgets it hands over, taken as the controller takes them. The widgets
// are deleted after the section, as in the application area.
template <class Section> struct Hosted {
    template <class... Args>
    explicit Hosted(Args &&...args)
        : section(new Section(std::forward<Args>(args)...))
        , view(section->view())
    {
    }
    ~Hosted()
    {
        delete section;
        delete view.left;
        delete view.right;
    }
    Hosted(const Hosted &) = delete;
    Hosted &operator=(const Hosted &) = delete;

    Section *section;
    AppSectionView view;
};

// A real controller whose columns live in a host widget, as in the application area: the
// controller and its sections go first, then the widgets with the host.
struct ControllerHost {
    ControllerHost()
        : controller(new AppSectionController)
    {
        auto *columns = new QHBoxLayout(&host);
        columns->addLayout(controller->leftLayout());
        columns->addLayout(controller->rightLayout());
    }
    ~ControllerHost() { delete controller; }

    QWidget host;
    AppSectionController *controller;
};

// The frames the client would write while `run` runs, socket or not.
inline QStringList framesSentBy(const std::function<void()> &run)
{
    QStringList frames;
    WSClient::instance()->setFrameTap([&frames](const QString &frame) { frames << frame; });
    run();
    WSClient::instance()->setFrameTap(nullptr);
    return frames;
}

// An incoming command as the socket would deliver it.
inline QJsonObject injectCommand(const QString &frame)
{
    WSClient::instance()->injectFrame(frame);
    return QJsonDocument::fromJson(frame.toUtf8()).object();
}

// Installs the English interface translation for its lifetime when asked to.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(bool english)
    {
        if (english && translator.load(QStringLiteral(":/translations/en.qm")))
            installed = QCoreApplication::installTranslator(&translator);
    }
    ~InterfaceLanguage()
    {
        if (installed)
            QCoreApplication::removeTranslator(&translator);
    }
    bool english() const { return installed; }

private:
    QTranslator translator;
    bool installed = false;
};
