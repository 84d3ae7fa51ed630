#pragma once

#include <QLineEdit>

// A line edit with a search icon at its left, tinted with the palette's highlight colour (style
// sheets set it through "selection-background-color").
class ZDSearchLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ZDSearchLineEdit(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
