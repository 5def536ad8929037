#include "PictureDecoder.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <limits>
#include <new>

extern "C"
{
 #include <jpeglib.h>
}

/*  Pictures come from any server, so every decoder here must survive any bytes. The framework's
    own decoders on this platform do not: its JPEG reader lets libjpeg carry on after a fatal
    error (the stack is overwritten), its GIF reader indexes outside its buffers (on every
    picture) and trusts the code size in the data, and its PNG reader jumps into a stale frame
    of the system libpng. So PNG and JPEG go through libpng and libjpeg with error handlers
    that jump back out of them, and GIF through a reader of our own; each shows the stored
    colours as the framework's reader does. Each checks the size its own parser found against
    the limit before taking any memory, and each reads through code of ours that looks at the
    cancellation, the same on every platform.
*/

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

    /** What decoding costs from an allowance of pixels: the picture's own, and whatever more
        the decoder holds meanwhile, in pixels of the allowance. */
    juce::int64 chargeFor (juce::int64 width, juce::int64 height, juce::int64 heldBytes)
    {
        constexpr juce::int64 unit = PictureDecoder::bytesPerChargedPixel;
        return width * height + (heldBytes + unit - 1) / unit;
    }

    bool isAllowedSize (juce::int64 width, juce::int64 height, juce::int64 chargeLimit, juce::int64 heldBytes = 0)
    {
        return width > 0 && height > 0 && width * height <= PictureDecoder::maxPixels
            && chargeFor (width, height, heldBytes) <= chargeLimit;
    }

    //==============================================================================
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

    /** libpng's error handler must not return: this one jumps back to the step that called
        libpng. The steps below hold nothing with a destructor, so the jump skips none. */
    [[noreturn]] void failPNG (png_structp png, png_const_charp)
    {
        png_longjmp (png, 1);
    }

    void ignorePNGWarning (png_structp, png_const_charp) {}

    /** The bytes as libpng reads them: a read past the end, or any read once the cancellation
        is cancelled, ends the decoding with an error. */
    struct PNGInput
    {
        Bytes data;
        size_t size, next = 0;
        const FetchCancellation* cancellation;

        static void read (png_structp png, png_bytep out, size_t wanted)
        {
            auto& self = *static_cast<PNGInput*> (png_get_io_ptr (png));

            if (isCancelled (self.cancellation) || wanted > self.size - self.next)
                png_error (png, "no more data");

            std::memcpy (out, self.data + self.next, wanted);
            self.next += wanted;
        }
    };

    /** Reads the header and asks for the framework's own conversions: 16 bits stripped to 8,
        palettes, small depths and transparency expanded, grey made colour, and no gamma or
        colour correction at all, so the stored values are what shows. */
    bool readPNGHeader (png_structp png, png_infop info, PNGInput& input, bool& hasAlpha)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        png_set_read_fn (png, &input, PNGInput::read);
        png_read_info (png, info);

        const auto bitDepth = png_get_bit_depth (png, info);
        const auto colourType = png_get_color_type (png, info);
        const bool hasTransparency = png_get_valid (png, info, PNG_INFO_tRNS) != 0;
        hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;

        if (bitDepth == 16)
            png_set_strip_16 (png);

        if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 || hasTransparency)
            png_set_expand (png);

        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb (png);

        // The framework's pixels: B, G, R, A in memory here, A, R, G, B where words are big-endian.
       #if JUCE_BIG_ENDIAN
        if (hasAlpha)
            png_set_swap_alpha (png);
        else
            png_set_bgr (png);
       #else
        png_set_bgr (png);
       #endif

        return true;
    }

    /** Reads every row straight into `pixels`, pass by pass for an interlaced picture, looking
        at the cancellation before each row. */
    bool readPNGRows (png_structp png, png_infop info, const juce::Image::BitmapData& pixels,
                      const FetchCancellation* cancellation)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return false;

        const auto passes = png_set_interlace_handling (png);
        png_read_update_info (png, info);

        if (png_get_rowbytes (png, info) != (size_t) pixels.width * (size_t) pixels.pixelStride)
            return false;

        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < pixels.height; ++y)
            {
                if (isCancelled (cancellation))
                    return false;

                png_read_row (png, pixels.getLinePointer (y), nullptr);
            }

        png_read_end (png, nullptr);
        return true;
    }

    juce::Image decodePNG (Bytes data, size_t size, juce::int64 chargeLimit, const FetchCancellation* cancellation)
    {
        PNGInput input { data, size, 0, cancellation };

        // Frees libpng's state however this function is left.
        struct Reader
        {
            png_structp png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failPNG, ignorePNGWarning);
            png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
            ~Reader() { png_destroy_read_struct (&png, &info, nullptr); }
        } reader;

        bool hasAlpha = false;

        if (reader.info == nullptr || ! readPNGHeader (reader.png, reader.info, input, hasAlpha)
            || ! isAllowedSize (png_get_image_width (reader.png, reader.info), png_get_image_height (reader.png, reader.info), chargeLimit))
            return {};

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                           (int) png_get_image_width (reader.png, reader.info), (int) png_get_image_height (reader.png, reader.info), false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // The framework's software image gives no pixels, rather than throwing, when their
        // memory cannot be had.
        if (pixels.data == nullptr || ! readPNGRows (reader.png, reader.info, pixels, cancellation))
            return {};

        if (hasAlpha)
            for (int y = 0; y < pixels.height; ++y)
            {
                if (isCancelled (cancellation))
                    return {};

                auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

                for (int x = 0; x < pixels.width; ++x)
                    pixel[x].premultiply();
            }

        return image;
    }

    //==============================================================================
    /** Each component's horizontal and vertical sampling factors; libjpeg allows 10 components. */
    using JPEGSampling = std::array<std::pair<int, int>, 10>;

    /** What libjpeg holds while it reads a picture that comes in several scans (progressive,
        or components in scans of their own): every 8 x 8 block of coefficients of each
        component, its rows and columns of blocks rounded up to its sampling factors. -1 for
        factors libjpeg refuses. */
    juce::int64 jpegCoefficientBytes (juce::int64 width, juce::int64 height, const JPEGSampling& sampling, int components)
    {
        int maxH = 1, maxV = 1;

        for (int c = 0; c < components; ++c)
        {
            const auto [h, v] = sampling[(size_t) c];

            if (h < 1 || h > 4 || v < 1 || v > 4)
                return -1;

            maxH = juce::jmax (maxH, h);
            maxV = juce::jmax (maxV, v);
        }

        const auto roundUp = [] (juce::int64 value, juce::int64 step) { return (value + step - 1) / step * step; };
        juce::int64 bytes = 0;

        for (int c = 0; c < components; ++c)
        {
            const auto [h, v] = sampling[(size_t) c];
            const auto blocksAcross = (width * h + maxH * DCTSIZE - 1) / (maxH * DCTSIZE);
            const auto blocksDown = (height * v + maxV * DCTSIZE - 1) / (maxV * DCTSIZE);
            bytes += roundUp (blocksAcross, h) * roundUp (blocksDown, v) * (juce::int64) sizeof (JBLOCK);
        }

        return bytes;
    }

    /** A JPEG's headers as libjpeg reads them: stray bytes before a marker are skipped, as
        libjpeg skips them with a warning. */
    struct JPEGLayout
    {
        int width = 0, height = 0;
        juce::int64 wholePictureBytes = 0;   // see jpegCoefficientBytes

        static JPEGLayout read (Bytes d, size_t n)
        {
            JPEGLayout layout;
            bool progressive = false;
            int components = 0;
            JPEGSampling sampling;

            for (size_t i = 2;;)
            {
                while (i < n && d[i] != 0xff)
                    ++i;

                while (i < n && d[i] == 0xff)
                    ++i;   // fill bytes

                if (i >= n)
                    return layout.finish (progressive || components > 1, sampling, components);

                const auto marker = d[i++];

                if (marker == 0x00)
                    continue;   // a stuffed 0xff, skipped like any stray byte

                if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
                    continue;   // markers without a length

                if (marker == 0xd8 || marker == 0xd9 || i + 2 > n)
                    return {};

                const auto length = (size_t) bigEndian16 (d + i);

                if (length < 2 || i + length > n)
                    return {};

                const auto* segment = d + i + 2;
                const bool isFrameHeader = marker >= 0xc0 && marker <= 0xcf
                                        && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

                if (isFrameHeader)
                {
                    components = length >= 8 ? segment[5] : 0;

                    if (layout.width > 0 || components == 0 || components > (int) sampling.size()
                        || length != 8 + 3 * (size_t) components)
                        return {};

                    for (int c = 0; c < components; ++c)
                        sampling[(size_t) c] = { segment[7 + 3 * c] >> 4, segment[7 + 3 * c] & 15 };

                    layout.height = bigEndian16 (segment + 1);
                    layout.width = bigEndian16 (segment + 3);
                    progressive = (marker & 3) == 2;
                }
                else if (marker == 0xda)
                {
                    // The first scan says whether libjpeg must hold the whole picture.
                    if (layout.width == 0 || length < 3)
                        return {};

                    return layout.finish (progressive || segment[0] < components, sampling, components);
                }

                i += length;
            }
        }

        /** Without a first scan, a picture in several components may yet come in several scans,
            so it is charged as if it did. */
        JPEGLayout finish (bool multiScan, const JPEGSampling& sampling, int components)
        {
            wholePictureBytes = multiScan ? jpegCoefficientBytes (width, height, sampling, components) : 0;
            return width > 0 && wholePictureBytes >= 0 ? *this : JPEGLayout();
        }
    };

    /** libjpeg's error handler must not return: this one jumps back to the step that called
        libjpeg. The steps below hold nothing with a destructor, so the jump skips none. */
    struct JPEGErrors
    {
        jpeg_error_mgr manager;
        std::jmp_buf jumpBack;

        [[noreturn]] static void fail (j_common_ptr info)
        {
            std::longjmp (reinterpret_cast<JPEGErrors*> (info->err)->jumpBack, 1);
        }

        static void ignore (j_common_ptr, int) {}
        static void ignore (j_common_ptr) {}
    };

    /** Room for libjpeg's tables and rows of a few blocks, beside the coefficients charged. */
    constexpr juce::int64 jpegWorkingBytes = 16 << 20;

    /** A progressive JPEG may hold any number of scans, each of which decodes the whole picture
        again; real pictures use about ten. */
    constexpr int maxJPEGScans = 256;

    /** libjpeg reports progress per row of blocks while it reads scans and per output row, so
        this sees both a runaway number of scans and a cancel within moments. */
    struct JPEGProgress
    {
        jpeg_progress_mgr manager {};
        const FetchCancellation* cancellation = nullptr;

        static void check (j_common_ptr info)
        {
            const auto& self = *reinterpret_cast<const JPEGProgress*> (info->progress);

            if ((info->is_decompressor && reinterpret_cast<j_decompress_ptr> (info)->input_scan_number > maxJPEGScans)
                || isCancelled (self.cancellation))
                JPEGErrors::fail (info);
        }
    };

    bool createJPEGReader (jpeg_decompress_struct& jpeg, JPEGErrors& errors, JPEGProgress& progress)
    {
        jpeg.err = jpeg_std_error (&errors.manager);
        errors.manager.error_exit = JPEGErrors::fail;
        errors.manager.emit_message = JPEGErrors::ignore;
        errors.manager.output_message = JPEGErrors::ignore;

        if (setjmp (errors.jumpBack) != 0)
            return false;

        jpeg_create_decompress (&jpeg);

        progress.manager.progress_monitor = JPEGProgress::check;
        jpeg.progress = &progress.manager;
        return true;
    }

    bool readJPEGHeader (jpeg_decompress_struct& jpeg, JPEGErrors& errors, Bytes data, size_t size)
    {
        if (setjmp (errors.jumpBack) != 0)
            return false;

        // Older libjpegs take the buffer as non-const; none writes to it.
        jpeg_mem_src (&jpeg, const_cast<unsigned char*> (data), (unsigned long) size);

        if (jpeg_read_header (&jpeg, TRUE) != JPEG_HEADER_OK)
            return false;

        jpeg.out_color_space = JCS_RGB;
        jpeg_calc_output_dimensions (&jpeg);
        return jpeg.output_components == 3;
    }

    /** Reads every row into `pixels` (lineStride bytes apart, pixelStride bytes per pixel). A
        picture whose data ends early is finished in grey by libjpeg, as other readers show it. */
    bool readJPEGRows (jpeg_decompress_struct& jpeg, JPEGErrors& errors, juce::uint8* pixels,
                       int lineStride, int pixelStride)
    {
        if (setjmp (errors.jumpBack) != 0)
            return false;

        if (! jpeg_start_decompress (&jpeg))
            return false;

        auto row = (*jpeg.mem->alloc_sarray) (reinterpret_cast<j_common_ptr> (&jpeg), JPOOL_IMAGE, jpeg.output_width * 3, 1);

        while (jpeg.output_scanline < jpeg.output_height)
        {
            const auto y = jpeg.output_scanline;

            if (jpeg_read_scanlines (&jpeg, row, 1) != 1)
                return false;

            const auto* source = row[0];
            auto* dest = pixels + (size_t) y * (size_t) lineStride;

            for (JDIMENSION x = 0; x < jpeg.output_width; ++x, source += 3, dest += pixelStride)
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0xff, source[0], source[1], source[2]);
        }

        jpeg_finish_decompress (&jpeg);
        return true;
    }

    juce::Image decodeJPEG (Bytes data, size_t size, juce::int64 chargeLimit, const FetchCancellation* cancellation)
    {
        JPEGErrors errors;
        jpeg_decompress_struct jpeg {};
        JPEGProgress progress;
        progress.cancellation = cancellation;

        // Frees libjpeg's state however this function is left, a failed allocation included.
        struct Reader
        {
            jpeg_decompress_struct& state;
            ~Reader() { jpeg_destroy_decompress (&state); }
        } reader { jpeg };

        if (! (createJPEGReader (jpeg, errors, progress) && readJPEGHeader (jpeg, errors, data, size)))
            return {};

        // Charged for what libjpeg itself found, whatever the scan of the headers said.
        JPEGSampling sampling;

        for (int c = 0; c < jpeg.num_components && c < (int) sampling.size(); ++c)
            sampling[(size_t) c] = { jpeg.comp_info[c].h_samp_factor, jpeg.comp_info[c].v_samp_factor };

        const bool multiScan = jpeg.progressive_mode || jpeg.comps_in_scan < jpeg.num_components;
        const auto heldBytes = multiScan ? jpegCoefficientBytes (jpeg.image_width, jpeg.image_height, sampling, jpeg.num_components) : 0;

        if (heldBytes < 0 || ! isAllowedSize (jpeg.output_width, jpeg.output_height, chargeLimit, heldBytes))
            return {};

        // libjpeg fails, rather than takes more, should it ever want beyond what was charged.
        // long is 32 bits on Windows.
        jpeg.mem->max_memory_to_use = (long) juce::jmin (heldBytes + jpegWorkingBytes, (juce::int64) std::numeric_limits<long>::max());

        juce::Image image (juce::Image::RGB, (int) jpeg.output_width, (int) jpeg.output_height, false);
        bool complete = false;

        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            complete = pixels.data != nullptr
                    && readJPEGRows (jpeg, errors, pixels.data, pixels.lineStride, pixels.pixelStride);
        }

        return complete ? image : juce::Image();
    }

    //==============================================================================
    /** Walks a GIF up to its first image, the one the framework shows: the same walk serves
        for the declared size and for decoding, so the size checked is the size decoded. */
    struct GIFLayout
    {
        size_t globalPalette = 0;     // offset of the global colour table, 0 if none
        int globalColours = 0;
        int transparentIndex = -1;    // from a graphic control extension before the image
        size_t descriptor = 0;        // offset of the image descriptor, 0 if none

        int getWidth (Bytes d) const   { return littleEndian16 (d + descriptor + 5); }
        int getHeight (Bytes d) const  { return littleEndian16 (d + descriptor + 7); }

        static GIFLayout read (Bytes d, size_t n)
        {
            GIFLayout layout;

            if (n < 13 || littleEndian16 (d + 6) == 0 || littleEndian16 (d + 8) == 0)
                return layout;

            size_t i = 13;

            if ((d[10] & 0x80) != 0)
            {
                layout.globalPalette = i;
                layout.globalColours = 2 << (d[10] & 7);
                i += 3u * (size_t) layout.globalColours;
            }

            while (i < n)
            {
                const auto block = d[i++];

                if (block == ',')
                {
                    if (i + 9 <= n)
                        layout.descriptor = i - 1;

                    return layout;
                }

                if (block == ';')
                    return layout;

                if (block != '!')
                    continue;   // stray bytes between blocks are skipped, as the framework does

                if (i >= n)
                    return layout;

                const auto label = d[i++];

                // Data sub-blocks up to an empty one; the first of a graphic control
                // extension says whether a colour is transparent.
                for (bool first = true; i < n; first = false)
                {
                    const auto length = (size_t) d[i++];

                    if (length == 0)
                        break;

                    if (i + length > n)
                        return layout;

                    if (first && label == 0xf9 && length >= 4 && (d[i] & 1) != 0)
                        layout.transparentIndex = d[i + 3];

                    i += length;
                }
            }

            return layout;
        }
    };

    /** Reads variable-width codes, least significant bit first, across the data sub-blocks. */
    class GIFCodeReader
    {
    public:
        GIFCodeReader (Bytes d, size_t n, size_t start) : data (d), size (n), next (start) {}

        /** The next code, or -1 when the data has run out. */
        int read (int numBits)
        {
            while (bitsHeld < numBits)
            {
                if (blockLeft == 0)
                {
                    if (ended || next >= size || data[next] == 0)
                    {
                        ended = true;
                        return -1;
                    }

                    blockLeft = data[next++];
                }

                if (next >= size)
                {
                    ended = true;
                    return -1;
                }

                held |= (juce::uint32) data[next++] << bitsHeld;
                bitsHeld += 8;
                --blockLeft;
            }

            const auto code = (int) (held & ((1u << numBits) - 1));
            held >>= numBits;
            bitsHeld -= numBits;
            return code;
        }

    private:
        Bytes data;
        size_t size, next;
        size_t blockLeft = 0;
        juce::uint32 held = 0;
        int bitsHeld = 0;
        bool ended = false;
    };

    /** Puts decoded colour indices into the picture's rows, in interlaced order if asked. */
    class GIFPixelWriter
    {
    public:
        GIFPixelWriter (const juce::Image::BitmapData& p, const juce::PixelARGB* colours, bool interlaced)
            : pixels (p), palette (colours), yStep (interlaced ? 8 : 1), pass (interlaced ? 0 : 3)
        {
        }

        bool isFull() const noexcept { return y >= pixels.height; }

        void write (juce::uint8 index)
        {
            auto* pixel = pixels.getPixelPointer (x, y);

            if (pixels.pixelFormat == juce::Image::ARGB)
                reinterpret_cast<juce::PixelARGB*> (pixel)->set (palette[index]);
            else
                reinterpret_cast<juce::PixelRGB*> (pixel)->set (palette[index]);

            if (++x < pixels.width)
                return;

            x = 0;
            y += yStep;

            // Interlaced rows come in four passes: every 8th from 0, every 8th from 4,
            // every 4th from 2, every 2nd from 1.
            while (y >= pixels.height && pass < 3)
            {
                static constexpr int starts[] = { 4, 2, 1 };
                static constexpr int steps[] = { 8, 4, 2 };
                y = starts[pass];
                yStep = steps[pass];
                ++pass;
            }
        }

    private:
        const juce::Image::BitmapData& pixels;
        const juce::PixelARGB* palette;
        int x = 0, y = 0, yStep, pass;
    };

    juce::Image decodeGIF (Bytes d, size_t n, juce::int64 chargeLimit, const FetchCancellation* cancellation)
    {
        if (! (startsWith (d, n, { 'G', 'I', 'F', '8', '7', 'a' }) || startsWith (d, n, { 'G', 'I', 'F', '8', '9', 'a' })))
            return {};

        const auto layout = GIFLayout::read (d, n);

        if (layout.descriptor == 0)
            return {};

        const auto width = layout.getWidth (d), height = layout.getHeight (d);

        if (! isAllowedSize (width, height, chargeLimit))
            return {};

        juce::PixelARGB palette[256];

        for (auto& colour : palette)
            colour.setARGB (0xff, 0, 0, 0);

        const auto readColours = [&] (size_t offset, int count)
        {
            for (int i = 0; i < count && offset + 3 <= n; ++i, offset += 3)
            {
                palette[i].setARGB (0xff, d[offset], d[offset + 1], d[offset + 2]);
            }
        };

        readColours (layout.globalPalette, layout.globalPalette != 0 ? layout.globalColours : 0);

        const auto flags = d[layout.descriptor + 9];
        auto dataStart = layout.descriptor + 10;

        if ((flags & 0x80) != 0)
        {
            const auto localColours = 2 << (flags & 7);
            readColours (dataStart, localColours);
            dataStart += 3u * (size_t) localColours;
        }

        const bool hasTransparency = layout.transparentIndex >= 0;

        if (hasTransparency)
            palette[layout.transparentIndex].setARGB (0, 0, 0, 0);

        // Cleared, so whatever the data leaves out is blank rather than old memory.
        juce::Image image (hasTransparency ? juce::Image::ARGB : juce::Image::RGB, width, height, true);

        if (dataStart >= n)
            return image;

        // LZW: codes start one bit wider than the stated minimum, and grow to 12 bits.
        const int minimumCodeSize = d[dataStart];

        if (minimumCodeSize < 1 || minimumCodeSize > 8)
            return {};

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        if (pixels.data == nullptr)
            return {};

        GIFPixelWriter writer (pixels, palette, (flags & 0x40) != 0);
        GIFCodeReader reader (d, n, dataStart + 1);

        constexpr int maxCodes = 4096;
        const int clearCode = 1 << minimumCodeSize, endCode = clearCode + 1;

        // Each code's string is its prefix code's string plus one index; a prefix is always
        // an earlier code, so following prefixes ends within maxCodes steps.
        juce::HeapBlock<juce::uint16> prefix (maxCodes);
        juce::HeapBlock<juce::uint8> suffix (maxCodes), first (maxCodes), string (maxCodes);

        for (int code = 0; code < clearCode; ++code)
        {
            prefix[code] = 0;
            suffix[code] = first[code] = (juce::uint8) code;
        }

        int codeSize = minimumCodeSize + 1, nextCode = endCode + 1, previous = -1;

        for (juce::uint32 step = 0; ! writer.isFull(); ++step)
        {
            // A code gives at most 4096 pixels, so this looks every 256 K pixels at most: every
            // 26 rows of a picture 10,000 wide.
            if ((step & 63) == 0 && isCancelled (cancellation))
                return {};

            const auto code = reader.read (codeSize);

            if (code < 0 || code == endCode)
                break;

            if (code == clearCode)
            {
                codeSize = minimumCodeSize + 1;
                nextCode = endCode + 1;
                previous = -1;
                continue;
            }

            // Only a code already in the table, or the one about to be added, can follow.
            if (code > nextCode || (code == nextCode && previous < 0) || (previous < 0 && code >= clearCode))
                break;

            if (previous >= 0 && nextCode < maxCodes)
            {
                prefix[nextCode] = (juce::uint16) previous;
                first[nextCode] = first[previous];
                suffix[nextCode] = code == nextCode ? first[previous] : first[code];
                ++nextCode;
            }

            // Wider as soon as the next entry would not fit: with one-bit pictures that is
            // already after the first code.
            if (nextCode >= (1 << codeSize) && codeSize < 12)
                ++codeSize;

            int length = 0;

            for (int c = code; ; c = prefix[c])
            {
                string[length++] = suffix[c];

                if (c < clearCode)
                    break;
            }

            while (length > 0 && ! writer.isFull())
                writer.write (string[--length]);

            previous = code;
        }

        return image;
    }
}

