// The renderer's summary and plot: its own pitch measurement, judged against tones of known
// pitch, and the plot's time axis.
#include "PitchPlot.h"
#include "PitchTrack.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Feeds the signal to one PitchTracker in blocks of blockSize samples, the last block holding
// whatever is left: 1000 samples with the default 512 go in as 512 then 488. The single channel is
// passed as a one-entry array of channel pointers, and the tests pass -1 as expectedFrames when
// the length is not to be known in advance.
PitchTrack trackOf (const std::vector<float>& mono, double sampleRate, int64_t expectedFrames, int blockSize = 512)
{
    PitchTracker tracker (sampleRate, expectedFrames);
    for (size_t start = 0; start < mono.size(); start += (size_t) blockSize)
    {
        const float* channels[] = { mono.data() + start };
        tracker.push (channels, 1, (int) std::min<size_t> ((size_t) blockSize, mono.size() - start));
    }
    return tracker.getTrack();
}

// The share of track points with a note above zero, which the tests read as voiced; an empty track
// gives 0 rather than dividing by zero.
double voicedFraction (const PitchTrack& track)
{
    const auto voiced = std::count_if (track.midiNotes.begin(), track.midiNotes.end(), [] (double n) { return n > 0; });
    return track.midiNotes.empty() ? 0.0 : (double) voiced / (double) track.midiNotes.size();
}
} // namespace

TEST (RenderSummary, MeasuresHeldTonesWithinACentAtEveryRate)
{
    // The voice band's ends and notes between; the low rates refine on an interpolated copy.
    const double tonesHz[] = { 65.0, TestSignals::detune (220.0, 30), 700.0, 1000.0 };
    for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const double hz : tonesHz)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, tone " << hz << " Hz");
            const auto signal = TestSignals::voice (rate, hz, 1.0);
            const auto track = trackOf (signal, rate, (int64_t) signal.size());
            ASSERT_GT (voicedFraction (track), 0.9);
            // The MIDI note number of hz: 440 Hz gives 69, and 220 Hz detuned by 30 cents gives
            // 57.3, so the 0.01 tolerance below is one cent.
            const double expected = 69 + 12 * std::log2 (hz / 440.0);
            for (double note : track.midiNotes)
                if (note > 0)
                {
                    ASSERT_NEAR (note, expected, 0.01) << "one cent";
                }
        }
}

TEST (RenderSummary, SilenceAndNoiseHaveNoPitch)
{
    const double rate = 48000;
    std::vector<float> silence ((size_t) rate, 0.0f), noise ((size_t) rate);
    uint32_t state = 1;
    for (auto& v : noise)
    {
        // A fixed-seed linear congruential generator, so the noise is the same on every run; the
        // top 24 bits over 2^24 lie in [0, 1), and shifting and scaling puts each sample in
        // [-0.25, 0.25).
        state = state * 1664525u + 1013904223u;
        v = ((float) (state >> 8) / 16777216.0f - 0.5f) * 0.5f;
    }
    EXPECT_EQ (voicedFraction (trackOf (silence, rate, -1)), 0.0);
    EXPECT_LT (voicedFraction (trackOf (noise, rate, -1)), 0.1);
}

TEST (RenderSummary, BlockSplitsDoNotChangeTheTrack)
{
    const double rate = 44100;
    // A 2 s glide from 150 to 600 Hz, so every point of the track differs and a shifted or dropped
    // point would show.
    const auto signal = TestSignals::glide (rate, 150, 600, 2.0);
    const auto reference = trackOf (signal, rate, (int64_t) signal.size(), 4096);
    ASSERT_GT (reference.midiNotes.size(), 150u);
    for (const int blockSize : { 1, 7, 512, 100000 })
    {
        SCOPED_TRACE (blockSize);
        // The points must match exactly, from one sample per push up to 100000, which is more than
        // the 88200-sample signal and so arrives in one push.
        EXPECT_EQ (trackOf (signal, rate, (int64_t) signal.size(), blockSize).midiNotes, reference.midiNotes);
    }
}

TEST (RenderSummary, LongStreamsKeepABoundedTrackOnTime)
{
    // Three hours at 8 kHz whose length is not known in advance: silence, then a tone from
    // 2 h 30 min. The hop doubles as the track fills; the tone must still start on time.
    const double rate = 8000;
    const double toneFrom = 9000, seconds = 10800;
    const auto tone = TestSignals::voice (rate, 220, 1.0);
    PitchTracker tracker (rate, -1);
    std::vector<float> block (8000);
    for (double t = 0; t < seconds; t += 1.0)
    {
        std::fill (block.begin(), block.end(), 0.0f);
        if (t >= toneFrom)
            block = tone;
        const float* channels[] = { block.data() };
        tracker.push (channels, 1, (int) block.size());
    }
    const auto& track = tracker.getTrack();
    // The track stays between half and all of maxPoints however long the stream runs, and points
    // times hop must still cover the 10800 s to within two hops.
    EXPECT_LE (track.midiNotes.size(), PitchTracker::maxPoints);
    EXPECT_GE (track.midiNotes.size(), PitchTracker::maxPoints / 2);
    EXPECT_NEAR ((double) track.midiNotes.size() * track.hopSeconds, seconds, 2 * track.hopSeconds);

    const auto firstVoiced = std::find_if (track.midiNotes.begin(), track.midiNotes.end(), [] (double n) { return n > 0; });
    ASSERT_NE (firstVoiced, track.midiNotes.end());
    // The first voiced point's index times the hop must land within 1.5 hops of 9000 s; 220 Hz is
    // MIDI note 57.
    EXPECT_NEAR ((double) (firstVoiced - track.midiNotes.begin()) * track.hopSeconds, toneFrom, 1.5 * track.hopSeconds);
    EXPECT_NEAR (*firstVoiced, 57.0, 0.01);
}

TEST (RenderSummary, TimeLabelsNeverRunTogether)
{
    // About 1470 pixels of time axis; a label such as "1:23:45" needs about 70.
    constexpr double pixels = 1470, minPixels = 90;
    for (const double seconds : { 1.0, 7.5, 59.0, 60.0, 61.0, 150.0, 600.0, 3599.0, 3600.0, 7200.0, 36000.0, 200000.0 })
    {
        SCOPED_TRACE (seconds);
        const double step = timeLabelStep (seconds, pixels, minPixels);
        // step * pixels / seconds is the distance between neighbouring labels: for 600 s on 1470
        // pixels, step must be at least 600 * 90 / 1470, about 36.7 s.
        EXPECT_GE (step * pixels / seconds, minPixels) << "apart enough";
        EXPECT_LE (seconds / step, pixels / minPixels + 1) << "not too many";
    }
    // The span decides the format: 5 s in a 30 s span is "5 s", 90 s in 600 s is "1:30", and 3725
    // s in 7200 s is 1 h 2 min 5 s, "1:02:05".
    EXPECT_EQ (timeLabel (5, 30), "5 s");
    EXPECT_EQ (timeLabel (90, 600), "1:30");
    EXPECT_EQ (timeLabel (3725, 7200), "1:02:05");
}
