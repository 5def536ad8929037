#pragma once

#include "CatalogueRecords.h"
#include "MainLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The window's content: header with the logo, the rotating banner and footer, and while
    nothing has arrived, a turning spinner in each strip without a picture.
*/
class MainComponent final : public juce::Component,
                            public juce::Timer
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    friend struct MainComponentTestAccess;

    void drawSpinner (juce::Graphics& g, int centreX, int centreY);
    MainLayout getLayout() const noexcept { return MainLayout::forSize (getWidth(), getHeight()); }

    float spinnerAngle = 0.0f;
    juce::OwnedArray<BannerInfo> mainBanners;
    juce::OwnedArray<BannerInfo> footers;
    int currentBannerIndex = 0;
    int currentFooterIndex = 0;
    double rotationCounter = 0.0;
    juce::Image logoImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
