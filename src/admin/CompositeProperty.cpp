/*
 * Holds one form value together with its display text and moves changes two ways. An edit from the
 * control enters setValue, which parses, validates, applies, stores and reports it; a change from
 * the source enters updateValue, which skips the checks and the applier. Both end in setNotice,
 * whose flag tells the two directions apart. While a PropertyChangeBatch is open, the title and
 * flag setters and updateValue mark the property pending instead of emitting their signal.
 */
#include "admin/CompositeProperty.h"

#include "admin/PropertyChangeBatch.h"

CompositeProperty::CompositeProperty(int type, SetNotice setNotice, Validator validator,
                                     Applier applier, Formatter formatter, Parser parser,
                                     QObject *parent)
    : QObject(parent)
    , m_type(type)
    , setNotice(std::move(setNotice))
    , validator(std::move(validator))
    , applier(std::move(applier))
    , formatter(std::move(formatter))
    , parser(std::move(parser))
{
    // The members need this-> because the parameters of the same name hide them and have already
    // been moved from.
    Q_ASSERT(this->setNotice && this->validator && this->applier && this->formatter &&
             this->parser);
}

void CompositeProperty::setTitle(const QString &title)
{
    if (PropertyChangeBatch::isOpen()) {
        m_title = title;
        PropertyChangeBatch::markPending(this, PropertyChangeBatch::Title);
        return;
    }
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void CompositeProperty::setEnabled(bool enabled)
{
    if (PropertyChangeBatch::isOpen()) {
        m_enabled = enabled;
        PropertyChangeBatch::markPending(this, PropertyChangeBatch::Enabled);
        return;
    }
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void CompositeProperty::setVisible(bool visible)
{
    if (PropertyChangeBatch::isOpen()) {
        m_visible = visible;
        PropertyChangeBatch::markPending(this, PropertyChangeBatch::Visible);
        return;
    }
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

void CompositeProperty::setReadOnly(bool readOnly)
{
    if (PropertyChangeBatch::isOpen()) {
        m_readOnly = readOnly;
        PropertyChangeBatch::markPending(this, PropertyChangeBatch::ReadOnly);
        return;
    }
    if (m_readOnly == readOnly)
        return;
    m_readOnly = readOnly;
    emit readOnlyChanged();
}

void CompositeProperty::storeText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void CompositeProperty::setValue(const QVariant &input)
{
    // A refused empty input leaves both m_text and m_value as they were, since this return comes
    // before the text is stored.
    if (required && input.toString().trimmed().isEmpty()) {
        emit error(requiredMessage);
        return;
    }
    // The control shows what was typed even when the checks below refuse it.
    storeText(input.toString());

    // If the parser turns "07" into 7, the formatter prints "7" and m_value is already 7, then
    // "07" is stored, validator and applier are skipped, and the text goes back to "7" without a
    // valueChanged.
    QVariant value = valueFromText ? parser(m_text) : input;
    if (value != m_value) {
        QString message;
        if (!validator(value, message)) {
            emit error(message);
            return;
        }
        applier(value);
    }
    storeText(formatter(value));

    // Compared again because the applier may itself have led to updateValue; m_value then already
    // matches and no second notice goes out.
    if (value == m_value)
        return;
    m_value = value;
    emit valueChanged();
    setNotice(m_value, true);
}

void CompositeProperty::refreshText()
{
    const QString text = formatter(m_value);
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
    // The value is the same, but bindings that read it are evaluated again along with the new
    // text.
    emit valueChanged();
}

void CompositeProperty::updateValue(const QVariant &value)
{
    // The text signal goes out at once even in an open batch; just the value signal is held back.
    storeText(formatter(value));
    if (value != m_value) {
        m_value = value;
        if (PropertyChangeBatch::isOpen())
            PropertyChangeBatch::markPending(this, PropertyChangeBatch::Value);
        else
            emit valueChanged();
    }
    setNotice(value, false);
}

void CompositeProperty::setRequired(bool required, const QString &message)
{
    this->required = required;
    requiredMessage = message;
}

void CompositeProperty::setValueFromText(bool fromText)
{
    valueFromText = fromText;
}
