#pragma once

#include "AudioFileLayout.h"
#include "AudioSource.h"
#include "NativeFiles.h"

#include <sndfile.h>

#include <string>

/** A WAV, RF64, AIFF or FLAC file decoded by libsndfile. The file must be a regular file; its
    header is checked against its bytes (AudioFileLayout) before the library sees it, and what
    the library reports is checked against the header, so the renderer never takes audio that
    is not in the file. The file is only ever opened for reading. */
class SoundFileSource : public AudioSource
{
public:
    /** Opens and checks the file; throws RenderFailure with a one-line reason. */
    explicit SoundFileSource (const std::string& path);
    ~SoundFileSource() override;

    int getNumChannels() const override { return info.channels; }
    double getSampleRate() const override { return info.samplerate; }
    int64_t getNumFrames() const override { return layout.numFrames; }
    int read (float* interleaved, int numFrames) override;
    void finish() override;

    /** The opened file's identity, to make sure no output ever lands on it. */
    const FileIdentity& getFileIdentity() const { return identity; }

private:
    [[noreturn]] void failDamaged (const std::string& what) const;

    std::string name;
    int fd = -1;
    FileIdentity identity;
    AudioFileLayout layout;
    SF_INFO info {};
    SNDFILE* file = nullptr;
    int64_t framesRead = 0;
};

/** libsndfile's reason for the last failure on file (or on opening, for nullptr), as a phrase. */
std::string soundFileReason (SNDFILE* file);
