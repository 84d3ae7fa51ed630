#pragma once

#include <QPointer>
#include <QTextEdit>

class QMessageBox;

// The message input: grows with its text up to a largest height, keeps at most 65536
// characters, and turns Return (without Shift) into sgReturnPressed().
class ZDTextEdit : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int maxTextLength = 65536;

    explicit ZDTextEdit(QWidget *parent = nullptr);

    void setMaxHeight(int height);
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

signals:
    void sgReturnPressed();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private slots:
    void onTextChanged();

private:
    int largestHeight;
    QPointer<QMessageBox> tooLongNotice; // one at a time, however often the text overflows
};
