#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture stretched over an area, drawn from a copy resampled once to the area's size in
    device pixels: the pixels of the context it is drawn into, at that context's physical scale.

    Copying the same pixels gives the same result whichever part of the window is repainted,
    where resampling afresh would round differently along the repainted region's edges; and a
    repaint copies pixels rather than resampling a picture many times the area's size. A copy
    at the logical size would be enlarged again on a scaled display, and lose its detail.
*/
class ScaledPicture final
{
public:
    ScaledPicture() = default;

    /** Draws the picture over `area` (in g's logical coordinates) on the background colour,
        remaking the copy when the picture, the area's device size or the background changed. */
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area, juce::Colour background);

    /** The device pixels an area covers at a scale. Each edge is rounded on its own, so areas
        that share an edge share it on the device too. */
    static juce::Rectangle<int> toDevice (juce::Rectangle<int> area, float scale) noexcept;

    /** The copy the last draw used (null before any), at the device size of its area. */
    const juce::Image& getCopy() const noexcept { return scaled; }

private:
    void remake (const juce::Image& picture, int width, int height, juce::Colour background);

    juce::Image source;   // held, so an equal picture always means the same pixels
    juce::Image scaled;
    juce::Colour scaledBackground;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledPicture)
};
