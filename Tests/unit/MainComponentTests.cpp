/*
 * Checks MainComponent against the layout it computes: strip heights, logo and spinner positions
 * at several window sizes, pictures stretched to fill their strips, spinners where a strip has no
 * valid picture, and the timer's spinner and rotation steps. MainComponentTestAccess sets and
 * reads private state. noCatalogue keeps every component from loading. Tests that count ticks call
 * stopTimer first and then drive timerCallback by hand. The parameterised test compares each
 * tick's partial repaint with a whole repaint at several display scales.
 */
#include "ImageProbes.h"
#include "MainComponentTestAccess.h"
#include "RepaintedScreen.h"
#include "ScaledPicture.h"

#include <gtest/gtest.h>

#include <functional>

using Access = MainComponentTestAccess;
using namespace ImageProbes;

namespace
{
    // Expected layout for one window size: the four strip heights stacked from top to bottom, the
    // logo's draw rectangle and the two spinner centres.
    struct SizeCase
    {
        int width, height;
        int headerH, bannerH, listH, footerH;
        juce::Rectangle<int> logo;
        juce::Point<int> bannerSpinner, footerSpinner;
    };

    // In each row the strips add up to the height (54 + 135 + 441 + 90 = 720). Each spinner sits
    // at half the width, at the strip top plus half its height rounded down: 54 + 135 / 2 = 121,
    // and 630 + 90 / 2 = 675.
    const SizeCase sizeCases[] = {
        { 1280, 720, 54, 135, 441, 90, { 538, 5, 209, 45 }, { 640, 121 }, { 640, 675 } },
        // 37.5 and 122.5: halves go to the even neighbour
        { 300, 200, 15, 38, 122, 25, { 126, 2, 49, 12 }, { 150, 34 }, { 150, 187 } },
        { 1500, 1000, 75, 188, 612, 125, { 630, 8, 245, 62 }, { 750, 169 }, { 750, 937 } },
    };

    // Resampling a stretched picture may leave a trace of the neighbouring colour.
    bool isMostly (juce::Colour c, juce::Colour target)
    {
        // Allows 4 levels per channel and ignores alpha.
        return std::abs (c.getRed() - target.getRed()) <= 4
            && std::abs (c.getGreen() - target.getGreen()) <= 4
            && std::abs (c.getBlue() - target.getBlue()) <= 4;
    }

    bool isSpinnerGrey (juce::Colour c)
    {
        // Any shade with equal channels counts, from black up to but not including white.
        return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() < 0xff;
    }
}

TEST (MainLayout, StripsAndLogoFollowTheSize)
{
    for (const auto& t : sizeCases)
    {
        SCOPED_TRACE (juce::String (t.width) + "x" + juce::String (t.height));
        // forSize is static, so the layout can be checked without a component.
        const auto layout = MainLayout::forSize (t.width, t.height);

        EXPECT_EQ (layout.headerH, t.headerH);
        EXPECT_EQ (layout.bannerH, t.bannerH);
        EXPECT_EQ (layout.listH, t.listH);
        EXPECT_EQ (layout.footerH, t.footerH);
        // The footer must end on the last row, so rounding the strips leaves no gap or overhang at
        // the bottom.
        EXPECT_EQ (layout.footerTop + layout.footerH, t.height);
        EXPECT_EQ (layout.getLogoDrawArea(), t.logo);
        EXPECT_EQ (layout.getBannerSpinnerCentre(), t.bannerSpinner);
        EXPECT_EQ (layout.getFooterSpinnerCentre(), t.footerSpinner);
    }
}

// The 7x3 and 3x11 pictures have shapes unlike their strips, so an exact fill shows that they are
// stretched, not fitted.
TEST (MainComponent, PaintsStripsEdgeToEdge)
{
    const auto red = juce::Colour (0xffff0000), blue = juce::Colour (0xff0000ff);

    for (const auto& t : sizeCases)
    {
        SCOPED_TRACE (juce::String (t.width) + "x" + juce::String (t.height));
        MainComponent component { noCatalogue };
        component.setSize (t.width, t.height);
        // Pictures of any shape are stretched to fill their strip exactly.
        Access::setBanners (component, { solidImage (red, 7, 3) }, { solidImage (blue, 3, 11) });

        const auto image = render (component);
        const int bannerTop = t.headerH, listTop = t.headerH + t.bannerH, footerTop = listTop + t.listH;

        // Left edge, middle and right edge, so a picture that falls short at either side is
        // caught.
        for (int x : { 0, t.width / 2, t.width - 1 })
        {
            // The row above the banner is the opaque black header, and the rows on each side of
            // the list are opaque white.
            EXPECT_EQ (argb (image, x, bannerTop - 1), 0xff000000u);
            EXPECT_TRUE (isMostly (image.getPixelAt (x, bannerTop), red));
            EXPECT_TRUE (isMostly (image.getPixelAt (x, listTop - 1), red));
            EXPECT_EQ (argb (image, x, listTop), 0xffffffffu);
            EXPECT_EQ (argb (image, x, footerTop - 1), 0xffffffffu);
            EXPECT_TRUE (isMostly (image.getPixelAt (x, footerTop), blue));
            EXPECT_TRUE (isMostly (image.getPixelAt (x, t.height - 1), blue));
        }
    }
}

