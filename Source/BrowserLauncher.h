#pragma once

#include <juce_core/juce_core.h>

/** The text to hand to the browser for an address from outside, or empty when it is refused.
    Taken: absolute http and https addresses (scheme in any case) with a non-empty host, and
    mailto: addresses whose every recipient is a name at a host; a bare name@host becomes
    mailto:name@host. Spaces around the address are dropped; blanks, quotes, angle and curly
    brackets, backticks and characters beyond ASCII after the host are percent-encoded, as a
    browser does. Refused: every other scheme, relative or local paths, program names, empty
    text, control characters anywhere, and blanks, quotes or brackets in a host.
    The same on every platform, so what one platform's tests see is what every one hands on.
*/
juce::String normaliseBrowserAddress (const juce::String& address);

/** The longest address the Windows shell takes whole: its URL handling holds
    INTERNET_MAX_URL_LENGTH characters, terminator included. There a longer address would be
    opened cut short, if at all, so openWebAddress refuses it where that shell takes it.
*/
constexpr int maxShellAddressLength = 2083;

#if JUCE_WINDOWS
 constexpr bool shellLimitsAddressLength = true;
#else
 constexpr bool shellLimitsAddressLength = false;
#endif

/** Opens an address in the default browser (or mail program), as normaliseBrowserAddress
    gives it, if it is not refused; refuses everything else without a word. Returns true when
    the hand-off was started. On Linux this runs xdg-open with the address as its only
    argument, without a shell, and the finished helper process is collected on the message
    thread; on Windows it goes to ShellExecute, when it is no longer than maxShellAddressLength.
*/
bool openWebAddress (const juce::String& address);

/** openWebAddress for a URL's full text (url.toString (true)). This is the way every address
    the app opens goes to the browser: addresses come from outside, and the framework's own
    launcher hands them to a shell on Linux and to ShellExecute on Windows.
*/
bool openInBrowser (const juce::URL& url);
