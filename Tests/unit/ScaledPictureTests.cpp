#include "ImageProbes.h"
#include "ScaledPicture.h"

#include <gtest/gtest.h>

using namespace ImageProbes;

namespace
{
    const float scales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

    // A colour no picture here holds, to see which pixels a draw touched.
    const auto untouched = juce::Colour (0xff123456);

    juce::Image deviceCanvas (juce::Rectangle<int> logicalBounds, float scale)
    {
        const auto device = ScaledPicture::toDevice (logicalBounds, scale);
        juce::Image canvas (juce::Image::RGB, device.getRight(), device.getBottom(), false);
        canvas.clear (canvas.getBounds(), untouched);
        return canvas;
    }

    /** Draws as a window does at `scale`: clipped in device pixels, then scaled. */
    void drawInto (juce::Image& canvas, float scale, ScaledPicture& cache, const juce::Image& picture,
                   juce::Rectangle<int> area, juce::Rectangle<int> deviceClip = {})
    {
        juce::Graphics g (canvas);

        if (! deviceClip.isEmpty())
            g.reduceClipRegion (deviceClip);

        g.addTransform (juce::AffineTransform::scale (scale));
        cache.draw (g, picture, area, juce::Colours::white);
    }

    juce::String traceFor (float scale, juce::Rectangle<int> area)
    {
        return "scale " + juce::String (scale) + ", area " + area.toString();
    }
}

TEST (ScaledPicture, DeviceAreasShareTheEdgesOfTheirLogicalAreas)
{
    // Strips one above the other at a fractional scale: no device row is left out or covered twice.
    for (const auto scale : scales)
    {
        SCOPED_TRACE (scale);
        const juce::Rectangle<int> header (0, 0, 641, 27), banner (0, 27, 641, 67), list (0, 94, 641, 221);

        EXPECT_EQ (ScaledPicture::toDevice (header, scale).getBottom(), ScaledPicture::toDevice (banner, scale).getY());
        EXPECT_EQ (ScaledPicture::toDevice (banner, scale).getBottom(), ScaledPicture::toDevice (list, scale).getY());
        EXPECT_EQ (ScaledPicture::toDevice (list, scale).getBottom(), juce::roundToInt (315.0f * scale));
        EXPECT_EQ (ScaledPicture::toDevice (header, scale).getRight(), juce::roundToInt (641.0f * scale));
    }
}

TEST (ScaledPicture, CoversItsDeviceAreaEdgeToEdgeAndNothingElse)
{
    const juce::Rectangle<int> areas[] = { { 0, 54, 640, 135 }, { 3, 7, 209, 45 }, { 1, 1, 3, 2 } };
    const auto red = juce::Colour (0xffff0000);

    for (const auto scale : scales)
        for (const auto area : areas)
        {
            SCOPED_TRACE (traceFor (scale, area));
            ScaledPicture cache;
            auto canvas = deviceCanvas (area.expanded (2), scale);
            drawInto (canvas, scale, cache, solidImage (red, 7, 3), area);

            const auto device = ScaledPicture::toDevice (area, scale);
            EXPECT_EQ (cache.getCopy().getBounds(), device.withZeroOrigin()) << "the copy holds the device area, no more";
            EXPECT_EQ (boundsOfPixels (canvas, canvas.getBounds(), [&] (juce::Colour c) { return c != untouched; }), device);
            EXPECT_EQ (boundsOfPixels (canvas, device, [&] (juce::Colour c) { return c != red; }), juce::Rectangle<int>())
                << "every device pixel of the area shows the picture in full";
        }
}

TEST (ScaledPicture, KeepsOnePixelDetailOfAPictureMadeForTheDevice)
{
    // A picture exactly the area's device size is copied pixel for pixel; a copy at the logical
    // size, enlarged again, would blur the columns into grey.
    const juce::Rectangle<int> area (10, 20, 320, 45);

    for (const auto scale : scales)
    {
        SCOPED_TRACE (scale);
        const auto device = ScaledPicture::toDevice (area, scale);
        const auto picture = pixelColumns (device.getWidth(), device.getHeight());
        ScaledPicture cache;
        auto canvas = deviceCanvas (area, scale);
        drawInto (canvas, scale, cache, picture, area);

        EXPECT_EQ (firstDifference (canvas.getClippedImage (device).convertedToFormat (juce::Image::RGB), picture), "");
    }
}

TEST (ScaledPicture, PartialDrawsGiveTheSamePixelsAsAWholeOne)
{
    // Device clips as a window's repaints make them: a thin row, a column, a block across the
    // area's edge, and one inside it at an odd place.
    const juce::Rectangle<int> area (0, 27, 320, 67);
    const auto picture = gradientImage (juce::Colours::red, juce::Colours::blue, 1920, 400);

    for (const auto scale : scales)
    {
        SCOPED_TRACE (scale);
        ScaledPicture cache;
        auto whole = deviceCanvas (area, scale);
        drawInto (whole, scale, cache, picture, area);

        const auto device = ScaledPicture::toDevice (area, scale);
        const juce::Rectangle<int> clips[] = { device.withHeight (1), device.withWidth (1).withX (device.getCentreX()),
                                               { 0, device.getY() - 3, 40, 9 }, { 37, device.getY() + 11, 113, 29 } };
        auto pieces = deviceCanvas (area, scale);

        for (const auto clip : clips)
            drawInto (pieces, scale, cache, picture, area, clip);

        for (const auto clip : clips)
            EXPECT_EQ (firstDifference (pieces.getClippedImage (clip).convertedToFormat (juce::Image::RGB),
                                        whole.getClippedImage (clip).convertedToFormat (juce::Image::RGB)), "")
                << clip.toString();
    }
}

TEST (ScaledPicture, AfterAnyChangeShowsWhatAFreshCopyWould)
{
    // One cache through a sequence of draws, each compared with the same picture drawn on its
    // own: a copy kept when the picture, the scale or the area changed shows stale pixels.
    const auto first = gradientImage (juce::Colours::red, juce::Colours::blue, 1920, 400);
    const auto sameSize = gradientImage (juce::Colours::green, juce::Colours::yellow, 1920, 400);

    struct Step
    {
        const char* what;
        const juce::Image& picture;
        float scale;
        juce::Rectangle<int> area;
    };

    const Step steps[] = {
        { "first picture", first, 1.0f, { 0, 27, 320, 67 } },
        { "another picture of the same size", sameSize, 1.0f, { 0, 27, 320, 67 } },
        { "the display's scale doubles", sameSize, 2.0f, { 0, 27, 320, 67 } },
        { "back to the first picture", first, 2.0f, { 0, 27, 320, 67 } },
        { "a fractional scale", first, 1.25f, { 0, 27, 320, 67 } },
        { "the window is resized", first, 1.25f, { 0, 30, 401, 75 } },
        { "back to scale 1", sameSize, 1.0f, { 0, 30, 401, 75 } },
    };

    ScaledPicture cache;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        auto kept = deviceCanvas (step.area, step.scale);
        drawInto (kept, step.scale, cache, step.picture, step.area);

        ScaledPicture fresh;
        auto alone = deviceCanvas (step.area, step.scale);
        drawInto (alone, step.scale, fresh, step.picture, step.area);

        EXPECT_EQ (firstDifference (kept, alone), "");
    }
}
