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

// JUCE 7's GIF reader reads before the start of a buffer on every picture: harmless in itself,
// but the undefined-behaviour sanitizer stops the process there, so it cannot serve as a
// reference in that build.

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
        errors.output_message = [] (j_common_ptr) {};   // warnings of stray bytes, not a change of decoding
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

    juce::Image decodeWithFramework (juce::ImageFileFormat& format, const Bytes& bytes)
    {
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        return format.decodeImage (in);
    }

    enum class Scans { sequential, progressive, componentByComponent };

    struct JPEGSettings
    {
        int width = 37, height = 23;
        bool grey = false;
        Scans scans = Scans::sequential;
        int restartRows = 0;
        std::vector<std::pair<int, Bytes>> markers;   // APPn segments after the start
    };

    /** A photo-like picture written by the system's libjpeg. */
    Bytes encodeJPEG (const JPEGSettings& settings)
    {
        jpeg_compress_struct jpeg {};
        jpeg_error_mgr errors {};
        jpeg.err = jpeg_std_error (&errors);
        jpeg_create_compress (&jpeg);

        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest (&jpeg, &buffer, &size);

        jpeg.image_width = (JDIMENSION) settings.width;
        jpeg.image_height = (JDIMENSION) settings.height;
        jpeg.input_components = settings.grey ? 1 : 3;
        jpeg.in_color_space = settings.grey ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults (&jpeg);
        jpeg_set_quality (&jpeg, 85, TRUE);
        jpeg.restart_in_rows = settings.restartRows;

        // One scan per component, each whole: several scans without being progressive.
        std::vector<jpeg_scan_info> script;

        if (settings.scans == Scans::progressive)
            jpeg_simple_progression (&jpeg);

        if (settings.scans == Scans::componentByComponent)
        {
            for (int c = 0; c < jpeg.num_components; ++c)
            {
                jpeg_scan_info scan {};
                scan.comps_in_scan = 1;
                scan.component_index[0] = c;
                scan.Se = 63;
                script.push_back (scan);
            }

            jpeg.scan_info = script.data();
            jpeg.num_scans = (int) script.size();
        }

        jpeg_start_compress (&jpeg, TRUE);

        for (const auto& [marker, content] : settings.markers)
            jpeg_write_marker (&jpeg, marker, content.data(), (unsigned int) content.size());

        const auto card = makeTestCard (juce::Image::RGB, settings.width, settings.height);
        std::vector<JSAMPLE> row ((size_t) settings.width * 3u);

        while (jpeg.next_scanline < jpeg.image_height)
        {
            for (int x = 0; x < settings.width; ++x)
            {
                const auto colour = card.getPixelAt (x, (int) jpeg.next_scanline);
                const auto rgb = { colour.getRed(), colour.getGreen(), colour.getBlue() };

                if (settings.grey)
                    row[(size_t) x] = colour.getGreen();
                else
                    std::copy (rgb.begin(), rgb.end(), row.begin() + x * 3);
            }

            auto* rows = row.data();
            jpeg_write_scanlines (&jpeg, &rows, 1);
        }

        jpeg_finish_compress (&jpeg);
        jpeg_destroy_compress (&jpeg);

        const Bytes bytes (buffer, buffer + size);
        free (buffer);
        return bytes;
    }

    /** The bytes with others put in before the first marker of the given kind. */
    Bytes insertedBefore (Bytes jpeg, juce::uint8 marker, const Bytes& stray)
    {
        for (size_t i = 2; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xff && jpeg[i + 1] == marker)
            {
                jpeg.insert (jpeg.begin() + (long) i, stray.begin(), stray.end());
                return jpeg;
            }

        ADD_FAILURE() << "no marker " << (int) marker;
        return jpeg;
    }

    Bytes textBytes (const char* text, size_t size)
    {
        return Bytes (text, text + size);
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

// Each as the framework's own reader shows it: 16 bits stripped to 8, small depths, palettes
// and transparency expanded, and no gamma or colour correction whatever the chunks say.
TEST (PictureDecoder, PNGVariantsShowWhatTheFrameworksReaderShows)
{
    using Type = PNGPicture::ColourType;

    const auto withChunk = [] (PNGPicture png, const char* type, Bytes content)
    {
        png.chunks.push_back ({ type, std::move (content) });
        return png;
    };

    const auto gamma = [] (juce::uint32 value)
    {
        Bytes content;
        append32 (content, value);
        return content;
    };

    // A display profile's header and no tags, compressed, as an iCCP chunk holds it.
    const auto iccp = []
    {
        Bytes profile (132, 0);
        const auto put = [&profile] (size_t at, const char* text) { std::copy (text, text + 4, profile.begin() + (long) at); };
        profile[3] = 132;
        profile[8] = 2;
        put (12, "mntr");
        put (16, "RGB ");
        put (20, "XYZ ");
        put (36, "acsp");
        auto packedSize = compressBound ((uLong) profile.size());
        Bytes packed (packedSize);
        compress2 (packed.data(), &packedSize, profile.data(), (uLong) profile.size(), 9);
        packed.resize (packedSize);

        Bytes content { 'i', 'c', 'c', 0, 0 };
        content.insert (content.end(), packed.begin(), packed.end());
        return content;
    }();

    // Mid grey as a designer exports it: shown as 128, not brightened as if it were linear.
    auto flatGrey = makePNG (Type::grey, 16);
    std::fill (flatGrey.samples.begin(), flatGrey.samples.end(), (juce::uint16) (128 * 257));

    auto fourBitPalette = makePNG (Type::palette, 4);
    auto paletteWithTransparency = withChunk (makePNG (Type::palette, 8), "tRNS", { 0, 128, 255, 7 });

    const struct
    {
        const char* what;
        PNGPicture picture;
    } cases[] = {
        { "1-bit grey", makePNG (Type::grey, 1) },
        { "2-bit grey", makePNG (Type::grey, 2) },
        { "4-bit grey", makePNG (Type::grey, 4) },
        { "8-bit grey", makePNG (Type::grey, 8) },
        { "16-bit grey", makePNG (Type::grey, 16) },
        { "16-bit grey of 128", flatGrey },
        { "8-bit grey with alpha", makePNG (Type::greyAlpha, 8) },
        { "16-bit grey with alpha", makePNG (Type::greyAlpha, 16) },
        { "8-bit RGB", makePNG (Type::rgb, 8) },
        { "16-bit RGB", makePNG (Type::rgb, 16) },
        { "8-bit RGBA", makePNG (Type::rgba, 8) },
        { "16-bit RGBA", makePNG (Type::rgba, 16) },
        { "8-bit palette", makePNG (Type::palette, 8) },
        { "4-bit palette", fourBitPalette },
        { "8-bit palette with transparency", paletteWithTransparency },
        { "4-bit palette with transparency", withChunk (fourBitPalette, "tRNS", { 255, 0, 90 }) },
        { "8-bit grey with a transparent grey", withChunk (makePNG (Type::grey, 8), "tRNS", { 0, 0 }) },
        { "16-bit RGB with a transparent colour", withChunk (makePNG (Type::rgb, 16), "tRNS", { 0, 0, 0, 0, 0, 0 }) },
        { "interlaced 8-bit RGBA", makePNG (Type::rgba, 8, true) },
        { "interlaced 16-bit grey", makePNG (Type::grey, 16, true) },
        { "interlaced 1-bit grey", makePNG (Type::grey, 1, true) },
        { "interlaced 8-bit palette", makePNG (Type::palette, 8, true) },
        { "gamma 1/2.2", withChunk (makePNG (Type::rgb, 8), "gAMA", gamma (45455)) },
        { "gamma 1.0", withChunk (makePNG (Type::rgb, 8), "gAMA", gamma (100000)) },
        { "16-bit RGBA, gamma 1.0", withChunk (makePNG (Type::rgba, 16), "gAMA", gamma (100000)) },
        { "sRGB", withChunk (makePNG (Type::rgba, 8), "sRGB", { 0 }) },
        { "iCCP", withChunk (makePNG (Type::rgb, 8), "iCCP", iccp) },
    };

    juce::PNGImageFormat framework;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = c.picture.encode();
        const auto expected = decodeWithFramework (framework, bytes);
        const auto image = decode (bytes);

        ASSERT_TRUE (expected.isValid());
        EXPECT_EQ (image.hasAlphaChannel(), expected.hasAlphaChannel());
        EXPECT_TRUE (samePixels (image, expected));
    }
}

