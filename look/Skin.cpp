#include "Skin.h"

#include <juce_core/juce_core.h>

ImageSet& Skin::getImages (bool dark)
{
    auto& set = sets[dark ? 1 : 0];

    // The stand-in for a missing plate is itself valid, so a failed plate is not retried.
    if (! set.plate.isValid())
        loadImageSet (set, dark ? "d_" : "");

    return set;
}

std::shared_ptr<Skin> getSharedSkin()
{
    static juce::SpinLock lock;
    static std::weak_ptr<Skin> shared;

    const juce::SpinLock::ScopedLockType sl (lock);

    if (auto existing = shared.lock())
        return existing;

    auto created = std::make_shared<Skin>();
    shared = created;
    return created;
}
