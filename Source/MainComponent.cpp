#include "MainComponent.h"

#include "BrowserLauncher.h"

#include <BinaryData.h>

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
    pluginList->onImageClicked = [this] (int index) { openPluginAddress (index, &PluginInfo::productPageURL); };
    pluginList->onDownloadClicked = [this] (int index) { openPluginAddress (index, &PluginInfo::winURL); };
    viewport.setViewedComponent (pluginList.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    scrollbarLookAndFeel = std::make_unique<BrightScrollbarLookAndFeel>();
    viewport.getVerticalScrollBar().setAutoHide (true);
    viewport.getVerticalScrollBar().setLookAndFeel (scrollbarLookAndFeel.get());

    startTimer (200);

    loadConfigFromJSON (catalogueURL);
}

MainComponent::~MainComponent()
{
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

bool MainComponent::PaintedContent::operator== (const PaintedContent& other) const noexcept
{
    return logo == other.logo && banner == other.banner && footer == other.footer
        && width == other.width && height == other.height;
}

MainComponent::PaintedContent MainComponent::describeContent() const
{
    const auto pictureOf = [] (const BannerInfo* record)
    {
        return record != nullptr ? record->image : juce::Image();
    };

    return { logoImage,
             pictureOf (currentRecord (mainBanners, currentBannerIndex)),
             pictureOf (currentRecord (footers, currentFooterIndex)),
             getWidth(),
             getHeight() };
}

void MainComponent::paint (juce::Graphics& g)
{
    auto content = describeContent();

    // A turning spinner changes the content on every tick, and kept pixels are only the same
    // pixels at one device pixel per unit: then it is painted afresh.
    if (! content.banner.isValid() || ! content.footer.isValid()
        || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || getWidth() <= 0 || getHeight() <= 0)
    {
        paintContent (g);
        return;
    }

    if (! (content == contentImageKey))
    {
        if (contentImage.getWidth() != getWidth() || contentImage.getHeight() != getHeight())
            contentImage = juce::Image (juce::Image::RGB, getWidth(), getHeight(), false);

        juce::Graphics imageGraphics (contentImage);
        paintContent (imageGraphics);
        contentImageKey = std::move (content);
    }

    g.drawImageAt (contentImage, 0, 0);
}

void MainComponent::paintContent (juce::Graphics& g)
{
    const auto layout = getLayout();

    g.fillAll (juce::Colour (0xffffffff));

    g.setColour (juce::Colour (0xff000000));
    g.fillRect (layout.getHeader());

    if (logoImage.isValid())
    {
        const auto logo = layout.getLogoDrawArea();
        g.drawImage (logoImage,
                     logo.getX(), logo.getY(), logo.getWidth(), logo.getHeight(),
                     0, 0, logoImage.getWidth(), logoImage.getHeight());
    }

    const auto drawStrip = [&] (const BannerInfo* record, juce::Rectangle<int> strip, juce::Point<int> spinnerCentre)
    {
        if (record != nullptr && record->image.isValid())
            g.drawImage (record->image, strip.toFloat(), juce::RectanglePlacement::stretchToFit);
        else
            drawSpinner (g, spinnerCentre.x, spinnerCentre.y);
    };

    drawStrip (currentRecord (mainBanners, currentBannerIndex), layout.getBanner(), layout.getBannerSpinnerCentre());
    drawStrip (currentRecord (footers, currentFooterIndex), layout.getFooter(), layout.getFooterSpinnerCentre());
}

void MainComponent::drawSpinner (juce::Graphics& g, int centreX, int centreY)
{
    const auto startAngle = spinnerAngle * 0.017453292f;

    juce::Path arc;
    arc.addCentredArc ((float) centreX, (float) centreY, 5.0f, 5.0f, 0.0f, startAngle, startAngle + 4.3982296f, true);

    g.setColour (juce::Colour (0xff555555));
    g.strokePath (arc, juce::PathStrokeType (2.0f));
}

void MainComponent::resized()
{
    const auto layout = getLayout();
    viewport.setBounds (layout.getList());

    if (pluginList != nullptr)
        pluginList->setSize (viewport.getWidth(), PluginListComponent::heightForViewport (pluginList->plugins.size(), layout.listH));
}

void MainComponent::timerCallback()
{
    spinnerAngle += 30.0f;

    if (spinnerAngle >= 360.0f)
        spinnerAngle -= 360.0f;

    // A hundred additions of 0.2 stay just below 20, so banners advance every 101st tick.
    rotationCounter += 0.2;

    if (rotationCounter >= 20.0)
    {
        rotationCounter = 0.0;

        if (mainBanners.size() > 1)
            currentBannerIndex = (currentBannerIndex + 1) % mainBanners.size();

        if (footers.size() > 1)
            currentFooterIndex = (currentFooterIndex + 1) % footers.size();
    }

    repaint();
}

//==============================================================================
void MainComponent::mouseMove (const juce::MouseEvent& event)
{
    const auto layout = getLayout();
    const auto p = event.position;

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

    const auto openLink = [] (const BannerInfo* record)
    {
        if (record != nullptr && ! record->linkURL.isEmpty())
            openInBrowser (record->linkURL);
    };

    if (layout.logoArea.contains (p))
        openInBrowser (getHomePageURL());
    else if (layout.getBanner().toFloat().contains (p))
        openLink (currentRecord (mainBanners, currentBannerIndex));
    else if (layout.getFooter().toFloat().contains (p))
        openLink (currentRecord (footers, currentFooterIndex));
}

void MainComponent::openPluginAddress (int index, juce::URL PluginInfo::*address)
{
    if (pluginList == nullptr)
        return;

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
    const auto moveRecords = [] (auto& from, auto& to)
    {
        to.clear();

        for (auto* record : from)
            to.add (record);

        from.clear (false);
    };

    moveRecords (loadedBanners, mainBanners);
    moveRecords (loadedFooters, footers);

    currentBannerIndex = 0;
    currentFooterIndex = 0;

    if (pluginList != nullptr)
    {
        moveRecords (loadedPlugins, pluginList->plugins);
        pluginList->setSize (viewport.getWidth(),
                             PluginListComponent::heightForViewport (pluginList->plugins.size(), viewport.getHeight()));
    }

    repaint();
}
