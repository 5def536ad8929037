#pragma once

#include "ScaledPicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for the window's backing store at a display scale: keeps what was painted in
    device pixels, and paints again only the device pixels of the areas the component asked
    to have repainted, as the window does. */
class RepaintedScreen final : public juce::CachedComponentImage
{
public:
    explicit RepaintedScreen (juce::Component& c, float scaleToUse = 1.0f) : component (c), scale (scaleToUse) {}

    bool invalidateAll() override
    {
        dirty.add (component.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        dirty.add (area);
        return false;
    }

    void paint (juce::Graphics&) override {}
    void releaseResources() override {}

    /** The window's next paint: a new size repaints everything, as the window's own does. */
    void update()
    {
        if (screen.getBounds() != deviceBounds())
        {
            screen = juce::Image (juce::Image::RGB, deviceBounds().getWidth(), deviceBounds().getHeight(), true);
            dirty.add (component.getLocalBounds());
        }

        if (! dirty.isEmpty())
        {
            // The window's rounding: each area grows to the device pixels it touches.
            juce::RectangleList<int> deviceDirty;

            for (const auto& area : dirty)
                deviceDirty.add (area * (double) scale);

            juce::Graphics g (screen);
            g.reduceClipRegion (deviceDirty);
            g.addTransform (juce::AffineTransform::scale (scale));
            component.paintEntireComponent (g, true);
        }

        dirty.clear();
    }

    /** The same frame painted whole, to compare with what the repaints built up. */
    juce::Image paintWhole() const
    {
        juce::Image whole (juce::Image::RGB, deviceBounds().getWidth(), deviceBounds().getHeight(), true);
        juce::Graphics g (whole);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
        return whole;
    }

    juce::Rectangle<int> deviceBounds() const { return ScaledPicture::toDevice (component.getLocalBounds(), scale); }

    juce::Image screen;
    juce::RectangleList<int> dirty;

private:
    juce::Component& component;
    const float scale;
};
