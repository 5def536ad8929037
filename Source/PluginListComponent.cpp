#include "PluginListComponent.h"

#include "FontHelpers.h"
#include "TileLayout.h"

PluginListComponent::PluginListComponent (juce::Image downloadIconToUse)
    : downloadIcon (std::move (downloadIconToUse))
{
    setSize (600, 300);
    setOpaque (true);
}

PluginListComponent::~PluginListComponent() = default;

int PluginListComponent::heightForViewport (int numPlugins, int viewportHeight) noexcept
{
    const auto k = ((numPlugins + 1) / 2) * 80 + 40;
    return juce::roundToInt ((float) k * ((float) viewportHeight / 245.0f));
}

void PluginListComponent::mouseMove (const juce::MouseEvent& event)
{
    const TileLayout layout (getWidth(), getHeight(), plugins.size());
    const auto hit = layout.hitTest (event.position);

    setMouseCursor (hit.element == TileLayout::Element::none ? juce::MouseCursor::NormalCursor
                                                             : juce::MouseCursor::PointingHandCursor);
}

void PluginListComponent::mouseDown (const juce::MouseEvent& event)
{
    const TileLayout layout (getWidth(), getHeight(), plugins.size());
    const auto hit = layout.hitTest (event.position);

    if (hit.element == TileLayout::Element::icon)
    {
        if (onDownloadClicked != nullptr)
            onDownloadClicked (hit.tile);
    }
    else if (hit.element == TileLayout::Element::picture)
    {
        if (onImageClicked != nullptr)
            onImageClicked (hit.tile);
    }
}

static void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    if (image.isValid())
        g.drawImage (image,
                     area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, image.getWidth(), image.getHeight(),
                     false);
}

void PluginListComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    const TileLayout layout (getWidth(), getHeight(), plugins.size());
    const auto sy = layout.getScaleY();
    const auto nameFont = makePlainFont (15.0f * sy);
    const auto descriptionFont = makePlainFont (12.0f * sy);

    // Every line of a tile's text holds at least one character and is no taller than the name's
    // font, so its text block, centred on the box, reaches at most this far from the box's
    // middle. Tiles whose reach misses the area being painted are skipped: they would draw
    // nothing in it, and laying out every tile of a long list on each repaint holds the window.
    const auto lineHeight = nameFont.getHeight();
    const auto reachOf = [lineHeight] (int numCharacters) { return (float) (numCharacters + 2) * lineHeight * 0.5f; };

    const auto clip = g.getClipBounds().toFloat();
    const auto farthestReach = reachOf (maxNameCharacters + maxDescriptionCharacters);
    const auto tiles = layout.getTilesInBand (clip.getY() - farthestReach, clip.getBottom() + farthestReach);

    for (int i = tiles.getStart(); i < tiles.getEnd(); ++i)
    {
        drawStretched (g, downloadIcon, layout.getPaintedIconArea (i));

        const auto* plugin = plugins.getUnchecked (i);

        if (plugin == nullptr)
            continue;

        drawStretched (g, plugin->image, layout.getPaintedPictureArea (i));

        const auto box = layout.getTextBox (i);
        const auto name = plugin->name.substring (0, maxNameCharacters);
        const auto description = plugin->description.substring (0, maxDescriptionCharacters);
        const auto reach = reachOf (name.length() + description.length());
        const auto middle = (float) box.getCentreY();

        if (middle + reach < clip.getY() || middle - reach > clip.getBottom())
            continue;

        juce::AttributedString text;
        text.append (name + "\n", nameFont, juce::Colours::black);
        text.append (description, descriptionFont, juce::Colours::black);

        juce::TextLayout textLayout;
        textLayout.createLayout (text, (float) box.getWidth());

        // Centred on the box and deliberately not clipped: a long description spills
        // equally above and below.
        const auto textHeight = textLayout.getHeight();
        textLayout.draw (g, { (float) box.getX(),
                              (float) box.getY() + ((float) box.getHeight() - textHeight) * 0.5f,
                              (float) box.getWidth(),
                              textHeight });
    }
}
