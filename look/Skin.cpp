/*
 * Holds both skins' pictures in one process-wide object. Image sets load lazily on the calling
 * thread. A card picture is either decoded ahead on one background thread or, if it is asked for
 * before that finishes, decoded on the spot.
 */
#include "Skin.h"

#include "ProcessWide.h"

#include <juce_events/juce_events.h>

ImageSet& Skin::getImages (bool dark)
{
    auto& set = sets[dark ? 1 : 0];

    // The stand-in for a missing plate is itself valid, so a failed plate is not retried.
    if (! set.plate.isValid())
        loadImageSet (set, dark ? "d_" : "");

    return set;
}

Skin::~Skin()
{
    if (cardDecoder.joinable())
        cardDecoder.join();
}

void Skin::prepareCardPicture (bool dark)
{
    const int i = dark ? 1 : 0;
    if (cards[i].isValid() || cardAsked[i])
        return;

    cardAsked[i] = true;
    if (cardDecoder.joinable())
        cardDecoder.join(); // the other skin's, a moment at most

    // The thread holds only a weak pointer. Its result is stored on the message thread, and only
    // if the Skin still exists and no card was loaded in the meantime.
    cardDecoder = std::thread ([weak = weak_from_this(), i] {
        auto picture = loadSkinPicture (i == 1 ? "d_xp_card_png" : "xp_card_png");
        juce::MessageManager::callAsync ([weak, i, picture] {
            if (auto skin = weak.lock())
                if (! skin->cards[i].isValid())
                    skin->cards[i] = picture;
        });
    });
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
