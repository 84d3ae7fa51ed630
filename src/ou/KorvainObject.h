/*
 * Gives domain objects an identity and a name that QML can bind to. Equality rests on the id
 * alone, and setName signals only when the text differs. A change of id sends no signal.
 */
#pragma once

#include "app/NotEmptyString.h"
#include "common/IJsonble.h"

#include <QObject>

namespace logic {

// Base of the domain objects that QML sees: a server id and a name.
class KorvainObject : public QObject, public IJsonble {
    Q_OBJECT
    Q_PROPERTY(NotEmptyString name READ name WRITE setName NOTIFY nameChanged)
public:
    explicit KorvainObject(QObject *parent = nullptr);

    int id() const { return m_id; }
    NotEmptyString name() const { return m_name; }

    bool operator==(const KorvainObject &other) const { return m_id == other.m_id; }
    bool operator!=(const KorvainObject &other) const { return m_id != other.m_id; }

public slots:
    virtual bool isValid() const;
    void setId(int id) { m_id = id; }
    void setName(const NotEmptyString &name);

signals:
    void nameChanged(const NotEmptyString &name);

protected:
    // Zero passes isValid, so a new object needs only a name to count as valid.
    int m_id = 0;
    NotEmptyString m_name;
};

} // namespace logic
