#include "BrowserLauncher.h"
#include "BrowserStub.h"

#include <gtest/gtest.h>

// What reaches the desktop's browser hand-off (xdg-open on Linux, the shell on Windows, which
// under Wine runs xdg-open through winebrowser): web addresses as they are, and nothing else.
TEST (OpenerHandOff, OnlyWebAddressesReachTheBrowser)
{
    struct Case
    {
        const char* address;
        bool reaches;
    };

    const Case cases[] = {
        { "https://example.test/a?b=1#c", true },
        { "http://127.0.0.1:9/p", true },
        { "C:\\Windows\\System32\\calc.exe", false },
        { "calc.exe", false },
        { "file:///C:/Windows/System32/calc.exe", false },
        { "\\\\127.0.0.1\\share\\setup.exe", false },
        { "shell:startup", false },
        { "ms-settings:", false },
        { "mailto:someone@example.test", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://example.test/a b", false },
        { "https://example.test/\r\ncalc.exe", false },
        { "", false },
    };

    BrowserStub browser;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        browser.clear();

        EXPECT_EQ (openWebAddress (c.address), c.reaches);

        const auto opened = c.reaches ? browser.opened (1) : browser.openedAfterQuietPeriod();
        EXPECT_EQ (opened, c.reaches ? juce::StringArray (c.address) : juce::StringArray()) << opened.joinIntoString (" | ");
        EXPECT_TRUE (browser.everyLaunchHadOneArgument());
    }
}
