#pragma once

#include <QWidget>

// The settings menu. Stand-in: its title only; the section emits the menu signals itself.
class SettingsWidget : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWidget(QWidget *parent = nullptr);

    void updateVersion();

    // Test seam.
    int versionUpdates() const { return updates; }

signals:
    void openAccountWidget();
    void openSecurityWidget();
    void openChoiceOfLanguageWidget();
    void openCallSettingsWidget();

private:
    int updates = 0;
};
