#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

class Ui_ServerSelector;

namespace KorvainSettings {
class Settings;
}

// The page on which the user picks the server to connect to from the stored list.
class ServerSelector : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit ServerSelector(QWidget *parent = nullptr);
    ~ServerSelector() override;

signals:
    void openServerEditor();
    // `server` is a list entry, without the scheme.
    void connectToServer(QString server);

public slots:
    // Picks the first entry afterwards, whatever was chosen before.
    void updateServerList();
    void showError(QString error);

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void onSelectedServerChanged(int index);
    void onEditServersButtonClicked();
    void onConnectButtonClicked();

private:
    Ui_ServerSelector *ui;
    KorvainSettings::Settings *settings;
};
