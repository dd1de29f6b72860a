#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Runs the core at a rate of its own, between 44 and 88 kHz, whatever the host's rate.

    Above that band (88 kHz and more) each input channel is low-pass filtered by a 12th-order
    elliptic cascade and every second or fourth sample is kept; after the core, its output is
    zero-stuffed back to the host rate and filtered by the same cascade. Below it (under
    44 kHz) the roles swap: the input is zero-stuffed to two, four or eight times the host rate
    and filtered, and the core's output is filtered and every second, fourth or eighth sample
    kept. Either way the cascade runs at the faster of the two rates. Filter state and the
    decimation phase carry over from chunk to chunk, so the split of the audio into blocks
    does not matter.
*/
class RateConverter
{
public:
    /** Second-order sections per cascade. */
    static constexpr int numSections = 6;

    /** The two rates' relation: the host rate is `down` times the engine rate, or the engine
        rate `up` times the host rate; at most one of them is above 1. */
    struct Ratio
    {
        int down = 1, up = 1;

        /** The ratio that puts hostRate (Hz) into the core's band: 44 kHz up to 88 kHz, or as
            near as eight times up-sampling reaches. Exactly 88 and 176 kHz take the larger
            reduction. */
        static Ratio forHostRate (float hostRate) noexcept;

        bool isUnity() const noexcept { return down == 1 && up == 1; }
    };

    /** The lowest rate the core runs at, Hz, where the host's rate allows. */
    static constexpr float lowestEngineRate = 44000.0f;

    /** Selects the cascade for the ratio (unity leaves the converter idle) and sizes the
        scratch for chunks of maxBlockSize host samples. Allocates. */
    void configure (Ratio ratio, int maxBlockSize);

    /** Zeroes both cascades' histories and the decimation phase. */
    void clear() noexcept;

    /** The longest chunk, in host samples, that toEngine and toHost accept. */
    int getScratchSize() const noexcept { return scratchSize; }

    /** Brings n host samples (n <= getScratchSize()) of channel 0 and, when stereoInput, of
        in1 (in0 when null) to the engine rate. Returns the number of engine-rate samples,
        which are then in engineInput. */
    int toEngine (const float* in0, const float* in1, bool stereoInput, int n) noexcept;

    /** Engine-rate input of channel 0 or 1, as left by toEngine. */
    const float* engineInput (int channel) const noexcept { return coreIn[static_cast<size_t> (channel)].data(); }

    /** Where the core writes its engine-rate output for channel 0 or 1. */
    float* engineOutput (int channel) noexcept { return coreOut[static_cast<size_t> (channel)].data(); }

    /** Brings the core's output for the last toEngine back to n host samples in out0 and,
        when not null, out1; each result limited to +-0.9999. Advances the decimation phase. */
    void toHost (float* out0, float* out1, int n) noexcept;

    /** Position of the next host sample within its group of `down` (0 while up-sampling). */
    int getPhase() const noexcept { return phase; }

    /** Where, in host samples, a click at the input of the converter comes out when the core
        between delays it by coreDelay engine samples: the core's delay and both cascades'.
        Allocates; not for the audio thread. */
    static int clickDelay (Ratio ratio, int coreDelay);

    /** A value for both channels: lane 0 is channel 0, lane 1 channel 1. */
    using Lanes = double __attribute__ ((vector_size (16)));

    /** One section's history for both channels: last two outputs and inputs. */
    struct Section
    {
        Lanes y1 {}, y2 {}, x1 {}, x2 {};
    };

    /** The histories of one cascade. */
    using Cascade = std::array<Section, numSections>;
    /** c0, c1, c2 of each section. */
    using Coefficients = std::array<std::array<double, 3>, numSections>;

private:
    void filter (Cascade& state, bool keepSecondLane, int n) noexcept;
    int decimate (const float* in0, const float* in1, bool stereoInput, int n) noexcept;
    void interpolate (float* out0, float* out1, int n) noexcept;
    int upsample (const float* in0, const float* in1, bool stereoInput, int n) noexcept;
    void downsample (float* out0, float* out1, int n) noexcept;
    /** Writes every step-th frame of the filtered work buffer to n host samples, at the
        cascade's gain and within the output limit. */
    void writeHostOutput (float* out0, float* out1, int n, int step) const noexcept;

    const Coefficients* table = nullptr;
    double gain = 1.0;
    Ratio ratio;
    int factor = 1;
    int phase = 0;
    int scratchSize = 0;
    uint32_t ditherState = 2654435769u;
    // The cascade on the way in (host to engine) and on the way out.
    Cascade inward {}, outward {};
    // The work buffers hold both channels interleaved, so one pass filters both; they hold a
    // chunk at the faster of the two rates.
    std::vector<float> workA, workB;
    std::array<std::vector<float>, 2> coreIn, coreOut;
};
