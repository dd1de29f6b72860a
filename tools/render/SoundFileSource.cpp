/*
 * Decodes one audio file through libsndfile and refuses any disagreement with the file's own
 * header. The constructor opens the file, inspects its layout from the raw descriptor, hands the
 * same descriptor to the decoder, and compares format, sample type, channels, rate and length.
 * read then streams float frames, stopping on decoder errors and on samples that are not finite,
 * and counts the frames. finish must be called after the last read so that a file shorter than its
 * header declares is refused. Every refusal is a RenderFailure with exit code 1.
 */
#include "SoundFileSource.h"

#include "RenderFailure.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
/** The libsndfile sample format that decodes the header's samples exactly. */
int expectedSubtype (const AudioFileLayout& layout)
{
    // 64-bit floats decode as double and other floats as float. Integers map by bit depth, and any
    // depth other than 8, 16 or 24 is taken as 32-bit PCM.
    if (layout.isFloat)
        return layout.bitsPerSample == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
    switch (layout.bitsPerSample)
    {
        case 8:
            // WAV stores 8-bit samples unsigned, AIFF and FLAC signed.
            return layout.container == AudioFileLayout::Container::wav || layout.container == AudioFileLayout::Container::rf64
                       ? SF_FORMAT_PCM_U8
                       : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_32;
    }
}

bool majorFormatMatches (const AudioFileLayout& layout, int major)
{
    switch (layout.container)
    {
        case AudioFileLayout::Container::wav:
            // The library may report a WAV file as plain WAV or as extensible WAV, so both pass.
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
        case AudioFileLayout::Container::rf64:
            return major == SF_FORMAT_RF64;
        case AudioFileLayout::Container::aiff:
            return major == SF_FORMAT_AIFF;
        case AudioFileLayout::Container::flac:
            return major == SF_FORMAT_FLAC;
    }
    return false;
}

std::string secondsText (int64_t frames, double sampleRate)
{
    char text[32];
    // Frames divided by the rate, as seconds to the millisecond: 66150 frames at 44100 Hz read
    // "1.500 s".
    std::snprintf (text, sizeof (text), "%.3f s", (double) frames / sampleRate);
    return text;
}
} // namespace

std::string soundFileReason (SNDFILE* file)
{
    // The library's texts read "Error : flac decoder lost sync." or "System error : No space left".
    std::string reason = sf_strerror (file);
    for (const char* prefix : { "Error : ", "System error : " })
        if (reason.rfind (prefix, 0) == 0)
            reason.erase (0, std::strlen (prefix));
    // The trailing full stop is dropped and the first letter lowered so the phrase reads well
    // inside parentheses.
    if (! reason.empty() && reason.back() == '.')
        reason.pop_back();
    if (! reason.empty())
        reason[0] = (char) std::tolower ((unsigned char) reason[0]);
    return reason;
}

SoundFileSource::SoundFileSource (const std::string& path) : name (shown (path))
{
    const auto opened = openInputFile (path, name);
    fd = opened.fd;
    identity = opened.identity;

    layout = inspectAudioFile (fd, opened.size, name);

    // The decoder is handed the descriptor at its first byte, whatever position the descriptor was
    // left at.
    if (! seekTo (fd, 0))
        throw RenderFailure { "cannot read " + name + ": " + systemReason (errno), 1 };
    // SF_FALSE makes sf_close leave the descriptor open, which is why the destructor closes fd
    // itself after sf_close.
    file = sf_open_fd (fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
        failDamaged ("the decoder refuses it (" + soundFileReason (nullptr) + ")");

    const bool rateMatches = std::abs ((double) info.samplerate - layout.sampleRate) < 0.5;
    // A negative frame count in the layout only requires that the decoder found some audio;
    // otherwise the two counts must be equal. The rate may differ by less than half a hertz
    // because the layout holds it as a double.
    const bool framesMatch = layout.numFrames < 0 ? info.frames > 0 : info.frames == layout.numFrames;
    if (! majorFormatMatches (layout, info.format & SF_FORMAT_TYPEMASK) || (info.format & SF_FORMAT_SUBMASK) != expectedSubtype (layout)
        || info.channels != layout.numChannels || ! rateMatches || ! framesMatch)
        failDamaged ("what the decoder reads disagrees with the file's own header");

    // Integers become floats by exact powers of two; floats pass through without limiting.
    sf_command (file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
}

SoundFileSource::~SoundFileSource()
{
    if (file != nullptr)
        sf_close (file);
    if (fd >= 0)
        closeFile (fd);
}

void SoundFileSource::failDamaged (const std::string& what) const { throw RenderFailure { name + " is damaged: " + what, 1 }; }

int SoundFileSource::read (float* interleaved, int numFrames)
{
    const auto got = sf_readf_float (file, interleaved, numFrames);
    // sf_error is checked before the sign of got, so that the library's own reason and the
    // position reached are reported whenever there is one.
    if (sf_error (file) != SF_ERR_NO_ERROR)
        failDamaged ("the decoder stopped at " + secondsText (framesRead + got, info.samplerate) + " (" + soundFileReason (file) + ")");
    if (got < 0)
        failDamaged ("the decoder failed");

    if (layout.isFloat)
    {
        // A float file can hold values that are not numbers; they would poison the correction.
        const auto n = (size_t) got * (size_t) info.channels;
        // The failing frame is the sample index divided by the channel count, so sample 7 of a
        // stereo block is frame 3 of it.
        for (size_t i = 0; i < n; ++i)
            if (! std::isfinite (interleaved[i]))
                failDamaged ("it holds a sample that is not a number at "
                             + secondsText (framesRead + (int64_t) (i / (size_t) info.channels), info.samplerate));
    }
    framesRead += got;
    return (int) got;
}

void SoundFileSource::finish()
{
    // This check is skipped when the header declares no length.
    if (layout.numFrames >= 0 && framesRead != layout.numFrames)
        throw RenderFailure { name + " is truncated or damaged: its header declares " + secondsText (layout.numFrames, info.samplerate)
                                  + " of audio, the file holds " + secondsText (framesRead, info.samplerate),
                              1 };
}
