#pragma once

#include "ImageSet.h"

#include <memory>

/** Both skins' pictures, shared by every open editor of the process. A set is decoded the first
    time it is asked for and then kept until the Skin goes with its last holder. Message thread. */
struct Skin
{
    /** The set of the dark (true) or light (false) skin, loaded first if its plate is not valid.
        The reference stays valid as long as this Skin lives. */
    ImageSet& getImages (bool dark);

    /** The expression card's picture of the dark (true) or light skin, decoded the first time it
        is asked for: only a window whose card opens pays for it. */
    const juce::Image& getCardPicture (bool dark);

    /** Index 0 the light skin, 1 the dark skin. */
    ImageSet sets[2];
    juce::Image cards[2];
};

/** The process-wide Skin: the existing one while anything holds it, else a new one. Any thread. */
std::shared_ptr<Skin> getSharedSkin();
