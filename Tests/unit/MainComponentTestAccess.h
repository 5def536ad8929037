#pragma once

#include "MainComponent.h"

#include <vector>

/** For components that load nothing: the loader refuses an empty address without a worker,
    so no test opens a socket it did not mean to. */
inline const juce::URL noCatalogue;

/** Reaches the private state of MainComponent that tests need to set up or read back. */
struct MainComponentTestAccess
{
    static void setBanners (MainComponent& c, std::vector<juce::Image> banners, std::vector<juce::Image> footers)
    {
        c.mainBanners.clear();
        c.footers.clear();

        for (auto& image : banners)
            c.mainBanners.add (new BannerInfo { {}, {}, image });

        for (auto& image : footers)
            c.footers.add (new BannerInfo { {}, {}, image });
    }

    static juce::OwnedArray<BannerInfo>& banners (MainComponent& c)   { return c.mainBanners; }
    static juce::OwnedArray<BannerInfo>& footers (MainComponent& c)   { return c.footers; }
    static PluginListComponent& list (MainComponent& c)               { return *c.pluginList; }
    static juce::Viewport& viewport (MainComponent& c)                { return c.viewport; }
    static juce::LookAndFeel* scrollbarLookAndFeel (MainComponent& c) { return c.scrollbarLookAndFeel.get(); }

    static void setLogo (MainComponent& c, juce::Image logo)    { c.logoImage = logo; }
    static const juce::Image& logo (const MainComponent& c)     { return c.logoImage; }
    static float spinnerAngle (const MainComponent& c)          { return c.spinnerAngle; }
    static double rotationCounter (const MainComponent& c)      { return c.rotationCounter; }
    static int bannerIndex (const MainComponent& c)             { return c.currentBannerIndex; }
    static int footerIndex (const MainComponent& c)             { return c.currentFooterIndex; }
    static void setBannerIndex (MainComponent& c, int i)        { c.currentBannerIndex = i; }
    static void setFooterIndex (MainComponent& c, int i)        { c.currentFooterIndex = i; }

    static void applyCatalogue (MainComponent& c, const LoadedCatalogue& catalogue)
    {
        c.applyCatalogue (*catalogue.loadedBanners, *catalogue.loadedFooters, *catalogue.loadedPlugins);
    }

    static CatalogueLoader& loader (MainComponent& c)   { return c.loader; }

    /** The logo's, the banner's and the footer's picture copies. */
    static std::vector<const ScaledPicture*> pictureCopies (const MainComponent& c)
    {
        return { &c.scaledLogo, &c.scaledBanner, &c.scaledFooter };
    }
};
