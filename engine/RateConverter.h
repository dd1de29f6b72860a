#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

/** Runs the core at half or a quarter of host rates above 50 kHz.

    Each input channel is low-pass filtered by a 12th-order elliptic cascade and every
    second or fourth sample is kept; after the core, its output is zero-stuffed back to the
    host rate and filtered by the same cascade. Filter state and the decimation phase carry
    over from chunk to chunk, so the split of the audio into blocks does not matter.
*/
class RateConverter
{
public:
    /** Second-order sections per cascade. */
    static constexpr int numSections = 6;

    /** Selects the cascade for rateFactor (2 or 4; 1 leaves the converter idle) and sizes the
        scratch for chunks of maxBlockSize samples. Allocates. */
    void configure (int rateFactor, int maxBlockSize);

    /** Zeroes both cascades' histories and the decimation phase. */
    void clear() noexcept;

    /** The longest chunk processChunk accepts. */
    int getScratchSize() const noexcept { return scratchSize; }

    /** Filters and decimates n host samples (n <= getScratchSize()) of channel 0 and, when
        stereoInput, of in1 (in0 when null). Returns the number of engine-rate samples, which
        are then in decimatedInput. */
    int decimate (const float* in0, const float* in1, bool stereoInput, int n) noexcept;

    /** Engine-rate input of channel 0 or 1, as left by decimate. */
    const float* decimatedInput (int channel) const noexcept { return downIn[static_cast<size_t> (channel)].data(); }

    /** Where the core writes its engine-rate output for channel 0 or 1. */
    float* decimatedOutput (int channel) noexcept { return downOut[static_cast<size_t> (channel)].data(); }

    /** Zero-stuffs and filters the core's output back to n host samples into out0 and, when
        not null, out1; each result limited to +-0.9999. Advances the decimation phase. */
    void interpolate (float* out0, float* out1, int n) noexcept;

    /** Position of the next host sample within its group of rateFactor. */
    int getPhase() const noexcept { return phase; }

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

    const Coefficients* table = nullptr;
    double gain = 1.0;
    int factor = 1;
    int phase = 0;
    int scratchSize = 0;
    uint32_t ditherState = 2654435769u;
    Cascade decimator {}, interpolator {};
    // The work buffers hold both channels interleaved, so one pass filters both.
    std::vector<float> workA, workB;
    std::array<std::vector<float>, 2> downIn, downOut;
};
