#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQmlProperty>
#include <QVariant>

// Mirrors the observable members of a CompositeProperty (or of any object with the same property
// names) for a control to bind to.
class PropertyController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *property READ boundObject WRITE setBoundObject)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    explicit PropertyController(QObject *parent = nullptr);

    // Not property(): that would hide QObject::property(const char *).
    QObject *boundObject() const { return object; }
    void setBoundObject(QObject *object);

    QString title() const;
    QString text() const;
    QVariant value() const;
    void setValue(const QVariant &value);
    bool readOnly() const;
    bool enabled() const;
    bool visible() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void titleChanged();
    void textChanged();
    void valueChanged();
    void readOnlyChanged();
    void enabledChanged();
    void visibleChanged();
    void error(const QString &message);

private:
    enum Member { Title, Text, Value, ReadOnly, Enabled, Visible, MemberCount };
    // A missing property reads as the given default.
    QVariant read(Member member, const QVariant &missing) const;

    QPointer<QObject> object;
    QQmlProperty bound[MemberCount];
};
