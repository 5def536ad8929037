/*
 * Places a two-column grid of tiles by scaling a fixed reference layout to the component's size:
 * horizontally to its width, vertically so all rows fill its height. Even tiles go left and odd
 * ones right, each row holding an icon, a picture and a text area. getTilesInBand turns a vertical
 * band into a range of tile indices, which hitTest uses to try only nearby tiles.
 */
#include "TileLayout.h"

#include <cmath>

namespace
{
    // Reference units: the layout is 600 wide, with one row every 80 units and a 20-unit margin
    // above the first row and below the last.
    constexpr int referenceWidth = 600;
    constexpr int rowPitch = 80;
    constexpr int margin = 20;

    // Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2.
    int truncate (float v) noexcept
    {
        return (int) v;
    }

    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3.
    int roundHalfAwayFromZero (float v) noexcept
    {
        return (int) std::round (v);
    }

    juce::Rectangle<int> truncated (juce::Rectangle<float> r) noexcept
    {
        return { truncate (r.getX()), truncate (r.getY()), truncate (r.getWidth()), truncate (r.getHeight()) };
    }
}

TileLayout::TileLayout (int componentWidth, int componentHeight, int count) noexcept
    : numTiles (juce::jmax (0, count))
    , scaleX ((float) componentWidth / (float) referenceWidth)
    , scaleY ((float) componentHeight / (float) (getNumRows (numTiles) * rowPitch + 2 * margin))
{
}

// Rounds up, so 3 tiles make 2 rows; at least 1, so an empty layout still divides by a positive
// height of 120.
int TileLayout::getNumRows (int count) noexcept
{
    return juce::jmax (1, (count + 1) / 2);
}

juce::Rectangle<float> TileLayout::scaled (int tile, int leftX, int rightX, int yOffset, int w, int h) const noexcept
{
    // For example, tile 3 takes rightX, and its row 1 starts at 80 + 20 = 100 reference units.
    const auto x = (tile % 2) == 0 ? leftX : rightX;
    const auto top = (tile / 2) * rowPitch + margin;

    return { (float) x * scaleX,
             (float) (top + yOffset) * scaleY,
             (float) w * scaleX,
             (float) h * scaleY };
}

juce::Rectangle<float> TileLayout::getIconArea (int tile) const noexcept
{
    // The 30-unit icon sits 15 units down, centred in the 60-unit height of the picture.
    return scaled (tile, 40, 320, 15, 30, 30);
}

juce::Rectangle<float> TileLayout::getPictureArea (int tile) const noexcept
{
    return scaled (tile, 70, 350, 0, 60, 60);
}

juce::Rectangle<float> TileLayout::getTextArea (int tile) const noexcept
{
    return scaled (tile, 130, 410, 0, 150, 60);
}

juce::Rectangle<float> TileLayout::getTileArea (int tile) const noexcept
{
    return getIconArea (tile).getUnion (getPictureArea (tile)).getUnion (getTextArea (tile));
}

juce::Rectangle<int> TileLayout::getPaintedIconArea (int tile) const noexcept
{
    return truncated (getIconArea (tile));
}

juce::Rectangle<int> TileLayout::getPaintedPictureArea (int tile) const noexcept
{
    return truncated (getPictureArea (tile));
}

juce::Rectangle<int> TileLayout::getTextBox (int tile) const noexcept
{
    // Width and height are rounded on their own, not derived from rounded edges.
    const auto r = getTextArea (tile);

    // At scale 1 the left tile's text area of 130, 20, 150, 60 becomes the box 134, 24, 142, 52
    // after reduced(4).
    return juce::Rectangle<int> (roundHalfAwayFromZero (r.getX()),
                                 roundHalfAwayFromZero (r.getY()),
                                 roundHalfAwayFromZero (r.getWidth()),
                                 roundHalfAwayFromZero (r.getHeight()))
        .reduced (4);
}

juce::Range<int> TileLayout::getTilesInBand (float top, float bottom) const noexcept
{
    // The negated comparisons also reject a NaN scale or band.
    if (numTiles == 0 || ! (scaleY > 0.0f) || ! (top <= bottom))
        return {};

    // Row r spans reference y from r * rowPitch + margin to 60 units below that. Limited
    // before conversion, so that no band, however far off, overflows an int.
    const auto rows = (float) getNumRows (numTiles);
    // Gives the row whose top is at or above y, clamped to -2 through rows + 1. At scaleY 1, y =
    // 100 gives floor(80 / 80) = 1.
    const auto rowAt = [&] (float y) { return (int) juce::jlimit (-2.0f, rows + 1.0f, std::floor ((y / scaleY - (float) margin) / (float) rowPitch)); };

    // The top is lifted by one row's 60-unit height, so a row that starts above the band but
    // reaches into it still counts.
    const auto firstRow = rowAt (top - 60.0f * scaleY) - 1;
    const auto lastRow = rowAt (bottom) + 1;

    // For 3 tiles at scaleY 1, a band at y = 100 gives rows -1 to 2, so tiles 0 to 6, cut down to
    // 0 to 3.
    return juce::Range<int> (juce::jmax (0, firstRow * 2), juce::jmax (0, (lastRow + 1) * 2)).getIntersectionWith ({ 0, numTiles });
}

TileLayout::Hit TileLayout::hitTest (juce::Point<float> position) const noexcept
{
    // Tiles of other rows cannot hold the point, so trying only these keeps index order.
    const auto near = getTilesInBand (position.y, position.y);

    // The icon is tried before the picture, and the text area never counts as a hit.
    for (int i = near.getStart(); i < near.getEnd(); ++i)
    {
        if (getIconArea (i).contains (position))
            return { i, Element::icon };

        if (getPictureArea (i).contains (position))
            return { i, Element::picture };
    }

    return {};
}
