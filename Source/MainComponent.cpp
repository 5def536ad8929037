/*
 * Draws a black header with the logo, a rotating banner strip, a rotating footer strip and a
 * scrolling list of plug-in tiles, and starts loading the catalogue as it is built. The loader's
 * delivery arrives on the message thread and reaches applyCatalogue, which takes ownership of the
 * delivered records and resets both rotations. A 200 ms timer turns the spinner, rotates banners
 * and footers, and repaints only what changed. Clicks and the keyboard actions open addresses
 * through openInBrowser, and ActionOrder sets the Tab order across the header actions and the
 * tiles.
 */
#include "MainComponent.h"

#include "BrowserLauncher.h"
#include "TileLayout.h"
#include "WindowEventPump.h"

#include <BinaryData.h>

// The delivery holds only a SafePointer, so a catalogue delivered after this component has been
// deleted finds null and is dropped.
MainComponent::MainComponent (const juce::URL& catalogueURL)
    : loader ([safeThis = juce::Component::SafePointer<MainComponent> (this)] (LoadedCatalogue catalogue)
              {
                  if (auto* self = safeThis.getComponent())
                      self->applyCatalogue (*catalogue.loadedBanners, *catalogue.loadedFooters, *catalogue.loadedPlugins);
              })
{
    setSize (1280, 720);
    setOpaque (true);

    logoImage = juce::ImageCache::getFromMemory (BinaryData::Kestrune_Logo_png, BinaryData::Kestrune_Logo_pngSize);

    downloadIcon = juce::ImageCache::getFromMemory (BinaryData::Download_Icon_png, BinaryData::Download_Icon_pngSize);
    pluginList = std::make_unique<PluginListComponent> (downloadIcon);
    // A picture click opens the product page and a download-icon click opens winURL; an index with
    // no record, or an empty address, opens nothing.
    pluginList->onImageClicked = [this] (int index) { openPluginAddress (index, &PluginInfo::productPageURL); };
    pluginList->onDownloadClicked = [this] (int index) { openPluginAddress (index, &PluginInfo::winURL); };
    pluginList->onTileFocused = [this] (int tile) { scrollToShowTile (tile); };
    // False: the viewport does not own the list; the pluginList member does.
    viewport.setViewedComponent (pluginList.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    scrollbarLookAndFeel = std::make_unique<BrightScrollbarLookAndFeel>();
    viewport.getVerticalScrollBar().setAutoHide (true);
    viewport.getVerticalScrollBar().setLookAndFeel (scrollbarLookAndFeel.get());

    // Keyboard focus starts here, so the first Tab reaches the first action; clicks put it
    // on the list, as before there were actions.
    setWantsKeyboardFocus (true);
    // A click gives focus to nothing here; mouseDown and the focusOnClick listener move it to the
    // viewport instead.
    setMouseClickGrabsKeyboardFocus (false);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // True makes the listener hear clicks on the viewport's children as well; the destructor
    // removes it again.
    viewport.addMouseListener (&focusOnClick, true);

    for (auto* action : { &logoAction, &bannerAction, &footerAction })
        addAndMakeVisible (action);

    // At 30 degrees per tick the spinner turns once every 12 ticks, 2.4 s; banners and footers
    // advance every 101 ticks, about 20 s.
    startTimer (200);

    // Started last, once every callback is in place; it returns at once, and an address that is
    // not http or https loads nothing, so the spinners keep turning.
    loadConfigFromJSON (catalogueURL);
}

MainComponent::~MainComponent()
{
    viewport.removeMouseListener (&focusOnClick);

    // Detach before deleting, so no component ever refers to a deleted look-and-feel.
    viewport.getVerticalScrollBar().setLookAndFeel (nullptr);

    scrollbarLookAndFeel = nullptr;
}

//==============================================================================
BannerInfo* MainComponent::currentRecord (const juce::OwnedArray<BannerInfo>& list, int index)
{
    // OwnedArray's element access gives null outside the array, so an index that is somehow
    // out of range counts as no current record.
    return list[index];
}

bool MainComponent::showsPicture (const BannerInfo* record)
{
    // Before a catalogue arrives, or when a record's picture failed to load, its strip shows a
    // spinner instead.
    return record != nullptr && record->image.isValid();
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto layout = getLayout();

    g.fillAll (juce::Colour (0xffffffff));

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (layout.getHeader());

    scaledLogo.draw (g, logoImage, layout.getLogoDrawArea(), juce::Colour (0xff000000));

    const auto drawStrip = [&] (ScaledPicture& cache, const BannerInfo* record, juce::Rectangle<int> strip, juce::Point<int> spinnerCentre)
    {
        if (showsPicture (record))
            cache.draw (g, record->image, strip, juce::Colour (0xffffffff));
        else
            drawSpinner (g, spinnerCentre.x, spinnerCentre.y);
    };

    drawStrip (scaledBanner, currentRecord (mainBanners, currentBannerIndex), layout.getBanner(), layout.getBannerSpinnerCentre());
    drawStrip (scaledFooter, currentRecord (footers, currentFooterIndex), layout.getFooter(), layout.getFooterSpinnerCentre());
}

void MainComponent::drawSpinner (juce::Graphics& g, int centreX, int centreY)
{
    // Degrees to radians; the arc spans 4.3982296 radians, 252 degrees, leaving a gap that makes
    // the turning visible.
    const auto startAngle = spinnerAngle * 0.017453292f;

    juce::Path arc;
    arc.addCentredArc ((float) centreX, (float) centreY, MainLayout::spinnerRadius, MainLayout::spinnerRadius,
                       0.0f, startAngle, startAngle + 4.3982296f, true);

    g.setColour (juce::Colour (0xff555555));
    g.strokePath (arc, juce::PathStrokeType (MainLayout::spinnerThickness));
}

void MainComponent::resized()
{
    const auto layout = getLayout();
    viewport.setBounds (layout.getList());
    logoAction.setBounds (layout.getLogoDrawArea());
    bannerAction.setBounds (layout.getBanner());
    footerAction.setBounds (layout.getFooter());

    if (pluginList != nullptr)
        pluginList->setSize (viewport.getWidth(), PluginListComponent::heightForViewport (pluginList->plugins.size(), layout.listH));
}

void MainComponent::timerCallback()
{
    spinnerAngle += 30.0f;

    if (spinnerAngle >= 360.0f)
        spinnerAngle -= 360.0f;

    const auto* bannerBefore = currentRecord (mainBanners, currentBannerIndex);
    const auto* footerBefore = currentRecord (footers, currentFooterIndex);

    // A hundred additions of 0.2 stay just below 20, so banners advance every 101st tick.
    rotationCounter += 0.2;

    if (rotationCounter >= 20.0)
    {
        rotationCounter = 0.0;

        // With one record or none the index stays at 0; the modulo keeps it inside the list after
        // it grows or shrinks.
        if (mainBanners.size() > 1)
            currentBannerIndex = (currentBannerIndex + 1) % mainBanners.size();

        if (footers.size() > 1)
            currentFooterIndex = (currentFooterIndex + 1) % footers.size();
    }

    // Between rotations only a turning spinner changes what is on screen: repaint no more.
    const auto layout = getLayout();

    // Records are compared by address: a new record repaints the whole strip, and an unchanged one
    // repaints only the spinner area while no picture shows. A single banner with its picture is
    // never repainted by the timer.
    const auto repaintStrip = [this] (const BannerInfo* before, const BannerInfo* now,
                                      juce::Rectangle<int> strip, juce::Point<int> spinnerCentre)
    {
        if (now != before)
            repaint (strip);
        else if (! showsPicture (now))
            repaint (MainLayout::getSpinnerArea (spinnerCentre));
    };

    repaintStrip (bannerBefore, currentRecord (mainBanners, currentBannerIndex), layout.getBanner(), layout.getBannerSpinnerCentre());
    repaintStrip (footerBefore, currentRecord (footers, currentFooterIndex), layout.getFooter(), layout.getFooterSpinnerCentre());

    // Whole-window repaints used to make the framework read its window events five times a
    // second; without them, events already queued would wait for the next one to arrive.
    dispatchQueuedWindowEvents();
}

//==============================================================================
void MainComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto layout = getLayout();
    const auto p = event.position;

    // The logo is always clickable; a strip counts as clickable once its list has records, even
    // when the current record has no link.
    const bool overClickable = layout.logoArea.contains (p)
                            || (layout.getBanner().toFloat().contains (p) && ! mainBanners.isEmpty())
                            || (layout.getFooter().toFloat().contains (p) && ! footers.isEmpty());

    setMouseCursor (overClickable ? juce::MouseCursor::PointingHandCursor
                                  : juce::MouseCursor::NormalCursor);
}

