#pragma once

#include <juce_graphics/juce_graphics.h>

/** The main screen's strips and logo rectangle for one component size.

    Painting, layout and mouse handling all take their geometry from here, so the three can
    never disagree. Every fraction is a single-precision product rounded with juce::roundToInt
    (halves to even); the logo rectangle is kept unrounded for hit testing.
*/
struct MainLayout final
{
    static MainLayout forSize (int width, int height) noexcept;

    juce::Rectangle<int> getHeader() const noexcept     { return { 0, 0, width, headerH }; }
    juce::Rectangle<int> getBanner() const noexcept     { return { 0, headerH, width, bannerH }; }
    juce::Rectangle<int> getList() const noexcept       { return { 0, headerH + bannerH, width, listH }; }
    juce::Rectangle<int> getFooter() const noexcept     { return { 0, footerTop, width, footerH }; }

    /** The logo rectangle as painted. */
    juce::Rectangle<int> getLogoDrawArea() const noexcept;

    juce::Point<int> getBannerSpinnerCentre() const noexcept   { return { width / 2, headerH + bannerH / 2 }; }
    juce::Point<int> getFooterSpinnerCentre() const noexcept   { return { width / 2, footerTop + footerH / 2 }; }

    /** Every pixel a spinner centred at `centre` may touch: its arc, the stroke's width and
        the antialiased edge. */
    static juce::Rectangle<int> getSpinnerArea (juce::Point<int> centre) noexcept;

    static constexpr float spinnerRadius = 5.0f;
    static constexpr float spinnerThickness = 2.0f;

    int width = 0, height = 0;
    int headerH = 0, bannerH = 0, listH = 0, footerTop = 0, footerH = 0;
    juce::Rectangle<float> logoArea;
};
