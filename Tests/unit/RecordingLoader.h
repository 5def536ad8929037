#pragma once

#include "CatalogueLoader.h"

#include <juce_events/juce_events.h>

#include <optional>

/** The real loader, keeping what it hands over on the message thread. */
class RecordingLoader final
{
public:
    explicit RecordingLoader (juce::int64 picturePixels = CatalogueLoader::maxCataloguePixels)
        : loader ([this] (LoadedCatalogue catalogue)
                  {
                      ++deliveries;
                      delivered = std::move (catalogue);
                  },
                  picturePixels)
    {
    }

    void start (const juce::URL& url) { loader.load (url); }

    /** Lets every running load finish on its own, then delivers what it posted. */
    void finish()
    {
        loader.waitForLoads();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void load (const juce::URL& url)
    {
        start (url);
        finish();
    }

    bool arrived() const noexcept { return delivered.has_value(); }

    // Empty lists until a catalogue arrives.
    BannerList& banners()   { return arrived() ? *delivered->loadedBanners : noBanners; }
    BannerList& footers()   { return arrived() ? *delivered->loadedFooters : noBanners; }
    PluginList& plugins()   { return arrived() ? *delivered->loadedPlugins : noPlugins; }

    BannerList noBanners;
    PluginList noPlugins;
    std::optional<LoadedCatalogue> delivered;
    int deliveries = 0;


    // Last, so it goes first: nothing can be delivered into the members above once they are gone.
    CatalogueLoader loader;
};