void MainComponent::mouseDown (const juce::MouseEvent& event)
{
    const auto layout = getLayout();
    const auto p = event.position;

    // Focus moves before any address opens, so a click never leaves a focus outline on an action.
    takeFocusOnClick();

    // The logo is tested first, so wherever its area meets a strip the click opens the home page.
    if (layout.logoArea.contains (p))
        openHomePage();
    else if (layout.getBanner().toFloat().contains (p))
        openLink (currentRecord (mainBanners, currentBannerIndex));
    else if (layout.getFooter().toFloat().contains (p))
        openLink (currentRecord (footers, currentFooterIndex));
}

void MainComponent::openHomePage()
{
    openInBrowser (getHomePageURL());
}

void MainComponent::openLink (const BannerInfo* record)
{
    // A strip without a record, or whose record has an empty link, opens nothing.
    if (record != nullptr && ! record->linkURL.isEmpty())
        openInBrowser (record->linkURL);
}

void MainComponent::takeFocusOnClick()
{
    // Where the framework would put the focus on a click anyway; a focus outline left on an
    // action would tell a mouse user nothing.
    if (viewport.isShowing())
        viewport.grabKeyboardFocus();
}

//==============================================================================
/** Tab order: logo, banner, each tile's download icon then picture, footer, and round again. */
class MainComponent::ActionOrder final : public juce::ComponentTraverser
{
public:
    explicit ActionOrder (MainComponent& ownerToUse) : owner (ownerToUse) {}

