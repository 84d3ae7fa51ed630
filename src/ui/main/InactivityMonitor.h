#pragma once

#include <QObject>

class CollapseTimer;
class CursorChecker;

namespace KorvainSettings {
class Settings;
}

// Decides from the settings whether to watch for inactivity, and emits triggered() once when the
// period passes without a key press, a wheel event or a cursor movement.
class InactivityMonitor : public QObject {
    Q_OBJECT
public:
    explicit InactivityMonitor(KorvainSettings::Settings *settings);
    ~InactivityMonitor() override;

    // Test seams; both null while automatic collapsing is off.
    CollapseTimer *collapseTimer() const { return timer; }
    CursorChecker *cursorChecker() const { return checker; }

signals:
    void triggered();

private:
    CollapseTimer *timer = nullptr;
    CursorChecker *checker = nullptr;
};
