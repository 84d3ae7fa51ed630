#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <typeinfo>

// Bookkeeping of the singleton registry: at most one live object per registered class, reached
// by the class's slot index. GUI thread only.
class SingletoneBase {
public:
    SingletoneBase(unsigned index, bool keep, QObject *object);
    virtual ~SingletoneBase();

    static SingletoneBase *get(unsigned index);
    static bool exists(unsigned index);
    // Deletes the object in that slot unless it is kept.
    static bool destroy(unsigned index);
    // Last slot first; objects still being created are never touched.
    static void destroyAll(bool force);
    static bool isQmlRegistered(size_t typeHash);

    void ensureInitialized();
    void runInit();
    void setCreated(bool initialise);

    QObject *qObject() const { return object; }
    unsigned slotIndex() const { return index; }
    bool isInitialized() const { return initialised; }

protected:
    virtual void init() {}
    static void markQmlRegistered(size_t typeHash);

private:
    bool initialised = false;
    bool keep = false;
    bool creating = true;
    QObject *object = nullptr;
    unsigned index = 0;
};

// Derive T from QObject first and from Singletone<T> second; T's constructor registers the
// object and its destructor unregisters it.
template <typename T> class Singletone : public SingletoneBase {
public:
    static T *Get() { return static_cast<T *>(static_cast<Singletone<T> *>(get(index))); }

    static void registerQmlSingleton(const char *uri, int versionMajor, int versionMinor,
                                     const char *typeName)
    {
        Q_ASSERT_X(!qmlRegistered, "Singletone", "Singletone was already registered");
        qmlRegisterSingletonType<T>(uri, versionMajor, versionMinor, typeName,
                                    [](QQmlEngine *, QJSEngine *) -> QObject * { return Get(); });
        markQmlRegistered(typeid(T).hash_code());
        qmlRegistered = true;
    }

protected:
    // The object is T's own QObject base: T passes this.
    explicit Singletone(QObject *object, bool keep = false)
        : SingletoneBase(index, keep, object)
    {
        index = slotIndex();
    }

private:
    static inline unsigned index = 0;
    static inline bool qmlRegistered = false;
};
