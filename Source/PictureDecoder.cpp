#include "PictureDecoder.h"

#include <png.h>

#include <new>

namespace
{
    using Bytes = const juce::uint8*;

    bool startsWith (Bytes data, size_t size, std::initializer_list<juce::uint8> signature)
    {
        return size >= signature.size() && std::equal (signature.begin(), signature.end(), data);
    }

    // The same first bytes JUCE's own formats recognise.
    bool isPNG (Bytes d, size_t n)   { return startsWith (d, n, { 0x89, 'P', 'N', 'G' }); }
    bool isJPEG (Bytes d, size_t n)  { return startsWith (d, n, { 0xff, 0xd8 }); }
    bool isGIF (Bytes d, size_t n)   { return startsWith (d, n, { 'G', 'I', 'F', '8' }); }

    int bigEndian16 (Bytes p)     { return (p[0] << 8) | p[1]; }
    int littleEndian16 (Bytes p)  { return p[0] | (p[1] << 8); }

    juce::Rectangle<int> pngSize (Bytes d, size_t n)
    {
        // Signature, then the IHDR chunk: length, type, width, height.
        if (n < 24 || ! std::equal (d + 12, d + 16, "IHDR"))
            return {};

        const auto width = juce::ByteOrder::bigEndianInt (d + 16);
        const auto height = juce::ByteOrder::bigEndianInt (d + 20);

        if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
            return {};

        return { (int) width, (int) height };
    }

    juce::Rectangle<int> jpegSize (Bytes d, size_t n)
    {
        size_t i = 2;

        while (i + 4 <= n)
        {
            if (d[i] != 0xff)
                return {};

            const auto marker = d[i + 1];

            if (marker == 0xff)
            {
                ++i;   // fill byte
                continue;
            }

            if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            {
                i += 2;   // markers without a length
                continue;
            }

            const auto length = (size_t) bigEndian16 (d + i + 2);
            const bool isFrameHeader = marker >= 0xc0 && marker <= 0xcf
                                    && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

            if (isFrameHeader)
            {
                if (length < 7 || i + 9 > n)
                    return {};

                return { bigEndian16 (d + i + 7), bigEndian16 (d + i + 5) };
            }

            if (length < 2)
                return {};

            i += 2 + length;
        }

        return {};
    }

    juce::Rectangle<int> gifSize (Bytes d, size_t n)
    {
        if (n < 13)
            return {};

        // JUCE sizes the image by the first image descriptor, so that is what counts.
        size_t i = 13;

        if ((d[10] & 0x80) != 0)
            i += 3u * (1u << ((d[10] & 7) + 1));

        while (i < n)
        {
            if (d[i] == 0x2c)
                return i + 9 <= n ? juce::Rectangle<int> (littleEndian16 (d + i + 5), littleEndian16 (d + i + 7))
                                  : juce::Rectangle<int>();

            if (d[i] != 0x21 || i + 2 > n)
                return {};

            i += 2;   // extension introducer and label, then sub-blocks up to an empty one

            while (i < n && d[i] != 0)
                i += 1u + d[i];

            ++i;
        }

        return {};
    }

    /** The system libpng's simplified reader reports errors by its return value, where the
        framework's loader on this platform would jump into a stale stack frame. */
    juce::Image decodePNG (Bytes data, size_t size)
    {
        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        if (png_image_begin_read_from_memory (&png, data, size) == 0)
            return {};

        const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
        png.format = PNG_FORMAT_BGRA;

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, false);
        juce::HeapBlock<juce::uint8> pixels ((size_t) png.width * png.height * 4);

        if (png_image_finish_read (&png, nullptr, pixels.get(), (png_int_32) (png.width * 4), nullptr) == 0)
        {
            png_image_free (&png);
            return {};
        }

        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto* source = pixels.get() + (size_t) y * png.width * 4;

            for (int x = 0; x < image.getWidth(); ++x, source += 4)
            {
                const auto colour = juce::Colour (source[2], source[1], source[0], source[3]);
                out.setPixelColour (x, y, colour);
            }
        }

        return image;
    }
}

juce::Rectangle<int> PictureDecoder::readDeclaredSize (const void* data, size_t size)
{
    const auto bytes = static_cast<Bytes> (data);

    if (isPNG (bytes, size))   return pngSize (bytes, size);
    if (isJPEG (bytes, size))  return jpegSize (bytes, size);
    if (isGIF (bytes, size))   return gifSize (bytes, size);

    return {};
}

juce::Image PictureDecoder::decode (const void* data, size_t size)
{
    const auto bytes = static_cast<Bytes> (data);
    const auto declared = readDeclaredSize (data, size);

    if (declared.isEmpty() || (juce::int64) declared.getWidth() * declared.getHeight() > maxPixels)
        return {};

    try
    {
        if (isPNG (bytes, size))
            return decodePNG (bytes, size);

        juce::MemoryInputStream in (data, size, false);

        if (isJPEG (bytes, size))
            return juce::JPEGImageFormat().decodeImage (in);

        return juce::GIFImageFormat().decodeImage (in);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
