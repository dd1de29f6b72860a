// velor-render: runs audio files through the plug-in's own processor exactly as a host would,
// block by block, and writes the result. It streams: memory stays flat whatever the length.
// Nothing appears in or disappears from the user's folders unless the whole run succeeds.
#include "AudioSource.h"
#include "BatchRender.h"
#include "DemoPhrase.h"
#include "NativeFiles.h"
#include "OfflineProcessor.h"
#include "OutputNames.h"
#include "Parameters.h"
#include "PendingFile.h"
#include "PitchPlot.h"
#include "PitchTrack.h"
#include "RenderFailure.h"
#include "RenderOptions.h"
#include "SoundFileSource.h"
#include "WavWriter.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace
{
constexpr double demoSampleRate = 44100;
// The processor limits its output to this; a sample there was most likely cut off.
constexpr float outputLimit = 0.9999f;
// Below this length a render is over before a progress bar would mean anything.
constexpr double progressFromSeconds = 20;

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start) { return std::chrono::duration<double> (Clock::now() - start).count(); }

bool endsWithIgnoringCase (const std::string& text, const std::string& ending)
{
    if (text.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower ((unsigned char) text[text.size() - ending.size() + i]) != ending[i])
            return false;
    return true;
}

void writeAllOrFail (int fd, const void* data, size_t size, const PendingFile& file)
{
    if (! writeAll (fd, data, size))
        file.fail (systemReason (errno));
}

class Progress
{
public:
    /** A bar on the terminal when shown; with toParent, lines "progress FRAMES TOTAL" on
        standard output for the batch that started this run. */
    Progress (bool shown, bool toParent, int64_t total) : visible (shown && total > 0), reporting (toParent && total > 0), totalFrames (total) {}

    void update (int64_t frames)
    {
        if (! visible && ! reporting)
            return;
        // Tenths of a percent for the batch's time estimate; whole percents for the bar.
        const int permille = (int) (frames * 1000 / totalFrames);
        if (permille == lastPermille)
            return;
        lastPermille = permille;
        if (reporting)
        {
            std::printf ("progress %lld %lld\n", (long long) frames, (long long) totalFrames);
            std::fflush (stdout);
        }
        if (! visible || permille / 10 == lastPercent)
            return;
        const int percent = lastPercent = permille / 10;
        const int filled = percent * 30 / 100;
        std::fprintf (stderr, "\r[%s%s] %3d%%", std::string ((size_t) filled, '#').c_str(),
                      std::string ((size_t) (30 - filled), ' ').c_str(), percent);
        std::fflush (stderr);
    }

    /** Clears the bar, so what follows starts on a clean line. */
    void clear()
    {
        if (visible && lastPercent >= 0)
            std::fprintf (stderr, "\r%s\r", std::string (40, ' ').c_str());
        lastPercent = -1;
    }

    ~Progress() { clear(); }

private:
    const bool visible;
    const bool reporting;
    const int64_t totalFrames;
    int lastPercent = -1;
    int lastPermille = -1;
};

/** The input and every file to write, each with its temporary file made: all checked before
    any audio is rendered. */
struct RenderTargets
{
    explicit RenderTargets (const RenderOptions& options)
    {
        const bool demo = options.files.empty();
        std::string outputPath, plotPath = options.plot, demoInputPath;
        const FileIdentity* inputIdentity = nullptr;

        if (demo)
        {
            demoInputPath = inFolder (options.demoFolder, "velor-demo.wav");
            outputPath = inFolder (options.demoFolder, "velor-demo-velor.wav");
            if (plotPath.empty())
                plotPath = inFolder (options.demoFolder, "velor-demo-velor.png");
            inputName = "velor-demo.wav";
            source = std::make_unique<MemorySource> (makeDemoPhrase (demoSampleRate), demoSampleRate);
        }
        else
        {
            inputName = options.files[0];
            if (inputName == "-")
                throw RenderFailure { "VELOR reads files, not standard input: give INPUT as a file name", 2 };
            outputPath = options.files.size() > 1 ? options.files[1] : defaultOutputFor (inputName);
            if (! endsWithIgnoringCase (outputPath, ".wav"))
                throw RenderFailure { "OUTPUT must be a .wav file: " + shown (outputPath), 2 };
            auto file = std::make_unique<SoundFileSource> (inputName);
            inputIdentity = &file->getFileIdentity();
            source = std::move (file);
        }

        output.emplace (outputPath, "OUTPUT", inputIdentity);
        if (! plotPath.empty())
            plot.emplace (plotPath, "the plot", inputIdentity);
        if (demo)
            demoInput.emplace (demoInputPath, "the demo", nullptr);
        if (plot && plot->sameTargetAs (*output))
            throw RenderFailure { "the plot and OUTPUT name the same file", 2 };
        if (demoInput && (demoInput->sameTargetAs (*output) || (plot && demoInput->sameTargetAs (*plot))))
            throw RenderFailure { "the demo's files would overwrite each other", 2 };
    }

