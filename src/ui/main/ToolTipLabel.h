#pragma once

#include <QLabel>

#include <functional>

class QTimer;

// A label that shows its own tool tip once the mouse has rested on it for five seconds, with a
// text that may be computed at that moment; the tool tip stays until the mouse leaves.
class ToolTipLabel : public QLabel {
    Q_OBJECT
public:
    using ToolTipFunction = std::function<QString()>;

    explicit ToolTipLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit ToolTipLabel(const QString &text, QWidget *parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    explicit ToolTipLabel(ToolTipFunction provider, QWidget *parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());

    // Asked each time the tool tip is about to show; the stored text is used without one.
    void setToolTipFunction(ToolTipFunction provider);
    void setToolTipText(const QString &text);
    void setDisplayTime(int milliseconds);
    int displayTime() const;
    // Only stored: the wait stays at five seconds.
    void setShowDelay(int milliseconds);
    int showDelay() const;
    QString shownToolTipText() const;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private slots:
    void showToolTip();

private:
    void init();

    ToolTipFunction provider;
    QTimer *delayTimer = nullptr;
    QString toolTipText;
    int displayMilliseconds = 0;
    int delay = 0;
};