    juce::Component* getDefaultComponent (juce::Component*) override
    {
        return &owner.logoAction;
    }

    juce::Component* getNextComponent (juce::Component* current) override
    {
        const auto index = indexOf (current);

        // From the list itself, Tab goes to the first tile's first action, or to the footer when
        // there are no plug-ins; Shift-Tab goes back to the banner.
        if (index == inList)
            return actionAt (owner.pluginList->plugins.isEmpty() ? last() : firstTile);

        // The footer wraps round to the logo; anything that is no action (index -1) also moves to
        // the logo.
        return actionAt (index == last() ? 0 : index + 1);
    }

    juce::Component* getPreviousComponent (juce::Component* current) override
    {
        const auto index = indexOf (current);

        if (index == inList)
            return actionAt (1);

        // The logo and anything that is no action step back to the footer.
        return actionAt (index <= 0 ? last() : index - 1);
    }

    std::vector<juce::Component*> getAllComponents (juce::Component*) override
    {
        std::vector<juce::Component*> all { &owner.logoAction, &owner.bannerAction };

        // Only tile actions the list has made so far are listed.
        for (auto* made : owner.pluginList->getMadeTileActions())
            all.push_back (made);

        all.push_back (&owner.footerAction);
        return all;
    }

private:
    static constexpr int firstTile = 2;
    static constexpr int inList = -2;   // the viewport itself, focused by a click on the list

    // Two actions per tile put the footer after them all: with 3 plug-ins the tiles take 2 to 7
    // and the footer is 8; with none it is 2.
    int last() const noexcept { return firstTile + 2 * owner.pluginList->plugins.size(); }

    /** -1 for anything that is no action, such as the component itself. */
    int indexOf (juce::Component* component) const
    {
        if (component == &owner.logoAction)
            return 0;

        if (component == &owner.bannerAction)
            return 1;

        if (component == &owner.footerAction)
            return last();

        if (const auto tileAction = owner.pluginList->getTileActionIndex (component); tileAction >= 0)
            return firstTile + tileAction;

        if (component == &owner.viewport || owner.viewport.isParentOf (component))
            return inList;

        return -1;
    }

    juce::Component* actionAt (int index) const
    {
        if (index == 0)
            return &owner.logoAction;

        if (index == 1)
            return &owner.bannerAction;

        if (index == last())
            return &owner.footerAction;

        // Indices between the banner and the footer map to tile actions counted from 0.
        return owner.pluginList->getTileAction (index - firstTile);
    }

    MainComponent& owner;
};

std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<ActionOrder> (*this);
}

void MainComponent::scrollToShowTile (int tile)
{
    // The tile's area is worked out again from the list's current size, as the list lays the tiles
    // out.
    const TileLayout tiles (pluginList->getWidth(), pluginList->getHeight(), pluginList->plugins.size());
    const auto area = tiles.getTileArea (tile).getSmallestIntegerContainer();
    auto top = viewport.getViewPositionY();

    // Scrolls only as far as needed: with the view at 0 to 400 and a tile at 350 to 550, top
    // becomes 150. The top edge is checked last, so a tile taller than the view shows its top.
    if (area.getBottom() > top + viewport.getViewHeight())
        top = area.getBottom() - viewport.getViewHeight();

    if (area.getY() < top)
        top = area.getY();

    viewport.setViewPosition (viewport.getViewPositionX(), top);
}

void MainComponent::openPluginAddress (int index, juce::URL PluginInfo::*address)
{
    if (pluginList == nullptr)
        return;

    // OwnedArray gives null for an index outside the list, so such a click does nothing.
    if (auto* plugin = pluginList->plugins[index])
        if (! (plugin->*address).isEmpty())
            openInBrowser (plugin->*address);
}

//==============================================================================
void MainComponent::loadConfigFromJSON (const juce::URL& url)
{
    loader.load (url);
}

void MainComponent::applyCatalogue (BannerList& loadedBanners, BannerList& loadedFooters, PluginList& loadedPlugins)
{
    // The old records are deleted, the delivered pointers are added, and clear (false) empties the
    // delivered list without deleting them, so each record has exactly one owner afterwards.
    const auto moveRecords = [] (auto& from, auto& to)
    {
        to.clear();

        for (auto* record : from)
            to.add (record);

        from.clear (false);
    };

    moveRecords (loadedBanners, mainBanners);
    moveRecords (loadedFooters, footers);

    // The new lists may be shorter; rotation starts again from their first record.
    currentBannerIndex = 0;
    currentFooterIndex = 0;

    if (pluginList != nullptr)
    {
        // The tile actions are dropped before the plug-in records they were made for are deleted
        // and replaced.
        pluginList->forgetTileActions();
        moveRecords (loadedPlugins, pluginList->plugins);
        // The list's height follows the new plug-in count, so the viewport's scroll range matches
        // the new tiles.
        pluginList->setSize (viewport.getWidth(),
                             PluginListComponent::heightForViewport (pluginList->plugins.size(), viewport.getHeight()));
    }

    repaint();
}
