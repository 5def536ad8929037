#pragma once

#include "ActionComponent.h"
#include "CatalogueRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** The two-column grid of plug-in tiles shown in the main screen's scrolling strip.

    It knows no addresses: a click on a tile's download icon or picture only reports the
    tile's index through the matching callback. The owner fills plugins, sets the callbacks
    and sizes the component directly; nothing here watches the array, so after changing it the
    owner resizes and repaints.
*/
class PluginListComponent final : public juce::Component
{
public:
    explicit PluginListComponent (juce::Image downloadIconToUse);
    ~PluginListComponent() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The keyboard's and assistive technology's way to the tiles: action 2t is tile t's
        download icon, 2t + 1 its picture, pressed as a click on them would be. Made when first
        asked for and kept only for the few tiles around the last one asked for, so a list of
        any length costs a few components. Null outside the list. */
    ActionComponent* getTileAction (int action);

    /** The action index of a component that getTileAction made, or -1. */
    int getTileActionIndex (const juce::Component* component) const noexcept;

    /** The tile actions made so far, in action order. */
    std::vector<ActionComponent*> getMadeTileActions() const;

    /** Drops every tile action; the owner calls it when it replaces the records. */
    void forgetTileActions();

    /** The list height for a viewport of the given height: the same vertical scale for any
        number of rows, so about three rows fill the viewport and more scroll. An empty list
        counts no rows here, unlike the tile layout, so it is shorter than a one-row list.
    */
    static int heightForViewport (int numPlugins, int viewportHeight) noexcept;

    /** Text beyond these lengths is not drawn. A tile shows a few lines; a catalogue's
        megabytes of text would take seconds to lay out on every repaint. */
    static constexpr int maxNameCharacters = 200;
    static constexpr int maxDescriptionCharacters = 2000;

    std::function<void (int)> onDownloadClicked;
    std::function<void (int)> onImageClicked;
    std::function<void (int)> onTileFocused;   // a tile action gained the focus
    juce::OwnedArray<PluginInfo> plugins;
    juce::Image downloadIcon;

private:
    /** One tile's text, laid out: kept while its texts, width and scale stay the same, since
        laying out every tile's text on every repaint was most of the cost of painting. */
    struct TileText
    {
        juce::String name, description; // the record's, to notice a change
        juce::String shown, shownDescription; // what is laid out: the name's run ends the line
        int possibleLines = 0;
        int width = -1;
        float scaleY = 0.0f;
        juce::Justification justification { juce::Justification::left };
        juce::TextLayout layout;
    };

    TileText& getTileTexts (int tile, const PluginInfo& plugin);
    const TileText& getTileText (int tile, const PluginInfo& plugin, int width, float scaleY);

    void placeTileAction (int action, ActionComponent& component) const;

    std::vector<TileText> tileTexts;
    std::map<int, std::unique_ptr<ActionComponent>> tileActions;

    /** Tile actions kept on either side of the last one asked for. */
    static constexpr int keptTileActions = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListComponent)
};
