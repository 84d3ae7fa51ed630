/*
 * Answers text() and value() from the cached m_value, not from the target, and announces changes
 * of both through the one signal valueChanged(). The setters for target and name just store what
 * QML assigns, in whichever order it does so; componentComplete() runs once those initial
 * assignments are done.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQmlProperty>
#include <QVariant>

// One named property of any object as a value with a change signal, for QML controls.
class PropertyAdapter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *target READ target WRITE setTarget)
    Q_PROPERTY(QString property READ propertyName WRITE setPropertyName)
    Q_PROPERTY(QString text READ text NOTIFY valueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool readOnly READ readOnly CONSTANT)
public:
    explicit PropertyAdapter(QObject *parent = nullptr);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target) { m_target = target; }
    // Not property(): that would hide QObject::property(const char *).
    QString propertyName() const { return m_property; }
    void setPropertyName(const QString &name) { m_property = name; }
    QString text() const { return m_value.toString(); }
    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);
    // Declared CONSTANT and without a notify signal, so a binding that has read it isn't evaluated
    // again if m_readOnly changes.
    bool readOnly() const { return m_readOnly; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void valueChanged();
    void error(const QString &message);

private slots:
    void onChanged();

private:
    // Becomes null by itself when the target is destroyed, so it needs a check before use.
    QPointer<QObject> m_target;
    QString m_property;
    QQmlProperty bound;
    QVariant m_value;
    bool m_readOnly = false;
};
