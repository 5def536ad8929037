#pragma once

#include <juce_core/juce_core.h>

/** True when the text is an absolute http or https address (scheme in any case) with a
    non-empty host and no control characters or whitespace anywhere. Anything else (other
    schemes, relative or local paths, program names, empty text) is not a web address.
*/
bool isSafeWebAddress (const juce::String& address);

/** Opens a web address in the default browser, exactly as given, if isSafeWebAddress accepts
    it; refuses everything else without a word. Returns true when the browser hand-off was
    started. On Linux this runs xdg-open with the address as its only argument, without a
    shell, and the finished helper process is collected on the message thread.
*/
bool openWebAddress (const juce::String& address);

/** openWebAddress for a URL's full text (url.toString (true)). This is the way every address
    the app opens goes to the browser: addresses come from outside, and the framework's own
    launcher hands them to a shell on Linux and to ShellExecute on Windows.
*/
bool openInBrowser (const juce::URL& url);
