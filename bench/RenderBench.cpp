// velor-render end to end on a 10-minute stereo 48 kHz take: read, correct, write and the
// summary, as a multiple of real time, with peak memory and the summary's share of the work.
// Not a test; run with ./velor bench --render.

#include "PitchTrack.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <time.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// The take is 600 s long, so 28,800,000 frames at 48 kHz, and the renderer's figures are the best
// of three runs of each kind.
constexpr int sampleRate = 48000;
constexpr double seconds = 600;
constexpr int runs = 3;

// What one renderer run measured: wall time seen from this process, and the child's CPU time and
// peak resident size as wait4 reports them.
struct Run
{
    double wallSeconds = 0, cpuSeconds = 0;
    long maxResidentKb = 0;
};

// Runs VELOR_RENDER_PATH with the given arguments in a forked child and waits for it. Any run that
// fails ends the whole bench with status 1, so every figure comes from a render that finished.
Run runRenderer (const std::vector<std::string>& arguments)
{
    // argv[0] is the program path, and the list ends with nullptr as execv requires.
    std::vector<char*> argv { const_cast<char*> (VELOR_RENDER_PATH) };
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    // The clock starts before fork, so process start-up counts in the wall time.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::execv (VELOR_RENDER_PATH, argv.data());
        ::_exit (127);
    }
    int status = 0;
    rusage usage {};
    ::wait4 (pid, &status, 0, &usage);
    Run run;
    run.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // User plus system CPU of the child, each given as seconds plus microseconds.
    run.cpuSeconds = (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    run.maxResidentKb = usage.ru_maxrss;
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        std::fprintf (stderr, "render-bench: velor-render failed\n");
        std::exit (1);
    }
    return run;
}

/** A voice-like take: a harmonic tone drifting around A3 with vibrato, phrases and gaps. */
void writeTake (const std::string& path)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "render-bench: cannot write %s\n", path.c_str());
        std::exit (1);
    }
    std::vector<float> block (2 * 4800);
    double phase = 0;
    // 28,800,000 is 6000 blocks of 4800 frames, so every block written is full.
    const auto total = (int64_t) (seconds * sampleRate);
    for (int64_t start = 0; start < total; start += 4800)
    {
        for (int i = 0; i < 4800; ++i)
        {
            const double t = (double) (start + i) / sampleRate;
            // In MIDI numbers: centred on 57 (220 Hz), drifting ±3 semitones over a 20 s cycle,
            // with ±0.15 semitone vibrato at 5.5 Hz.
            const double midi = 57 + 3 * std::sin (2 * M_PI * 0.05 * t) + 0.15 * std::sin (2 * M_PI * 5.5 * t);
            // The phase is accumulated rather than computed from t, so the changing frequency
            // never makes the waveform jump. At 220 Hz each step is 2π·220/48000.
            phase += 2 * M_PI * 440.0 * std::pow (2.0, (midi - 69) / 12) / sampleRate;
            const double phrase = std::fmod (t, 4.0) < 3.4 ? 1.0 : 0.0; // 3.4 s sung, 0.6 s breath
            double v = 0;
            // Eight harmonics at 1/h give a peak sum of about 2.72, and 0.2 scales that to about
            // 0.54, below full scale.
            for (int h = 1; h <= 8; ++h)
                v += std::sin (h * phase) / h;
            block[(size_t) (2 * i)] = block[(size_t) (2 * i + 1)] = (float) (0.2 * phrase * v);
        }
        sf_writef_float (file, block.data(), 4800);
    }
    sf_close (file);
}

/** CPU seconds two pitch trackers take over the input and the rendered output, as the
    renderer's summary runs them. */
double trackerSeconds (const std::string& input, const std::string& output)
{
    // Feeds the input and the output to separate trackers in 4800-frame blocks, splitting the
    // samples in pairs to match the stereo take. Only the push calls are timed, on this thread's
    // CPU clock, so reading and splitting are left out.
    SF_INFO inInfo {}, outInfo {};
    SNDFILE* in = sf_open (input.c_str(), SFM_READ, &inInfo);
    SNDFILE* out = sf_open (output.c_str(), SFM_READ, &outInfo);
    PitchTracker inputPitch (sampleRate, inInfo.frames), outputPitch (sampleRate, outInfo.frames);
    constexpr int blockFrames = 4800;
    std::vector<float> interleaved (2 * blockFrames), left (blockFrames), right (blockFrames);
    const auto cpuNow = [] {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + now.tv_nsec * 1e-9;
    };
    double spent = 0;
    for (auto [file, tracker] : { std::pair { in, &inputPitch }, std::pair { out, &outputPitch } })
    {
        sf_count_t n;
        while ((n = sf_readf_float (file, interleaved.data(), blockFrames)) > 0)
        {
            for (sf_count_t i = 0; i < n; ++i)
            {
                left[(size_t) i] = interleaved[(size_t) (2 * i)];
                right[(size_t) i] = interleaved[(size_t) (2 * i + 1)];
            }
            const float* channels[] = { left.data(), right.data() };
            const auto start = cpuNow();
            // n is the frames actually read, which may be fewer than 4800 on the last read.
            tracker->push (channels, 2, (int) n);
            spent += cpuNow() - start;
        }
        sf_close (file);
    }
    return spent;
}
} // namespace

int main()
{
    char folderTemplate[] = "/tmp/velor-render-bench-XXXXXX";
    const std::string folder = ::mkdtemp (folderTemplate);
    const auto input = folder + "/take.wav", output = folder + "/take-velor.wav";
    std::printf ("writing a %.0f-minute stereo %d Hz take...\n", seconds / 60, sampleRate);
    writeTake (input);

    // Each round runs the full and the quiet render back to back. Round 0 seeds both bests, and
    // later rounds keep the lower wall time of each kind.
    Run best, bestQuiet;
    for (int i = 0; i < runs; ++i)
    {
        const auto full = runRenderer ({ input, output });
        const auto quiet = runRenderer ({ "--quiet", input, output });
        if (i == 0 || full.wallSeconds < best.wallSeconds)
            best = full;
        if (i == 0 || quiet.wallSeconds < bestQuiet.wallSeconds)
            bestQuiet = quiet;
    }
    // Measured in this process after all renders, on the output of the last one.
    const double summary = trackerSeconds (input, output);

    std::printf ("end to end (read, correct, write, summary), best of %d:\n", runs);
    // Real-time multiple is take length over time: for example, 6 s of wall time gives 600/6 =
    // 100x.
    std::printf ("  %.2f s wall = %.0fx real time; %.2f s CPU = %.0fx real time per core\n", best.wallSeconds, seconds / best.wallSeconds,
                 best.cpuSeconds, seconds / best.cpuSeconds);
    std::printf ("  peak resident memory %.1f MiB\n", best.maxResidentKb / 1024.0);
    std::printf ("without the summary (--quiet): %.2f s wall, %.2f s CPU\n", bestQuiet.wallSeconds, bestQuiet.cpuSeconds);
    // The tracking share is taken against the quiet run's CPU, which leaves the summary out.
    std::printf ("the summary's pitch tracking alone: %.3f s CPU = %.1f %% of the rest of the render's CPU time\n", summary,
                 100.0 * summary / bestQuiet.cpuSeconds);

    ::unlink (input.c_str());
    ::unlink (output.c_str());
    ::rmdir (folder.c_str());
}
