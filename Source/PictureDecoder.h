#pragma once

#include "WebFetch.h"

#include <juce_graphics/juce_graphics.h>

/** Decodes a downloaded picture: PNG, JPEG or GIF, recognised by their first bytes and asked
    in that order. Anything else, anything damaged, and anything with more pixels than maxPixels
    or the caller's limit gives a null image, as does a picture whose pixels cannot be
    allocated; nothing here throws or crashes on hostile bytes. Once the cancellation (if any)
    is cancelled, decoding ends within a row or so and gives a null image.
*/
struct PictureDecoder final
{
    /** 100 megapixels, 400 MB decoded: far beyond any catalogue picture, well below what
        exhausts memory. */
    static constexpr juce::int64 maxPixels = 100'000'000;

    static juce::Image decode (const void* data, size_t size, juce::int64 pixelLimit = maxPixels,
                               const FetchCancellation* cancellation = nullptr);

    /** The picture's size as its header declares it, without decoding; empty when the bytes
        are no PNG, JPEG or GIF or the header is damaged. */
    static juce::Rectangle<int> readDeclaredSize (const void* data, size_t size);
};
