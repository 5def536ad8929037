#include "PictureDecoder.h"

#include <cstdint>
#include <cstdlib>

// Where the pixel reads go, so that the compiler cannot drop them.
volatile juce::uint32 pixelSum = 0;

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto declared = PictureDecoder::readDeclaredSize (data, size);

    // A few bytes can declare a picture of 100 megapixels, which is then allocated and cleared
    // in earnest: those would slow the search a hundredfold while only repeating what smaller
    // pictures exercise. A decoder that made a picture other than the declared one still
    // shows up below.
    if ((juce::int64) declared.getWidth() * declared.getHeight() > 4'000'000)
        return 0;

    const auto image = PictureDecoder::decode (data, size);

    if (image.isValid())
    {
        // The size check before decoding is only worth anything if the decoder then makes a
        // picture of exactly the size that was checked.
        check (image.getBounds() == declared);
        check ((juce::int64) image.getWidth() * image.getHeight() <= PictureDecoder::maxPixels);

        // The loader passes the charge read from the headers as the limit; the decoder charges
        // by what its library found, and must find no more.
        check (PictureDecoder::decode (data, size, PictureDecoder::readCharge (data, size)).isValid());

        // Every pixel is readable: a decoder that wrote a short buffer shows up here.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        juce::uint32 sum = 0;

        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                sum += pixels.getPixelColour (x, y).getARGB();

        pixelSum = sum;
    }

    return 0;
}
