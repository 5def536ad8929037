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

void PluginListComponent::resized()
{
    for (auto& [action, component] : tileActions)
        placeTileAction (action, *component);
}

void PluginListComponent::placeTileAction (int action, ActionComponent& component) const
{
    const TileLayout layout (getWidth(), getHeight(), plugins.size());
    const auto tile = action / 2;

    component.setBounds (action % 2 == 0 ? layout.getPaintedIconArea (tile) : layout.getPaintedPictureArea (tile));
}

ActionComponent* PluginListComponent::getTileAction (int action)
{
    if (! juce::isPositiveAndBelow (action, 2 * plugins.size()))
        return nullptr;

    auto& slot = tileActions[action];

    if (slot == nullptr)
    {
        const auto tile = action / 2;
        const auto& name = plugins[tile]->name;
        const auto shownName = name.isEmpty() ? "Plug-in " + juce::String (tile + 1) : name.substring (0, maxNameCharacters);
        const bool isDownload = action % 2 == 0;

        slot = std::make_unique<ActionComponent> (shownName + (isDownload ? " download" : " product page"),
                                                  isDownload ? juce::AccessibilityRole::button : juce::AccessibilityRole::hyperlink,
                                                  [this, tile, isDownload]
                                                  {
                                                      const auto& callback = isDownload ? onDownloadClicked : onImageClicked;

                                                      if (callback != nullptr)
                                                          callback (tile);
                                                  });
        slot->onFocusGained = [this, tile]
        {
            if (onTileFocused != nullptr)
                onTileFocused (tile);
        };
        placeTileAction (action, *slot);
        addAndMakeVisible (*slot);
    }

    auto* made = slot.get();

    // The focused one stays, wherever it is: deleting it would throw the focus away.
    for (auto it = tileActions.begin(); it != tileActions.end();)
    {
        if (std::abs (it->first - action) > keptTileActions && ! it->second->hasKeyboardFocus (false))
            it = tileActions.erase (it);
        else
            ++it;
    }

    return made;
}

int PluginListComponent::getTileActionIndex (const juce::Component* component) const noexcept
{
    for (const auto& [action, made] : tileActions)
        if (made.get() == component)
            return action;

    return -1;
}

std::vector<ActionComponent*> PluginListComponent::getMadeTileActions() const
{
    std::vector<ActionComponent*> made;

    for (const auto& [action, component] : tileActions)
        made.push_back (component.get());

    return made;
}

void PluginListComponent::forgetTileActions()
{
    tileActions.clear();
}

static void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
{
    // An image stretched into the area touches no pixel outside it; the extra pixel of margin
    // keeps that true whatever the scaling rounds to.
    if (image.isValid() && g.clipRegionIntersects (area.expanded (1)))
        g.drawImage (image,
                     area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, image.getWidth(), image.getHeight(),
                     false);
}

/** Whether TextLayout::draw would draw any line of the layout into the area. It skips each
    line whose bounds lie wholly above or below the clip bounds, with this very arithmetic, so
    where this gives false, not calling it leaves every pixel as it was. */
static bool drawsAnyLine (const juce::Graphics& g, const juce::TextLayout& layout,
                          juce::Justification justification, juce::Rectangle<float> area)
{
    const auto origin = justification.appliedToRectangle (juce::Rectangle<float> (layout.getWidth(), layout.getHeight()), area)
                            .getPosition();
    const auto clip = g.getClipBounds();
    const auto clipTop = (float) clip.getY() - origin.y;
    const auto clipBottom = (float) clip.getBottom() - origin.y;

    for (const auto& line : layout)
    {
        const auto lineRangeY = line.getLineBoundsY();

        if (lineRangeY.getEnd() < clipTop)
            continue;

        if (lineRangeY.getStart() > clipBottom)
            break;

        return true;
    }

    return false;
}

/** How many lines the text could wrap into at most, whatever the width. Both of JUCE's layouts
    end a line only after a hard break or at a break opportunity, and never inside a run of
    ASCII letters and digits or just before a space that follows printable ASCII; every other
    place between two characters counts as a possible break. */
