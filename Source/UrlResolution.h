#pragma once

#include <juce_core/juce_core.h>

/** The address a reference (a redirect's Location, say) leads to from the address `base`,
    resolved as RFC 3986 resolves references (section 5.2), dot segments removed; the fragment
    is left off, since it is never sent. A reference with a scheme of its own stands as it is.
    `base` must be absolute (scheme and authority).
*/
juce::String resolveUrlReference (const juce::String& base, const juce::String& reference);

/** Where a fetch follows a redirect from `address`: the Location resolved as above, or empty
    when it must not be followed: to anything but http or https, or from https to plain http,
    which would give up the encryption the fetch began with. */
juce::String followedRedirect (const juce::String& address, const juce::String& location);
