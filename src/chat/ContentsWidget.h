#pragma once

#include "chat/IKorvainEmits.h"
#include "chat/SizeHintsController.h"

#include <QMap>
#include <QSet>
#include <QWidget>

#include <functional>

// The column inside the chat view: every row of the model stacked with 4 px gaps, but widgets
// only for the rows touching the visible window. A row that comes back into view gets a new
// widget from the view, so nothing a row must remember may live in its widget. Row changes keep
// the heights at once and lay the window out once, when the event loop comes round (after the
// view has placed its scroll bar); a scroll or a resize lays it out at once.
class ContentsWidget : public QWidget, public IKorvainEmits {
    Q_OBJECT
public:
    // Builds the widget of an existing row and hands it to insertRowWidget (the view's
    // createWidgetForRow).
    using RowBuilder = std::function<void(int row)>;

    ContentsWidget(QWidget *view, RowBuilder createWidgetForRow);
    ~ContentsWidget() override;

    int contentsHeight() const { return sizeHints.height(); }
    void scrollContentsTo(int value);

    void insertRowWidget(QWidget *widget, int row);
    void onRowInserted(QWidget *widget, int row);
    void onRowRemoved(int first, int last);
    void onRowChanged(QWidget *widget, int row);
    // The row changed its height without a new widget: its live widget was updated in place, or
    // it has none and was measured without one.
    void onRowResized(int row, int height);
    void resetContents();

    // The live widgets by row: always one run of consecutive rows.
    const QMap<int, QWidget *> &liveRows() const { return rowWidgets; }
    const SizeHintsController &heights() const { return sizeHints; }
    int offset() const { return scrollOffset; }

public slots:
    void slotScrollContentsTo(int value);
    void onUpdateLayout();

signals:
    void sizeHintsChanged(int height);

    void requestGk() override;
    void sendGk(int userId) override;
    void subscribeAccepted() override;
    void subscribeCanceled() override;
    void showSdMessage(int messageId) override;
    void requestInModelDestruction(int messageId) override;
    void requestDestruction(int messageId) override;
    void saveToFavorites(QString text) override;
    void updateLayout() override;
    void fileDownloadCompleted(QString fileName, QSharedPointer<QTemporaryFile> tmpFile) override;
    void uploadComplete(QJsonObject data, int fileUploadMsgId) override;
    void reply(QString text) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeOver(QWidget *widget);
    void place(QWidget *widget, int row);
    // A row's widget built before the window is laid out: shown where the layout puts it.
    void keepUnplaced(QWidget *widget, int row);
    void moveToRow(QWidget *widget, int row);
    void destroyWidget(QWidget *widget);
    int measure(QWidget *widget) const;
    bool isRowVisible(int row) const;
    // Drops the live rows outside the window, moves the others and creates the missing ones.
    void fillWindow();
    void fillWindowLater();

    RowBuilder createWidgetForRow;
    SizeHintsController sizeHints;
    QMap<int, QWidget *> rowWidgets;
    int windowTop = 0;
    int windowBottom = 0;
    int scrollOffset = 0;
    QSet<QWidget *> unplaced;
    bool fillPosted = false;
};
