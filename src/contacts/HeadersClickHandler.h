#pragma once

#include <QObject>

// Event filter that turns a left-button press on a group header into a signal; the press still
// reaches the header.
class HeadersClickHandler : public QObject {
    Q_OBJECT
public:
    explicit HeadersClickHandler(QObject *parent = nullptr);

signals:
    void onHeaderClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
