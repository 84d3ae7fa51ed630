#pragma once

#include <functional>
#include <utility>

// One observable value: setting a different value stores it, runs the notifier (the owner's
// change signal) and then the optional change callback; an equal value changes nothing.
template <typename T> class NotifiedProperty {
public:
    explicit NotifiedProperty(std::function<void()> notifier, T initial = T())
        : value(std::move(initial))
        , notifier(std::move(notifier))
    {
    }

    const T &get() const { return value; }

    void set(const T &newValue)
    {
        if (value == newValue)
            return;
        value = newValue;
        notifier();
        if (changeCallback)
            changeCallback(value);
    }

    void setChangeCallback(std::function<void(const T &)> callback)
    {
        changeCallback = std::move(callback);
    }

private:
    T value;
    std::function<void()> notifier;
    std::function<void(const T &)> changeCallback;
};