    /** Every file to write, in the order they are put in place. */
    std::vector<PendingFile*> files()
    {
        std::vector<PendingFile*> all;
        if (demoInput)
            all.push_back (&*demoInput);
        all.push_back (&*output);
        if (plot)
            all.push_back (&*plot);
        return all;
    }

    std::unique_ptr<AudioSource> source;
    std::string inputName;
    std::optional<PendingFile> output, plot, demoInput;
};

/** What the render saw of the audio on its way through. */
struct RenderedAudio
{
    int64_t frames = 0;
    int64_t limitedSamples = 0;
    float inputPeak = 0;
    std::optional<PitchTracker> inputPitch, outputPitch;
};

/** Streams the whole source through the processor into the writers, block by block. The
    processor's output lags its input by the latency it reports: that many samples are dropped
    from the start and the end is flushed with as many zeros, so the corrected file lines up
    with its input sample for sample and is exactly as long. */
void renderAll (AudioSource& source, OfflineProcessor& processor, WavWriter& writer, WavWriter* demoWriter,
                const RenderOptions& options, RenderedAudio& seen)
{
    const int numChannels = source.getNumChannels();
    const int64_t totalFrames = source.getNumFrames();
    const int blockSize = options.blockSize;
    std::vector<float> interleaved ((size_t) blockSize * (size_t) numChannels);
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    Progress progress (! options.quiet && ! options.reportToParent && standardErrorIsTerminal()
                           && totalFrames > source.getSampleRate() * progressFromSeconds,
                       options.reportToParent, totalFrames);

    int64_t toDrop = processor.getLatencySamples();
    int64_t framesIn = 0, framesOut = 0;
    bool sourceEnded = false;

    for (;;)
    {
        int n = 0;
        if (! sourceEnded)
        {
            n = source.read (interleaved.data(), blockSize);
            sourceEnded = n == 0;
        }
        if (sourceEnded)
        {
            // Zeros after the end bring out the last of the input.
            const int64_t owed = framesIn - framesOut;
            if (owed == 0)
                break;
            n = (int) std::min<int64_t> (blockSize, owed + toDrop);
            std::fill (interleaved.begin(), interleaved.begin() + (std::ptrdiff_t) n * numChannels, 0.0f);
        }
        else
        {
            if (demoWriter != nullptr)
                demoWriter->write (interleaved.data(), n);
            framesIn += n;
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* channel = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
            {
                channel[i] = interleaved[(size_t) (i * numChannels + ch)];
                seen.inputPeak = std::max (seen.inputPeak, std::abs (channel[i]));
            }
        }
        // A host's last block is often short: hand over exactly the frames there are.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, n);
        if (seen.inputPitch && ! sourceEnded)
            seen.inputPitch->push (block.getArrayOfReadPointers(), numChannels, n);
        processor.process (block);

        const int dropped = (int) std::min<int64_t> (toDrop, n);
        toDrop -= dropped;
        const int kept = n - dropped;
        if (kept == 0)
            continue;

        juce::AudioBuffer<float> aligned (block.getArrayOfWritePointers(), numChannels, dropped, kept);
        if (seen.outputPitch)
            seen.outputPitch->push (aligned.getArrayOfReadPointers(), numChannels, kept);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* channel = aligned.getReadPointer (ch);
            for (int i = 0; i < kept; ++i)
            {
                interleaved[(size_t) (i * numChannels + ch)] = channel[i];
                seen.limitedSamples += std::abs (channel[i]) >= outputLimit;
            }
        }
        writer.write (interleaved.data(), kept);
        framesOut += kept;
        seen.frames = framesOut;
        progress.update (seen.frames);
    }
}

