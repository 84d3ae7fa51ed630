#pragma once

#include "ui/main/NotifiedProperty.h"

#include <QObject>
#include <QString>
#include <QVariant>

// What the section bar shows of one section. QML reads it; the owning section, the controller and
// the application area write it.
class AppSectionInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY iconChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY tooltipChanged)
    Q_PROPERTY(QString indicatorIcon READ indicatorIcon NOTIFY indicatorIconChanged)
    Q_PROPERTY(QString indicatorText READ indicatorText NOTIFY indicatorTextChanged)
public:
    explicit AppSectionInfo(const QVariant &id);

    QVariant id() const { return sectionId; }
    bool active() const { return activeValue.get(); }
    bool visible() const { return visibleValue.get(); }
    QString icon() const { return iconValue.get(); }
    QString title() const { return titleValue.get(); }
    QString tooltip() const { return tooltipValue.get(); }
    QString indicatorIcon() const { return indicatorIconValue.get(); }
    QString indicatorText() const { return indicatorTextValue.get(); }

    void setActive(bool active) { activeValue.set(active); }
    void setVisible(bool visible) { visibleValue.set(visible); }
    void setIcon(const QString &icon) { iconValue.set(icon); }
    void setTitle(const QString &title) { titleValue.set(title); }
    void setTooltip(const QString &tooltip) { tooltipValue.set(tooltip); }
    void setIndicatorIcon(const QString &icon) { indicatorIconValue.set(icon); }
    void setIndicatorText(const QString &text) { indicatorTextValue.set(text); }

signals:
    void activeChanged();
    void visibleChanged();
    void iconChanged();
    void titleChanged();
    void tooltipChanged();
    void indicatorIconChanged();
    void indicatorTextChanged();

private:
    const QVariant sectionId;
    NotifiedProperty<bool> activeValue;
    NotifiedProperty<bool> visibleValue;
    NotifiedProperty<QString> iconValue;
    NotifiedProperty<QString> titleValue;
    NotifiedProperty<QString> tooltipValue;
    NotifiedProperty<QString> indicatorIconValue;
    NotifiedProperty<QString> indicatorTextValue;
};
