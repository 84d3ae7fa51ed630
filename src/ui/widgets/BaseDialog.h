#pragma once

#include <QDialog>

// Base of the small modal dialogs: frameless and fixed in size, on a translucent window
// background with a rounded frame of its own.
class BaseDialog : public QDialog {
    Q_OBJECT
public:
    explicit BaseDialog(QWidget *parent = nullptr);

    // Each dialog class calls it at the end of its own constructor.
    virtual void applyStyle() = 0;

protected:
    // The file's text up to its first zero byte, as Latin-1; empty when it cannot be read.
    void loadStyleSheet(const QString &path);
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
