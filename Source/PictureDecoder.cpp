#include "PictureDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>   // jpeglib.h needs FILE and size_t declared first
#include <cstring>
#include <new>
#include <optional>

extern "C"
{
 #include <jpeglib.h>
}

/*  Pictures come from any server, so every decoder here must survive any bytes. The framework's
    own decoders on this platform do not: its JPEG reader lets libjpeg carry on after a fatal
    error (the stack is overwritten), its GIF reader indexes outside its buffers (on every
    picture) and trusts the code size in the data, and its PNG reader jumps into a stale frame
    of the system libpng. So PNG goes through libpng's simplified reader, JPEG through libjpeg
    with an error handler that jumps back out of it, and GIF through a reader of our own.
    Each checks the size its own parser found against the limit before taking any memory.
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

    bool isAllowedSize (juce::int64 width, juce::int64 height, juce::int64 pixelLimit)
    {
        return width > 0 && height > 0 && width * height <= juce::jmin (pixelLimit, PictureDecoder::maxPixels);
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

   #if defined (__GLIBC__)
    /** The bytes as a stream that runs dry once the cancellation is cancelled: libpng's
        simplified reader has no row callback, but it reads its input as it goes, so the next
        read after a cancel ends the decoding with a read error. */
    class CancellableBytes final
    {
    public:
        CancellableBytes (Bytes d, size_t n, const FetchCancellation& c) : data (d), size (n), cancellation (c)
        {
            cookie_io_functions_t functions {};
            functions.read = read;
            stream = fopencookie (this, "rb", functions);
        }

        ~CancellableBytes()
        {
            if (stream != nullptr)
                fclose (stream);
        }

        FILE* get() const noexcept { return stream; }

    private:
        static ssize_t read (void* cookie, char* buffer, size_t wanted)
        {
            auto& self = *static_cast<CancellableBytes*> (cookie);

            if (self.cancellation.isCancelled())
                return -1;

            const auto count = juce::jmin (wanted, self.size - self.next);
            std::memcpy (buffer, self.data + self.next, count);
            self.next += count;
            return (ssize_t) count;
        }

        Bytes data;
        size_t size, next = 0;
        const FetchCancellation& cancellation;
        FILE* stream = nullptr;

        JUCE_DECLARE_NON_COPYABLE (CancellableBytes)
    };
   #endif

    juce::Image decodePNG (Bytes data, size_t size, juce::int64 pixelLimit, const FetchCancellation* cancellation)
    {
        png_image png {};
        png.version = PNG_IMAGE_VERSION;

        // Frees the reader's state however this function is left; the reader frees it itself
        // when it fails or finishes, after which this does nothing. Declared after the stream
        // it may read from, so it goes first.
       #if defined (__GLIBC__)
        std::optional<CancellableBytes> stream;

        if (cancellation != nullptr)
            stream.emplace (data, size, *cancellation);
       #else
        juce::ignoreUnused (cancellation);
       #endif

        struct Reader
        {
            png_image& state;
            ~Reader() { png_image_free (&state); }
        } reader { png };

       #if defined (__GLIBC__)
        const auto begun = stream.has_value() ? (stream->get() != nullptr && png_image_begin_read_from_stdio (&png, stream->get()) != 0)
                                              : png_image_begin_read_from_memory (&png, data, size) != 0;
       #else
        const auto begun = png_image_begin_read_from_memory (&png, data, size) != 0;
       #endif

        if (! begun || ! isAllowedSize (png.width, png.height, pixelLimit))
            return {};

        // libpng writes straight into the picture's pixels, in the framework's byte order.
        const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
       #if JUCE_BIG_ENDIAN
        png.format = hasAlpha ? PNG_FORMAT_ARGB : PNG_FORMAT_RGB;
       #else
        png.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
       #endif

        juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) png.width, (int) png.height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // The framework's software image gives no pixels, rather than throwing, when their
        // memory cannot be had.
        if (pixels.data == nullptr || pixels.pixelStride != (int) PNG_IMAGE_PIXEL_SIZE (png.format)
            || png_image_finish_read (&png, nullptr, pixels.data, (png_int_32) pixels.lineStride, nullptr) == 0)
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

    juce::Image decodeJPEG (Bytes data, size_t size, juce::int64 pixelLimit, const FetchCancellation* cancellation)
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

        if (! (createJPEGReader (jpeg, errors, progress) && readJPEGHeader (jpeg, errors, data, size)
               && isAllowedSize (jpeg.output_width, jpeg.output_height, pixelLimit)))
            return {};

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

    juce::Image decodeGIF (Bytes d, size_t n, juce::int64 pixelLimit, const FetchCancellation* cancellation)
    {
        if (! (startsWith (d, n, { 'G', 'I', 'F', '8', '7', 'a' }) || startsWith (d, n, { 'G', 'I', 'F', '8', '9', 'a' })))
            return {};

        const auto layout = GIFLayout::read (d, n);

        if (layout.descriptor == 0)
            return {};

        const auto width = layout.getWidth (d), height = layout.getHeight (d);

        if (! isAllowedSize (width, height, pixelLimit))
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
            // A code gives at most 4096 pixels, so this looks every few hundred rows at most.
            if ((step & 0xfff) == 0 && isCancelled (cancellation))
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
        return jpegSize (bytes, size);

    if (isGIF (bytes, size))
    {
        const auto layout = GIFLayout::read (bytes, size);
        return layout.descriptor != 0 ? juce::Rectangle<int> (layout.getWidth (bytes), layout.getHeight (bytes))
                                      : juce::Rectangle<int>();
    }

    return {};
}

juce::Image PictureDecoder::decode (const void* data, size_t size, juce::int64 pixelLimit,
                                    const FetchCancellation* cancellation)
{
    const auto bytes = static_cast<Bytes> (data);
    const auto declared = readDeclaredSize (data, size);

    if (! isAllowedSize (declared.getWidth(), declared.getHeight(), pixelLimit))
        return {};

    try
    {
        if (isPNG (bytes, size))
            return decodePNG (bytes, size, pixelLimit, cancellation);

        if (isJPEG (bytes, size))
            return decodeJPEG (bytes, size, pixelLimit, cancellation);

        return decodeGIF (bytes, size, pixelLimit, cancellation);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}
