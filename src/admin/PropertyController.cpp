/*
 * Looks up six properties by name on a bound object, forwards their notify signals as its own, and
 * reads and writes through to the object without caching. setBoundObject() only stores the
 * pointer; componentComplete() does the lookups and connections, and until then the getters return
 * their defaults.
 */
#include "admin/PropertyController.h"

#include <QMetaMethod>

namespace {

// Both tables are indexed by Member, so their order must follow that enum: Value is 2, which picks
// "value" here and "valueChanged()" below.
const char *const names[] = {"title", "text", "value", "readOnly", "enabled", "visible"};
const char *const signalNames[] = {"titleChanged()",    "textChanged()",    "valueChanged()",
                                   "readOnlyChanged()", "enabledChanged()", "visibleChanged()"};

} // namespace

PropertyController::PropertyController(QObject *parent)
    : QObject(parent)
{
}

void PropertyController::setBoundObject(QObject *object)
{
    if (this->object != object)
        this->object = object;
}

void PropertyController::componentComplete()
{
    if (object) {
        for (int member = 0; member < MemberCount; ++member) {
            bound[member] = QQmlProperty(object, QString::fromLatin1(names[member]));
            if (bound[member].hasNotifySignal())
                bound[member].connectNotifySignal(this,
                                                  metaObject()->indexOfSignal(signalNames[member]));
        }
        // The object need not have such a signal: indexOfSignal() then gives -1 and nothing is
        // connected.
        const int errorSignal = object->metaObject()->indexOfSignal("error(QString)");
        if (errorSignal >= 0)
            QMetaObject::connect(object, errorSignal, this,
                                 metaObject()->indexOfSignal("error(QString)"));
    }
    // Bindings evaluated before this point got the defaults; these signals make them read the
    // bound values.
    emit titleChanged();
    emit textChanged();
    emit valueChanged();
    emit readOnlyChanged();
    emit enabledChanged();
    emit visibleChanged();
}

QVariant PropertyController::read(Member member, const QVariant &missing) const
{
    // The QPointer turns null when the object is destroyed, so later reads fall back to the
    // default as well.
    if (!object || !bound[member].isProperty())
        return missing;
    return bound[member].read();
}

QString PropertyController::title() const
{
    return read(Title, QString()).toString();
}

QString PropertyController::text() const
{
    return read(Text, QString()).toString();
}

QVariant PropertyController::value() const
{
    return read(Value, QVariant());
}

bool PropertyController::readOnly() const
{
    return read(ReadOnly, false).toBool();
}

bool PropertyController::enabled() const
{
    return read(Enabled, true).toBool();
}

bool PropertyController::visible() const
{
    return read(Visible, true).toBool();
}

void PropertyController::setValue(const QVariant &value)
{
    // A null object short-circuits before the write. After a failure, valueChanged() makes a bound
    // control read again what the object really holds.
    if (!object || !bound[Value].write(value)) {
        emit error(tr("Value can't be set"));
        emit valueChanged();
    }
}
