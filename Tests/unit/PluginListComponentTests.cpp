/*
 * Tests a component that shows plug-in records as tiles, each with a download icon, a picture and
 * a text box. It checks the TileLayout geometry and hit testing against what PluginListComponent
 * paints and does on mouse events. ListFixture builds a list of solid-colour records, logs every
 * callback as an element and index pair, and paints into images that the pixel helpers probe: the
 * solid colours locate the icon and picture, while dark pixels locate text. The parameterised
 * cases build the same layout directly, so layout, painting, cursor and callbacks are each checked
 * against the same expected rectangles or hits. Further tests paint only a clipped part of the
 * list and compare it pixel by pixel with a whole paint.
 */
#include "ImageProbes.h"
#include "MouseEventBuilder.h"

#include "PluginListComponent.h"
#include "TileLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace juce
{
    // Readable failure messages for rectangles.
    template <typename ValueType>
    void PrintTo (const Rectangle<ValueType>& r, std::ostream* os)
    {
        *os << r.toString();
    }
}

namespace
{
    // The icon and pictures are pure blue and pure red, so isDark counts neither as ink, and
    // expectExactlyFilled can tell them apart from each other and from the white background.
    const juce::Colour iconColour { 0xff0000ffu };
    const juce::Colour pictureColour { 0xffff0000u };
    const juce::Colour white = juce::Colours::white;

    // The painted areas in these tests are all larger than this 8 by 8 source, so they see the
    // image stretched rather than copied pixel for pixel.
    juce::Image makeSolidImage (juce::Colour colour)
    {
        return ImageProbes::solidImage (colour, 8, 8);
    }

    // Owns a list of count records, each with a red picture and empty text, and logs clicks in
    // calls. The callbacks capture this, so the fixture has to stay where it was built.
    struct ListFixture
    {
        ListFixture (int width, int height, int count, juce::Image icon = makeSolidImage (iconColour))
            : list (std::move (icon))
        {
            // add hands back the new record, so its picture can be set in the same statement.
            for (int i = 0; i < count; ++i)
                list.plugins.add (new PluginInfo())->image = makeSolidImage (pictureColour);

            list.setSize (width, height);
            // Downloads log as icon and image clicks as picture, so calls can be compared directly
            // with TileLayout hit results.
            list.onDownloadClicked = [this] (int index) { calls.push_back ({ TileLayout::Element::icon, index }); };
            list.onImageClicked = [this] (int index) { calls.push_back ({ TileLayout::Element::picture, index }); };
        }

        /** Paints the list with spare rows above and below it, where overflowing text shows. */
        juce::Image paint (int spareRows = 0)
        {
            // The image is taller than the list by spareRows on each side. Moving the origin down
            // by spareRows puts list row 0 at image row spareRows, so text drawn at negative y is
            // kept. For example, spareRows 400 and a list 120 high give an image 920 high, with
            // the list in rows 400 to 519.
            juce::Image image (juce::Image::RGB, list.getWidth(), list.getHeight() + 2 * spareRows, true);
            juce::Graphics g (image);
            g.setOrigin ({ 0, spareRows });
            list.paint (g);
            return image;
        }

        void click (juce::Point<float> position, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
        {
            // mouseDown is called directly with a built event, so no window is needed.
            list.mouseDown (MouseEventBuilder (list).at (position).withModifiers (modifiers).build());
        }

        juce::MouseCursor cursorAfterMovingTo (juce::Point<float> position)
        {
            // Returns the cursor that the list set on itself while handling the move.
            list.mouseMove (MouseEventBuilder (list).at (position).build());
            return list.getMouseCursor();
        }

        // One callback invocation: which callback, as the element it stands for, and the record
        // index it received.
        struct Call
        {
            TileLayout::Element element;
            int index;
        };

        PluginListComponent list;
        std::vector<Call> calls;
    };

    bool isDark (juce::Colour c)
    {
        // A pixel is ink when no channel reaches 128, so black text counts but pure red, pure blue
        // and white do not.
        return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) < 128;
    }

