// velor-render: runs audio files through the plug-in's own processor exactly as a host would,
// block by block with the parameters set through the parameter tree, and writes the result.
#include "DemoPhrase.h"
#include "Parameters.h"
#include "PitchPlot.h"
#include "PitchTrack.h"
#include "RetunerProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace
{
const char* const usage = R"(usage: velor-render [options] [INPUT [OUTPUT]]

Pitch-corrects INPUT (WAV, AIFF or FLAC; mono or stereo; 8 to 192 kHz) with VELOR and
writes OUTPUT as WAV (default: INPUT's name with -velor added). Without INPUT it renders
a built-in sung demo phrase and writes velor-demo.wav, velor-demo-velor.wav and a plot
velor-demo-velor.png in the current folder.

options (defaults are the plug-in's):
  --voice soprano|alto-tenor|baritone-bass|instrument   pitch band to look in (alto-tenor)
  --retune MS       retune time, 0 to 100 ms; 0 snaps at once (0)
  --key NAME        C, C#, Db, D, ... B, in sharps or flats (C)
  --scale major|minor|chromatic                         (major)
  --notes LIST      allowed notes after key and scale, e.g. C,D,E,G,A, or none
  --block N         host block size in samples (512)
  --bits 16|24|32   output sample format; 32 is float (32)
  --plot FILE.png   draw input and output pitch against the allowed notes
  --quiet           print nothing but errors
  --help            show this text
)";

struct Options
{
    int voiceType = 1;
    float retuneMs = 0.0f;
    int key = 0;
    int scale = 0;
    std::optional<int> noteMask;
    int blockSize = 512;
    int bits = 32;
    juce::String plot;
    bool quiet = false;
    juce::StringArray files;
};

struct Failure
{
    juce::String message;
    int exitCode;
};

/** Pitch class of a note name in sharps or flats ("C#", "Db", "e"), or -1. */
int pitchClassOf (juce::String name)
{
    name = name.trim();
    if (name.isEmpty())
        return -1;
    const juce::String letters ("C D EF G A B");
    const int base = letters.indexOfChar (juce::CharacterFunctions::toUpperCase (name[0]));
    if (base < 0 || name[0] == ' ')
        return -1;
    const auto accidental = name.substring (1).toLowerCase();
    if (accidental.isEmpty())
        return base;
    if (accidental == "#" || accidental == "sharp")
        return (base + 1) % 12;
    if (accidental == "b" || accidental == "flat")
        return (base + 11) % 12;
    return -1;
}

std::optional<int> choiceIndex (const juce::String& value, std::initializer_list<const char*> names)
{
    int index = 0;
    for (auto* name : names)
    {
        if (value.equalsIgnoreCase (name))
            return index;
        ++index;
    }
    return std::nullopt;
}

Options parseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg = juce::CharPointer_UTF8 (argv[i]);
        const auto value = [&]() -> juce::String {
            if (i + 1 >= argc)
                throw Failure { "option " + arg + " needs a value", 2 };
            return juce::CharPointer_UTF8 (argv[++i]);
        };
        const auto bad = [&] (const juce::String& v, const juce::String& expected) {
            return Failure { "invalid value '" + v + "' for " + arg + ": expected " + expected, 2 };
        };

        if (arg == "--help" || arg == "-h")
            throw Failure { usage, 0 };
        if (arg == "--quiet" || arg == "-q")
            options.quiet = true;
        else if (arg == "--voice")
        {
            const auto v = value();
            const auto index = choiceIndex (v, { "soprano", "alto-tenor", "baritone-bass", "instrument" });
            if (! index)
                throw bad (v, "soprano, alto-tenor, baritone-bass or instrument");
            options.voiceType = *index;
        }
        else if (arg == "--retune")
        {
            const auto v = value();
            const auto ms = v.getFloatValue();
            if (! v.trim().containsOnly ("0123456789.") || v.trim().isEmpty() || ms < 0.0f || ms > 100.0f)
                throw bad (v, "a number of ms from 0 to 100");
            options.retuneMs = ms;
        }
        else if (arg == "--key")
        {
            const auto v = value();
            const int pitchClass = pitchClassOf (v);
            if (pitchClass < 0)
                throw bad (v, "a note name such as C, F#, Bb");
            options.key = pitchClass;
        }
        else if (arg == "--scale")
        {
            const auto v = value();
            const auto index = choiceIndex (v, { "major", "minor", "chromatic" });
            if (! index)
                throw bad (v, "major, minor or chromatic");
            options.scale = *index;
        }
        else if (arg == "--notes")
        {
            const auto v = value();
            int mask = 0;
            if (! v.trim().equalsIgnoreCase ("none"))
            {
                auto names = juce::StringArray::fromTokens (v, ",", "");
                for (const auto& name : names)
                {
                    const int pitchClass = pitchClassOf (name);
                    if (pitchClass < 0)
                        throw bad (v, "note names separated by commas, e.g. C,D,E,G,A, or none");
                    mask |= 1 << pitchClass;
                }
            }
            options.noteMask = mask;
        }
        else if (arg == "--block")
        {
            const auto v = value();
            const int n = v.getIntValue();
            if (! v.trim().containsOnly ("0123456789") || n < 1 || n > 65536)
                throw bad (v, "a block size from 1 to 65536 samples");
            options.blockSize = n;
        }
        else if (arg == "--bits")
        {
            const auto v = value();
            if (v != "16" && v != "24" && v != "32")
                throw bad (v, "16, 24 or 32");
            options.bits = v.getIntValue();
        }
        else if (arg == "--plot")
        {
            options.plot = value();
            if (! options.plot.endsWithIgnoreCase (".png"))
                throw bad (options.plot, "a file name ending in .png");
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
            throw Failure { "unknown option " + arg + " (see --help)", 2 };
        else
            options.files.add (arg);
    }
    if (options.files.size() > 2)
        throw Failure { "too many file names: give at most INPUT and OUTPUT", 2 };
    return options;
}

/** Audio in memory, as read from a file or made for the demo. */
struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0;
};

