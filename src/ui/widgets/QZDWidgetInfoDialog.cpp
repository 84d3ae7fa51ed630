/*
 * Fills the dialog from its generated form and runs the countdown on the object's own timer
 * events, each tick updating the subtitle before the check for the end.
 */
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include "ui_QZDWidgetInfoDialog.h"

QZDWidgetInfoDialog::QZDWidgetInfoDialog(QWidget *parent)
    : BaseDialog(parent)
    , form(new Ui_QZDWidgetInfoDialog)
{
    form->setupUi(this);
    loadStyleSheet(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/QZDWidgetInfoDialog.qss"));
    applyStyle();
}

QZDWidgetInfoDialog::~QZDWidgetInfoDialog()
{
    delete form;
}

void QZDWidgetInfoDialog::setTitle(const QString &title)
{
    form->title->setText(title);
}

void QZDWidgetInfoDialog::startAutoClose(int seconds)
{
    secondsLeft = seconds;
    // With 3 seconds the subtitle shows 3 at once, then 2, 1 and 0, where the dialog closes.
    startTimer(1000, Qt::CoarseTimer);
    showSecondsLeft();
}

void QZDWidgetInfoDialog::applyStyle() {}

void QZDWidgetInfoDialog::timerEvent(QTimerEvent *)
{
    --secondsLeft;
    showSecondsLeft();
    if (secondsLeft == 0) {
        close();
        // Deferred, because the object is still inside its own event handler.
        deleteLater();
    }
}

void QZDWidgetInfoDialog::showSecondsLeft()
{
    form->subTitle->setText(tr("Окно закроется автоматически через %1 сек").arg(secondsLeft));
}