    /** The smallest rectangle holding every dark pixel of the area; empty when there is none. */
    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        // The area is first clipped to the image, so callers may pass areas that stick out of it.
        return ImageProbes::boundsOfPixels (image, area.getIntersection (image.getBounds()), isDark);
    }

    // Counts groups of consecutive rows that hold ink: dark rows 5 to 9 and 14 to 18 give 2, so
    // two separated lines of text count twice.
    int countRunsOfDarkRows (const juce::Image& image, juce::Rectangle<int> area)
    {
        int runs = 0;
        bool previousRowDark = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // A one-row slice of the area is dark when any ink lies in it.
            const auto rowDark = ! inkBounds (image, area.withY (y).withHeight (1)).isEmpty();

            // A run starts only on a dark row that follows a light row or the top of the area.
            if (rowDark && ! previousRowDark)
                ++runs;

            previousRowDark = rowDark;
        }

        return runs;
    }

    std::string describePixel (int x, int y)
    {
        return "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ")";
    }

    /** Every pixel of the rectangle has the colour, and no pixel of the ring around it has. */
    void expectExactlyFilled (const juce::Image& image, juce::Rectangle<int> rect, juce::Colour colour)
    {
        // The one-pixel ring just outside fixes the edge: a fill one pixel too large would colour
        // the ring and fail.
        const auto ring = rect.expanded (1);

        for (int y = ring.getY(); y < ring.getBottom(); ++y)
        {
            for (int x = ring.getX(); x < ring.getRight(); ++x)
            {
                const auto inside = rect.contains (x, y);
                const auto actual = image.getPixelAt (x, y);

                // Inside pixels must match exactly, alpha included, while ring pixels need only
                // differ.
                if (inside)
                    EXPECT_EQ (actual.getARGB(), colour.getARGB()) << describePixel (x, y) << " of " << rect.toString();
                else
                    EXPECT_NE (actual.getARGB(), colour.getARGB()) << describePixel (x, y) << " around " << rect.toString();
            }
        }
    }

    // Reports only the first non-white pixel and stops, so a wholly wrong area gives one failure
    // rather than thousands.
    void expectAllWhite (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                if (image.getPixelAt (x, y) != white)
                {
                    ADD_FAILURE() << describePixel (x, y) << " is "
                                  << image.getPixelAt (x, y).toDisplayString (true) << ", not white";
                    return;
                }
            }
    }
}

//==============================================================================
struct GeometryCase
{
    // The expected painted rectangles of one tile, in list pixels, for a list of width by height
    // holding count records.
    int width, height, count, tile;
    juce::Rectangle<int> icon, picture, textBox;
};

// gtest finds this overload by argument-dependent lookup and uses it to name the case in failure
// output.
void PrintTo (const GeometryCase& c, std::ostream* os)
{
    *os << "tile " << c.tile << " of " << c.count << " at " << c.width << " by " << c.height;
}

class TileGeometry : public ::testing::TestWithParam<GeometryCase>
{
};

TEST_P (TileGeometry, LayoutGivesThePaintedRectangles)
{
    const auto& c = GetParam();
    // The layout is built straight from the size and count, with no component, so painting has to
    // use these same rectangles.
    const TileLayout layout (c.width, c.height, c.count);

    EXPECT_EQ (layout.getPaintedIconArea (c.tile), c.icon);
    EXPECT_EQ (layout.getPaintedPictureArea (c.tile), c.picture);
    EXPECT_EQ (layout.getTextBox (c.tile), c.textBox);
}

TEST_P (TileGeometry, ImagesAreStretchedExactlyIntoThem)
{
    const auto& c = GetParam();
    // Scaling the 8 by 8 sources must cover each rectangle exactly, leaving no gap and spilling no
    // pixel.
    ListFixture fixture (c.width, c.height, c.count);
    const auto image = fixture.paint();

    expectExactlyFilled (image, c.icon, iconColour);
    expectExactlyFilled (image, c.picture, pictureColour);
}