TEST (MainComponent, StretchesTheLogoIntoItsRectangle)
{
    for (const auto& t : sizeCases)
    {
        SCOPED_TRACE (juce::String (t.width) + "x" + juce::String (t.height));
        MainComponent component { noCatalogue };
        component.setSize (t.width, t.height);
        Access::setLogo (component, solidImage (juce::Colours::white, 40, 10));

        const auto image = render (component);
        const auto header = juce::Rectangle<int> (0, 0, t.width, t.headerH);

        // A 40x10 white picture must cover exactly the logo rectangle, 209x45 at 1280x720, a
        // different aspect ratio, so it is stretched and not letterboxed.
        EXPECT_EQ (boundsOfPixels (image, header, isWhite), t.logo);
    }
}

// There is no setSize here, so the test relies on the component starting at the 1280x720 of the
// first size case, whose logo rectangle it reuses.
TEST (MainComponent, DrawsTheRealLogoOnlyInsideItsRectangle)
{
    MainComponent component { noCatalogue };
    ASSERT_TRUE (Access::logo (component).isValid());

    const auto image = render (component);
    // Only bright pixels are measured, so only containment is checked: parts of the real logo may
    // be dark or transparent.
    const auto logoBounds = boundsOfPixels (image, { 0, 0, 1280, 54 }, [] (juce::Colour c) { return c.getBrightness() > 0.5f; });

    EXPECT_FALSE (logoBounds.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (538, 5, 209, 45).contains (logoBounds));
}

TEST (MainComponent, WithoutPicturesShowsSpinnersAtTheStripCentres)
{
    for (const auto& t : sizeCases)
    {
        SCOPED_TRACE (juce::String (t.width) + "x" + juce::String (t.height));
        MainComponent component { noCatalogue };
        component.setSize (t.width, t.height);

        // One strip without a current picture, the other with an invalid one.
        Access::setBanners (component, {}, { juce::Image() });
        const auto image = render (component);

        const auto check = [&] (juce::Rectangle<int> strip, juce::Point<int> centre)
        {
            const auto grey = boundsOfPixels (image, strip, isSpinnerGrey);
            EXPECT_FALSE (grey.isEmpty());
            EXPECT_TRUE (grey.contains (centre));
            // The grey must fit in a 15x15 square centred on the expected point, which is 7 pixels
            // either side.
            EXPECT_TRUE (juce::Rectangle<int> (centre.x - 7, centre.y - 7, 15, 15).contains (grey));
        };

        check ({ 0, t.headerH, t.width, t.bannerH }, t.bannerSpinner);
        check ({ 0, t.height - t.footerH, t.width, t.footerH }, t.footerSpinner);
    }
}

TEST (MainComponent, OutOfRangeIndexShowsTheSpinner)
{
    MainComponent component { noCatalogue };
    Access::setBanners (component, { solidImage (juce::Colours::red) }, {});
    // With one banner, index 1 is out of range, so the strip has no current picture.
    Access::setBannerIndex (component, 1);

    const auto image = render (component);
    // Probes 5 pixels above and 5 pixels right of the centre (640, 121), so the spinner is found
    // at whichever angle it was drawn.
    EXPECT_TRUE (isSpinnerGrey (image.getPixelAt (640, 116)) || isSpinnerGrey (image.getPixelAt (645, 121)));
    // No pure red may appear in the banner strip, so the single banner is not drawn in place of
    // the spinner.
    EXPECT_EQ (boundsOfPixels (image, { 0, 54, 1280, 135 }, [] (juce::Colour c) { return c.getARGB() == 0xffff0000; }),
               juce::Rectangle<int>());
}

TEST (MainComponent, SpinnerAdvancesThirtyDegreesAndWraps)
{
    MainComponent component { noCatalogue };
    // Stopping the timer leaves only the explicit calls below to advance the angle.
    component.stopTimer();

    for (int tick = 1; tick <= 24; ++tick)
    {
        component.timerCallback();
        // 24 ticks are two full turns: tick 12 gives 360 % 360 = 0 and tick 13 gives 30.
        EXPECT_EQ (Access::spinnerAngle (component), (float) ((tick * 30) % 360)) << "tick " << tick;
    }
}

