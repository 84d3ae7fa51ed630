#pragma once

#include <QWidget>

// Base of pages that open dialogs of their own: their owner asks them to close those dialogs.
class ZDWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZDWidget(QWidget *parent = nullptr);

    virtual void closeChildDialogs();
};
