#pragma once

#include <QWidget>

// The calls page of the settings section. Stand-in: its title; counts `loadSettings`.
class CallsSettingsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CallsSettingsWidget(QWidget *parent = nullptr);

    void loadSettings();

    // Test seam.
    int loads() const { return loadCount; }

signals:
    void newWatchedWidget(QWidget *widget);

private:
    int loadCount = 0;
};
