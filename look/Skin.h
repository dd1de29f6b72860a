#pragma once

#include "ImageSet.h"

#include <memory>
#include <thread>

/** Both skins' pictures, shared by every open editor of the process. A set is decoded the first
    time it is asked for and then kept until the Skin goes with its last holder. Message thread. */
struct Skin : std::enable_shared_from_this<Skin>
{
    Skin() = default;
    /** Waits for a card picture still being decoded. */
    ~Skin();

    /** The set of the dark (true) or light (false) skin, loaded first if its plate is not valid.
        The reference stays valid as long as this Skin lives. */
    ImageSet& getImages (bool dark);

    /** The expression card's picture of the dark (true) or light skin, decoded the first time it
        is asked for: only a window whose card opens pays for it. */
    const juce::Image& getCardPicture (bool dark);

    /** Starts decoding the card picture of a skin on a thread of its own, unless it is decoded
        or on its way; it is kept on the message thread once decoded. A window asks for it as it
        opens, so that its first card need not wait for the decoding. */
    void prepareCardPicture (bool dark);

    /** Index 0 the light skin, 1 the dark skin. */
    ImageSet sets[2];
    juce::Image cards[2];

private:
    std::thread cardDecoder;
    bool cardAsked[2] {};
};

/** The process-wide Skin: the existing one while anything holds it, else a new one. Any thread. */
std::shared_ptr<Skin> getSharedSkin();
