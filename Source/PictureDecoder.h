#pragma once

#include "WebFetch.h"

#include <juce_graphics/juce_graphics.h>

/** Decodes a downloaded picture: PNG, JPEG or GIF, recognised by their first bytes and asked
    in that order, in the colours stored (as the framework's PNG and GIF readers and a plain
    libjpeg decode show them: no gamma or colour profile applied). Anything else, anything
    damaged, anything with more pixels than maxPixels, and anything whose charge (see
    readCharge) is over the caller's limit gives a null image, as does a picture whose pixels
    cannot be allocated; nothing here throws or crashes on hostile bytes. Once the cancellation
    (if any) is cancelled, decoding ends within a row or so and gives a null image.
*/
struct PictureDecoder final
{
    /** 100 megapixels, 400 MB decoded: far beyond any catalogue picture, well below what
        exhausts memory. */
    static constexpr juce::int64 maxPixels = 100'000'000;

    /** The memory one pixel of an allowance stands for: a decoded pixel and then some. */
    static constexpr int bytesPerChargedPixel = 4;

    static juce::Image decode (const void* data, size_t size, juce::int64 chargeLimit = maxPixels,
                               const FetchCancellation* cancellation = nullptr);

    /** The picture's size as its header declares it, without decoding; empty when the bytes
        are no PNG, JPEG or GIF or the header is damaged. */
    static juce::Rectangle<int> readDeclaredSize (const void* data, size_t size);

    /** What decoding the picture may take, in pixels of bytesPerChargedPixel, from its headers
        without decoding: its declared pixels, plus the coefficients libjpeg holds for a whole
        JPEG that comes in several scans (progressive ones, above all), which take more than
        the picture itself. 0 when there is nothing to decode or it has more than maxPixels. */
    static juce::int64 readCharge (const void* data, size_t size);
};
