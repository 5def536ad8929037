#include "BrowserLauncher.h"
#include "BrowserStub.h"

#include <gtest/gtest.h>

namespace
{
    struct HandOff
    {
        juce::String address;
        juce::String opened;   // empty: refused, nothing reaches the hand-off
    };

    void expectHandOffs (std::initializer_list<HandOff> cases)
    {
        BrowserStub browser;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.address.substring (0, 100));
            browser.clear();

            const auto& expected = c.opened;
            EXPECT_EQ (openWebAddress (c.address), expected.isNotEmpty());

            const auto opened = expected.isNotEmpty() ? browser.opened (1) : browser.openedAfterQuietPeriod();
            EXPECT_EQ (opened, expected.isNotEmpty() ? juce::StringArray (expected) : juce::StringArray()) << opened.joinIntoString (" | ");
            EXPECT_TRUE (browser.everyLaunchHadOneArgument());
        }
    }

    juce::String longestForTheShell()
    {
        return "https://example.test/" + juce::String::repeatedString ("p", maxShellAddressLength - 21);
    }
}

// What reaches the desktop's browser hand-off (xdg-open on Linux, the shell on Windows, which
// under Wine runs xdg-open or, for mail, xdg-email through winebrowser): web and mail addresses
// as a browser sends them, and nothing else.
TEST (OpenerHandOff, OnlyWebAndMailAddressesReachTheBrowser)
{
    // The Windows shell would cut this one short.
    const auto tooLong = longestForTheShell() + "p";

    expectHandOffs ({
        { "https://example.test/a?b=1#c", "https://example.test/a?b=1#c" },
        { "http://127.0.0.1:9/p", "http://127.0.0.1:9/p" },
        { "https://example.test/a b", "https://example.test/a%20b" },
        { "https://example.test/\"calc.exe\"", "https://example.test/%22calc.exe%22" },
        { "mailto:someone@example.test", "mailto:someone@example.test" },
        { "someone@example.test", "mailto:someone@example.test" },
        { "C:\\Windows\\System32\\calc.exe", "" },
        { "calc.exe", "" },
        { "file:///C:/Windows/System32/calc.exe", "" },
        { "\\\\127.0.0.1\\share\\setup.exe", "" },
        { "shell:startup", "" },
        { "ms-settings:", "" },
        { "javascript:alert(1)", "" },
        { "https://", "" },
        { "https://example.test/\r\ncalc.exe", "" },
        { "", "" },
        { tooLong, shellLimitsAddressLength ? juce::String() : tooLong },
    });
}

TEST (OpenerHandOff, TheLongestAddressTheShellHoldsReachesItWhole)
{
    expectHandOffs ({ { longestForTheShell(), longestForTheShell() } });
}