TEST (MainComponent, BannersAndFootersRotateTogetherEvery101Ticks)
{
    struct Case
    {
        int banners, footers;
        std::vector<std::pair<int, std::pair<int, int>>> expectedAfterTick;   // tick -> (banner, footer)
    };

    // Each list wraps on its own count: with 3 banners and 2 footers, tick 202 gives banner 2 and
    // footer 0. With no banners the banner index stays 0 while the footers still rotate.
    const Case cases[] = {
        { 3, 3, { { 100, { 0, 0 } }, { 101, { 1, 1 } }, { 201, { 1, 1 } }, { 202, { 2, 2 } }, { 303, { 0, 0 } } } },
        { 1, 1, { { 101, { 0, 0 } }, { 202, { 0, 0 } } } },
        { 3, 2, { { 101, { 1, 1 } }, { 202, { 2, 0 } }, { 303, { 0, 1 } } } },
        { 0, 2, { { 101, { 0, 1 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.banners) + " banners, " + juce::String (c.footers) + " footers");
        MainComponent component { noCatalogue };
        component.stopTimer();
        Access::setBanners (component,
                            std::vector<juce::Image> ((size_t) c.banners, juce::Image()),
                            std::vector<juce::Image> ((size_t) c.footers, juce::Image()));

        // Ticks accumulate across the targets of one case because the component is kept.
        int tick = 0;
        for (const auto& [targetTick, indices] : c.expectedAfterTick)
        {
            while (tick < targetTick)
            {
                component.timerCallback();
                ++tick;
            }

            EXPECT_EQ (Access::bannerIndex (component), indices.first) << "tick " << tick;
            EXPECT_EQ (Access::footerIndex (component), indices.second) << "tick " << tick;
        }
    }
}

namespace
{
    /** The device pixels wholly inside an area: at a fractional scale the row two strips share
        shows whichever was painted last, the list above the footer. */
    juce::Image devicePixelsInside (const juce::Image& image, juce::Rectangle<int> area, float scale)
    {
        // Device edges are rounded inwards. A top of 27 at scale 1.25 is 33.75, which starts at
        // row 34, so the row shared with the strip above is left out.
        const auto device = area.toFloat() * scale;
        const auto inside = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (device.getX()), (int) std::ceil (device.getY()),
                                                                      (int) std::floor (device.getRight()), (int) std::floor (device.getBottom()));
        // Converting to RGB drops alpha, so comparisons see colour only.
        return image.getClippedImage (inside).convertedToFormat (juce::Image::RGB);
    }
}

class MainComponentAtScale : public testing::TestWithParam<float>
{
};

// Names the instances from the scale as a whole percentage: 1.25 gives Percent125.
INSTANTIATE_TEST_SUITE_P (DisplayScales, MainComponentAtScale, testing::Values (1.0f, 1.25f, 1.5f, 2.0f),
                          [] (const testing::TestParamInfo<float>& param) { return "Percent" + std::to_string ((int) (param.param * 100.0f)); });

TEST_P (MainComponentAtScale, EveryTickShowsWhatAWholeRepaintWould)
{
    const auto scale = GetParam();
    MainComponent component { noCatalogue };
    component.stopTimer();
    component.setSize (640, 360);
    component.setVisible (true);

    // The component takes ownership of the cached image it is given, so screen is never deleted
    // here.
    auto* screen = new RepaintedScreen (component, scale);
    component.setCachedComponentImage (screen);
    // The first update paints the starting frame that later frames are compared with.
    screen->update();

    const auto frameIsWhole = [&] (const juce::String& when)
    {
        screen->update();
        // firstDifference yields an empty string when the two images match.
        EXPECT_EQ (firstDifference (screen->screen, screen->paintWhole()), "") << when;
    };

    /** A whole repaint reads the same picture copies as a partial one, so it cannot tell a copy
        that went stale; a component that has only ever shown the current pictures can. */
    const auto stripsShowTheCurrentPictures = [&] (const juce::String& when)
    {
        // OwnedArray's subscript gives nullptr when the index is out of range, and imageOf turns
        // that into an invalid image.
        auto* banner = Access::banners (component)[Access::bannerIndex (component)];
        auto* footer = Access::footers (component)[Access::footerIndex (component)];

        // A fresh component that shows only the current pictures, so it has no copies left from
        // earlier ones.
        MainComponent alone { noCatalogue };
        alone.setSize (component.getWidth(), component.getHeight());
        const auto imageOf = [] (const BannerInfo* record) { return record != nullptr ? record->image : juce::Image(); };
        Access::setBanners (alone, { imageOf (banner) }, { imageOf (footer) });
        const auto aloneScreen = RepaintedScreen (alone, scale).paintWhole();
        const auto layout = MainLayout::forSize (component.getWidth(), component.getHeight());

        for (const auto& [strip, record] : { std::pair (layout.getBanner(), banner), std::pair (layout.getFooter(), footer) })
        {
            // A strip without a valid picture shows a spinner whose angle depends on the tick
            // history, so it is not compared.
            if (imageOf (record).isValid())
            {
                // Only device pixels wholly inside the strip are compared, because at fractional
                // scales the boundary row belongs to whichever strip was painted last.
                EXPECT_EQ (firstDifference (devicePixelsInside (screen->screen, strip, scale), devicePixelsInside (aloneScreen, strip, scale)), "")
                    << when << ", strip " << strip.toString();
            }
        }
    };

    /** Ticks, checking every frame; between rotations nothing but a spinner may be repainted. */
    const auto tick = [&] (int ticks, const juce::String& phase)
    {
        for (int i = 0; i < ticks; ++i)
        {
            const auto bannerBefore = Access::bannerIndex (component);
            const auto footerBefore = Access::footerIndex (component);
            component.timerCallback();
            // A change in either index marks the tick on which the strips were repainted.
            const auto rotated = Access::bannerIndex (component) != bannerBefore || Access::footerIndex (component) != footerBefore;

            // Read before frameIsWhole updates the screen.
            const auto dirty = screen->dirty;
            frameIsWhole (phase + ", tick " + juce::String (i));

            if (rotated)
            {
                stripsShowTheCurrentPictures (phase + ", rotation at tick " + juce::String (i));
                // A rotation legitimately repaints whole strips, so the spinner-only check is
                // skipped on that tick.
                continue;
            }

            const auto layout = MainLayout::forSize (component.getWidth(), component.getHeight());
            juce::RectangleList<int> spinners;

            const auto addSpinner = [&] (const juce::OwnedArray<BannerInfo>& list, int index, juce::Point<int> centre)
            {
                // A spinner area is allowed only for a strip whose current record is missing or
                // has an invalid image.
                if (list[index] == nullptr || ! list[index]->image.isValid())
                    spinners.add (MainLayout::getSpinnerArea (centre));
            };

            addSpinner (Access::banners (component), Access::bannerIndex (component), layout.getBannerSpinnerCentre());
            addSpinner (Access::footers (component), Access::footerIndex (component), layout.getFooterSpinnerCentre());

            // When both strips show pictures there are no spinner areas, so any dirty area at all
            // fails.
            for (const auto& area : dirty)
                EXPECT_TRUE (spinners.containsRectangle (area)) << phase << ", tick " << i << ": " << area.toString();
        }
    };

    // Both lists are still empty, so both strips show spinners.
    tick (14, "loading");

    // The hand-over: the middle banner failed and shows a spinner while it is current.
    LoadedCatalogue catalogue { std::make_shared<BannerList>(), std::make_shared<BannerList>(), std::make_shared<PluginList>() };
    catalogue.loadedBanners->add (new BannerInfo { {}, {}, gradientImage (juce::Colours::red, juce::Colours::blue, 1920, 400) });
    // An invalid image, so this banner shows a spinner while it is current.
    catalogue.loadedBanners->add (new BannerInfo { {}, {}, {} });
    catalogue.loadedBanners->add (new BannerInfo { {}, {}, gradientImage (juce::Colours::green, juce::Colours::yellow, 1920, 400) });
    catalogue.loadedFooters->add (new BannerInfo { {}, {}, gradientImage (juce::Colours::orange, juce::Colours::purple, 1920, 300) });
    catalogue.loadedFooters->add (new BannerInfo { {}, {}, gradientImage (juce::Colours::cyan, juce::Colours::black, 1920, 300) });

    // Plug-ins 1, 4 and 7 (i % 3 == 1) have no image.
    for (int i = 0; i < 9; ++i)
        catalogue.loadedPlugins->add (new PluginInfo { "Plug-in " + juce::String (i), "Described.", {},
                                                       i % 3 == 1 ? juce::Image() : gradientImage (juce::Colours::pink, juce::Colours::navy, 60, 60),
                                                       {}, {}, {} });

    Access::applyCatalogue (component, catalogue);
    frameIsWhole ("hand-over");

    // Three rotations bring the first banner back, through the one that shows a spinner.
    tick (3 * 101 + 5, "rotation");

    // An odd size exercises the rounding of strip edges at every scale.
    component.setSize (1003, 564);
    frameIsWhole ("resized");
    tick (101, "after the resize");

    // Scrolling 120 pixels moves the list inside the viewport.
    Access::viewport (component).setViewPosition (0, 120);
    // Off screen the framework skips the repaint that moving the list asks for; a window gets it.
    Access::viewport (component).repaint();
    frameIsWhole ("scrolled");
    tick (101, "after the scroll");
}
