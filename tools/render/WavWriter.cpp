#include "WavWriter.h"

#include "SoundFileSource.h"

#include <algorithm>
#include <cmath>

WavWriter::WavWriter (PendingFile& target, double sampleRate, int numChannels, int bitsPerSample, int64_t expectedFrames)
    : pending (target), bits (bitsPerSample)
{
    const int fd = pending.create();

    // A plain WAV counts its bytes in 32 bits; leave room for the header chunks.
    const int64_t bytes = expectedFrames * numChannels * (bits / 8);
    const bool large = expectedFrames < 0 || bytes > 0xffffffffll - (1 << 20);
    info.samplerate = (int) sampleRate;
    info.channels = numChannels;
    info.format = (large ? SF_FORMAT_RF64 : SF_FORMAT_WAV)
                  | (bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);

    file = sf_open_fd (fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        fail (soundFileReason (nullptr));
    if (large)
        sf_command (file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // The peak chunk carries the time of writing: without it, the same render gives the same bytes.
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

WavWriter::~WavWriter()
{
    if (file != nullptr)
        sf_close (file);
}

void WavWriter::fail (const std::string& reason) const { pending.fail (reason); }

void WavWriter::write (const float* interleaved, int numFrames)
{
    const auto numSamples = (size_t) numFrames * (size_t) info.channels;
    for (size_t i = 0; i < numSamples; ++i)
        if (! std::isfinite (interleaved[i]))
            fail ("the corrected audio holds a value that is not a number");

    sf_count_t written;
    if (bits == 32)
        written = sf_writef_float (file, interleaved, numFrames);
    else
    {
        // Rounded to the output's steps and passed on left-justified in 32 bits, which the
        // library writes by dropping the low bits: no scaling of its own, no wrap-around.
        const double scale = std::ldexp (1.0, bits - 1);
        const double highest = scale - 1.0, lowest = -scale;
        integers.resize (numSamples);
        for (size_t i = 0; i < numSamples; ++i)
        {
            const double value = std::clamp (std::nearbyint ((double) interleaved[i] * scale), lowest, highest);
            integers[i] = (int) value * (1 << (32 - bits));
        }
        written = sf_writef_int (file, integers.data(), numFrames);
    }
    if (written != numFrames)
        fail (soundFileReason (file));
    framesWritten += numFrames;
}

void WavWriter::finish()
{
    const auto closing = file;
    file = nullptr;
    if (const int error = sf_close (closing); error != 0)
        fail (sf_error_number (error));

    // Read back what the disk now holds: a header or a length that did not make it shows here.
    const int reader = pending.openForReading();
    SF_INFO written {};
    SNDFILE* check = sf_open_fd (reader, SFM_READ, &written, SF_TRUE);
    if (check == nullptr)
        fail ("the file written cannot be read back (" + soundFileReason (nullptr) + ")");
    const bool intact = written.frames == framesWritten && written.channels == info.channels
                        && written.samplerate == info.samplerate
                        && (written.format & SF_FORMAT_SUBMASK) == (info.format & SF_FORMAT_SUBMASK);
    sf_close (check);
    if (! intact)
        fail ("the file written does not hold what was written to it");

    pending.close();
}
