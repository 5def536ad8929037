#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the tiles of the plug-in list lie for one component size and record count.

    Tiles are laid out in a reference space 600 units wide and rows * 80 + 40 units high,
    stretched independently on each axis. Painting and hit testing both take their rectangles
    from here, so a click always lands on the element drawn under it (give or take the pixel
    that painting loses by rounding).
*/
class TileLayout final
{
public:
    TileLayout (int componentWidth, int componentHeight, int numTiles) noexcept;

    enum class Element
    {
        none,
        icon,
        picture
    };

    struct Hit
    {
        int tile = -1;
        Element element = Element::none;
    };

    int getNumTiles() const noexcept { return numTiles; }
    float getScaleX() const noexcept { return scaleX; }
    float getScaleY() const noexcept { return scaleY; }

    /** The unrounded rectangles, in component coordinates, as hit testing uses them. */
    juce::Rectangle<float> getIconArea (int tile) const noexcept;
    juce::Rectangle<float> getPictureArea (int tile) const noexcept;
    juce::Rectangle<float> getTextArea (int tile) const noexcept;

    /** Icon, picture and text together: what must be in view for the tile to be seen whole. */
    juce::Rectangle<float> getTileArea (int tile) const noexcept;

    /** The pixel rectangles that images are stretched into: each coordinate truncated on its own. */
    juce::Rectangle<int> getPaintedIconArea (int tile) const noexcept;
    juce::Rectangle<int> getPaintedPictureArea (int tile) const noexcept;

    /** The box the text block is centred in: rounded halves away from zero, then inset by 4. */
    juce::Rectangle<int> getTextBox (int tile) const noexcept;

    /** The first icon or picture containing the point, trying tiles in index order and the
        icon before the picture; none when nothing does. The text is never hit. */
    Hit hitTest (juce::Point<float> position) const noexcept;

    /** The indices of the tiles whose rows reach into the band from top to bottom (component
        coordinates), with a row to spare on each side; every other tile's icon, picture and
        text box lie wholly above or below the band. Lets painting and hit testing skip the
        rest of a list of any length. */
    juce::Range<int> getTilesInBand (float top, float bottom) const noexcept;

    /** Rows of the reference space: at least one, even for an empty list. */
    static int getNumRows (int numTiles) noexcept;

private:
    juce::Rectangle<float> scaled (int tile, int leftX, int rightX, int yOffset, int w, int h) const noexcept;

    int numTiles;
    float scaleX, scaleY;
};
