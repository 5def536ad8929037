#include "AddressSpaceLimit.h"
#include "PictureBuilders.h"
#include "PictureDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>   // jpeglib.h needs FILE and size_t declared first

extern "C"
{
 #include <jpeglib.h>
}

using namespace PictureBuilders;

namespace
{
    juce::Image decode (const Bytes& bytes)
    {
        return PictureDecoder::decode (bytes.data(), bytes.size());
    }

    ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
    {
        if (actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "size " << actual.getWidth() << "x" << actual.getHeight()
                                                 << ", expected " << expected.getWidth() << "x" << expected.getHeight();

        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is "
                                                         << actual.getPixelAt (x, y).toDisplayString (true)
                                                         << ", expected " << expected.getPixelAt (x, y).toDisplayString (true);

        return ::testing::AssertionSuccess();
    }

    /** The picture as the system's libjpeg (the one PictureDecoder links) decodes it with its
        defaults, row by row into plain colours. Only intact pictures come here: libjpeg's own
        error handler ends the process. */
    juce::Image decodeWithSystemLibjpeg (const Bytes& bytes)
    {
        jpeg_decompress_struct jpeg {};
        jpeg_error_mgr errors {};
        jpeg.err = jpeg_std_error (&errors);
        jpeg_create_decompress (&jpeg);
        jpeg_mem_src (&jpeg, const_cast<unsigned char*> (bytes.data()), (unsigned long) bytes.size());
        jpeg_read_header (&jpeg, TRUE);
        jpeg.out_color_space = JCS_RGB;
        jpeg_start_decompress (&jpeg);

        juce::Image image (juce::Image::RGB, (int) jpeg.output_width, (int) jpeg.output_height, true);
        std::vector<JSAMPLE> row (jpeg.output_width * 3u);

        while (jpeg.output_scanline < jpeg.output_height)
        {
            const auto y = (int) jpeg.output_scanline;
            auto* rows = row.data();
            jpeg_read_scanlines (&jpeg, &rows, 1);

            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (row[(size_t) x * 3], row[(size_t) x * 3 + 1], row[(size_t) x * 3 + 2]));
        }

        jpeg_finish_decompress (&jpeg);
        jpeg_destroy_decompress (&jpeg);
        return image;
    }

    /** A small GIF, transparent index 0, whose logical screen and image descriptor both claim
        the given size. */
    Bytes gifClaiming (int width, int height)
    {
        auto gif = makeGIF (2, 2, 2, false);
        gif.transparentIndex = 0;
        auto bytes = gif.encode();

        for (auto offset : { (size_t) 6, imageDescriptorOffset (bytes) + 5 })
        {
            bytes[offset] = (juce::uint8) width;
            bytes[offset + 1] = (juce::uint8) (width >> 8);
            bytes[offset + 2] = (juce::uint8) height;
            bytes[offset + 3] = (juce::uint8) (height >> 8);
        }

        return bytes;
    }
}

//==============================================================================
TEST (PictureDecoder, DecodesIntactPNGAndJPEGPixelForPixel)
{
    const auto card = makeTestCard (juce::Image::ARGB, 37, 23);
    const auto opaqueCard = makeTestCard (juce::Image::RGB, 37, 23);
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.9f);

    const auto pngWithAlpha = written (png, card), opaquePNG = written (png, opaqueCard), jpegBytes = written (jpeg, opaqueCard);

    const auto readByFramework = [&png] (const Bytes& bytes)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        return png.decodeImage (in);
    };

    // PNG is lossless and the framework's reader is safe on intact pictures, so it says what ours
    // must show. A JPEG decoder may round its own way: JUCE 8's bundled libjpeg 9 upsamples
    // colour differently from the system's libjpeg-turbo, by up to 70 levels on this card. So
    // JPEG is held to the library our decoder uses, read plainly, which still tells apart any
    // slip in colour order, colour space, rows, strides or decoding settings.
    const struct
    {
        const char* what;
        Bytes bytes;
        juce::Image expected;
    } cases[] = {
        { "PNG with alpha", pngWithAlpha, readByFramework (pngWithAlpha) },
        { "opaque PNG", opaquePNG, readByFramework (opaquePNG) },
        { "JPEG", jpegBytes, decodeWithSystemLibjpeg (jpegBytes) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = decode (c.bytes);

        ASSERT_TRUE (c.expected.isValid());
        EXPECT_EQ (image.hasAlphaChannel(), c.expected.hasAlphaChannel());
        EXPECT_TRUE (samePixels (image, c.expected));
        EXPECT_EQ (PictureDecoder::readDeclaredSize (c.bytes.data(), c.bytes.size()), image.getBounds());
    }

    // Pictures from another encoder: a palette PNG and a progressive JPEG.
    const auto palette = decode (corpusFile ("palette.png"));
    ASSERT_EQ (palette.getBounds(), juce::Rectangle<int> (2, 2));
    EXPECT_EQ (palette.getPixelAt (1, 1), juce::Colour (0xff7e7e7e));

    const auto progressive = decode (corpusFile ("progressive.jpg"));
    ASSERT_EQ (progressive.getBounds(), juce::Rectangle<int> (8, 8));
    EXPECT_NEAR (progressive.getPixelAt (4, 4).getGreen(), 0x80, 2);
}

