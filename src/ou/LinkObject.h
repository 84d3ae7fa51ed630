#pragma once

namespace logic {

// An id that names an object of type T and, once resolved, the object itself.
template <typename T> class LinkObject {
public:
    LinkObject() = default;
    explicit LinkObject(int id)
        : m_id(id)
    {
    }

    // The object's id when the link holds one, else the id it was made with.
    int id() const { return m_object ? m_object->id() : m_id; }
    int storedId() const { return m_id; }
    T *object() const { return m_object; }
    bool hasObject() const { return m_object != nullptr; }

    void setStoredId(int id) { m_id = id; }
    void setObject(T *object)
    {
        m_object = object;
        m_id = object ? object->id() : -1;
    }
    // Points at the object without touching the id (a null object keeps the id).
    void setObjectOnly(T *object) { m_object = object; }
    void assign(const LinkObject<T> &other)
    {
        m_id = other.m_id;
        m_object = other.m_object;
    }

protected:
    int m_id = -1;
    T *m_object = nullptr;
};

} // namespace logic
