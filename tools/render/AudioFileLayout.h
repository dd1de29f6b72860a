#pragma once

#include <cstdint>
#include <string>

/** What a WAV, RF64, AIFF or FLAC file declares about its audio, read from the file's own
    bytes. The renderer compares it with what the decoding library reports, so a header that
    lies about its length or its sample format is caught before any audio is taken from it. */
struct AudioFileLayout
{
    enum class Container
    {
        wav,
        rf64,
        aiff,
        flac
    };

    Container container = Container::wav;
    int numChannels = 0;
    double sampleRate = 0;
    /** Bits each sample occupies in the file: 8, 16, 24, 32 or 64. */
    int bitsPerSample = 0;
    bool isFloat = false;
    /** Sample frames the header declares, or -1 when the file does not say (a FLAC stream). */
    int64_t numFrames = -1;

    /** "WAV", "RF64", "AIFF" or "FLAC". */
    const char* containerName() const;
};

/** Reads and checks the header of the audio file open on fd, fileSize bytes long, without
    reading its audio. Throws RenderFailure (exit code 1) naming the file as shownName gives it
    when the file is not one of the four containers, is damaged or truncated, holds no audio,
    or stores samples that cannot be decoded exactly (a bit depth that is not a whole number
    of bytes, a compressed WAV or AIFF-C), or more than two channels, or a rate outside
    8 to 192 kHz. */
AudioFileLayout inspectAudioFile (int fd, int64_t fileSize, const std::string& shownName);
