#pragma once

#include "ui/widgets/QWidgetClick.h"

// Base of the full-window pages: a clickable widget decorated with the style's two corner
// pictures, top-left and bottom-right, each drawn once at its own size.
class QPaintedWidgetClick : public QWidgetClick {
public:
    explicit QPaintedWidgetClick(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
