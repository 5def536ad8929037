#pragma once

#include "BrightScrollbarLookAndFeel.h"
#include "CatalogueRecords.h"
#include "ImageDownload.h"
#include "MainLayout.h"
#include "PluginListComponent.h"
#include "WebFetch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <thread>
#include <vector>

/** The window's content: header with the logo, the rotating banner, the scrolling plug-in
    list and the footer. The catalogue is fetched on a worker thread that this component owns,
    and stops and joins when the component goes.
*/
class MainComponent final : public juce::Component,
                            public juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    friend struct MainComponentTestAccess;

    struct Worker
    {
        std::shared_ptr<FetchCancellation> cancellation;
        std::thread thread;
    };

    /** What the content depends on; holding the pictures keeps their pixels alive, so an
        equal key always means the same pixels. */
    struct PaintedContent
    {
        juce::Image logo, banner, footer;
        int width = 0, height = 0;

        bool operator== (const PaintedContent& other) const noexcept;
    };

    PaintedContent describeContent() const;
    void paintContent (juce::Graphics& g);
    void drawSpinner (juce::Graphics& g, int centreX, int centreY);
    MainLayout getLayout() const noexcept { return MainLayout::forSize (getWidth(), getHeight()); }

    void loadConfigFromJSON (const juce::URL& url);
    static void loadCatalogue (juce::Component::SafePointer<MainComponent> safeThis,
                               juce::URL url,
                               juce::int64 picturePixels,
                               FetchCancellation& cancellation);
    void applyCatalogue (BannerList& loadedBanners, BannerList& loadedFooters, PluginList& loadedPlugins);
    void stopWorkers();

    void openPluginAddress (int index, juce::URL PluginInfo::*address);
    static BannerInfo* currentRecord (const juce::OwnedArray<BannerInfo>& list, int index);

    float spinnerAngle = 0.0f;
    juce::OwnedArray<BannerInfo> mainBanners;
    juce::OwnedArray<BannerInfo> footers;
    int currentBannerIndex = 0;
    int currentFooterIndex = 0;
    double rotationCounter = 0.0;
    juce::Image logoImage;

    // The content as last painted: the timer repaints five times a second, and the banner,
    // footer and logo are resampled pictures that seldom change in between.
    juce::Image contentImage;
    PaintedContent contentImageKey;

    juce::Image downloadIcon;
    juce::Viewport viewport { juce::String() };
    std::unique_ptr<PluginListComponent> pluginList;

    std::vector<Worker> workers;
    juce::int64 cataloguePicturePixels = maxCataloguePixels;

    std::unique_ptr<BrightScrollbarLookAndFeel> scrollbarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
