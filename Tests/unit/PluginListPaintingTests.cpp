// The list keeps laid-out texts between repaints and skips what the clip excludes. Every test
// here compares pixels with a straightforward painter that lays out and draws everything on
// every call, so any difference the shortcuts make shows as a differing pixel.

#include "FontHelpers.h"
#include "ImageProbes.h"
#include "PluginListComponent.h"
#include "TileLayout.h"

#include <gtest/gtest.h>

#include <vector>

using ImageProbes::firstDifference;

namespace
{
    /** Lays out and draws every tile's text on every call, leaving culling to JUCE. */
    void paintEverything (juce::Graphics& g, const PluginListComponent& list)
    {
        g.fillAll (juce::Colours::white);

        const TileLayout layout (list.getWidth(), list.getHeight(), list.plugins.size());
        const auto sy = layout.getScaleY();

        const auto drawStretched = [&g] (const juce::Image& image, juce::Rectangle<int> area)
        {
            if (image.isValid())
                g.drawImage (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             0, 0, image.getWidth(), image.getHeight(), false);
        };

        for (int i = 0; i < layout.getNumTiles(); ++i)
        {
            drawStretched (list.downloadIcon, layout.getPaintedIconArea (i));

            const auto* plugin = list.plugins.getUnchecked (i);

            if (plugin == nullptr)
                continue;

            drawStretched (plugin->image, layout.getPaintedPictureArea (i));

            const auto box = layout.getTextBox (i);
            juce::AttributedString text;
            text.append (plugin->name + "\n", makePlainFont (15.0f * sy), juce::Colours::black);
            text.append (plugin->description, makePlainFont (12.0f * sy), juce::Colours::black);

            juce::TextLayout textLayout;
            textLayout.createLayout (text, (float) box.getWidth());

            const auto textHeight = textLayout.getHeight();
            textLayout.draw (g, { (float) box.getX(),
                                  (float) box.getY() + ((float) box.getHeight() - textHeight) * 0.5f,
                                  (float) box.getWidth(),
                                  textHeight });
        }
    }

    /** A picture with detail everywhere, so any resampling difference changes pixels. */
    juce::Image makePicture (int seed)
    {
        juce::Image image (juce::Image::RGB, 60, 60, false);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 4 + seed * 40),
                                                      (juce::uint8) (y * 4),
                                                      (juce::uint8) ((x ^ y) * 4)));

        return image;
    }

    juce::Image makeIcon()
    {
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::darkblue.withAlpha (0.7f));
        g.fillEllipse (2.0f, 2.0f, 20.0f, 20.0f);
        return image;
    }

    const juce::StringArray descriptions {
        "A short one.",
        juce::String::repeatedString ("A description long enough to spill over many rows above and below. ", 12).trimEnd(),
        "",
        "Supercalifragilisticexpialidociousandthensomemorelettersthatneverbreak",
        "Line\n\n\n\n\n\n\n\n\n\nafter many empty lines",
        juce::CharPointer_UTF8 ("\xc3\x85ngstr\xc3\xb6m \xc7\xba\xc7\xbb \xc3\x89\xc3\x8e\xc3\x8f e\xcc\x81\xcc\x88 jgpqy "
                                "\xc3\x85\xc3\x85\xc3\x85 tall and deep letters everywhere"),
        juce::String::repeatedString ("word ", 80).trimEnd(),
    };

    struct ListFixture
    {
        ListFixture (int count, int width, int viewportHeight)
            : list (makeIcon())
        {
            for (int i = 0; i < count; ++i)
            {
                auto* plugin = list.plugins.add (new PluginInfo());
                plugin->name = "Plug-in " + juce::String (i + 1);
                plugin->description = descriptions[i % descriptions.size()];

                // Every third picture is missing, as when a download fails.
                if (i % 3 != 2)
                    plugin->image = makePicture (i);
            }

            list.setSize (width, PluginListComponent::heightForViewport (count, viewportHeight));
        }

        PluginListComponent list;
    };

    enum class Painter
    {
        list,
        everything
    };

    /** What a viewport of the given size shows with the list scrolled to scrollY: the list
        painted with that origin, clipped to the viewport, over a marker colour. */
    juce::Image paintThroughViewport (PluginListComponent& list, Painter painter, int scrollY, int viewportHeight)
    {
        juce::Image image (juce::Image::ARGB, list.getWidth(), viewportHeight, false);
        image.clear (image.getBounds(), juce::Colours::magenta);

        juce::Graphics g (image);
        g.setOrigin ({ 0, -scrollY });

        if (painter == Painter::list)
            list.paint (g);
        else
            paintEverything (g, list);

        return image;
    }

    void expectSameAsEverything (PluginListComponent& list, int scrollY, int viewportHeight)
    {
        const auto actual = paintThroughViewport (list, Painter::list, scrollY, viewportHeight);
        const auto expected = paintThroughViewport (list, Painter::everything, scrollY, viewportHeight);

        EXPECT_EQ (firstDifference (actual, expected), "")
            << "scrolled to " << scrollY << " in a viewport " << viewportHeight << " high, list "
            << list.getWidth() << " by " << list.getHeight();
    }

    struct ScrollCase
    {
        int count, width, viewportHeight;
    };

    void PrintTo (const ScrollCase& c, std::ostream* os)
    {
        *os << c.count << " plug-ins, " << c.width << " wide, viewport " << c.viewportHeight << " high";
    }
}

