#include "FontHelpers.h"

#include <gtest/gtest.h>

namespace
{
    /** What the tile text depends on: line height, baseline, glyph size and text width. */
    struct TextMetrics
    {
        float height, ascent, heightInPoints, layoutHeight, lineWidth;
    };

    TextMetrics measure (const juce::Font& font)
    {
        juce::AttributedString text;
        text.append ("Brevane Installer: 50 plug-ins, WAY wider", font, juce::Colours::black);
        juce::TextLayout layout;
        layout.createLayout (text, 10000.0f);

        return { font.getHeight(), font.getAscent(), font.getHeightInPoints(), layout.getHeight(),
                 layout.getNumLines() == 1 ? layout.getLine (0).getLineBoundsX().getLength() : -1.0f };
    }

    ::testing::AssertionResult sameMetrics (const TextMetrics& actual, const TextMetrics& expected)
    {
        const std::pair<const char*, float TextMetrics::*> fields[] = {
            { "height", &TextMetrics::height },
            { "ascent", &TextMetrics::ascent },
            { "height in points", &TextMetrics::heightInPoints },
            { "layout height", &TextMetrics::layoutHeight },
            { "line width", &TextMetrics::lineWidth },
        };

        for (const auto& [name, field] : fields)
            if (std::abs (actual.*field - expected.*field) > 1.0e-4f * std::abs (expected.*field))
                return ::testing::AssertionFailure() << name << " " << actual.*field << ", expected " << expected.*field;

        return ::testing::AssertionSuccess();
    }

    /** The constructor JUCE 7 offers, which keeps legacy metrics on JUCE 8 too, where it is
        deprecated. */
    juce::Font legacyFont (float height)
    {
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        return juce::Font (height, juce::Font::plain);
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

// The tile layout and its tests were made with JUCE 7's metrics. JUCE 8's FontOptions default
// to portable ones, which on other platforms draw the same height with other glyph sizes; with
// FreeType both kinds agree for every typeface installed here, so the kind is checked itself.
TEST (FontHelpers, PlainFontsKeepTheLegacyMetrics)
{
    for (auto height : { 6.0f, 12.0f, 15.0f, 22.5f, 40.0f })
    {
        SCOPED_TRACE (height);
        const auto font = makePlainFont (height);

        EXPECT_FALSE (font.isBold() || font.isItalic() || font.isUnderlined());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_TRUE (sameMetrics (measure (font), measure (legacyFont (height))));

       #if JUCE_MAJOR_VERSION >= 8
        EXPECT_EQ (font.getMetricsKind(), juce::TypefaceMetricsKind::legacy);
        EXPECT_EQ (legacyFont (height).getMetricsKind(), juce::TypefaceMetricsKind::legacy);
       #endif
    }
}

TEST (FontHelpers, OnlyCharactersNoFontShowsAreReplaced)
{
    const auto text = [] (std::initializer_list<juce::juce_wchar> characters)
    {
        juce::String s;

        for (auto c : characters)
            s += c;

        return s;
    };

    const juce::juce_wchar r = 0xfffd;

    const struct
    {
        const char* what;
        juce::String in, out;
    } cases[] = {
        { "empty", {}, {} },
        { "plain text with line breaks and tabs", "Name\nLine\r\n\tEnd", "Name\nLine\r\n\tEnd" },
        { "letters, symbols and emoji", text ({ 0xe9, 0x4e2d, 0x20ac, 0xfffd, 0x1f600, 0x10fffd }),
          text ({ 0xe9, 0x4e2d, 0x20ac, 0xfffd, 0x1f600, 0x10fffd }) },
        { "control characters, first and last", text ({ 0x01, 'a', 0x1f, 0x7f, 0x80, 0x85, 0x9f, 0xa0 }),
          text ({ r, 'a', r, r, r, r, r, 0xa0 }) },
        { "surrogates", text ({ 0xd7ff, 0xd800, 0xdbff, 0xdc00, 0xdfff, 0xe000 }), text ({ 0xd7ff, r, r, r, r, 0xe000 }) },
        { "noncharacters", text ({ 0xfdcf, 0xfdd0, 0xfdef, 0xfdf0, 0xfffe, 0xffff, 0x1fffe, 0x10ffff }),
          text ({ 0xfdcf, r, r, 0xfdf0, r, r, r, r }) },
        { "beyond Unicode", text ({ 'x', 0x110000, 0x1fffff, 'y' }), text ({ 'x', r, r, 'y' }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (withDrawableCharacters (c.in), c.out);
    }
}
