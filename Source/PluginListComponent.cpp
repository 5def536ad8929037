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

    for (int i = 0; i < layout.getNumTiles(); ++i)
    {
        drawStretched (g, downloadIcon, layout.getPaintedIconArea (i));

        const auto* plugin = plugins.getUnchecked (i);

        if (plugin == nullptr)
            continue;

        drawStretched (g, plugin->image, layout.getPaintedPictureArea (i));

        const auto box = layout.getTextBox (i);

        juce::AttributedString text;
        text.append (plugin->name + "\n", makePlainFont (15.0f * sy), juce::Colours::black);
        text.append (plugin->description, makePlainFont (12.0f * sy), juce::Colours::black);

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
