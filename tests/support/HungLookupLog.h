#pragma once

// The names whose lookup the preloaded HungLookup library (HungLookup.c) has held up. The test
// program points the library at a log of its own once, before any lookup can run, and a test
// waits on the log to know that its lookup really hangs rather than failed at once (which would
// happen without the library, and prove nothing).

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <set>

class HungLookupLog
{
public:
   #if JUCE_WINDOWS
    // Under Wine the library runs on the Unix side, whose environment a Windows program cannot
    // change: the test's command names the log there, a Unix path, read here through drive Z:,
    // which Wine maps to the Unix root.
    HungLookupLog()
    {
        const auto unixPath = juce::SystemStats::getEnvironmentVariable ("VELOR_HUNG_LOOKUP_LOG", {});

        if (unixPath.startsWithChar ('/'))
        {
            log = juce::File ("Z:" + unixPath.replaceCharacter ('/', '\\'));
            log.replaceWithText ({});
        }
    }
   #else
    HungLookupLog() : log (juce::File::createTempFile ("hung-lookups"))
    {
        ::setenv ("VELOR_HUNG_LOOKUP_LOG", log.getFullPathName().toRawUTF8(), 1);
    }
   #endif

    ~HungLookupLog() { log.deleteFile(); }

    /** How many hung lookups have started. */
    int count() const { return log.loadFileAsString().retainCharacters ("\n").length(); }

    /** The ids of the threads that hung lookups hold up. */
    std::set<int> threads() const
    {
        std::set<int> ids;

        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.containsChar (' '))
                ids.insert (line.fromLastOccurrenceOf (" ", false, false).getIntValue());

        return ids;
    }

    /** The address to ask for a lookup that hangs, on any port. */
    static juce::String hungAddress (const juce::String& scheme, int port) { return scheme + "hung-lookup.invalid:" + juce::String (port); }

private:
    juce::File log;
};

/** Set up before main, so no resolver thread reads the environment while it changes. */
inline const HungLookupLog hungLookups;
