#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Small helpers for exact pixel assertions on rendered components. */
namespace ImageProbes
{
    inline juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    inline juce::Image solidImage (juce::Colour colour, int width = 16, int height = 16)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    inline juce::uint32 argb (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    /** The smallest rectangle holding every pixel of `area` that matches. */
    inline juce::Rectangle<int> boundsOfPixels (const juce::Image& image,
                                                juce::Rectangle<int> area,
                                                const std::function<bool (juce::Colour)>& matches)
    {
        juce::Rectangle<int> bounds;
        bool found = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (matches (image.getPixelAt (x, y)))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    bounds = found ? bounds.getUnion (pixel) : pixel;
                    found = true;
                }

        return bounds;
    }

    inline bool isWhite (juce::Colour c)   { return c.getARGB() == 0xffffffff; }
    inline bool isNotWhite (juce::Colour c) { return c.getARGB() != 0xffffffff; }
}
