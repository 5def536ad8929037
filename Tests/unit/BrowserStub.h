#pragma once

// An xdg-open first on PATH that records every address the app hands to the browser, so tests
// see exactly what a real click would open, without a browser or a shell. Under Wine the
// shell's hand-off reaches winebrowser, which runs xdg-open from the PATH Wine started with:
// the test driver puts the stub there and names its record in BREVANE_BROWSER_RECORD.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace juce
{
    // Readable failure messages for the address lists compared below.
    inline void PrintTo (const StringArray& addresses, std::ostream* out)  { *out << "{ " << addresses.joinIntoString (" | ") << " }"; }
}

/** Launches are separate processes that may finish in any order: a test that expects several
    waits for each before it causes the next. */
class BrowserStub final
{
public:
   #if JUCE_WINDOWS
    BrowserStub()
        : recordFile (juce::SystemStats::getEnvironmentVariable ("BREVANE_BROWSER_RECORD", {}))
    {
        if (! juce::File::isAbsolutePath (recordFile.getFullPathName()))
            ADD_FAILURE() << "BREVANE_BROWSER_RECORD names no file";

        clear();
    }

    ~BrowserStub()
    {
        clear();
    }
   #else
    BrowserStub()
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("brevane-browser-" + juce::String ((int) getpid()) + "-"
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        directory.createDirectory();
        const auto stub = directory.getChildFile ("xdg-open");
        // replaceWithText writes CRLF unless told otherwise, which breaks the #! line.
        stub.replaceWithText ("#!/bin/sh\nprintf '%s\\t%s\\n' \"$#\" \"$1\" >> \"" + record().getFullPathName() + "\"\n",
                              false, false, "\n");
        stub.setExecutePermission (true);

        if (auto* path = std::getenv ("PATH"))
            savedPath = path;

        setenv ("PATH", (directory.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~BrowserStub()
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        directory.deleteRecursively();
    }
   #endif

    /** The addresses opened so far, after giving launches up to `waitMs` to arrive. */
    juce::StringArray opened (int expectedCount, int waitMs = 5000) const
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

        while (read().size() < expectedCount && juce::Time::getMillisecondCounter() < giveUpAt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return read();
    }

    /** What was opened after a short wait in which nothing more is expected. Under Wine each
        hand-off starts winebrowser, a Wine process of its own, which takes a second or more. */
   #if JUCE_WINDOWS
    static constexpr int quietPeriodMs = 3000;
   #else
    static constexpr int quietPeriodMs = 300;
   #endif

    juce::StringArray openedAfterQuietPeriod() const { return opened (std::numeric_limits<int>::max(), quietPeriodMs); }

    /** Every launch must have passed the address as one argument. */
    bool everyLaunchHadOneArgument() const
    {
        for (auto& line : lines())
            if (line.upToFirstOccurrenceOf ("\t", false, false) != "1")
                return false;

        return true;
    }

    void clear() const { record().deleteFile(); }

    /** An address as the stub receives it. Wine's shell turns backslashes into slashes and
        escapes '|' on the way to winebrowser, both as browsers read them anyway. */
    static juce::String asHandedOver (const juce::String& address)
    {
       #if JUCE_WINDOWS
        return address.replace ("\\", "/").replace ("|", "%7C");
       #else
        return address;
       #endif
    }

private:
   #if JUCE_WINDOWS
    juce::File record() const { return recordFile; }
   #else
    juce::File record() const { return directory.getChildFile ("opened.txt"); }
   #endif

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (record().loadFileAsString());
        result.removeEmptyStrings();
        return result;
    }

    juce::StringArray read() const
    {
        juce::StringArray addresses;

        for (auto& line : lines())
        {
            auto address = line.fromFirstOccurrenceOf ("\t", false, false);

           #if JUCE_WINDOWS
            // The shell hands the browser http://host/ for http://host, an equivalent address.
            if (address.endsWithChar ('/') && address.fromFirstOccurrenceOf ("://", false, false).indexOfChar ('/') == address.fromFirstOccurrenceOf ("://", false, false).length() - 1)
                address = address.dropLastCharacters (1);
           #endif

            addresses.add (address);
        }

        return addresses;
    }

   #if JUCE_WINDOWS
    juce::File recordFile;
   #else
    juce::File directory;
    juce::String savedPath;
   #endif

    JUCE_DECLARE_NON_COPYABLE (BrowserStub)
};
