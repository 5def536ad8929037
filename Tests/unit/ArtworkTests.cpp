#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    struct ArtworkCase
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
        // Every pixel that is not fully transparent must pass this.
        std::function<bool (juce::Colour)> pixelRule;
        bool opaque;
    };

    int pngColourType (const char* data) { return (juce::uint8) data[25]; }
    int pngBitDepth (const char* data)   { return (juce::uint8) data[24]; }
    int pngInterlace (const char* data)  { return (juce::uint8) data[28]; }
}

TEST (Artwork, DecodesToTheDocumentedPicturesAndColours)
{
    const ArtworkCase cases[] = {
        { "logo", BinaryData::Kestrune_Logo_png, BinaryData::Kestrune_Logo_pngSize, 1200, 306,
          [] (juce::Colour c) { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) >= 0xf0; }, false },
        { "download icon", BinaryData::Download_Icon_png, BinaryData::Download_Icon_pngSize, 500, 500,
          [] (juce::Colour c) { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) <= 0x0f; }, false },
        { "product icon", BinaryData::Brevane_Icon_png, BinaryData::Brevane_Icon_pngSize, 2000, 2000,
          [] (juce::Colour c) { return c.getRed() == c.getGreen() && c.getGreen() == c.getBlue(); }, true },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        EXPECT_EQ (pngColourType (t.data), 6);
        EXPECT_EQ (pngBitDepth (t.data), 8);
        EXPECT_EQ (pngInterlace (t.data), 0);

        const auto image = juce::ImageCache::getFromMemory (t.data, t.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), t.width);
        EXPECT_EQ (image.getHeight(), t.height);
        EXPECT_TRUE (image.hasAlphaChannel());

        int transparent = 0, total = 0, broken = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
            {
                const auto c = pixels.getPixelColour (x, y);
                ++total;

                // Premultiplied storage blurs the colour of translucent pixels a little.
                if (c.getAlpha() == 0)
                    ++transparent;
                else if (c.getAlpha() >= 32 && ! t.pixelRule (c))
                    ++broken;
            }

        EXPECT_EQ (broken, 0);

        if (t.opaque)
            EXPECT_EQ (transparent, 0);
        else
            EXPECT_GT (transparent, total * 85 / 100);   // a glyph on a mostly clear field
    }
}

TEST (Artwork, BytesThatAreNotAnImageGiveAnInvalidImage)
{
    static const char notAnImage[] = "this is not a PNG file at all";
    EXPECT_FALSE (juce::ImageCache::getFromMemory (notAnImage, (int) sizeof (notAnImage)).isValid());
}
