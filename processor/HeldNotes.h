#pragma once

#include <array>
#include <cstdint>

/** The MIDI notes held down, in the order they were pressed, on any channel. Fixed storage:
    the audio thread updates it from each block's events without allocating. */
class HeldNotes
{
public:
    /** Reads one raw MIDI message: note on and off (a note on with velocity 0 is an off), and
        all notes off or all sound off, which let go of everything. Anything else is ignored. */
    void take (const uint8_t* data, int numBytes) noexcept
    {
        if (numBytes < 3)
            return;
        const int status = data[0] & 0xf0, first = data[1] & 0x7f, second = data[2] & 0x7f;
        constexpr int noteOff = 0x80, noteOn = 0x90, controller = 0xb0, allSoundOff = 120, allNotesOff = 123;
        if (status == noteOn && second > 0)
            press (first);
        else if (status == noteOff || status == noteOn)
            release (first);
        else if (status == controller && (first == allSoundOff || first == allNotesOff))
            clear();
    }

    void press (int note) noexcept
    {
        release (note);
        order[(size_t) count++] = (uint8_t) note;
    }

    void release (int note) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (order[(size_t) i] == note)
            {
                for (int j = i + 1; j < count; ++j)
                    order[(size_t) j - 1] = order[(size_t) j];
                --count;
                return;
            }
    }

    void clear() noexcept { count = 0; }

    bool any() const noexcept { return count > 0; }

    /** The note pressed last of those still held, or -1. */
    int mostRecent() const noexcept { return count > 0 ? order[(size_t) count - 1] : -1; }

    /** The pitch classes held, bit i = pitch class i. */
    int pitchClasses() const noexcept
    {
        int mask = 0;
        for (int i = 0; i < count; ++i)
            mask |= 1 << (order[(size_t) i] % 12);
        return mask;
    }

private:
    std::array<uint8_t, 128> order {};
    int count = 0;
};
