#pragma once

// Pictures made to order for the decoder and loader tests: intact ones with every pixel known,
// and damaged or lying ones of the kinds a hostile server sends.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace PictureBuilders
{
    using Bytes = std::vector<juce::uint8>;

    inline Bytes corpusFile (const juce::String& name)
    {
        juce::MemoryBlock block;
        juce::File (BREVANE_SOURCE_DIR).getChildFile ("Tests/fuzz/corpus/PictureDecoderFuzzer").getChildFile (name).loadFileAsData (block);
        const auto* data = static_cast<const juce::uint8*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    inline Bytes truncated (Bytes bytes, size_t size)
    {
        bytes.resize (size);
        return bytes;
    }

    inline void append16 (Bytes& out, int value, bool bigEndian)
    {
        const auto high = (juce::uint8) (value >> 8), low = (juce::uint8) value;
        out.insert (out.end(), bigEndian ? std::initializer_list<juce::uint8> { high, low }
                                         : std::initializer_list<juce::uint8> { low, high });
    }

    inline void append32 (Bytes& out, juce::uint32 value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((juce::uint8) (value >> shift));
    }

    inline Bytes written (juce::ImageFileFormat& format, const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        const auto* data = static_cast<const juce::uint8*> (out.getData());
        return Bytes (data, data + out.getDataSize());
    }

    /** Every pixel different, with alpha varying too if the format has it. */
    inline juce::Image makeTestCard (juce::Image::PixelFormat format, int width, int height)
    {
        juce::Image image (format, width, height, true);
        juce::Random random (42);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) random.nextInt (256),
                                                      format == juce::Image::ARGB ? (juce::uint8) ((x + y) * 9) : (juce::uint8) 255));

        return image;
    }

    inline juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc = 0)
    {
        crc = ~crc;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }

        return ~crc;
    }

    inline void appendChunk (Bytes& png, const char* type, const Bytes& content)
    {
        append32 (png, (juce::uint32) content.size());
        Bytes typed (type, type + 4);
        typed.insert (typed.end(), content.begin(), content.end());
        png.insert (png.end(), typed.begin(), typed.end());
        append32 (png, crc32 (typed.data(), typed.size()));
    }

    /** A well-formed PNG header for any size, with one row of image data: enough for a
        decoder that trusts the header to set about allocating the whole picture. */
    inline Bytes pngClaiming (juce::uint32 width, juce::uint32 height)
    {
        Bytes png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        Bytes header;
        append32 (header, width);
        append32 (header, height);
        header.insert (header.end(), { 8, 6, 0, 0, 0 });
        appendChunk (png, "IHDR", header);
        appendChunk (png, "IDAT", { 0x78, 0x9c, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01 });
        appendChunk (png, "IEND", {});
        return png;
    }

    /** The start of a baseline JPEG whose frame header claims any size. */
    inline Bytes jpegClaiming (int width, int height)
    {
        auto jpeg = corpusFile ("plain.jpg");

        for (size_t i = 2; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0)
            {
                jpeg[i + 5] = (juce::uint8) (height >> 8);
                jpeg[i + 6] = (juce::uint8) height;
                jpeg[i + 7] = (juce::uint8) (width >> 8);
                jpeg[i + 8] = (juce::uint8) width;
                return jpeg;
            }

        ADD_FAILURE() << "plain.jpg has no baseline frame header";
        return jpeg;
    }


    /** Writes GIFs the way encoders do, so the reader is checked against pictures whose
        every colour index is known, including the long ones that fill the code table. */
    struct GIFPicture
    {
        int width = 1, height = 1;
        int minimumCodeSize = 8;
        bool interlaced = false;
        int transparentIndex = -1;
        bool clearWhenTableIsFull = false;
        int badCodeAt = -1;                 // writes a code the table cannot hold yet instead
        std::vector<juce::uint8> indices;   // row by row, top to bottom

        juce::Colour colourOf (int index) const
        {
            if (index == transparentIndex)
                return juce::Colours::transparentBlack;

            return juce::Colour ((juce::uint8) index, (juce::uint8) (255 - index), (juce::uint8) (index * 3));
        }

        Bytes encode() const
        {
            Bytes gif { 'G', 'I', 'F', '8', '9', 'a' };
            append16 (gif, width, false);
            append16 (gif, height, false);
            const int colourBits = juce::jmax (1, minimumCodeSize);
            gif.insert (gif.end(), { (juce::uint8) (0x80 | (colourBits - 1)), 0, 0 });

            for (int i = 0; i < (1 << colourBits); ++i)
            {
                const auto colour = colourOf (i);
                gif.insert (gif.end(), { colour.getRed(), colour.getGreen(), colour.getBlue() });
            }

            if (transparentIndex >= 0)
                gif.insert (gif.end(), { 0x21, 0xf9, 4, 1, 0, 0, (juce::uint8) transparentIndex, 0 });

            gif.push_back (',');
            append16 (gif, 0, false);
            append16 (gif, 0, false);
            append16 (gif, width, false);
            append16 (gif, height, false);
            gif.push_back (interlaced ? 0x40 : 0);
            gif.push_back ((juce::uint8) minimumCodeSize);

            const auto codes = compress (inTransmissionOrder());

            for (size_t i = 0; i < codes.size(); i += 255)
            {
                const auto count = juce::jmin ((size_t) 255, codes.size() - i);
                gif.push_back ((juce::uint8) count);
                gif.insert (gif.end(), codes.begin() + (long) i, codes.begin() + (long) (i + count));
            }

            gif.insert (gif.end(), { 0, ';' });
            return gif;
        }

        std::vector<juce::uint8> inTransmissionOrder() const
        {
            if (! interlaced)
                return indices;

            std::vector<juce::uint8> ordered;

            for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = start; y < height; y += step)
                    ordered.insert (ordered.end(), indices.begin() + y * width, indices.begin() + (y + 1) * width);

            return ordered;
        }

        Bytes compress (const std::vector<juce::uint8>& input) const
        {
            const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;
            std::map<std::pair<int, int>, int> table;
            int nextCode = endCode + 1;

            Bytes out;
            juce::uint32 held = 0;
            int bitsHeld = 0;
            int codesWritten = 0;

            // The reader adds each entry one code later than the writer, so a code is written
            // as wide as the reader's table is when it reads it.
            const auto put = [&] (int code)
            {
                int codeWidth = minimumCodeSize + 1;

                while (codeWidth < 12 && nextCode - 1 >= (1 << codeWidth))
                    ++codeWidth;

                if (codesWritten++ == badCodeAt)
                    code = (1 << codeWidth) - 1;

                held |= (juce::uint32) code << bitsHeld;
                bitsHeld += codeWidth;

                for (; bitsHeld >= 8; bitsHeld -= 8, held >>= 8)
                    out.push_back ((juce::uint8) held);
            };

            put (clearCode);
            int current = -1;

            for (auto index : input)
            {
                if (current < 0)
                {
                    current = index;
                    continue;
                }

                if (auto found = table.find ({ current, index }); found != table.end())
                {
                    current = found->second;
                    continue;
                }

                put (current);

                if (nextCode < 4096)
                {
                    table[{ current, index }] = nextCode++;
                }
                else if (clearWhenTableIsFull)
                {
                    put (clearCode);
                    table.clear();
                    nextCode = endCode + 1;
                }

                current = index;
            }

            if (current >= 0)
                put (current);

            put (endCode);

            if (bitsHeld > 0)
                out.push_back ((juce::uint8) held);

            return out;
        }

        juce::Image expected() const
        {
            juce::Image image (transparentIndex >= 0 ? juce::Image::ARGB : juce::Image::RGB, width, height, true);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixelAt (x, y, colourOf (indices[(size_t) (y * width + x)]));

            return image;
        }
    };

    /** Where the image descriptor starts in a GIF from GIFPicture (whose colours and
        extensions hold no ',' for these sizes). */
    inline size_t imageDescriptorOffset (const Bytes& gif)
    {
        return (size_t) (std::find (gif.begin() + 13, gif.end(), (juce::uint8) ',') - gif.begin());
    }

    inline GIFPicture makeGIF (int width, int height, int minimumCodeSize, bool noisy)
    {
        GIFPicture gif;
        gif.width = width;
        gif.height = height;
        gif.minimumCodeSize = minimumCodeSize;
        juce::Random random (7);
        const int colours = 1 << minimumCodeSize;

        for (int i = 0; i < width * height; ++i)
            gif.indices.push_back ((juce::uint8) (noisy ? random.nextInt (colours) : (i / width + i / 3) % colours));

        return gif;
    }
}
