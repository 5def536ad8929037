#include "MainComponent.h"

#include <BinaryData.h>

namespace
{
    /** The current record's picture, or a null image when there is none to show. */
    juce::Image currentImage (const juce::OwnedArray<BannerInfo>& list, int index)
    {
        if (auto* record = list[index])
            return record->image;

        return {};
    }
}

MainComponent::MainComponent()
{
    setSize (1280, 720);

    logoImage = juce::ImageCache::getFromMemory (BinaryData::Kestrune_Logo_png, BinaryData::Kestrune_Logo_pngSize);

    startTimer (200);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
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

    const auto drawStrip = [&] (const juce::Image& image, juce::Rectangle<int> strip, juce::Point<int> spinnerCentre)
    {
        if (image.isValid())
            g.drawImage (image, strip.toFloat(), juce::RectanglePlacement::stretchToFit);
        else
            drawSpinner (g, spinnerCentre.x, spinnerCentre.y);
    };

    drawStrip (currentImage (mainBanners, currentBannerIndex), layout.getBanner(), layout.getBannerSpinnerCentre());
    drawStrip (currentImage (footers, currentFooterIndex), layout.getFooter(), layout.getFooterSpinnerCentre());
}

void MainComponent::drawSpinner (juce::Graphics& g, int centreX, int centreY)
{
    const auto startAngle = spinnerAngle * 0.017453292f;

    juce::Path arc;
    arc.addCentredArc ((float) centreX, (float) centreY, 5.0f, 5.0f, 0.0f, startAngle, startAngle + 4.3982296f, true);

    g.setColour (juce::Colour (0xff555555));
    g.strokePath (arc, juce::PathStrokeType (2.0f));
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
