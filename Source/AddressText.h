#pragma once

#include <juce_core/juce_core.h>

/** The text juce::URL (text).toString (true) gives: parameters split at '&' and '=', their
    escapes decoded and written again, the fragment likewise, with every quirk of the
    framework's parsing kept (a parameter without '=' is dropped when a later one has one).

    Built in time linear in the text's length. The framework's own parsing grows with the
    square of the number of parameters (each one searches and indexes the text from its
    start) and of the escapes in one value (each is inserted or removed in place).

    Expects text as JUCE writes it (see canonicalUTF8), which every catalogue string is.
*/
juce::String rebuiltAddressText (const juce::String& text);
