#pragma once

#include <juce_graphics/juce_graphics.h>

/** A plain font of the default sans-serif typeface at the given height, with the legacy
    metrics of JUCE 7's Font (float, int) constructor, which JUCE 8 replaces with FontOptions.
*/
inline juce::Font makePlainFont (float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, juce::Font::plain));
   #else
    return juce::Font (height, juce::Font::plain);
   #endif
}