/** Draws the pitch of both sides into the plot's temporary file. */
void writePlot (PendingFile& plot, int plotFd, const RenderedAudio& seen, double seconds, const OfflineProcessor& processor,
                const RenderOptions& options, const std::string& inputName, const std::vector<MidiTargets::Span>& midiSpans)
{
    const char* const scales[] = { "major", "minor", "chromatic" };
    // The expression controls are named when they are not at their defaults.
    juce::String extras;
    if (options.referenceHz != 440.0f)
        extras << ", A4 " << juce::String (options.referenceHz, 1) << " Hz";
    if (options.noteHoldCents > 0.0f)
        extras << ", hold " << juce::String (options.noteHoldCents, 1) << " cents";
    if (options.amountPercent != 100.0f)
        extras << ", amount " << juce::String (options.amountPercent, 1) << " %";
    if (options.humanizePercent > 0.0f)
        extras << ", humanize " << juce::String (options.humanizePercent, 1) << " %";
    if (options.midiMode != 0)
        extras << (options.midiMode == 1 ? ", MIDI allowed" : ", MIDI exact");
    if (options.formant != 0)
        extras << ", formants kept";
    if (options.formant != 0 && options.formantShiftSemitones != 0.0f)
        extras << ", formant shift " << (options.formantShiftSemitones > 0.0f ? "+" : "") << juce::String (options.formantShiftSemitones, 1) << " st";
    const auto title = "VELOR  " + juce::String::fromUTF8 (escaped (inputName).c_str()) + "  ("
                       + Parameters::keyNames[(size_t) options.key] + " " + scales[options.scale]
                       + (options.noteMask ? ", own notes, " : ", ") + juce::String (options.retuneMs, 1) + " ms" + extras + ")";
    std::vector<PlotNote> notes;
    for (const auto& span : midiSpans)
        notes.push_back ({ span.start, span.end, span.note });
    const auto png = drawPitchPlot (seen.inputPitch->getTrack(), seen.outputPitch->getTrack(), seconds,
                                    processor.getAllowedNotes(), title, options.referenceHz, notes);
    if (png.getSize() == 0)
        throw RenderFailure { "cannot draw the plot", 1 };
    writeAllOrFail (plotFd, png.getData(), png.getSize(), plot);
    plot.close();
}

/** For the batch that started this run, once everything is written and before it is put in
    place: the length and both distances from the nearest allowed note (-1 when not measured).
    Told first, so the batch has the figures of a file that is put in place just as an
    interrupt comes. */
void reportToParent (const RenderedAudio& seen, double sampleRate, const OfflineProcessor& processor, const RenderOptions& options)
{
    const auto distance = [&] (const std::optional<PitchTracker>& pitch) {
        return pitch ? medianAbsoluteCents (pitch->getTrack(), processor.getAllowedNotes(), options.referenceHz) : -1.0;
    };
    std::printf ("rendered %.17g %.17g %.17g\n", (double) seen.frames / sampleRate, distance (seen.inputPitch), distance (seen.outputPitch));
    std::fflush (stdout);
}

