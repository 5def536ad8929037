/*
 * Turns a component size into the main screen's strips, each a rounded fraction of the height,
 * plus a logo rectangle taken from fractions of both sides.
 */
#include "MainLayout.h"

namespace
{
    int fractionOf (int size, float fraction) noexcept
    {
        return juce::roundToInt ((float) size * fraction);
    }
}

MainLayout MainLayout::forSize (int w, int h) noexcept
{
    MainLayout layout;
    layout.width = w;
    layout.height = h;
    layout.headerH = fractionOf (h, 0.075f);
    layout.bannerH = fractionOf (h, 0.1875f);
    layout.listH = fractionOf (h, 0.6125f);
    layout.footerTop = layout.headerH + layout.bannerH + layout.listH;
    // The footer takes the remainder, so rounding never leaves a gap: at height 400 the strips are
    // 30, 75 and 245, footerTop is 350 and footerH is 50.
    layout.footerH = h - layout.footerTop;
    layout.logoArea = { (float) w * 0.42f, (float) h * 0.0075f, (float) w * 0.16333333f, (float) h * 0.0625f };
    return layout;
}

juce::Rectangle<int> MainLayout::getLogoDrawArea() const noexcept
{
    return { juce::roundToInt (logoArea.getX()),
             juce::roundToInt (logoArea.getY()),
             juce::roundToInt (logoArea.getWidth()),
             juce::roundToInt (logoArea.getHeight()) };
}

juce::Rectangle<int> MainLayout::getSpinnerArea (juce::Point<int> centre) noexcept
{
    // One pixel beyond the stroke's outer edge for antialiasing, and one more for safety.
    const auto reach = (int) std::ceil (spinnerRadius + spinnerThickness / 2.0f) + 2;
    // The odd side puts the centre pixel in the middle: radius 5 and thickness 2 give a reach of 8
    // and a 17-pixel square.
    return juce::Rectangle<int> (centre.x - reach, centre.y - reach, 2 * reach + 1, 2 * reach + 1);
}
