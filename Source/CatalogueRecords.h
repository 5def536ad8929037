#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** One main banner or footer of the catalogue. */
struct BannerInfo
{
    juce::URL imageURL;
    juce::URL linkURL;
    juce::Image image;
};

/** One plug-in of the catalogue. */
struct PluginInfo
{
    juce::String name;
    juce::String description;
    juce::URL imageURL;
    juce::Image image;
    juce::URL productPageURL;
    juce::URL winURL;
    juce::URL macURL;
};

using BannerList = juce::OwnedArray<BannerInfo>;
using PluginList = juce::OwnedArray<PluginInfo>;

/** The three lists of one catalogue, shared between the loader and the hand-over. */
struct LoadedCatalogue
{
    std::shared_ptr<BannerList> loadedBanners;
    std::shared_ptr<BannerList> loadedFooters;
    std::shared_ptr<PluginList> loadedPlugins;
};
