#pragma once

#include "PictureDecoder.h"
#include "WebFetch.h"

#include <juce_graphics/juce_graphics.h>

/** Fetches one catalogue picture and decodes it, on the loader's thread.

    The picture comes from the address's direct-download form; the caller's address is left
    as it is. Any failure (no connection, a body of 4 bytes or fewer, bytes no decoder
    understands, a picture with more pixels than pixelLimit) gives a null image.
*/
juce::Image downloadImage (const juce::URL& imageURL,
                           FetchCancellation& cancellation,
                           juce::int64 pixelLimit = PictureDecoder::maxPixels);

/** Every picture is bounded on its own, but a document may name any number of them: the
    pixels one catalogue's pictures may take together. 500 megapixels is about 2 GB decoded,
    the pictures of some 1,400 plug-ins at 600 by 600. */
constexpr juce::int64 maxCataloguePixels = 500'000'000;
