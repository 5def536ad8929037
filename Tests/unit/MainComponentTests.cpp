#include "ImageProbes.h"
#include "MainComponentTestAccess.h"

#include <gtest/gtest.h>

#include <functional>

using Access = MainComponentTestAccess;
using namespace ImageProbes;

namespace
{
    struct SizeCase
    {
        int width, height;
        int headerH, bannerH, listH, footerH;
        juce::Rectangle<int> logo;
        juce::Point<int> bannerSpinner, footerSpinner;
    };

    const SizeCase sizeCases[] = {
        { 1280, 720, 54, 135, 441, 90, { 538, 5, 209, 45 }, { 640, 121 }, { 640, 675 } },
        // 37.5 and 122.5: halves go to the even neighbour
        { 300, 200, 15, 38, 122, 25, { 126, 2, 49, 12 }, { 150, 34 }, { 150, 187 } },
        { 1500, 1000, 75, 188, 612, 125, { 630, 8, 245, 62 }, { 750, 169 }, { 750, 937 } },
    };

    // Resampling a stretched picture may leave a trace of the neighbouring colour.
    bool isMostly (juce::Colour c, juce::Colour target)
    {
        return std::abs (c.getRed() - target.getRed()) <= 4
            && std::abs (c.getGreen() - target.getGreen()) <= 4
            && std::abs (c.getBlue() - target.getBlue()) <= 4;
    }

    bool isSpinnerGrey (juce::Colour c)
    {
        return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() && c.getRed() < 0xff;
    }
}

TEST (MainLayout, StripsAndLogoFollowTheSize)
{
    for (const auto& t : sizeCases)
    {
        SCOPED_TRACE (juce::String (t.width) + "x" + juce::String (t.height));
        const auto layout = MainLayout::forSize (t.width, t.height);

        EXPECT_EQ (layout.headerH, t.headerH);
        EXPECT_EQ (layout.bannerH, t.bannerH);
        EXPECT_EQ (layout.listH, t.listH);
        EXPECT_EQ (layout.footerH, t.footerH);
        EXPECT_EQ (layout.footerTop + layout.footerH, t.height);
        EXPECT_EQ (layout.getLogoDrawArea(), t.logo);
        EXPECT_EQ (layout.getBannerSpinnerCentre(), t.bannerSpinner);
        EXPECT_EQ (layout.getFooterSpinnerCentre(), t.footerSpinner);
    }
}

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

        for (int x : { 0, t.width / 2, t.width - 1 })
        {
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

        EXPECT_EQ (boundsOfPixels (image, header, isWhite), t.logo);
    }
}

TEST (MainComponent, DrawsTheRealLogoOnlyInsideItsRectangle)
{
    MainComponent component { noCatalogue };
    ASSERT_TRUE (Access::logo (component).isValid());

    const auto image = render (component);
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
    Access::setBannerIndex (component, 1);

    const auto image = render (component);
    EXPECT_TRUE (isSpinnerGrey (image.getPixelAt (640, 116)) || isSpinnerGrey (image.getPixelAt (645, 121)));
    EXPECT_EQ (boundsOfPixels (image, { 0, 54, 1280, 135 }, [] (juce::Colour c) { return c.getARGB() == 0xffff0000; }),
               juce::Rectangle<int>());
}

TEST (MainComponent, SpinnerAdvancesThirtyDegreesAndWraps)
{
    MainComponent component { noCatalogue };
    component.stopTimer();

    for (int tick = 1; tick <= 24; ++tick)
    {
        component.timerCallback();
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

TEST (MainComponent, KeptContentMatchesFreshPaintingAfterEveryChange)
{
    // The kept content must follow every change a user can see; each step changes one thing.
    struct Step
    {
        const char* name;
        std::function<void (MainComponent&)> change;
    };

    const auto gradient = [] (juce::Colour from, juce::Colour to, int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, false);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, (float) w, (float) h, false));
        g.fillAll();
        return image;
    };

    const Step steps[] = {
        { "spinners only", [] (MainComponent&) {} },
        { "spinner turns", [] (MainComponent& c) { c.timerCallback(); } },
        { "pictures arrive", [&] (MainComponent& c)
          {
              Access::setBanners (c,
                                  { gradient (juce::Colours::red, juce::Colours::blue, 1920, 400),
                                    gradient (juce::Colours::green, juce::Colours::yellow, 1920, 400) },
                                  { gradient (juce::Colours::orange, juce::Colours::purple, 1920, 300) });
          } },
        { "tick without a spinner", [] (MainComponent& c) { c.timerCallback(); } },
        { "banner rotates", [] (MainComponent& c) { Access::setBannerIndex (c, 1); } },
        { "same index, new pictures", [&] (MainComponent& c)
          {
              Access::setBanners (c,
                                  { gradient (juce::Colours::cyan, juce::Colours::black, 1920, 400),
                                    gradient (juce::Colours::white, juce::Colours::red, 640, 80) },
                                  { gradient (juce::Colours::pink, juce::Colours::navy, 1920, 300) });
          } },
        { "logo changes", [&] (MainComponent& c) { Access::setLogo (c, gradient (juce::Colours::white, juce::Colours::grey, 40, 9)); } },
        { "resized", [] (MainComponent& c) { c.setSize (1003, 577); } },
        { "resized again", [] (MainComponent& c) { c.setSize (300, 200); } },
        { "footer gone", [] (MainComponent& c) { Access::setFooterIndex (c, 5); } },
        { "spinner turns beside a banner", [] (MainComponent& c) { c.timerCallback(); } },
        { "footer back", [] (MainComponent& c) { Access::setFooterIndex (c, 0); } },
    };

    MainComponent component { noCatalogue };
    component.stopTimer();

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (component);

        // The window's own image is RGB; snapshots are ARGB.
        for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        {
            juce::Image kept (format, component.getWidth(), component.getHeight(), true);
            juce::Image fresh (format, component.getWidth(), component.getHeight(), true);

            {
                juce::Graphics g (kept);
                component.paint (g);
            }
            {
                juce::Graphics g (fresh);
                Access::paintContent (component, g);
            }

            EXPECT_EQ (firstDifference (kept, fresh), "");
        }
    }
}
