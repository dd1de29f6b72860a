#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

/** Audio read block by block, interleaved, as the renderer streams it. */
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    /** 1 or 2. */
    virtual int getNumChannels() const = 0;
    /** In Hz. */
    virtual double getSampleRate() const = 0;
    /** Sample frames the source will deliver, or -1 when it cannot tell in advance. */
    virtual int64_t getNumFrames() const = 0;

    /** Reads up to numFrames frames; returns how many were read, 0 at the end. Throws
        RenderFailure when the audio turns out damaged. */
    virtual int read (float* interleaved, int numFrames) = 0;

    /** Checks, after the last read, that everything the source promised was delivered. */
    virtual void finish() {}
};

/** Audio held in memory (the built-in demo). */
class MemorySource : public AudioSource
{
public:
    /** Mono audio at sampleRate. */
    MemorySource (std::vector<float> monoSamples, double sampleRateHz) : samples (std::move (monoSamples)), sampleRate (sampleRateHz) {}

    int getNumChannels() const override { return 1; }
    double getSampleRate() const override { return sampleRate; }
    int64_t getNumFrames() const override { return (int64_t) samples.size(); }

    int read (float* interleaved, int numFrames) override
    {
        const auto n = (int) std::min<int64_t> (numFrames, (int64_t) samples.size() - position);
        std::copy (samples.begin() + position, samples.begin() + position + n, interleaved);
        position += n;
        return n;
    }

private:
    std::vector<float> samples;
    double sampleRate;
    int64_t position = 0;
};
