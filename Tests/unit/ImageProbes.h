/*
 * Builds test images and reads pixels back from them so tests can assert exact colours. render
 * paints a component into a cleared image of the component's size. solidImage, gradientImage and
 * pixelColumns make inputs whose pixels are known in advance. firstDifference, argb and
 * boundsOfPixels read results back. The helpers share no state, and each call creates or reads
 * only its own image.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <string>

/** Small helpers for exact pixel assertions on rendered components. */
namespace ImageProbes
{
    /* The image starts cleared to transparent (the last constructor argument), so any pixel the
       component and its children leave unpainted stays fully transparent black. */
    inline juce::Image render (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    /** The first differing pixel, or an empty string when the images are identical. */
    inline std::string firstDifference (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return "sizes or formats differ";

        const juce::Image::BitmapData dataA (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dataB (b, juce::Image::BitmapData::readOnly);
        /* Only width × pixel stride bytes are compared, so any padding past a line's last pixel is
           ignored; the size and format check above lets one stride serve both images. */
        const auto rowBytes = (size_t) (a.getWidth() * dataA.pixelStride);

        for (int y = 0; y < a.getHeight(); ++y)
        {
            /* A whole row is compared in one call, and only a differing row is scanned pixel by
               pixel, so the first difference in row-major order is reported, e.g. (3, 0) before
               (0, 1). */
            if (std::memcmp (dataA.getLinePointer (y), dataB.getLinePointer (y), rowBytes) == 0)
                continue;

            for (int x = 0; x < a.getWidth(); ++x)
                if (dataA.getPixelColour (x, y) != dataB.getPixelColour (x, y))
                    return "pixel (" + std::to_string (x) + ", " + std::to_string (y) + ") is "
                         + dataA.getPixelColour (x, y).toDisplayString (true).toStdString() + ", not "
                         + dataB.getPixelColour (x, y).toDisplayString (true).toStdString();
        }

        return {};
    }

    inline juce::Image solidImage (juce::Colour colour, int width = 16, int height = 16)
    {
        /* Left uncleared at creation because clear() below overwrites every pixel with the colour. */
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    inline juce::Image gradientImage (juce::Colour from, juce::Colour to, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, (float) width, (float) height, false));
        g.fillAll();
        return image;
    }

    /** One-pixel columns of black and white: any resampling that is not 1:1 greys them. */
    inline juce::Image pixelColumns (int width, int height)
    {
        /* An RGB image has no alpha, so every pixel is opaque; even columns are black and odd ones
           white, e.g. width 4 gives black, white, black, white. */
        juce::Image image (juce::Image::RGB, width, height, false);

        for (int x = 0; x < width; ++x)
            image.clear ({ x, 0, 1, height }, x % 2 == 0 ? juce::Colours::black : juce::Colours::white);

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
        /* If nothing matches, the default rectangle (0, 0, 0, 0) is returned; the found flag makes
           the first match replace it outright rather than be unioned with it, e.g. matches at (2,
           3) and (5, 4) give (2, 3, 4, 2). */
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

    /* Exact opaque white only: any alpha or channel below 255 counts as not white. */
    inline bool isWhite (juce::Colour c)   { return c.getARGB() == 0xffffffff; }
    inline bool isNotWhite (juce::Colour c) { return c.getARGB() != 0xffffffff; }
}
