#pragma once

#include <juce_graphics/juce_graphics.h>

/** A plain font of the default sans-serif typeface at the given height, with the legacy
    metrics of JUCE 7's Font (float, int) constructor. JUCE 8 replaces that constructor with
    FontOptions, which default to portable metrics: wherever a typeface's two kinds differ, the
    same height would draw other glyph sizes than the tile layout was made for.
*/
inline juce::Font makePlainFont (float height)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, juce::Font::plain).withMetricsKind (juce::TypefaceMetricsKind::legacy));
   #else
    return juce::Font (height, juce::Font::plain);
   #endif
}