Audio readInput (const juce::File& file)
{
    if (! file.exists())
        throw Failure { "cannot read " + file.getFullPathName() + ": no such file", 1 };
    if (file.isDirectory())
        throw Failure { "cannot read " + file.getFullPathName() + ": it is a folder", 1 };
    if (! file.hasReadAccess())
        throw Failure { "cannot read " + file.getFullPathName() + ": permission denied", 1 };

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw Failure { "cannot read " + file.getFullPathName() + ": not a WAV, AIFF or FLAC file VELOR can read", 1 };
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw Failure { file.getFileName() + " has " + juce::String (reader->numChannels)
                            + " channels; VELOR takes mono or stereo (mix it down first)", 1 };
    if (reader->sampleRate < 8000 || reader->sampleRate > 192000)
        throw Failure { file.getFileName() + " is at " + juce::String (reader->sampleRate) + " Hz; VELOR takes 8 to 192 kHz", 1 };
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        throw Failure { file.getFileName() + " is too long to render in one go", 1 };

    Audio audio;
    audio.sampleRate = reader->sampleRate;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        throw Failure { "cannot read " + file.getFullPathName() + ": the audio data is damaged", 1 };
    return audio;
}

/** Writes a WAV through a temporary file next to the target, renamed at the end, so an
    interrupted run never leaves a half-written file behind. */
void writeWav (const juce::File& file, const Audio& audio, int bits)
{
    juce::TemporaryFile temp (file);
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            throw Failure { "cannot write " + file.getFullPathName(), 1 };
        std::unique_ptr<juce::OutputStream> owned (stream.release());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            owned.get(), audio.sampleRate, (unsigned int) audio.buffer.getNumChannels(), bits, {}, 0));
        if (writer == nullptr)
            throw Failure { "cannot write " + file.getFullPathName(), 1 };
        owned.release(); // the writer owns the stream now
        if (! writer->writeFromAudioSampleBuffer (audio.buffer, 0, audio.buffer.getNumSamples()))
            throw Failure { "cannot write " + file.getFullPathName(), 1 };
    }
    if (! temp.overwriteTargetFileWithTemporary())
        throw Failure { "cannot write " + file.getFullPathName(), 1 };
}

std::vector<float> monoOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> mono ((size_t) buffer.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            mono[(size_t) i] += buffer.getSample (ch, i) / (float) buffer.getNumChannels();
    return mono;
}

void setParameter (RetunerProcessor& processor, const char* id, float plainValue)
{
    auto* param = processor.valueTreeState.getParameter (id);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    param->endChangeGesture();
}

