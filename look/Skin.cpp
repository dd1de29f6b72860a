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

const juce::Image& Skin::getCardPicture (bool dark)
{
    auto& card = cards[dark ? 1 : 0];
    if (! card.isValid())
        card = loadSkinPicture (dark ? "d_xp_card_png" : "xp_card_png");
    return card;
}

std::shared_ptr<Skin> getSharedSkin()
{
    return getProcessWide<Skin>();
}