TEST (PictureDecoder, DecodesGIFsIndexForIndex)
{
    struct Case
    {
        const char* what;
        GIFPicture picture;
    };

    auto interlaced = makeGIF (5, 17, 4, false);
    interlaced.interlaced = true;
    auto transparent = makeGIF (9, 4, 2, false);
    transparent.transparentIndex = 1;
    auto clearing = makeGIF (97, 61, 8, true);
    clearing.clearWhenTableIsFull = true;

    const Case cases[] = {
        { "one pixel", makeGIF (1, 1, 2, false) },
        { "repeating runs (codes naming the entry being made)", makeGIF (40, 3, 2, false) },
        { "noise: codes grow to 12 bits and the table stays full", makeGIF (97, 61, 8, true) },
        { "noise with a clear code whenever the table is full", clearing },
        { "interlaced rows, in four passes", interlaced },
        { "a transparent colour", transparent },
        { "one-bit codes", makeGIF (13, 5, 1, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = c.picture.encode();
        const auto image = decode (bytes);

        EXPECT_EQ (image.hasAlphaChannel(), c.picture.transparentIndex >= 0);
        EXPECT_TRUE (samePixels (image, c.picture.expected()));
    }

    // Written by another encoder.
    const auto plain = decode (corpusFile ("plain.gif"));
    ASSERT_EQ (plain.getBounds(), juce::Rectangle<int> (3, 2));
    EXPECT_EQ (plain.getPixelAt (1, 1), juce::Colour (0xff0000ff));
    EXPECT_EQ (plain.getPixelAt (2, 0), juce::Colour (0xffff0000));

    const auto seeThrough = decode (corpusFile ("transparent.gif"));
    ASSERT_EQ (seeThrough.getBounds(), juce::Rectangle<int> (3, 3));
    EXPECT_TRUE (seeThrough.hasAlphaChannel());
    EXPECT_EQ (seeThrough.getPixelAt (1, 1), juce::Colour (0xffff0000));
    EXPECT_EQ (seeThrough.getPixelAt (2, 1).getAlpha(), 0);

    const auto rows = decode (corpusFile ("interlaced-rows.gif"));
    ASSERT_EQ (rows.getBounds(), juce::Rectangle<int> (1, 9));

    for (int y = 0; y < 9; ++y)
        EXPECT_EQ (rows.getPixelAt (0, y), juce::Colour ((juce::uint8) (y * 10), 0, 0)) << "row " << y;
}

TEST (PictureDecoder, RefusesDimensionBombsBeforeDecoding)
{
    auto gif = makeGIF (2, 2, 2, false);
    gif.transparentIndex = 0;   // the framework's reader clears such a picture: every byte is touched
    auto gifBomb = gif.encode();

    // Logical screen and image descriptor both say 65535 x 65535.
    for (auto offset : { (size_t) 6, imageDescriptorOffset (gifBomb) + 5 })
        std::fill_n (gifBomb.begin() + (long) offset, 4, (juce::uint8) 0xff);

    // Just over the limit, and so little over that doubling it would let them through: the
    // JPEG and GIF readers finish a cut-off picture in grey or blank, so only the size check
    // keeps them from taking 400 MB.
    const struct
    {
        const char* what;
        Bytes bytes;
        juce::Rectangle<int> declared;
    } cases[] = {
        { "PNG, 65535 x 65535", pngClaiming (65535, 65535), { 65535, 65535 } },
        { "PNG, one row over 100 megapixels", pngClaiming (10000, 10001), { 10000, 10001 } },
        { "PNG, 2^31 - 1 wide", pngClaiming (0x7fffffff, 1), { 0x7fffffff, 1 } },
        { "JPEG, 65535 x 65535", jpegClaiming (65535, 65535), { 65535, 65535 } },
        { "GIF, 65535 x 65535", gifBomb, { 65535, 65535 } },
        { "JPEG, one row over 100 megapixels", jpegClaiming (10000, 10001), { 10000, 10001 } },
        // Two pixels over: the nearest to the limit that 16-bit dimensions can come.
        { "JPEG, 2217 x 45106", jpegClaiming (2217, 45106), { 2217, 45106 } },
        { "GIF, one row over 100 megapixels", gifClaiming (10000, 10001), { 10000, 10001 } },
        { "GIF, 45106 x 2217", gifClaiming (45106, 2217), { 45106, 2217 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (PictureDecoder::readDeclaredSize (c.bytes.data(), c.bytes.size()), c.declared);
        EXPECT_FALSE (decode (c.bytes).isValid());
    }

    // The same headers with a size in bounds are decoded, so it is the size that was refused.
    EXPECT_EQ (decode (jpegClaiming (8, 8)).getBounds(), juce::Rectangle<int> (8, 8));
    EXPECT_EQ (decode (gif.encode()).getBounds(), juce::Rectangle<int> (2, 2));
}

#if BREVANE_CAN_LIMIT_ADDRESS_SPACE
// The framework's software image gives no pixels, rather than throwing, when their memory
// cannot be had: each decoder must see that and give a null picture, not write through it.
TEST (PictureDecoder, PixelsThatCannotBeHadGiveANullPicture)
{
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "PNG", pngClaiming (10000, 10000) },
        { "JPEG", jpegClaiming (10000, 10000) },
        { "GIF", gifClaiming (10000, 10000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ (PictureDecoder::readDeclaredSize (c.bytes.data(), c.bytes.size()), juce::Rectangle<int> (10000, 10000))
            << "within the pixel limit, so the decoder does set about allocating";

        // 300 MB of pixels and more, with 64 MB to spare for everything else.
        EXPECT_EXIT ({
            if (! limitAddressSpaceToHeadroom (64ull << 20))
                std::_Exit (2);

            std::_Exit (decode (c.bytes).isNull() ? 0 : 1);
        },
                     ::testing::ExitedWithCode (0),
                     "");
    }
}
#endif

TEST (PictureDecoder, DamagedPicturesGiveNullOrWhatTheyHold)
{
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;
    const auto card = makeTestCard (juce::Image::RGB, 64, 64);
    const auto png = written (pngFormat, card);
    const auto jpeg = written (jpegFormat, card);
    const auto intactJPEG = decode (jpeg);
    const auto gif = makeGIF (64, 64, 8, true);
    const auto gifBytes = gif.encode();

    // A PNG cut short is refused, as by the framework's reader.
    EXPECT_FALSE (decode (truncated (png, png.size() / 2)).isValid());
    EXPECT_FALSE (decode (truncated (png, 30)).isValid());

    // A JPEG cut short is finished in grey, as browsers show it: the top is intact.
    const auto halfJPEG = decode (truncated (jpeg, jpeg.size() / 2));
    ASSERT_EQ (halfJPEG.getBounds(), card.getBounds());
    EXPECT_TRUE (samePixels (halfJPEG.getClippedImage ({ 0, 0, 64, 8 }), intactJPEG.getClippedImage ({ 0, 0, 64, 8 })));
    EXPECT_FALSE (samePixels (halfJPEG, intactJPEG));
    EXPECT_FALSE (decode (truncated (jpeg, 100)).isValid());   // cut inside the headers

    // A GIF cut short keeps what arrived; the rest stays blank.
    const auto halfGIF = decode (truncated (gifBytes, gifBytes.size() / 2));
    ASSERT_EQ (halfGIF.getBounds(), card.getBounds());
    EXPECT_TRUE (samePixels (halfGIF.getClippedImage ({ 0, 0, 64, 16 }), gif.expected().getClippedImage ({ 0, 0, 64, 16 })));
    EXPECT_EQ (halfGIF.getPixelAt (63, 63), juce::Colour (0xff000000));

    // A code the table cannot hold yet, and a code size past the 12-bit limit (the framework's
    // reader writes outside its tables on both): what decoded before the bad code stays, and a
    // picture that cannot start is refused.
    auto badCode = gif;
    badCode.badCodeAt = 100;
    const auto stopped = decode (badCode.encode());
    ASSERT_EQ (stopped.getBounds(), card.getBounds());
    EXPECT_TRUE (samePixels (stopped.getClippedImage ({ 0, 0, 64, 1 }), gif.expected().getClippedImage ({ 0, 0, 64, 1 })));
    EXPECT_EQ (stopped.getPixelAt (63, 63), juce::Colour (0xff000000));

    auto tooBig = makeGIF (8, 8, 2, false).encode();
    tooBig[imageDescriptorOffset (tooBig) + 10] = 12;
    EXPECT_FALSE (decode (tooBig).isValid());

    // Found by fuzzing the framework's readers: an error in a JPEG's headers (libjpeg carried
    // on and overwrote the stack), and any GIF at all (read before the start of a buffer).
    EXPECT_FALSE (decode (corpusFile ("error-in-header.jpg")).isValid());
    EXPECT_TRUE (decode (corpusFile ("plain.gif")).isValid());

    // A progressive JPEG of hundreds of scans, each of which would decode the picture again.
    const auto manyScans = corpusFile ("many-scans.jpg");
    EXPECT_FALSE (decode (manyScans).isValid());
    // Its first scans and end marker alone are a picture: it was the count that was refused.
    auto fewScans = truncated (manyScans, 819 + 16 * 5);
    fewScans.insert (fewScans.end(), { 0xff, 0xd9 });
    EXPECT_EQ (decode (fewScans).getBounds(), juce::Rectangle<int> (16, 16));

    // Not pictures at all.
    for (const auto* text : { "<!DOCTYPE html><html><body>Not found</body></html>", "GIF8", "\x89PNG\r\n\x1a\n", "\xff\xd8\xff" })
    {
        SCOPED_TRACE (text);
        const Bytes bytes (text, text + strlen (text));
        EXPECT_FALSE (decode (bytes).isValid());
    }
}
