#pragma once

#include "common/Singletone.h"

#include <QObject>

class InactivityMonitor;
class MainWindow;
class QWidget;
class QQmlEngine;
class SessionEvents;
class SingleApplicationGuard;

// The root object of the running client: the shared QML engine, the main window and the
// inactivity monitor. main() builds one, runs it and destroys it.
class Application : public QObject, public Singletone<Application> {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // Once per process, before any Application exists.
    static void registerQmlTypes();

    // The event loop's exit code, or 0 at once when another instance runs.
    int run();

    // Removes what earlier runs left in the temporary directory ("Korvain.*").
    static void removeTemporaryFiles();

    // The engine of the QML views that need "image://icons" and the Korvain modules. Made at
    // the first call: only the application page's panel uses it, long after the first window.
    QQmlEngine *engine() const;

    // Test seams.
    QWidget *window() const;
    InactivityMonitor *inactivityMonitor() const { return monitor; }

public slots:
    void startInactivityMonitoring();
    void stopInactivityMonitoring();

private:
    void installTranslator();

    void registerSessionNotifications();

    // The main window's steps: making it; wiring it to the guard and its session signals to the
    // monitoring; the platform's suspend and unlock notices, and the monitor's time-out, to it.
    void createMainWindow();
    void connectMainWindow(SingleApplicationGuard &guard);
    void connectSessionEvents();
    void connectCollapse(InactivityMonitor *inactivity);

    mutable QQmlEngine *qmlEngine = nullptr;
    InactivityMonitor *monitor = nullptr;
    MainWindow *mainWindow = nullptr;
    SessionEvents *sessionEvents = nullptr;
};