class ListPaintingWhileScrolling : public ::testing::TestWithParam<ScrollCase>
{
};

TEST_P (ListPaintingWhileScrolling, EveryScrollPositionGivesTheSamePixels)
{
    const auto& c = GetParam();
    ListFixture fixture (c.count, c.width, c.viewportHeight);
    auto& list = fixture.list;

    // An odd step cuts through text lines, pictures and icons at ever different heights, and
    // the range reaches past both ends, where overflowing text is the only thing in view.
    const auto step = juce::jmax (1, c.viewportHeight / 7) | 1;

    for (int scrollY = -c.viewportHeight; scrollY <= list.getHeight(); scrollY += step)
        expectSameAsEverything (list, scrollY, c.viewportHeight);
}

INSTANTIATE_TEST_SUITE_P (
    PluginList,
    ListPaintingWhileScrolling,
    ::testing::Values (
        ScrollCase { 50, 1280, 441 },   // the 1280 by 720 window
        ScrollCase { 14, 1920, 784 },   // the 1920 by 1280 window
        ScrollCase { 9, 600, 245 },     // reference scale
        ScrollCase { 7, 450, 60 },      // rows far taller than the viewport's share of them
        ScrollCase { 1, 300, 122 }));

TEST (PluginListPainting, ThinClipsAtEveryRowGiveTheSamePixels)
{
    // A clip one pixel high is where skipping a line wrongly would show first: a line whose
    // bounds end just above or start just below it.
    ListFixture fixture (8, 700, 300);
    auto& list = fixture.list;

    for (int y = -200; y < list.getHeight() + 200; ++y)
        expectSameAsEverything (list, y, 1);
}

TEST (PluginListPainting, ChangedTextsSizesAndRecordsArePaintedAfresh)
{
    ListFixture fixture (6, 800, 300);
    auto& list = fixture.list;
    const auto viewportHeight = 300;

    const auto check = [&] (const char* after)
    {
        SCOPED_TRACE (after);

        for (int scrollY : { 0, 97, list.getHeight() - viewportHeight })
            expectSameAsEverything (list, scrollY, viewportHeight);
    };

    check ("the first paint");

    list.plugins[1]->description = descriptions[1] + " And then some more.";
    check ("a description grew");

    list.plugins[2]->name = "Renamed";
    check ("a name changed");

    list.plugins[1]->description = descriptions[1];
    check ("a description went back to an earlier text");

    list.setSize (1000, list.getHeight());
    check ("the list grew wider");

    list.setSize (1000, list.getHeight() + 90);
    check ("the list grew taller, scaling the fonts");

    list.plugins.remove (0);
    list.plugins.insert (3, new PluginInfo { "Inserted", descriptions[5], {}, makePicture (9), {}, {}, {} });
    check ("records moved to other tiles");

    list.plugins.add (nullptr);
    list.plugins.add (new PluginInfo { "Last", descriptions[3], {}, {}, {}, {}, {} });
    list.setSize (1000, PluginListComponent::heightForViewport (list.plugins.size(), viewportHeight));
    check ("an empty slot and a new record were added");

    list.plugins.clear();
    list.setSize (1000, PluginListComponent::heightForViewport (0, viewportHeight));
    check ("the records were cleared");
}

TEST (PluginListPainting, ClippedPaintsMatchAFullPaintInsideTheClip)
{
    // Same origin, only the clip differs: what a band shows must be what the full paint has
    // there, so nothing drawn for the full paint reaches into a band without being drawn.
    ListFixture fixture (12, 900, 330);
    auto& list = fixture.list;
    const auto spare = 400;

    const auto paintClipped = [&] (juce::Rectangle<int> band)
    {
        juce::Image image (juce::Image::ARGB, list.getWidth(), list.getHeight() + 2 * spare, false);
        image.clear (image.getBounds(), juce::Colours::magenta);
        juce::Graphics g (image);
        g.reduceClipRegion (band);
        g.setOrigin ({ 0, spare });
        list.paint (g);
        return image;
    };

    const auto full = paintClipped ({ 0, 0, list.getWidth(), list.getHeight() + 2 * spare });

    for (int top = 0; top < full.getHeight(); top += 23)
        for (int height : { 1, 5, 61 })
        {
            const juce::Rectangle<int> band (0, top, list.getWidth(), height);
            const auto clipped = paintClipped (band);
            const auto visible = band.getIntersection (full.getBounds());

            EXPECT_EQ (firstDifference (clipped.getClippedImage (visible).createCopy(),
                                        full.getClippedImage (visible).createCopy()), "")
                << "band " << band.toString();
        }
}