INSTANTIATE_TEST_SUITE_P (
    PluginList,
    TileGeometry,
    ::testing::Values (
        // Both scales 1: right column, second row.
        GeometryCase { 600, 200, 4, 3, { 320, 115, 30, 30 }, { 350, 100, 60, 60 }, { 414, 104, 142, 52 } },
        GeometryCase { 600, 280, 5, 3, { 320, 115, 30, 30 }, { 350, 100, 60, 60 }, { 414, 104, 142, 52 } },
        // sx = 1.25: images truncate 37.5 and 87.5 down, the text box rounds 162.5 and 187.5 up.
        GeometryCase { 750, 120, 1, 0, { 50, 35, 37, 30 }, { 87, 20, 75, 60 }, { 167, 24, 180, 52 } },
        GeometryCase { 750, 120, 2, 0, { 50, 35, 37, 30 }, { 87, 20, 75, 60 }, { 167, 24, 180, 52 } },
        // sy = 1.25: 43.75 and 37.5 truncate for the icon, 37.5 and 75 round for the text box.
        GeometryCase { 600, 150, 1, 0, { 40, 43, 30, 37 }, { 70, 25, 60, 75 }, { 134, 29, 142, 67 } },
        // sy = 2 from a single row.
        GeometryCase { 600, 240, 1, 0, { 40, 70, 30, 60 }, { 70, 40, 60, 120 }, { 134, 44, 142, 112 } }));

TEST (PluginList, TextBoxShrinksToNothingRatherThanTurningNegative)
{
    // sx = 0.25 and sy = 0.1: the box is 38 by 6 before the inset.
    const TileLayout layout (150, 12, 1);

    // The width keeps 38 minus 8, or 30, while the height of 6 minus 8 is held at 0.
    EXPECT_EQ (layout.getTextBox (0), juce::Rectangle<int> (37, 6, 30, 0));
}

//==============================================================================
TEST (PluginList, NewListIsEmptyOpaqueAndPaintsOnlyWhite)
{
    const auto icon = makeSolidImage (iconColour);
    PluginListComponent list (icon);

    // A new list has a size of 600 by 300 before any setSize call.
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
    EXPECT_TRUE (list.isOpaque());
    EXPECT_TRUE (list.plugins.isEmpty());
    EXPECT_TRUE (list.downloadIcon == icon) << "the list should share the caller's pixels";
    // Both callbacks start empty, and a click has to tolerate that.
    EXPECT_FALSE (list.onDownloadClicked);
    EXPECT_FALSE (list.onImageClicked);

    // With zero records the whole component paints white, with no tiles or placeholders drawn.
    ListFixture fixture (600, 300, 0);
    const auto image = fixture.paint();
    expectAllWhite (image, image.getBounds());
}

TEST (PluginList, OddCountLeavesTheRightHalfOfTheLastRowWhite)
{
    // Three records over two rows leave the right tile slot of the last row empty.
    ListFixture fixture (600, 200, 3);

    for (auto* plugin : fixture.list.plugins)
    {
        plugin->name = "Name";
        plugin->description = "Some description";
    }

    const auto image = fixture.paint();

    // The whole lower-right quarter must be white, so nothing is drawn in the empty slot.
    expectAllWhite (image, { 300, 100, 300, 100 });
    // 380, 50 falls inside tile 1's picture, which spans 350 to 410 across and 20 to 80 down.
    EXPECT_EQ (image.getPixelAt (380, 50), pictureColour) << "the right tile of the first row is drawn";
    // 100, 130 falls inside tile 2's picture, which spans 70 to 130 across and 100 to 160 down.
    EXPECT_EQ (image.getPixelAt (100, 130), pictureColour) << "the left tile of the last row is drawn";
}

TEST (PluginList, SingleRecordLeavesTheRightHalfWhite)
{
    // At 750 wide a single record keeps the two-column layout instead of widening its tile, so the
    // right half stays empty.
    ListFixture fixture (750, 120, 1);
    fixture.list.plugins[0]->name = "Name";

    const auto image = fixture.paint();

    expectAllWhite (image, { 375, 0, 375, 120 });
}

