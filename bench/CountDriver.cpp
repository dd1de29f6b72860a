// Runs the engine on a held, voice-like tone so that callgrind can count the instructions
// spent per input sample while tracking. Only measureTracking() is counted (see
// tools/count-instructions); the warm-up that finds the pitch is not. A second word "preserve"
// runs the formant-keeping method instead of the default "Shift".
//
//   engine_count mono48 | stereo96 [preserve]

#include "PitchEngine.h"
#include "TestSignals.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct Setup
{
    double sampleRate;
    int numChannels;
};

void run (PitchEngine& engine, std::vector<float>& left, std::vector<float>& right, size_t from, size_t to, bool stereo)
{
    for (size_t start = from; start < to; start += blockSize)
    {
        const int n = static_cast<int> (std::min<size_t> (blockSize, to - start));
        engine.process (left.data() + start, stereo ? right.data() + start : nullptr, left.data() + start,
                        stereo ? right.data() + start : nullptr, n);
    }
}

__attribute__ ((noinline)) void warmUp (PitchEngine& engine, std::vector<float>& left, std::vector<float>& right, size_t to, bool stereo)
{
    run (engine, left, right, 0, to, stereo);
}

__attribute__ ((noinline)) void measureTracking (PitchEngine& engine, std::vector<float>& left, std::vector<float>& right, size_t from,
                                                bool stereo)
{
    run (engine, left, right, from, left.size(), stereo);
}
} // namespace

int main (int argc, char** argv)
{
    const bool stereo96 = argc > 1 && std::strcmp (argv[1], "stereo96") == 0;
    const bool preserve = argc > 2 && std::strcmp (argv[2], "preserve") == 0;
    const Setup setup = stereo96 ? Setup { 96000.0, 2 } : Setup { 48000.0, 1 };
    const bool stereo = setup.numChannels == 2;

    // 34 cents above G3: corrected down to G in C major, so the shifter splices as it would
    // on a sung note.
    auto left = TestSignals::voice (setup.sampleRate, 200.0, 3.0);
    auto right = left;

    auto engine = std::make_unique<PitchEngine>();
    engine->prepare (setup.sampleRate, blockSize);
    engine->setChannelLayout (stereo, stereo);
    engine->setVoiceType (1);
    engine->setRetuneMs (5.0);
    engine->setNoteMask ({ true, false, true, false, true, true, false, true, false, true, false, true });
    engine->setFormantMode (preserve ? PitchEngine::FormantMode::preserve : PitchEngine::FormantMode::shift);
    engine->reset();

    const auto warmUpSamples = static_cast<size_t> (setup.sampleRate);
    warmUp (*engine, left, right, warmUpSamples, stereo);
    const bool trackingBefore = ! engine->isSearching();
    measureTracking (*engine, left, right, warmUpSamples, stereo);
    const bool trackingAfter = ! engine->isSearching();

    std::printf ("samples %zu channels %d tracking %d target %d\n", left.size() - warmUpSamples, setup.numChannels,
                 trackingBefore && trackingAfter ? 1 : 0, engine->targetNote.load());
    return trackingBefore && trackingAfter ? 0 : 1;
}