juce::Rectangle<int> PictureDecoder::readDeclaredSize (const void* data, size_t size)
{
    const auto bytes = static_cast<Bytes> (data);

    if (isPNG (bytes, size))
        return pngSize (bytes, size);

    if (isJPEG (bytes, size))
    {
        const auto layout = JPEGLayout::read (bytes, size);
        return { layout.width, layout.height };
    }

    if (isGIF (bytes, size))
    {
        const auto layout = GIFLayout::read (bytes, size);
        return layout.descriptor != 0 ? juce::Rectangle<int> (layout.getWidth (bytes), layout.getHeight (bytes))
                                      : juce::Rectangle<int>();
    }

    return {};
}

juce::int64 PictureDecoder::readCharge (const void* data, size_t size)
{
    const auto bytes = static_cast<Bytes> (data);
    const auto declared = readDeclaredSize (data, size);
    const auto heldBytes = isJPEG (bytes, size) ? JPEGLayout::read (bytes, size).wholePictureBytes : 0;

    return isAllowedSize (declared.getWidth(), declared.getHeight(), std::numeric_limits<juce::int64>::max(), heldBytes)
             ? chargeFor (declared.getWidth(), declared.getHeight(), heldBytes)
             : 0;
}

juce::Image PictureDecoder::decode (const void* data, size_t size, juce::int64 chargeLimit,
                                    const FetchCancellation* cancellation)
{
    const auto bytes = static_cast<Bytes> (data);
    const auto charge = readCharge (data, size);

    if (charge <= 0 || charge > chargeLimit)
        return {};

    try
    {
        if (isPNG (bytes, size))
            return decodePNG (bytes, size, chargeLimit, cancellation);

        if (isJPEG (bytes, size))
            return decodeJPEG (bytes, size, chargeLimit, cancellation);

        return decodeGIF (bytes, size, chargeLimit, cancellation);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
