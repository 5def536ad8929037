#pragma once

// Pictures made to order for the decoder and loader tests: intact ones with every pixel known,
// and damaged or lying ones of the kinds a hostile server sends.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <map>
#include <string>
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

    /** PNGs of any colour type and depth, interlaced or not, with any chunks before the image
        data, written sample by sample. */
    struct PNGPicture
    {
        enum ColourType { grey = 0, rgb = 2, palette = 3, greyAlpha = 4, rgba = 6 };

        int width = 1, height = 1;
        ColourType colourType = rgb;
        int bitDepth = 8;
        bool interlaced = false;
        std::vector<juce::uint16> samples;                    // row by row, channel by channel
        std::vector<std::pair<std::string, Bytes>> chunks;    // PLTE, tRNS, gAMA and so on

        int channels() const
        {
            return colourType == rgb ? 3 : colourType == greyAlpha ? 2 : colourType == rgba ? 4 : 1;
        }

        Bytes encode() const
        {
            Bytes png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
            appendChunk (png, "IHDR", header (width, height, bitDepth, colourType, interlaced));

            for (const auto& [type, content] : chunks)
                appendChunk (png, type.c_str(), content);

            const auto raw = scanlines();
            auto packedSize = compressBound ((uLong) raw.size());
            Bytes packed (packedSize);
            EXPECT_EQ (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9), Z_OK);
            packed.resize (packedSize);

            appendChunk (png, "IDAT", packed);
            appendChunk (png, "IEND", {});
            return png;
        }

        static Bytes header (juce::uint32 w, juce::uint32 h, int depth, int type, bool interlace)
        {
            Bytes content;
            append32 (content, w);
            append32 (content, h);
            content.insert (content.end(), { (juce::uint8) depth, (juce::uint8) type, 0, 0, (juce::uint8) (interlace ? 1 : 0) });
            return content;
        }

        /** The seven passes' first column and row and their steps; one pass of every pixel when not interlaced. */
        static std::vector<std::array<int, 4>> passes (bool interlace)
        {
            if (! interlace)
                return { { 0, 0, 1, 1 } };

            return { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        }

        /** Each row of each pass: a filter byte of none, then the samples packed high bits first. */
        Bytes scanlines() const
        {
            Bytes raw;

            for (const auto& [x0, y0, dx, dy] : passes (interlaced))
            {
                if (x0 >= width)
                    continue;

                for (int y = y0; y < height; y += dy)
                {
                    raw.push_back (0);
                    int bitsHeld = 0;
                    juce::uint32 held = 0;

                    for (int x = x0; x < width; x += dx)
                        for (int c = 0; c < channels(); ++c)
                        {
                            held = (held << bitDepth) | samples[(size_t) ((y * width + x) * channels() + c)];

                            for (bitsHeld += bitDepth; bitsHeld >= 8; bitsHeld -= 8)
                                raw.push_back ((juce::uint8) (held >> (bitsHeld - 8)));
                        }

                    if (bitsHeld > 0)
                        raw.push_back ((juce::uint8) (held << (8 - bitsHeld)));
                }
            }

            return raw;
        }
    };

    /** Every sample different from its neighbours, over the whole range of the depth, with
        16-bit samples whose low byte is as often high as low (so stripping and rounding to 8
        bits give different pictures). A palette picture gets 2^depth colours. */
    inline PNGPicture makePNG (PNGPicture::ColourType colourType, int bitDepth, bool interlaced = false)
    {
        PNGPicture png;
        png.width = 13;
        png.height = 11;
        png.colourType = colourType;
        png.bitDepth = bitDepth;
        png.interlaced = interlaced;
        juce::Random random (23);
        const auto top = (1 << bitDepth) - 1;

        for (int i = 0; i < png.width * png.height * png.channels(); ++i)
            png.samples.push_back ((juce::uint16) (i == 0 ? 0 : i == 1 ? top : random.nextInt (top + 1)));

        if (colourType == PNGPicture::palette)
        {
            Bytes colours;

            for (int i = 0; i <= top; ++i)
                colours.insert (colours.end(), { (juce::uint8) (i * 37), (juce::uint8) (255 - i * 11), (juce::uint8) (i * 101) });

            png.chunks.push_back ({ "PLTE", colours });
        }

        return png;
    }

    /** A PNG of width x height samples of zero at the given depth and colour type, small
        whatever its size: each row is compressed once and repeated, the compressor emptied
        after it. Its pixels take seconds to decode when there are 100 million of them. */
    inline Bytes hugePNG (int width, int height, int bitDepth, PNGPicture::ColourType colourType, bool interlaced)
    {
        PNGPicture shape;
        shape.colourType = colourType;
        Bytes stream { 0x78, 0x01 };
        auto adler = adler32 (0, nullptr, 0);

        for (const auto& [x0, y0, dx, dy] : PNGPicture::passes (interlaced))
        {
            if (x0 >= width || y0 >= height)
                continue;

            const auto columns = (width - x0 + dx - 1) / dx;
            Bytes row (1 + ((size_t) columns * (size_t) shape.channels() * (size_t) bitDepth + 7) / 8, 0);

            z_stream z {};
            EXPECT_EQ (deflateInit2 (&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
            Bytes packed (deflateBound (&z, (uLong) row.size()) + 64);
            z.next_in = row.data();
            z.avail_in = (uInt) row.size();
            z.next_out = packed.data();
            z.avail_out = (uInt) packed.size();
            EXPECT_EQ (deflate (&z, Z_FULL_FLUSH), Z_OK);
            packed.resize (packed.size() - z.avail_out);
            deflateEnd (&z);

            const auto rowAdler = adler32 (adler32 (0, nullptr, 0), row.data(), (uInt) row.size());

            for (int y = y0; y < height; y += dy)
            {
                stream.insert (stream.end(), packed.begin(), packed.end());
                adler = adler32_combine (adler, rowAdler, (z_off_t) row.size());
            }
        }

        stream.insert (stream.end(), { 0x03, 0x00 });   // an empty last block
        append32 (stream, (juce::uint32) adler);

        Bytes png { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        appendChunk (png, "IHDR", PNGPicture::header ((juce::uint32) width, (juce::uint32) height, bitDepth, colourType, interlaced));
        appendChunk (png, "IDAT", stream);
        appendChunk (png, "IEND", {});
        return png;
    }

    /** The JPEG with its frame header (baseline or progressive) claiming another size. */
    inline Bytes withFrameSize (Bytes jpeg, int width, int height)
    {
        for (size_t i = 2; i + 9 < jpeg.size(); ++i)
            if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2))
            {
                jpeg[i + 5] = (juce::uint8) (height >> 8);
                jpeg[i + 6] = (juce::uint8) height;
                jpeg[i + 7] = (juce::uint8) (width >> 8);
                jpeg[i + 8] = (juce::uint8) width;
                return jpeg;
            }

        ADD_FAILURE() << "no frame header";
        return jpeg;
    }

    /** The start of a baseline JPEG whose frame header claims any size. */
    inline Bytes jpegClaiming (int width, int height)
    {
        return withFrameSize (corpusFile ("plain.jpg"), width, height);
    }

    /** A GIF's data as sub-blocks of up to 255 bytes, then the empty one that ends them. */
    inline void appendSubBlocks (Bytes& gif, const Bytes& data)
    {
        for (size_t i = 0; i < data.size(); i += 255)
        {
            const auto count = juce::jmin ((size_t) 255, data.size() - i);
            gif.push_back ((juce::uint8) count);
            gif.insert (gif.end(), data.begin() + (long) i, data.begin() + (long) (i + count));
        }

        gif.push_back (0);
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
        bool localPalette = false;          // colours of the image's own, beside different global ones
        bool animated = false;              // a looping animation: a second frame follows
        std::vector<juce::uint8> indices;   // row by row, top to bottom

        static juce::Colour globalColour (int index)
        {
            return juce::Colour ((juce::uint8) index, (juce::uint8) (255 - index), (juce::uint8) (index * 3));
        }

        static juce::Colour localColour (int index)
        {
            return juce::Colour ((juce::uint8) (255 - index), (juce::uint8) (index * 5), (juce::uint8) index);
        }

        juce::Colour colourOf (int index) const
        {
            if (index == transparentIndex)
                return juce::Colours::transparentBlack;

            return localPalette ? localColour (index) : globalColour (index);
        }

        void appendColours (Bytes& gif, juce::Colour (*colour) (int)) const
        {
            for (int i = 0; i < (1 << juce::jmax (1, minimumCodeSize)); ++i)
                gif.insert (gif.end(), { colour (i).getRed(), colour (i).getGreen(), colour (i).getBlue() });
        }

        void appendImage (Bytes& gif, const std::vector<juce::uint8>& frameIndices, bool ownColours) const
        {
            const int colourBits = juce::jmax (1, minimumCodeSize);
            gif.push_back (',');
            append16 (gif, 0, false);
            append16 (gif, 0, false);
            append16 (gif, width, false);
            append16 (gif, height, false);
            gif.push_back ((juce::uint8) ((interlaced ? 0x40 : 0) | (ownColours ? 0x80 | (colourBits - 1) : 0)));

            if (ownColours)
                appendColours (gif, localColour);

            gif.push_back ((juce::uint8) minimumCodeSize);
            const auto codes = compress (frameIndices);

            appendSubBlocks (gif, codes);
        }

        Bytes encode() const
        {
            Bytes gif { 'G', 'I', 'F', '8', '9', 'a' };
            append16 (gif, width, false);
            append16 (gif, height, false);
            const int colourBits = juce::jmax (1, minimumCodeSize);
            gif.insert (gif.end(), { (juce::uint8) (0x80 | (colourBits - 1)), 0, 0 });
            appendColours (gif, globalColour);

            if (animated)
            {
                gif.insert (gif.end(), { 0x21, 0xff, 11 });
                gif.insert (gif.end(), { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0 });
            }

            if (transparentIndex >= 0 || animated)
                gif.insert (gif.end(), { 0x21, 0xf9, 4, (juce::uint8) (transparentIndex >= 0 ? 1 : 0), (juce::uint8) (animated ? 10 : 0), 0,
                                         (juce::uint8) juce::jmax (0, transparentIndex), 0 });

            appendImage (gif, inTransmissionOrder (indices), localPalette);

            if (animated)
            {
                // A frame of other colours, with no transparency, that must not show.
                auto second = indices;

                for (auto& index : second)
                    index = (juce::uint8) ((index + 1) % (1 << colourBits));

                gif.insert (gif.end(), { 0x21, 0xf9, 4, 0, 10, 0, 0, 0 });
                appendImage (gif, inTransmissionOrder (second), false);
            }

            gif.push_back (';');
            return gif;
        }

        std::vector<juce::uint8> inTransmissionOrder (const std::vector<juce::uint8>& rows) const
        {
            if (! interlaced)
                return rows;

            std::vector<juce::uint8> ordered;

            for (auto [start, step] : { std::pair { 0, 8 }, { 4, 8 }, { 2, 4 }, { 1, 2 } })
                for (int y = start; y < height; y += step)
                    ordered.insert (ordered.end(), rows.begin() + y * width, rows.begin() + (y + 1) * width);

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

    /** A GIF of width x height pixels of colour 0, small whatever its size: its codes name ever
        longer runs until the code table is full, then the longest run again and again. Its
        pixels take seconds to decode when there are 100 million of them. */
    inline Bytes hugeGIF (int width, int height)
    {
        Bytes gif { 'G', 'I', 'F', '8', '9', 'a' };
        append16 (gif, width, false);
        append16 (gif, height, false);
        gif.insert (gif.end(), { 0x87, 0, 0 });

        for (int i = 0; i < 256; ++i)
            gif.insert (gif.end(), { (juce::uint8) i, 0, 0 });

        gif.push_back (',');
        append16 (gif, 0, false);
        append16 (gif, 0, false);
        append16 (gif, width, false);
        append16 (gif, height, false);
        gif.insert (gif.end(), { 0, 8 });

        // Codes as wide as the reader's table is when it reads them: 256 clears, 258 is the
        // first entry, and code k stands for k - 256 zeros.
        Bytes codes;
        juce::uint32 held = 0;
        int bitsHeld = 0, codeSize = 9, nextCode = 258;

        const auto put = [&] (int code)
        {
            held |= (juce::uint32) code << bitsHeld;

            for (bitsHeld += codeSize; bitsHeld >= 8; bitsHeld -= 8, held >>= 8)
                codes.push_back ((juce::uint8) held);
        };

        put (256);
        put (0);

        for (juce::int64 pixels = 1; pixels < (juce::int64) width * height;)
        {
            const auto code = juce::jmin (nextCode, 4095);
            put (code);
            pixels += code - 256;
            nextCode = juce::jmin (nextCode + 1, 4096);

            if (nextCode >= (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }

        put (257);

        if (bitsHeld > 0)
            codes.push_back ((juce::uint8) held);

        appendSubBlocks (gif, codes);
        gif.push_back (';');
        return gif;
    }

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