static int countPossibleLines (const juce::String& text)
{
    const auto isAsciiAlphanumeric = [] (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };

    int lines = 1;
    auto p = text.getCharPointer();
    auto previous = p.getAndAdvance();

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        const bool spaceAfterPrintable = c == ' ' && previous >= 0x20 && previous < 0x7f;

        if (! spaceAfterPrintable && ! (isAsciiAlphanumeric (previous) && isAsciiAlphanumeric (c)))
            ++lines;

        previous = c;
    }

    return lines;
}

PluginListComponent::TileText& PluginListComponent::getTileTexts (int tile, const PluginInfo& plugin)
{
    auto& text = tileTexts[(size_t) tile];

    if (text.name != plugin.name || text.description != plugin.description)
    {
        text.name = plugin.name;
        text.description = plugin.description;
        text.shown = withDrawableCharacters (plugin.name.substring (0, maxNameCharacters)) + "\n";
        text.shownDescription = withDrawableCharacters (plugin.description.substring (0, maxDescriptionCharacters));
        text.possibleLines = countPossibleLines (text.shown + text.shownDescription);
        text.width = -1;
    }

    return text;
}

const PluginListComponent::TileText& PluginListComponent::getTileText (int tile, const PluginInfo& plugin, int width, float scaleY)
{
    auto& text = getTileTexts (tile, plugin);

    if (text.width != width || text.scaleY != scaleY)
    {
        juce::AttributedString attributed;
        attributed.append (text.shown, makePlainFont (15.0f * scaleY), juce::Colours::black);
        attributed.append (text.shownDescription, makePlainFont (12.0f * scaleY), juce::Colours::black);

        text.layout.createLayout (attributed, (float) width);
        text.justification = attributed.getJustification();
        text.width = width;
        text.scaleY = scaleY;
    }

    return text;
}

void PluginListComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    const TileLayout layout (getWidth(), getHeight(), plugins.size());
    const auto sy = layout.getScaleY();
    // No line of a tile's text is taller than the name's font, so its text block, centred on
    // the box, reaches at most half its possible lines' height from the box's middle. Tiles
    // whose reach misses the area being painted are skipped: they would draw nothing in it,
    // and laying out every tile of a long list on each repaint holds the window.
    const auto lineHeight = makePlainFont (15.0f * sy).getHeight();
    const auto reachOf = [lineHeight] (int numLines) { return (float) (numLines + 2) * lineHeight * 0.5f; };

    const auto clip = g.getClipBounds().toFloat();
    // Each character may end a line: the band that holds every tile any text can reach from.
    const auto farthestReach = reachOf (maxNameCharacters + maxDescriptionCharacters + 1);
    const auto tiles = layout.getTilesInBand (clip.getY() - farthestReach, clip.getBottom() + farthestReach);

    tileTexts.resize ((size_t) layout.getNumTiles());

    for (int i = tiles.getStart(); i < tiles.getEnd(); ++i)
    {
        drawStretched (g, downloadIcon, layout.getPaintedIconArea (i));

        const auto* plugin = plugins.getUnchecked (i);

        if (plugin == nullptr)
            continue;

        drawStretched (g, plugin->image, layout.getPaintedPictureArea (i));

        const auto box = layout.getTextBox (i);
        const auto reach = reachOf (getTileTexts (i, *plugin).possibleLines);
        const auto middle = (float) box.getY() + (float) box.getHeight() * 0.5f;

        if (middle + reach < clip.getY() || middle - reach > clip.getBottom())
            continue;

        const auto& text = getTileText (i, *plugin, box.getWidth(), sy);

        // Centred on the box and deliberately not clipped: a long description spills
        // equally above and below.
        const auto textHeight = text.layout.getHeight();
        const juce::Rectangle<float> area { (float) box.getX(),
                                            (float) box.getY() + ((float) box.getHeight() - textHeight) * 0.5f,
                                            (float) box.getWidth(),
                                            textHeight };

        if (drawsAnyLine (g, text.layout, text.justification, area))
            text.layout.draw (g, area);
    }
}
