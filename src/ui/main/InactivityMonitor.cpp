/*
 * Feeds cursor movements found by polling into the collapse timer and passes that timer's signal
 * on as the monitor's own.
 */
#include "ui/main/InactivityMonitor.h"

#include "app/Settings.h"
#include "ui/main/CollapseTimer.h"
#include "ui/main/CursorChecker.h"
#include "ui/main/Logging.h"

namespace {
const int CursorPollPeriod = 1000;
} // namespace

InactivityMonitor::InactivityMonitor(KorvainSettings::Settings *settings)
{
    qCInfo(lcInactivity).noquote()
        << "InactivityMonitor::InactivityMonitor(KorvainSettings::Settings*)";
    // Checked once, at construction: a changed setting needs a new monitor to take effect.
    if (!settings->autoCollapse())
        return;
    timer = new CollapseTimer(settings->collapseTimeout());
    checker = new CursorChecker(CursorPollPeriod);
    connect(timer, &CollapseTimer::triggered, this, &InactivityMonitor::triggered);
    connect(checker, &CursorChecker::cursorPositionChanged, timer, &CollapseTimer::toggle);
}

InactivityMonitor::~InactivityMonitor()
{
    qCInfo(lcInactivity).noquote() << "virtual InactivityMonitor::~InactivityMonitor()";
    // Neither was given a parent; with collapsing off both are null, which delete ignores.
    delete checker;
    delete timer;
}