// Each as the system's libjpeg decodes it with its defaults: no orientation from EXIF, no
// colour profile, and stray bytes before a marker skipped as libjpeg skips them.
TEST (PictureDecoder, JPEGVariantsShowWhatLibjpegShows)
{
    const auto exif = [] {
        // "Exif", then a big-endian TIFF header whose one entry says: rotate by 90 degrees.
        auto bytes = textBytes ("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
        return bytes;
    }();

    auto icc = textBytes ("ICC_PROFILE\0\x01\x01", 14);
    icc.resize (14 + 132, 0);
    std::copy_n ("acsp", 4, icc.begin() + 14 + 36);

    const auto baseline = encodeJPEG ({});
    JPEGSettings greySettings, progressiveSettings, restartSettings, exifSettings, iccSettings, scanSettings;
    greySettings.grey = true;
    progressiveSettings.scans = Scans::progressive;
    scanSettings.scans = Scans::componentByComponent;
    restartSettings.restartRows = 1;
    exifSettings.markers.push_back ({ JPEG_APP0 + 1, exif });
    iccSettings.markers.push_back ({ JPEG_APP0 + 2, icc });

    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        { "baseline", baseline },
        { "progressive", encodeJPEG (progressiveSettings) },
        { "components in scans of their own", encodeJPEG (scanSettings) },
        { "greyscale", encodeJPEG (greySettings) },
        { "restart markers", encodeJPEG (restartSettings) },
        { "EXIF, rotated", encodeJPEG (exifSettings) },
        { "an ICC profile", encodeJPEG (iccSettings) },
        { "stray bytes before the quantisation tables", insertedBefore (baseline, 0xdb, { 0x00, 0x12, 0x34 }) },
        { "stray bytes before the frame header", insertedBefore (baseline, 0xc0, { 0x55 }) },
        { "a stuffed 0xff before the first scan", insertedBefore (baseline, 0xda, { 0xff, 0x00, 0x01 }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = decodeWithSystemLibjpeg (c.bytes);
        const auto image = decode (c.bytes);

        ASSERT_EQ (expected.getBounds(), juce::Rectangle<int> (37, 23));
        EXPECT_FALSE (image.hasAlphaChannel());
        EXPECT_TRUE (samePixels (image, expected));
        EXPECT_EQ (PictureDecoder::readDeclaredSize (c.bytes.data(), c.bytes.size()), expected.getBounds());
    }
}

// A JPEG in several scans makes libjpeg hold every coefficient of the picture until the last
// scan: 128 bytes for each 8 x 8 block of each component, twice the decoded picture for
// 4:4:4 colour. Its charge covers them, and it is decoded only when its limit does.
TEST (PictureDecoder, ChargesJPEGsForTheCoefficientsTheyHold)
{
    JPEGSettings progressive, byComponent, greyProgressive;
    progressive.width = byComponent.width = greyProgressive.width = 64;
    progressive.height = byComponent.height = greyProgressive.height = 48;
    progressive.scans = greyProgressive.scans = Scans::progressive;
    byComponent.scans = Scans::componentByComponent;
    greyProgressive.grey = true;

    constexpr juce::int64 pixels = 64 * 48;

    const struct
    {
        const char* what;
        Bytes bytes;
        juce::int64 charge;
    } cases[] = {
        // libjpeg's defaults: luma in full, colour halved both ways (8 x 6 blocks, 4 x 3 twice).
        { "baseline", encodeJPEG ({}), 37 * 23 },
        { "progressive", encodeJPEG (progressive), pixels + (48 + 12 + 12) * 128 / 4 },
        { "components in scans of their own", encodeJPEG (byComponent), pixels + (48 + 12 + 12) * 128 / 4 },
        { "progressive grey", encodeJPEG (greyProgressive), pixels + 48 * 128 / 4 },
        // 10,000 x 10,000 at 4:4:4: 1,250 x 1,250 blocks of each of three components.
        { "a 100-megapixel progressive picture of 521 bytes", withFrameSize (corpusFile ("progressive.jpg"), 10'000, 10'000),
          100'000'000 + 3 * 1250 * 1250 * 128LL / 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (PictureDecoder::readCharge (c.bytes.data(), c.bytes.size()), c.charge);

        if (c.charge > PictureDecoder::maxPixels)
            continue;   // far too costly to decode here

        EXPECT_FALSE (PictureDecoder::decode (c.bytes.data(), c.bytes.size(), c.charge - 1).isValid());
        EXPECT_TRUE (PictureDecoder::decode (c.bytes.data(), c.bytes.size(), c.charge).isValid());
    }
}

TEST (PictureDecoder, DecodesGIFsIndexForIndex)
{
    struct Case
    {
        const char* what;
        GIFPicture picture;
        bool asTheFrameworkShowsIt = true;
    };

    auto interlaced = makeGIF (5, 17, 4, false);
    interlaced.interlaced = true;
    auto transparent = makeGIF (9, 4, 2, false);
    transparent.transparentIndex = 1;
    auto clearing = makeGIF (97, 61, 8, true);
    clearing.clearWhenTableIsFull = true;
    auto local = makeGIF (11, 7, 4, true);
    local.localPalette = true;
    auto localTransparent = local;
    localTransparent.transparentIndex = 3;
    auto animated = makeGIF (12, 9, 3, true);
    animated.animated = true;
    auto interlacedTransparent = makeGIF (7, 21, 8, true);
    interlacedTransparent.interlaced = true;
    interlacedTransparent.transparentIndex = 200;

    const Case cases[] = {
        { "one pixel", makeGIF (1, 1, 2, false) },
        { "repeating runs (codes naming the entry being made)", makeGIF (40, 3, 2, false) },
        { "noise: codes grow to 12 bits and the table stays full", makeGIF (97, 61, 8, true) },
        { "noise with a clear code whenever the table is full", clearing },
        { "interlaced rows, in four passes", interlaced },
        { "a transparent colour", transparent },
        // One-bit pictures are written with a code size of 2 by the format's rules. Given 1, the
        // framework widens its codes one code later than giflib does, and shows
        // other pixels; this reader follows giflib.
        { "one-bit codes", makeGIF (13, 5, 1, true), false },
        { "two-bit codes", makeGIF (13, 5, 2, true) },
        { "a palette of the image's own", local },
        { "a palette of its own with a transparent colour", localTransparent },
        { "the first frame of an animation", animated },
        { "interlaced, with a transparent colour", interlacedTransparent },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = c.picture.encode();
        const auto image = decode (bytes);

        EXPECT_EQ (image.hasAlphaChannel(), c.picture.transparentIndex >= 0);
        EXPECT_TRUE (samePixels (image, c.picture.expected()));

       #if ! BREVANE_UNDEFINED_SANITIZER || JUCE_MAJOR_VERSION >= 8
        // And as the framework's own reader shows it.
        juce::GIFImageFormat framework;
        const auto reference = decodeWithFramework (framework, bytes);
        EXPECT_EQ (image.hasAlphaChannel(), reference.hasAlphaChannel());
        EXPECT_EQ ((bool) samePixels (image, reference), c.asTheFrameworkShowsIt) << samePixels (image, reference).message();
       #endif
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
