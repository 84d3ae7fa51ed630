#pragma once

#include <QQuickWidget>

class AppSectionController;

// The section bar at the foot of the left column: a QML view of the controller, built on the
// application's shared engine so that "image://icons" and the Korvain modules are there.
class AppSectionPanel : public QQuickWidget {
    Q_OBJECT
public:
    explicit AppSectionPanel(AppSectionController *sections, QWidget *parent = nullptr);
};
