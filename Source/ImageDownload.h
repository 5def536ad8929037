#pragma once

#include "PictureDecoder.h"
#include "WebFetch.h"

#include <juce_graphics/juce_graphics.h>

/** Fetches one catalogue picture and decodes it, on the loader's thread.

    The picture comes from the address's direct-download form; the caller's address is left
    as it is. The picture's charge (PictureDecoder::readCharge: its declared size, and more for
    a JPEG that libjpeg must hold whole) is taken from pixelAllowance before it is decoded,
    whether or not decoding then succeeds; with nothing left in the allowance nothing is
    fetched. Any failure (no connection, a body of 4 bytes or fewer, bytes no decoder
    understands, a charge beyond what is left, a size beyond PictureDecoder::maxPixels,
    cancellation) gives a null image.
*/
juce::Image downloadImage (const juce::URL& imageURL,
                           FetchSession& session,
                           juce::int64& pixelAllowance);
