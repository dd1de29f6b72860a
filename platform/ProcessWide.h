#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one T of the process while anything holds it: every caller shares it, the last holder
    destroys it, and the next call creates it afresh. Any thread. */
template <typename T>
std::shared_ptr<T> getProcessWide()
{
    static juce::SpinLock lock;
    static std::weak_ptr<T> shared;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<T>();
    shared = created;
    return created;
}
