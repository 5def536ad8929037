#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands in for the window's backing store: keeps what was painted, and paints again only
    the areas the component asked to have repainted, as the window does. */
class RepaintedScreen final : public juce::CachedComponentImage
{
public:
    explicit RepaintedScreen (juce::Component& c) : component (c) {}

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
        if (screen.getBounds() != component.getLocalBounds())
        {
            screen = juce::Image (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
            dirty.add (component.getLocalBounds());
        }

        if (! dirty.isEmpty())
        {
            juce::Graphics g (screen);
            g.reduceClipRegion (dirty);
            component.paintEntireComponent (g, true);
        }

        dirty.clear();
    }

    /** The same frame painted whole, to compare with what the repaints built up. */
    juce::Image paintWhole() const
    {
        juce::Image whole (juce::Image::RGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (whole);
        component.paintEntireComponent (g, true);
        return whole;
    }

    juce::Image screen;
    juce::RectangleList<int> dirty;

private:
    juce::Component& component;
};