/** The warning about limited samples (always) and the one-line summary (unless quiet). */
void report (const RenderTargets& targets, const RenderedAudio& seen, double sampleRate, double renderSeconds,
             const OfflineProcessor& processor, const RenderOptions& options)
{
    // Told even with --quiet: the audio is not what it would have been.
    if (seen.limitedSamples > 0)
    {
        char peak[32];
        std::snprintf (peak, sizeof (peak), "%+.1f dBFS", 20.0 * std::log10 (seen.inputPeak));
        std::cerr << "velor-render: warning: " << seen.limitedSamples << " samples of " << targets.output->getShownName()
                  << " reached full scale and were limited (the input peaks at " << peak << "; lower its level)" << std::endl;
    }

    if (options.quiet || options.reportToParent)
        return;

    const double seconds = (double) seen.frames / sampleRate;
    const auto& allowed = processor.getAllowedNotes();

    char head[128];
    std::snprintf (head, sizeof (head), "VELOR: %.1f s at %.1f kHz rendered %.0fx real time", seconds, sampleRate / 1000.0,
                   seconds / std::max (renderSeconds, 1e-6));
    std::cout << head << "; median distance from the nearest allowed note: input "
              << centsText (medianAbsoluteCents (seen.inputPitch->getTrack(), allowed, options.referenceHz)) << ", output "
              << centsText (medianAbsoluteCents (seen.outputPitch->getTrack(), allowed, options.referenceHz)) << " -> "
              << targets.output->getShownName();
    if (targets.demoInput)
        std::cout << " (input " << targets.demoInput->getShownName() << ")";
    if (targets.plot)
        std::cout << " (plot " << targets.plot->getShownName() << ")";
    std::cout << std::endl;
}

int run (int argc, char** argv)
{
    const auto options = parseRenderOptions (argc, argv);
    if (! options.outFolder.empty())
        return renderBatch (options);

    RenderTargets targets (options);
    auto& source = *targets.source;

    const double sampleRate = source.getSampleRate();
    const int numChannels = source.getNumChannels();
    const int64_t totalFrames = source.getNumFrames();
    const auto started = Clock::now();

    // Read whole before anything is written, so a damaged file stops the run at once.
    std::optional<MidiTargets> midiTargets;
    if (! options.midiFile.empty())
        midiTargets.emplace (options.midiFile, sampleRate);
    const auto midiSpans = midiTargets ? midiTargets->getSpans() : std::vector<MidiTargets::Span> {};

    WavWriter writer (*targets.output, sampleRate, numChannels, options.bits, totalFrames);
    std::optional<WavWriter> demoWriter;
    if (targets.demoInput)
        demoWriter.emplace (*targets.demoInput, sampleRate, numChannels, 32, totalFrames);
    const int plotFd = targets.plot ? targets.plot->create() : -1;

    OfflineProcessor processor (options, sampleRate, numChannels);
    if (midiTargets)
        processor.setMidiTargets (std::move (*midiTargets));

    // The summary and the plot need the pitch of both sides; --quiet without a plot needs none.
    RenderedAudio seen;
    if (! options.quiet || targets.plot)
    {
        seen.inputPitch.emplace (sampleRate, totalFrames);
        seen.outputPitch.emplace (sampleRate, totalFrames);
    }

    renderAll (source, processor, writer, demoWriter ? &*demoWriter : nullptr, options, seen);
    source.finish();
    if (seen.frames == 0)
        throw RenderFailure { shown (targets.inputName) + " holds no audio", 1 };

    writer.finish();
    if (demoWriter)
        demoWriter->finish();

    if (targets.plot)
        writePlot (*targets.plot, plotFd, seen, (double) seen.frames / sampleRate, processor, options, targets.inputName, midiSpans);

    if (options.reportToParent)
        reportToParent (seen, sampleRate, processor, options);
    PendingFile::commitAll (targets.files());
    report (targets, seen, sampleRate, secondsSince (started), processor, options);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    PendingFile::installSignalCleanup();
    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        // UTF-8 on every system, so names in any script reach the files they name.
        auto arguments = commandLineArguments (argc, argv);
        std::vector<char*> pointers;
        for (auto& argument : arguments)
            pointers.push_back (argument.data());
        return run ((int) pointers.size(), pointers.data());
    }
    catch (const RenderFailure& failure)
    {
        if (failure.exitCode == 0)
        {
            std::cout << failure.message;
            return 0;
        }
        std::cerr << "velor-render: " << failure.message << std::endl;
        return failure.exitCode;
    }
    catch (const std::exception& e)
    {
        std::cerr << "velor-render: " << escaped (e.what()) << std::endl;
        return 1;
    }
}
