#pragma once

#include <QMap>
#include <QWidget>

class AlertWidget;
class QGridLayout;
class QStackedWidget;

// The alert bar: named alerts, of which the one shown last is on screen. It asks to be hidden
// through toggleMe(false) when its last alert goes and to be shown when one comes.
class AlertsWidget : public QWidget {
    Q_OBJECT
public:
    explicit AlertsWidget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // Replaces any alert registered under the name; an alert replaced while on screen gives
    // its place to the new one at once.
    void addAlert(const QString &name, AlertWidget *alert, const QString &text);
    void showAlert(const QString &name, const QString &text);
    // The alert stays registered and can be shown again.
    void hideAlert(const QString &name);
    void removeAlert(const QString &name);

signals:
    void toggleMe(bool visible);

private slots:
    void currentIndexChanged(int index);

private:
    void putOnTop(AlertWidget *alert);

    QGridLayout *layout;
    QStackedWidget *stack;
    QMap<QString, AlertWidget *> alerts; // not owned: children of the stack or of the bar
};
