#pragma once

#include "PendingFile.h"

#include <sndfile.h>

#include <cstdint>
#include <vector>

/** Writes a WAV file through libsndfile into a PendingFile, block by block, and checks the
    result: every write, the final header, the flush to disk and, read back, the file's own
    account of its format and length. Float output is written as it is; integer output is
    rounded, and a sample beyond full scale is limited to it rather than wrapped around. */
class WavWriter
{
public:
    /** bits: 16 or 24 for integer samples, 32 for float. expectedFrames (-1 if unknown) picks
        RF64 where a plain WAV could not hold the audio. */
    WavWriter (PendingFile& file, double sampleRate, int numChannels, int bits, int64_t expectedFrames);
    ~WavWriter();

    /** Appends interleaved frames; throws RenderFailure if the file cannot take them. */
    void write (const float* interleaved, int numFrames);

    /** Completes, verifies and closes the file (it stays temporary until committed). */
    void finish();

private:
    [[noreturn]] void fail (const std::string& reason) const;

    PendingFile& pending;
    SF_INFO info {};
    SNDFILE* file = nullptr;
    int bits;
    std::vector<int> integers;
    int64_t framesWritten = 0;
};
