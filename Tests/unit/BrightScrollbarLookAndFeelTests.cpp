#include "BrightScrollbarLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour trackColour (0xffececec);
    const juce::Colour thumbColour (0xff808080);
    const juce::Colour untouched (0xffff00ff);

    juce::Image makeCanvas (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), untouched);
        return image;
    }

    /** Every pixel is the thumb colour inside the thumb and the track colour elsewhere. */
    testing::AssertionResult showsTrackAndThumb (const juce::Image& image, juce::Rectangle<int> thumb)
    {
        int wrong = 0;
        juce::String first;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                auto expected = thumb.contains (x, y) ? thumbColour : trackColour;
                auto actual = image.getPixelAt (x, y);

                if (actual.getARGB() != expected.getARGB())
                {
                    if (wrong++ == 0)
                        first << "(" << x << ", " << y << ") is #" << actual.toDisplayString (true)
                              << ", expected #" << expected.toDisplayString (true);
                }
            }
        }

        if (wrong == 0)
            return testing::AssertionSuccess();

        return testing::AssertionFailure() << wrong << " pixels wrong, first " << first;
    }

    struct DrawCase
    {
        const char* name;
        int imageWidth, imageHeight;
        juce::Rectangle<int> thumbArea;
        bool vertical;
        int thumbStart, thumbSize;
        juce::Rectangle<int> expectedThumb;
    };

    const DrawCase drawCases[] = {
        { "vertical", 8, 300, { 0, 0, 8, 300 }, true, 40, 100, { 0, 40, 8, 100 } },
        { "vertical, thumb at the very top", 8, 300, { 0, 0, 8, 300 }, true, 0, 16, { 0, 0, 8, 16 } },
        { "vertical, thumb at the very bottom", 8, 300, { 0, 0, 8, 300 }, true, 284, 16, { 0, 284, 8, 16 } },
        { "vertical, narrower thumb area", 10, 300, { 2, 0, 6, 300 }, true, 40, 100, { 2, 40, 6, 100 } },
        { "vertical, one-pixel thumb", 8, 300, { 0, 0, 8, 300 }, true, 40, 1, { 0, 40, 8, 1 } },
        { "horizontal", 300, 8, { 0, 0, 300, 8 }, false, 40, 100, { 40, 0, 100, 8 } },
        { "horizontal, thinner thumb area", 300, 8, { 0, 2, 300, 4 }, false, 40, 100, { 40, 2, 100, 4 } },
        { "thumb size 0 leaves only the track", 8, 300, { 0, 0, 8, 300 }, true, 40, 0, {} },
        { "negative thumb size leaves only the track", 300, 8, { 0, 0, 300, 8 }, false, 40, -3, {} },
    };

    void draw (const DrawCase& c, juce::ScrollBar& bar, juce::Image& image, bool mouseOver, bool mouseDown)
    {
        BrightScrollbarLookAndFeel lookAndFeel;
        juce::Graphics g (image);
        auto area = c.thumbArea;
        lookAndFeel.drawScrollbar (g, bar, area.getX(), area.getY(), area.getWidth(), area.getHeight(), c.vertical, c.thumbStart, c.thumbSize, mouseOver, mouseDown);
    }
}

TEST (BrightScrollbarLookAndFeel, FillsTheWholeBarAndASquareThumb)
{
    for (const auto& c : drawCases)
    {
        SCOPED_TRACE (c.name);
        juce::ScrollBar bar (c.vertical);
        auto image = makeCanvas (c.imageWidth, c.imageHeight);
        draw (c, bar, image, false, false);
        EXPECT_TRUE (showsTrackAndThumb (image, c.expectedThumb));
    }
}

TEST (BrightScrollbarLookAndFeel, IgnoresMouseStateAndScrollbarColours)
{
    juce::ScrollBar bar (true);
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::red);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::blue);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::green);

    const auto& c = drawCases[0];

    for (auto mouseOver : { false, true })
    {
        for (auto mouseDown : { false, true })
        {
            SCOPED_TRACE (juce::String ("over ") + (mouseOver ? "yes" : "no") + ", down " + (mouseDown ? "yes" : "no"));
            auto image = makeCanvas (c.imageWidth, c.imageHeight);
            draw (c, bar, image, mouseOver, mouseDown);
            EXPECT_TRUE (showsTrackAndThumb (image, c.expectedThumb));
        }
    }
}

TEST (BrightScrollbarLookAndFeel, PaintsARealScrollBar)
{
    // 750 units with 250 visible from 75: a 300-pixel bar gets a 100-pixel thumb at 30.
    struct Case
    {
        bool vertical;
        juce::Rectangle<int> bounds, expectedThumb;
    };

    const Case cases[] = {
        { true, { 0, 0, 8, 300 }, { 0, 30, 8, 100 } },
        { false, { 0, 0, 300, 8 }, { 30, 0, 100, 8 } },
    };

    BrightScrollbarLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.vertical ? "vertical" : "horizontal");

        juce::ScrollBar bar (c.vertical);
        bar.setAutoHide (false);
        bar.setColour (juce::ScrollBar::thumbColourId, juce::Colours::red);
        bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::blue);
        bar.setLookAndFeel (&lookAndFeel);
        bar.setBounds (c.bounds);
        bar.setRangeLimits (0.0, 750.0);
        bar.setCurrentRange (75.0, 250.0);

        auto image = makeCanvas (c.bounds.getWidth(), c.bounds.getHeight());
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, false);
        }

        EXPECT_TRUE (showsTrackAndThumb (image, c.expectedThumb));
        bar.setLookAndFeel (nullptr);
    }
}
