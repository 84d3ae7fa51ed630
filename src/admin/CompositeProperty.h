/*
 * Declares a QObject that QML binds to through properties and native code drives through
 * IPropertyService. What the value means lies in five functions given at construction, so one
 * class serves different kinds of fields.
 */
#pragma once

#include "admin/PropertyService.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

// The native side of one editable value of a form: its value and display text, title and flags.
// It validates and stores changes through the functions it is built with.
class CompositeProperty : public QObject, public IPropertyService {
    Q_OBJECT
    Q_PROPERTY(int type READ type CONSTANT)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
public:
    // fromQml: the change came from the control, not from the source.
    using SetNotice = std::function<void(const QVariant &value, bool fromQml)>;
    using Validator = std::function<bool(const QVariant &value, QString &error)>;
    using Applier = std::function<void(const QVariant &value)>;
    using Formatter = std::function<QString(const QVariant &value)>;
    using Parser = std::function<QVariant(const QString &text)>;

    // All five functions must be callable, as they are called later without a check. The parser is
    // used just when the value is taken from the text.
    CompositeProperty(int type, SetNotice setNotice, Validator validator, Applier applier,
                      Formatter formatter, Parser parser, QObject *parent = nullptr);

    int type() const { return m_type; }
    QString text() const { return m_text; }
    QString title() const { return m_title; }
    QVariant value() const { return m_value; }
    bool enabled() const { return m_enabled; }
    bool visible() const { return m_visible; }
    bool readOnly() const { return m_readOnly; }

    void setTitle(const QString &title);
    // Entry for edits made in the control. It may end in error() with the value unchanged.
    void setValue(const QVariant &value);
    void setEnabled(bool enabled);
    void setVisible(bool visible);
    void setReadOnly(bool readOnly);

    void refreshText() override;
    // Entry for changes from the source. It calls setNotice with fromQml false even when the value
    // is the same.
    void updateValue(const QVariant &value) override;
    // The message is what error() carries when the input is empty or consists of spaces.
    void setRequired(bool required, const QString &message) override;
    // With true, setValue runs the stored text through the parser; with false, it takes the input
    // as it is.
    void setValueFromText(bool fromText) override;

signals:
    void textChanged();
    void titleChanged();
    void valueChanged();
    void enabledChanged();
    void visibleChanged();
    void readOnlyChanged();
    // Emitted by setValue for a missing required input or a refusal by the validator.
    void error(const QString &message);

private:
    friend class PropertyChangeBatch;

    // Stores the text and tells when it changed.
    void storeText(const QString &text);

    const int m_type;
    bool required = false;
    bool valueFromText = false;
    QString requiredMessage;

    bool m_enabled = true;
    bool m_visible = true;
    bool m_readOnly = false;
    // Can differ from the formatted m_value: after a refused edit it keeps what was typed, while
    // m_value keeps the last accepted value.
    QString m_text;
    QString m_title;
    QVariant m_value;

    SetNotice setNotice;
    Validator validator;
    Applier applier;
    Formatter formatter;
    Parser parser;
};
