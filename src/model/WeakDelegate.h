#pragma once

#include <QObject>
#include <QPointer>
#include <concepts>

// A weak reference to a delegate interface implemented by a QObject. The QPointer notices the
// object's destruction, so a view that goes away is no longer called and never dangles.
// Read and written on the thread that owns the holder (the main thread for shown items).
template <typename Interface>
class WeakDelegate
{
public:
    template <typename T>
        requires std::derived_from<T, QObject> && std::derived_from<T, Interface>
    void set(T *delegate)
    {
        m_object = delegate;
        m_interface = delegate;
    }
    void clear()
    {
        m_object = nullptr;
        m_interface = nullptr;
    }
    // The delegate, or null when none was set or it has been destroyed.
    Interface *get() const { return m_object ? m_interface : nullptr; }
    QObject *object() const { return m_object.data(); }

private:
    QPointer<QObject> m_object;
    Interface *m_interface = nullptr;
};
