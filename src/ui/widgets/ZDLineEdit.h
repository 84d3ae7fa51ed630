#pragma once

#include <QLineEdit>

class QToolButton;

// A line edit with a clear button at its right, shown while it holds text. The two signals
// follow the user's edits (and the clear button), not text set by the program.
class ZDLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ZDLineEdit(QWidget *parent = nullptr);

signals:
    void workOnTheTextIsActive();
    void workOnTheTextIsOver();

public slots:
    void test(QString text);

private slots:
    void switchCleatButtonHidden(QString text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QToolButton *clearButton;
};
