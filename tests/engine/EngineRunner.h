#pragma once

#include "PitchEngine.h"

#include <array>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

/** Helpers that drive a PitchEngine the way the processor does. */
namespace EngineRunner
{
/** The twelve note switches of a major scale on keyPitchClass. */
inline std::array<bool, 12> majorScale (int keyPitchClass)
{
    std::array<bool, 12> mask {};
    for (int step : { 0, 2, 4, 5, 7, 9, 11 })
        mask[(keyPitchClass + step) % 12] = true;
    return mask;
}

inline std::array<bool, 12> chromatic()
{
    std::array<bool, 12> mask;
    mask.fill (true);
    return mask;
}

inline std::array<bool, 12> onlyNote (int pitchClass)
{
    std::array<bool, 12> mask {};
    mask[pitchClass] = true;
    return mask;
}

/** An engine prepared as the processor prepares it. Heap-allocated: it holds large arrays. */
inline std::unique_ptr<PitchEngine> makeEngine (double sampleRate, int maxBlock, const std::array<bool, 12>& mask,
                                                double retuneMs = 0.0, int voiceType = 1, bool stereoIn = false,
                                                bool stereoOut = false)
{
    auto engine = std::make_unique<PitchEngine>();
    engine->prepare (sampleRate, maxBlock);
    engine->setChannelLayout (stereoIn, stereoOut);
    engine->setVoiceType (voiceType);
    engine->setRetuneMs (retuneMs);
    engine->setNoteMask (mask);
    engine->reset();
    return engine;
}

/** Runs mono audio through the engine in blocks of blockSize (in place, mono in and out). */
inline std::vector<float> runMono (PitchEngine& engine, std::vector<float> audio, int blockSize)
{
    const int n = static_cast<int> (audio.size());
    for (int start = 0; start < n; start += blockSize)
    {
        const int length = std::min (blockSize, n - start);
        engine.process (audio.data() + start, nullptr, audio.data() + start, nullptr, length);
    }
    return audio;
}

/** Runs a stereo pair in place, with the block lengths given (repeated until the end). */
inline void runStereo (PitchEngine& engine, std::vector<float>& left, std::vector<float>& right,
                       const std::vector<int>& blockLengths)
{
    const int n = static_cast<int> (left.size());
    size_t next = 0;
    for (int start = 0; start < n;)
    {
        const int length = std::min (blockLengths[next++ % blockLengths.size()], n - start);
        engine.process (left.data() + start, right.data() + start, left.data() + start, right.data() + start, length);
        start += length;
    }
}

/** FNV-1a over the bit patterns of the samples. */
inline uint64_t checksum (const std::vector<float>& x, uint64_t hash = 14695981039346656037ull)
{
    for (float v : x)
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}
} // namespace EngineRunner
