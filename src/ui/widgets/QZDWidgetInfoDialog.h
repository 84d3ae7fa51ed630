#pragma once

#include "ui/widgets/BaseDialog.h"

class Ui_QZDWidgetInfoDialog;

// A message with a title, a subtitle and an OK button, which can close itself after a
// countdown shown in the subtitle.
class QZDWidgetInfoDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit QZDWidgetInfoDialog(QWidget *parent = nullptr);
    ~QZDWidgetInfoDialog() override;

    void setTitle(const QString &title);
    // Counts down once a second; at 0 the dialog closes and deletes itself. Closing it earlier
    // does not stop the count.
    void startAutoClose(int seconds);

    void applyStyle() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void showSecondsLeft();

    Ui_QZDWidgetInfoDialog *form;
    int secondsLeft = 0;
};
