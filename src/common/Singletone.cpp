/*
 * Keeps the registry behind Singletone<T>: a vector of live objects by slot, plus sets of the
 * slots already initialised and the types registered with QML. Construction takes a slot, which
 * the class remembers and reuses for its next object; destruction empties it. An object counts as
 * being created until setCreated() is called, and until then destroyAll() passes it over. The
 * registry has no locking.
 */
#include "common/Singletone.h"

#include <QQmlEngine>

#include <set>
#include <vector>

namespace {
// Slot 0 stays empty so that a class index of 0 means "never registered".
std::vector<SingletoneBase *> &entries()
{
    // Function-local, so the registry exists before its first use, even by another static object's
    // constructor.
    static std::vector<SingletoneBase *> all;
    return all;
}

std::set<unsigned> &initialisedIndices()
{
    static std::set<unsigned> indices;
    return indices;
}

std::set<size_t> &qmlRegisteredTypes()
{
    static std::set<size_t> types;
    return types;
}
} // namespace

SingletoneBase::SingletoneBase(unsigned index, bool keep, QObject *object)
    : keep(keep)
    , object(object)
    , index(index)
{
    std::vector<SingletoneBase *> &registry = entries();
    if (registry.empty())
        registry.push_back(nullptr);
    // A class that had an object before comes back to its old slot; a first object, with index 0,
    // is appended below and learns its slot from the vector's size.
    if (index != 0 && index < registry.size()) {
        Q_ASSERT_X(!registry[index], "Singletone",
                   "Singletone is already created. Use Get() instead");
        registry[index] = this;
        if (initialisedIndices().count(index))
            runInit();
    } else {
        this->index = unsigned(registry.size());
        registry.push_back(this);
    }
    // No QML engine may ever delete a registered object.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

SingletoneBase::~SingletoneBase()
{
    std::vector<SingletoneBase *> &registry = entries();
    // destroy() and destroyAll() empty the slot before deleting, so the entry is cleared here only
    // if it still points to this object.
    if (index < registry.size() && registry[index] == this)
        registry[index] = nullptr;
}

SingletoneBase *SingletoneBase::get(unsigned index)
{
    std::vector<SingletoneBase *> &registry = entries();
    // Covers Get() before anything was registered: index 0 in a vector of size 0. A larger index
    // makes at() throw.
    if (index == registry.size())
        return nullptr;
    return registry.at(index);
}

bool SingletoneBase::exists(unsigned index)
{
    std::vector<SingletoneBase *> &registry = entries();
    return index != 0 && index < registry.size() && registry[index];
}

bool SingletoneBase::destroy(unsigned index)
{
    if (!exists(index))
        return false;
    SingletoneBase *entry = entries()[index];
    if (entry->keep)
        return false;
    // Emptied before the delete, so code run by the destructor finds the object gone and cannot
    // start a second delete.
    entries()[index] = nullptr;
    delete entry->object;
    return true;
}

void SingletoneBase::destroyAll(bool force)
{
    std::vector<SingletoneBase *> &registry = entries();
    // With an empty vector, size() - 1 would wrap round to a huge index; with one entry there is
    // just the unused slot 0.
    if (registry.size() < 2)
        return;
    for (size_t i = registry.size() - 1; i >= 1; --i) {
        SingletoneBase *entry = registry[i];
        if (!entry || entry->creating || (entry->keep && !force))
            continue;
        registry[i] = nullptr;
        delete entry->object;
    }
}

bool SingletoneBase::isQmlRegistered(size_t typeHash)
{
    return qmlRegisteredTypes().count(typeHash) != 0;
}

void SingletoneBase::markQmlRegistered(size_t typeHash)
{
    qmlRegisteredTypes().insert(typeHash);
}

void SingletoneBase::ensureInitialized()
{
    if (!initialised)
        runInit();
}

void SingletoneBase::runInit()
{
    init();
    initialisedIndices().insert(index);
    initialised = true;
}

void SingletoneBase::setCreated(bool initialise)
{
    // From here on destroyAll() may delete the object.
    creating = false;
    if (initialise && !initialised)
        runInit();
}
