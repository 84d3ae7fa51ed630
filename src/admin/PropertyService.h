#pragma once

#include <QString>
#include <QVariant>

// What a value's source uses to talk back to the native side of a form control.
class IPropertyService {
public:
    virtual ~IPropertyService() = default;

    virtual void refreshText() = 0;
    virtual void updateValue(const QVariant &value) = 0;
    virtual void setRequired(bool required, const QString &message) = 0;
    virtual void setValueFromText(bool fromText) = 0;
};
