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

/** The text with each character that no font shows replaced by U+FFFD: control characters
    other than line breaks and tabs, UTF-16 surrogates, noncharacters and values beyond Unicode,
    which broken UTF-8 in a catalogue decodes to. JUCE 8's text layout asserts on them.
*/
inline juce::String withDrawableCharacters (const juce::String& text)
{
    const auto isDrawable = [] (juce::juce_wchar character)
    {
        const auto c = (juce::uint32) character;

        if (c == '\n' || c == '\r' || c == '\t')
            return true;

        return c >= 0x20 && ! (c >= 0x7f && c <= 0x9f) && ! (c >= 0xd800 && c <= 0xdfff)
            && ! (c >= 0xfdd0 && c <= 0xfdef) && (c & 0xfffe) != 0xfffe && c <= 0x10ffff;
    };

    auto p = text.getCharPointer();

    while (! p.isEmpty() && isDrawable (*p))
        ++p;

    if (p.isEmpty())
        return text;

    juce::String result (text.getCharPointer(), p);

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        result += isDrawable (c) ? c : (juce::juce_wchar) 0xfffd;
    }

    return result;
}
