#pragma once

#include "ui/main/AlertWidget.h"

#include <QString>

#include <functional>
#include <memory>

class Updater;

// The update notice: creates and drives the updater, and offers to install what it staged.
class UpdateAlertWidget : public AlertWidget {
    Q_OBJECT
public:
    explicit UpdateAlertWidget(QWidget *parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~UpdateAlertWidget() override;

    // The texts are fixed.
    void activate(const QString &text) override;

    Updater *updater() const { return currentUpdater.get(); }

    // Where the update server's address and this installation's target come from; the server
    // parameters by default. Test seam.
    struct Source {
        QString url;
        QString target;
    };
    void setSource(std::function<Source()> source) { updateSource = std::move(source); }

public slots:
    void startUpdater();
    void installUpdate();

signals:
    void updateAccepted();
    void readyToUpdate();

private:
    std::unique_ptr<Updater> currentUpdater; // also our QObject child
    std::function<Source()> updateSource;
};
