#pragma once

#include <QWidget>

class Ui_SettingsWidget;

// The settings menu: the left column of the settings section. Its four entries choose the page
// shown on the right; below them the support link and the client's and server's versions.
class SettingsWidget : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWidget(QWidget *parent = nullptr);
    ~SettingsWidget() override;

    // Refreshes both version lines and the session tool tip of the client's one.
    void updateVersion();

signals:
    void openAccountWidget();
    void openSecurityWidget();
    void openChoiceOfLanguageWidget();
    void openCallSettingsWidget();

private slots:
    void onAccountClicked(bool checked);
    void onSecurityClicked(bool checked);
    void onChoiceOfLanguageClicked(bool checked);
    void onCallsClicked(bool checked);

private:
    Q_DISABLE_COPY(SettingsWidget)

    Ui_SettingsWidget *form;
};