/** Runs the processor over the audio as a host would, in place. Returns seconds spent. */
double render (const Options& options, Audio& audio, std::array<bool, 12>& allowedNotes, bool showProgress)
{
    const int channels = audio.buffer.getNumChannels();
    RetunerProcessor processor;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (audio.sampleRate, options.blockSize);

    setParameter (processor, "voiceType", (float) options.voiceType);
    setParameter (processor, "retuneMs", options.retuneMs);
    setParameter (processor, "key", (float) options.key);
    setParameter (processor, "scale", (float) options.scale);
    processor.handleUpdateNowIfNeeded(); // the note switches follow key and scale, as on the message thread
    if (options.noteMask)
        for (int i = 0; i < 12; ++i)
            setParameter (processor, Parameters::noteParameterId (i).toRawUTF8(), (*options.noteMask >> i) & 1 ? 1.0f : 0.0f);

    for (int i = 0; i < 12; ++i)
        allowedNotes[(size_t) i] = processor.valueTreeState.getRawParameterValue (Parameters::noteParameterId (i))->load() >= 0.5f;

    processor.prepareToPlay (audio.sampleRate, options.blockSize);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const int total = audio.buffer.getNumSamples();
    juce::MidiBuffer midi;
    int lastPercent = -1;
    for (int start = 0; start < total; start += options.blockSize)
    {
        const int n = std::min (options.blockSize, total - start);
        juce::AudioBuffer<float> block (audio.buffer.getArrayOfWritePointers(), channels, start, n);
        processor.processBlock (block, midi);

        const int percent = (int) ((int64_t) (start + n) * 100 / total);
        if (showProgress && percent != lastPercent)
        {
            lastPercent = percent;
            const int filled = percent * 30 / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                          std::string ((size_t) (30 - filled), ' ').c_str(), percent);
        }
    }
    if (showProgress)
        std::fprintf (stderr, "\r%s\r", std::string (40, ' ').c_str());

    processor.releaseResources();
    return (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
}

juce::String centsText (double cents)
{
    return cents < 0 ? juce::String ("n/a") : juce::String (cents, 1) + " cents";
}

int run (int argc, char** argv)
{
    const auto options = parseOptions (argc, argv);
    const bool demo = options.files.isEmpty();
    const auto here = juce::File::getCurrentWorkingDirectory();

    Audio audio;
    juce::File input, output, plot;
    if (demo)
    {
        input = here.getChildFile ("velor-demo.wav");
        output = here.getChildFile ("velor-demo-velor.wav");
        plot = here.getChildFile ("velor-demo-velor.png");
        audio.sampleRate = 44100;
        const auto phrase = makeDemoPhrase (audio.sampleRate);
        audio.buffer.setSize (1, (int) phrase.size());
        audio.buffer.copyFrom (0, 0, phrase.data(), (int) phrase.size());
    }
    else
    {
        input = here.getChildFile (options.files[0]);
        output = options.files.size() > 1 ? here.getChildFile (options.files[1])
                                          : input.getSiblingFile (input.getFileNameWithoutExtension() + "-velor.wav");
        if (! output.hasFileExtension ("wav"))
            throw Failure { "OUTPUT must be a .wav file: " + output.getFullPathName(), 2 };
        if (output == input || (output.exists() && output.getLinkedTarget() == input.getLinkedTarget()))
            throw Failure { "OUTPUT is the same file as INPUT; VELOR never overwrites its input", 2 };
        if (output.isDirectory())
            throw Failure { "OUTPUT is a folder: " + output.getFullPathName(), 2 };
        audio = readInput (input);
    }
    if (options.plot.isNotEmpty())
        plot = here.getChildFile (options.plot);
    if (plot == input)
        throw Failure { "the plot would overwrite INPUT", 2 };

    const auto inputMono = monoOf (audio.buffer);
    if (demo)
        writeWav (input, audio, 32);

    const bool longFile = audio.buffer.getNumSamples() > audio.sampleRate * 20;
    const bool showProgress = ! options.quiet && longFile && isatty (STDERR_FILENO);
    std::array<bool, 12> allowed {};
    const double seconds = render (options, audio, allowed, showProgress);
    writeWav (output, audio, options.bits);

    const auto inputTrack = trackPitch (inputMono, audio.sampleRate);
    const auto outputTrack = trackPitch (monoOf (audio.buffer), audio.sampleRate);
    if (plot != juce::File())
    {
        const auto title = "VELOR  " + input.getFileName() + "  (" + juce::String (options.retuneMs, 1) + " ms)";
        if (! writePitchPlot (plot, inputTrack, outputTrack, allowed, title))
            throw Failure { "cannot write " + plot.getFullPathName(), 1 };
    }

    if (! options.quiet)
    {
        const double duration = audio.buffer.getNumSamples() / audio.sampleRate;
        std::cout << "VELOR: " << juce::String (duration, 1) << " s at " << juce::String (audio.sampleRate / 1000.0, 1)
                  << " kHz rendered " << juce::String (juce::roundToInt (duration / std::max (seconds, 1e-6))) << "x real time"
                  << "; median distance from the nearest allowed note: input "
                  << centsText (medianAbsoluteCents (inputTrack, allowed)) << ", output "
                  << centsText (medianAbsoluteCents (outputTrack, allowed)) << " -> " << output.getFullPathName()
                  << (plot != juce::File() ? " (plot " + plot.getFileName() + ")" : juce::String()) << std::endl;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        return run (argc, argv);
    }
    catch (const Failure& failure)
    {
        if (failure.exitCode == 0)
        {
            std::cout << failure.message;
            return 0;
        }
        std::cerr << "velor-render: " << failure.message << std::endl;
        return failure.exitCode;
    }
}
