/*
 * Declares the window's content component, which is also its own timer. Every geometry question
 * goes through getLayout, which builds a fresh MainLayout from the current size, so paint, resized
 * and the mouse handlers cannot drift apart. The banner and footer lists own their records. The
 * two link actions look up the shown record by index only when they fire, so they follow whichever
 * record is current.
 */
#pragma once

#include "ActionComponent.h"
#include "BrightScrollbarLookAndFeel.h"
#include "CatalogueLoader.h"
#include "CatalogueRecords.h"
#include "MainLayout.h"
#include "PluginListComponent.h"
#include "ScaledPicture.h"
#include "ServerSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The window's content: header with the logo, the rotating banner, the scrolling plug-in
    list and the footer. It starts loading the catalogue at catalogueURL when it is created,
    and shows the catalogue when the loader hands it over; the load stops when it goes.
*/
class MainComponent final : public juce::Component,
                            public juce::Timer
{
public:
    // The default argument is evaluated again for each construction that passes no URL.
    explicit MainComponent (const juce::URL& catalogueURL = getCatalogueURL());
    ~MainComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    // Lets test code reach the private state without widening the public interface.
    friend struct MainComponentTestAccess;

    void drawSpinner (juce::Graphics& g, int centreX, int centreY);
    // Rebuilt on every call, so no cached layout has to be refreshed in resized.
    MainLayout getLayout() const noexcept { return MainLayout::forSize (getWidth(), getHeight()); }

    void loadConfigFromJSON (const juce::URL& url);
    void applyCatalogue (BannerList& loadedBanners, BannerList& loadedFooters, PluginList& loadedPlugins);

    class ActionOrder;

    // The member pointer picks which of a plug-in's URL fields to open, so one method serves each
    // of those fields.
    void openPluginAddress (int index, juce::URL PluginInfo::*address);
    void openHomePage();
    static void openLink (const BannerInfo* record);
    void takeFocusOnClick();
    void scrollToShowTile (int tile);
    static BannerInfo* currentRecord (const juce::OwnedArray<BannerInfo>& list, int index);
    static bool showsPicture (const BannerInfo* record);

    float spinnerAngle = 0.0f;
    juce::OwnedArray<BannerInfo> mainBanners;
    juce::OwnedArray<BannerInfo> footers;
    int currentBannerIndex = 0;
    int currentFooterIndex = 0;
    double rotationCounter = 0.0;
    juce::Image logoImage;
    ScaledPicture scaledLogo, scaledBanner, scaledFooter;

    juce::Image downloadIcon;
    juce::Viewport viewport { juce::String() };
    std::unique_ptr<PluginListComponent> pluginList;

    std::unique_ptr<BrightScrollbarLookAndFeel> scrollbarLookAndFeel;

    // Each lambda captures this. The banner and footer lambdas read the current index when
    // clicked, not when constructed.
    ActionComponent logoAction { "Maker's home page", juce::AccessibilityRole::hyperlink, [this] { openHomePage(); } };
    ActionComponent bannerAction { "Main banner", juce::AccessibilityRole::hyperlink,
                                   [this] { openLink (currentRecord (mainBanners, currentBannerIndex)); } };
    ActionComponent footerAction { "Footer", juce::AccessibilityRole::hyperlink,
                                   [this] { openLink (currentRecord (footers, currentFooterIndex)); } };

    // Routes a mouse-down on whatever it is attached to into takeFocusOnClick. It holds its owner
    // by reference and, being a member, cannot outlive it.
    struct FocusOnClick final : public juce::MouseListener
    {
        explicit FocusOnClick (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override { owner.takeFocusOnClick(); }
        MainComponent& owner;
    };

    FocusOnClick focusOnClick { *this };

    // Last, so it goes first: its worker is stopped before anything it could deliver to.
    CatalogueLoader loader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
