/*
 * Keeps a list of observers keyed by address and passes each change of the module array to them in
 * registration order, on the caller's thread.
 */
#include "model/ModuleListEvents.h"

#include <algorithm>

void CModuleListEvents::Register(const void* observer, Callbacks callbacks)
{
    auto same = [observer](const Entry& e) { return e.observer == observer; };
    // The address is only compared, so null is refused as no usable key.
    if (!observer || std::any_of(m_observers.begin(), m_observers.end(), same))
        return;
    m_observers.push_back(Entry{observer, std::move(callbacks)});
}

void CModuleListEvents::Unregister(const void* observer)
{
    // An unknown observer leaves the list unchanged.
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(),
                                     [observer](const Entry& e) { return e.observer == observer; }),
                      m_observers.end());
}

void CModuleListEvents::FireAdded(CModule* module)
{
    // A callback must not register or unregister here, as that would invalidate this loop's
    // iterators.
    for (const Entry& e : m_observers) {
        if (e.callbacks.added)
            e.callbacks.added(module);
    }
}

void CModuleListEvents::FireInserted(int index, CModule* module)
{
    for (const Entry& e : m_observers) {
        if (e.callbacks.inserted)
            e.callbacks.inserted(index, module);
    }
}

void CModuleListEvents::FireCopied(int source, int target)
{
    for (const Entry& e : m_observers) {
        if (e.callbacks.copied)
            e.callbacks.copied(source, target);
    }
}

void CModuleListEvents::FireRemoved(int index)
{
    // An unset callback is skipped, since calling an empty std::function throws; returned ints are
    // ignored.
    for (const Entry& e : m_observers) {
        if (e.callbacks.removed)
            e.callbacks.removed(index);
    }
}