TEST (PluginList, MissingImagesLeaveTheirSquaresWhiteButStayClickable)
{
    // A null download icon, plus a null picture on record 0, must paint nothing in those squares,
    // while record 1 keeps its red picture.
    ListFixture fixture (600, 120, 2, juce::Image());
    fixture.list.plugins[0]->image = juce::Image();

    const auto image = fixture.paint();

    // These are record 0's icon and picture and record 1's icon and picture at scale 1, with
    // record 1 lying 280 to the right.
    expectAllWhite (image, { 40, 35, 30, 30 });
    expectAllWhite (image, { 70, 20, 60, 60 });
    expectAllWhite (image, { 320, 35, 30, 30 });
    expectExactlyFilled (image, { 350, 20, 60, 60 }, pictureColour);

    // Hits follow the layout, not whether an image was drawn: 100, 50 is record 0's picture and
    // 55, 50 is its icon.
    fixture.click ({ 100.0f, 50.0f });
    fixture.click ({ 55.0f, 50.0f });

    ASSERT_EQ (fixture.calls.size(), 2u);
    EXPECT_EQ (fixture.calls[0].element, TileLayout::Element::picture);
    EXPECT_EQ (fixture.calls[0].index, 0);
    EXPECT_EQ (fixture.calls[1].element, TileLayout::Element::icon);
    EXPECT_EQ (fixture.calls[1].index, 0);
    // The hand cursor also ignores whether the image under it exists.
    EXPECT_EQ (fixture.cursorAfterMovingTo ({ 100.0f, 50.0f }), juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
TEST (PluginList, NameAndDescriptionAreDrawnInsideTheTextBox)
{
    // Record 0's text box at scale 1, as in the geometry cases.
    const juce::Rectangle<int> box { 134, 24, 142, 52 };

    // Paints a fresh one-record list and returns the image with the bounds of all its ink. Only
    // text is dark, so these are the bounds of the text.
    const auto inkOf = [] (juce::String name, juce::String description, int height)
    {
        ListFixture fixture (600, height, 1);
        fixture.list.plugins[0]->name = name;
        fixture.list.plugins[0]->description = description;
        const auto image = fixture.paint();
        return std::make_pair (image, inkBounds (image, image.getBounds()));
    };

    const auto [both, bothInk] = inkOf ("Name", "A description", 120);
    EXPECT_FALSE (bothInk.isEmpty());
    EXPECT_TRUE (box.contains (bothInk)) << bothInk.toString();
    // Counting runs inside the box tells the two lines apart by the blank rows between them.
    EXPECT_EQ (countRunsOfDarkRows (both, box), 2) << "the name and the description lie on separate lines";

    // A single H drawn in one field at a time measures each font on its own.
    const auto nameInk = inkOf ("H", "", 120).second;
    const auto descriptionInk = inkOf ("", "H", 120).second;
    ASSERT_FALSE (nameInk.isEmpty());
    ASSERT_FALSE (descriptionInk.isEmpty());
    EXPECT_TRUE (box.contains (nameInk)) << nameInk.toString();
    EXPECT_TRUE (box.contains (descriptionInk)) << descriptionInk.toString();
    EXPECT_GT (nameInk.getHeight(), descriptionInk.getHeight()) << "the name's font is the larger";
    EXPECT_LE (nameInk.getX(), box.getX() + 2) << "text starts at the box's left edge";

    // The fonts follow the vertical scale.
    const auto tallNameInk = inkOf ("H", "", 240).second;
    // Height 240 is sy 2, so the name's ink should double in height, within 2 pixels for glyph
    // rounding.
    EXPECT_GE (tallNameInk.getHeight(), 2 * nameInk.getHeight() - 2);
    EXPECT_LE (tallNameInk.getHeight(), 2 * nameInk.getHeight() + 2);
}

TEST (PluginList, LongDescriptionOverflowsTheBoxEquallyAboveAndBelow)
{
    // 400 spare rows on each side give the overflow room to be measured rather than cut off by the
    // image edge.
    constexpr int spare = 400;
    ListFixture fixture (600, 120, 1);
    fixture.list.plugins[0]->name = "Name";
    // 25 repeats of the four words make far more text than the 52-pixel box can hold.
    fixture.list.plugins[0]->description = juce::String::repeatedString ("many words of text ", 25).trimEnd();

    const auto image = fixture.paint (spare);
    // The box moves down by spare because the list was painted that far down in the image.
    const auto box = juce::Rectangle<int> (134, 24, 142, 52).translated (0, spare);
    const auto ink = inkBounds (image, image.getBounds());

    const auto above = box.getY() - ink.getY();
    const auto below = ink.getBottom() - box.getBottom();

    EXPECT_GT (above, 50) << "the text is not clipped to the box";
    EXPECT_GT (below, 50) << "the text is not clipped to the box";
    // Overflow that is equal within 4 pixels on both sides means the text block is centred
    // vertically on the box.
    EXPECT_NEAR (above, below, 4);
    EXPECT_GE (ink.getX(), box.getX());
    EXPECT_LE (ink.getRight(), box.getRight()) << "lines wrap at the box width";
}

// Painting skips tiles that cannot reach the area being painted; the pixels must be those of
// painting every tile, also where text spills from rows far outside the area.
TEST (PluginList, PaintingPartOfTheListDrawsWhatPaintingAllOfItDoes)
{
    // The list starts 0 high and is sized only after its texts are set.
    ListFixture fixture (600, 0, 40);

    for (int i = 0; i < 40; ++i)
    {
        fixture.list.plugins[i]->name = "Tile " + juce::String (i);
        // Descriptions run from 0 to 240 words, and every third one also gets 40 line breaks, so
        // some texts spill far outside their own row.
        fixture.list.plugins[i]->description = juce::String::repeatedString ("word ", (i % 5) * 60)
                                             + juce::String::repeatedString ("\n", i % 3 == 0 ? 40 : 0) + "end";
    }

    // 245 is scale 1 for the viewport, as the heightForViewport cases show. 40 records make 20
    // rows.
    fixture.list.setSize (600, PluginListComponent::heightForViewport (40, 245));
    const auto whole = fixture.paint();

    // The bands are the top, a middle block, a thin strip and the bottom, and each is painted
    // alone.
    for (const auto& band : { juce::Rectangle<int> (0, 0, 600, 100), { 0, 500, 600, 90 }, { 0, 1111, 600, 3 },
                              { 0, whole.getHeight() - 80, 600, 80 } })
    {
        SCOPED_TRACE (band.toString());
        // A fresh cleared image per band, so nothing drawn for one band carries into the next.
        juce::Image part (juce::Image::RGB, whole.getWidth(), whole.getHeight(), true);

        {
            juce::Graphics g (part);
            // The clip limits what the list has to draw; the inner scope ends the Graphics before
            // part is read.
            g.reduceClipRegion (band);
            fixture.list.paint (g);
        }

        // Only pixels inside the band are compared, since outside it part stays cleared.
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                ASSERT_EQ (part.getPixelAt (x, y), whole.getPixelAt (x, y)) << x << "," << y;
    }
}

// Lines end at spaces, but also at tabs, line breaks, wide spaces, hyphens and between
// ideographs: text with no plain space spills as far, and must be drawn wherever it reaches.
TEST (PluginList, TextThatBreaksWithoutSpacesIsDrawnWhereverItSpills)
{
    // Each separator is a place where a line can break without a plain space, and repeating "ab"
    // plus it gives text that can wrap only there.
    const struct
    {
        const char* kind;
        juce::String separator;
    } cases[] = {
        { "tabs", "\t" },
        { "carriage returns and line feeds", "\r\n" },
        { "ideographic spaces", juce::String::charToString (0x3000) },
        { "line separators", juce::String::charToString (0x2028) },
        { "hyphens", "-" },
        { "ideographs", juce::String::charToString (0x6c34) },
        { "commas", "," },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        ListFixture fixture (600, 0, 30);

        for (int i = 0; i < 30; ++i)
        {
            fixture.list.plugins[i]->name = "Tile" + juce::String (i);
            // Every fourth record repeats the pair 500 times, so its text reaches far past its
            // tile, while the rest hold three pairs.
            fixture.list.plugins[i]->description = juce::String::repeatedString ("ab" + c.separator, i % 4 == 0 ? 500 : 3);
        }

        fixture.list.setSize (600, PluginListComponent::heightForViewport (30, 245));
        const auto whole = fixture.paint();

        // Bands 3 rows high every 97 rows sample the whole height, including rows where only
        // spilled text lies.
        for (int top = 0; top < whole.getHeight(); top += 97)
        {
            const juce::Rectangle<int> band (0, top, 600, 3);
            juce::Image part (juce::Image::RGB, whole.getWidth(), whole.getHeight(), true);

            {
                juce::Graphics g (part);
                g.reduceClipRegion (band);
                fixture.list.paint (g);
            }

            // The last band can run past the bottom of the image, so the compared rows stop there.
            for (int y = band.getY(); y < juce::jmin (band.getBottom(), whole.getHeight()); ++y)
                for (int x = band.getX(); x < band.getRight(); ++x)
                    ASSERT_EQ (part.getPixelAt (x, y), whole.getPixelAt (x, y)) << x << "," << y;
        }
    }
}

TEST (TileLayout, BandsHoldEveryTileThatReachesThemWhateverTheirExtent)
{
    // Counts 0, 1, 2 and 9 cover an empty list, a half row, a full row and a half-filled last row.
    for (const auto count : { 0, 1, 2, 9 })
    {
        SCOPED_TRACE (juce::String (count) + " tiles");
        const TileLayout layout (600, PluginListComponent::heightForViewport (count, 245), count);
        // A fixed seed makes the 500 bands the same on every run.
        juce::Random random (3);

        for (int attempt = 0; attempt < 500; ++attempt)
        {
            // Bands start anywhere from 100 above the list to 900 down it and are up to 200 tall,
            // so some are nearly a single line.
            const auto top = random.nextFloat() * 1000.0f - 100.0f;
            const auto bottom = top + random.nextFloat() * 200.0f;
            const auto band = layout.getTilesInBand (top, bottom);

            // A tile reaches the band when any of its three areas touches it, edges included.
            // getTilesInBand may return extra tiles, but it must leave none of these out.
            for (int i = 0; i < count; ++i)
                for (const auto& area : { layout.getIconArea (i), layout.getPictureArea (i), layout.getTextBox (i).toFloat() })
                    if (area.getBottom() >= top && area.getY() <= bottom)
                    {
                        ASSERT_TRUE (band.contains (i)) << "tile " << i << " in " << top << " to " << bottom;
                    }
        }
    }

    // With a hundred thousand tiles, the extreme bands check that the result stays clamped to 0 to
    // count.
    const auto count = 100'001;
    const TileLayout layout (600, PluginListComponent::heightForViewport (count, 245), count);
    EXPECT_EQ (layout.getTilesInBand (-1.0e30f, 1.0e30f), juce::Range<int> (0, count));
    EXPECT_TRUE (layout.getTilesInBand (1.0e30f, 2.0e30f).isEmpty());
    EXPECT_TRUE (layout.getTilesInBand (-2.0e30f, -1.0e30f).isEmpty());
    // A NaN bound, a reversed band and a list of height 0 each give no tiles.
    EXPECT_TRUE (layout.getTilesInBand (std::numeric_limits<float>::quiet_NaN(), 0.0f).isEmpty());
    EXPECT_TRUE (layout.getTilesInBand (10.0f, 5.0f).isEmpty());
    EXPECT_TRUE (TileLayout (600, 0, count).getTilesInBand (0.0f, 100.0f).isEmpty());

    // Hits far down a long list land on the tile there.
    for (const auto tile : { 0, 1, 50'000, count - 1 })
    {
        SCOPED_TRACE (tile);
        // The centres of the float areas are used, so the result does not depend on how painting
        // rounds.
        const auto icon = layout.hitTest (layout.getIconArea (tile).getCentre());
        const auto picture = layout.hitTest (layout.getPictureArea (tile).getCentre());
        EXPECT_EQ (icon.tile, tile);
        EXPECT_EQ (icon.element, TileLayout::Element::icon);
        EXPECT_EQ (picture.tile, tile);
        EXPECT_EQ (picture.element, TileLayout::Element::picture);
    }
}

TEST (PluginList, OnlyTheFirstCharactersOfHugeTextsAreDrawn)
{
    // capped holds texts at exactly the two limits, and huge holds far longer texts with the same
    // beginnings, so identical pixels show that only the first characters are drawn.
    ListFixture capped (600, 120, 1), huge (600, 120, 1);
    // "w " is two characters long, so this string is twice the description limit, and the
    // substring below keeps its first half.
    const auto description = juce::String::repeatedString ("w ", PluginListComponent::maxDescriptionCharacters);
    capped.list.plugins[0]->name = juce::String::repeatedString ("N", PluginListComponent::maxNameCharacters);
    capped.list.plugins[0]->description = description.substring (0, PluginListComponent::maxDescriptionCharacters);
    huge.list.plugins[0]->name = juce::String::repeatedString ("N", 100'000);
    // The huge description starts with the capped one, so their first maxDescriptionCharacters
    // characters match.
    huge.list.plugins[0]->description = juce::String::repeatedString (description, 100);

    // The spare rows bring any overflow of the long texts into the comparison.
    const auto expected = capped.paint (400);
    const auto image = huge.paint (400);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << "," << y;
}

//==============================================================================
struct HitCase
{
    // Labels the case in failure output through PrintTo.
    const char* what;
    int width, height, count;
    juce::Point<float> position;
    // Ignored when element is none, in which case the layout must report -1.
    int tile;
    TileLayout::Element element;
};

void PrintTo (const HitCase& c, std::ostream* os)
{
    *os << c.what;
}

class TileHits : public ::testing::TestWithParam<HitCase>
{
};

TEST_P (TileHits, LayoutCursorAndCallbacksAgree)
{
    const auto& c = GetParam();
    // An element of none means the position is a miss.
    const auto isHit = c.element != TileLayout::Element::none;

    // The bare layout is checked first, and the component must then agree with it.
    const auto hit = TileLayout (c.width, c.height, c.count).hitTest (c.position);
    EXPECT_EQ (hit.element, c.element);
    EXPECT_EQ (hit.tile, isHit ? c.tile : -1);

    ListFixture fixture (c.width, c.height, c.count);

    // Start from the opposite cursor so that a move that leaves it alone is caught.
    fixture.list.setMouseCursor (isHit ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    EXPECT_EQ (fixture.cursorAfterMovingTo (c.position),
               isHit ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // A miss must call neither callback.
    fixture.click (c.position);

    if (isHit)
    {
        ASSERT_EQ (fixture.calls.size(), 1u);
        EXPECT_EQ (fixture.calls[0].element, c.element);
        EXPECT_EQ (fixture.calls[0].index, c.tile);
    }
    else
    {
        EXPECT_TRUE (fixture.calls.empty());
    }
}

using E = TileLayout::Element;

// Areas are half-open on the float grid: their top and left edges belong to them, while their
// bottom and right edges do not. So x 350 on tile 3's row is the picture, not the icon. At 750
// wide the icon's float right edge is 87.5, although it paints only to 87.
INSTANTIATE_TEST_SUITE_P (
    PluginList,
    TileHits,
    ::testing::Values (
        HitCase { "icon's top-left corner is inside", 600, 200, 4, { 320.0f, 115.0f }, 3, E::icon },
        HitCase { "just inside the icon's bottom-right corner", 600, 200, 4, { 349.99f, 144.99f }, 3, E::icon },
        HitCase { "icon's right edge belongs to the picture", 600, 200, 4, { 350.0f, 120.0f }, 3, E::picture },
        HitCase { "icon's bottom edge is outside", 600, 200, 4, { 330.0f, 145.0f }, -1, E::none },
        HitCase { "just left of the icon", 600, 200, 4, { 319.99f, 130.0f }, -1, E::none },
        HitCase { "picture's top edge is inside", 600, 200, 4, { 380.0f, 100.0f }, 3, E::picture },
        HitCase { "just above the picture", 600, 200, 4, { 380.0f, 99.99f }, -1, E::none },
        HitCase { "picture's right edge is outside", 600, 200, 4, { 410.0f, 130.0f }, -1, E::none },
        HitCase { "picture's bottom edge is outside", 600, 200, 4, { 380.0f, 160.0f }, -1, E::none },
        HitCase { "text box is not clickable", 600, 200, 4, { 450.0f, 130.0f }, -1, E::none },
        HitCase { "top margin", 600, 200, 4, { 100.0f, 10.0f }, -1, E::none },
        HitCase { "first tile's icon", 600, 200, 4, { 40.0f, 35.0f }, 0, E::icon },
        HitCase { "87.4 is still the icon, whose float edge is 87.5", 750, 120, 1, { 87.4f, 40.0f }, 0, E::icon },
        HitCase { "87.5 is the picture", 750, 120, 1, { 87.5f, 40.0f }, 0, E::picture },
        HitCase { "single record: no icon in the right half", 750, 120, 1, { 410.0f, 50.0f }, -1, E::none },
        HitCase { "single record: no picture in the right half", 750, 120, 1, { 450.0f, 50.0f }, -1, E::none },
        HitCase { "second record's icon", 750, 120, 2, { 410.0f, 50.0f }, 1, E::icon },
        HitCase { "second record's picture", 750, 120, 2, { 450.0f, 50.0f }, 1, E::picture },
        HitCase { "empty list: where an icon would be", 600, 120, 0, { 50.0f, 50.0f }, -1, E::none },
        HitCase { "empty list: where a picture would be", 600, 120, 0, { 100.0f, 50.0f }, -1, E::none }));

TEST (PluginList, EveryButtonAndModifierClicks)
{
    // Five states: each button alone, the left button with every modifier, and no button at all.
    const juce::ModifierKeys modifiers[] {
        juce::ModifierKeys::leftButtonModifier,
        juce::ModifierKeys::rightButtonModifier,
        juce::ModifierKeys::middleButtonModifier,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                            | juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier),
        juce::ModifierKeys(),
    };

    ListFixture fixture (600, 120, 1);

    for (const auto& m : modifiers)
        fixture.click ({ 100.0f, 50.0f }, m);

    // Each state gives one call, so mouseDown filters by neither button nor modifier.
    ASSERT_EQ (fixture.calls.size(), std::size (modifiers));

    for (const auto& call : fixture.calls)
        EXPECT_EQ (call.element, TileLayout::Element::picture);
}

TEST (PluginList, HitWhoseCallbackIsEmptyDoesNothing)
{
    ListFixture fixture (600, 120, 2);
    // Record 0's icon and picture at 600 by 120, scale 1.
    const juce::Point<float> icon { 55.0f, 50.0f }, picture { 100.0f, 50.0f };

    // An emptied callback must turn its hit into a no-op, not into a call to the other callback.
    fixture.list.onDownloadClicked = nullptr;
    fixture.click (icon);
    EXPECT_TRUE (fixture.calls.empty()) << "an icon hit must not fall through to the picture callback";

    // The replacement captures the fixture by reference and logs the same way as the original.
    fixture.list.onDownloadClicked = [&fixture] (int index) { fixture.calls.push_back ({ TileLayout::Element::icon, index }); };
    fixture.list.onImageClicked = nullptr;
    fixture.click (picture);
    EXPECT_TRUE (fixture.calls.empty()) << "a picture hit must not fall through to the download callback";
}

//==============================================================================
TEST (PluginList, HeightForViewportScalesWithoutTheOneRowMinimum)
{
    struct Case
    {
        int numPlugins, viewportHeight, expected;
    };

    // Heights scale with the viewport. 3 records at 245 give 200, and 441 is 1.8 times 245, so 1
    // or 2 records give 216 and 7 or 8 give 648. No records give 72, which is 1.8 times 40 and
    // less than a whole row, and a viewport of height 0 gives 0.
    const Case cases[] {
        { 0, 441, 72 },
        { 1, 441, 216 },
        { 2, 441, 216 },
        { 7, 441, 648 },
        { 8, 441, 648 },
        { 3, 245, 200 },
        { 5, 0, 0 },
    };

    // EXPECT_EQ does not stop the loop, so one wrong height does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ (PluginListComponent::heightForViewport (c.numPlugins, c.viewportHeight), c.expected)
            << c.numPlugins << " plug-ins in a viewport " << c.viewportHeight << " high";
}
