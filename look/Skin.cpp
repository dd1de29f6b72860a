#include "Skin.h"

#include "ProcessWide.h"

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
    return getProcessWide<Skin>();
}
