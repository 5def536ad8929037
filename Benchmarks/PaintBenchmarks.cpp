// Painting the window content and the plug-in list into an image, as one repaint of the
// window does: with the banners, footers and 600 by 600 pictures a catalogue brings.

#include "BenchmarkPictures.h"
#include "MainComponentTestAccess.h"
#include "PictureDecoder.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::Image decodedPhotoLike (int width, int height)
    {
        const auto& bytes = BenchmarkPictures::photoLikeJPEG (width, height);
        return PictureDecoder::decode (bytes.getData(), bytes.getSize());
    }

    /** Three banners and two footers of 1920 by 400, and numPlugins plug-ins with typical texts.
        The pictures are decoded as the loader decodes them; the plug-ins share one, which
        costs the same to draw as fifty different ones. */
    LoadedCatalogue makeCatalogue (int numPlugins, int descriptionLength = 0)
    {
        LoadedCatalogue catalogue { std::make_shared<BannerList>(),
                                    std::make_shared<BannerList>(),
                                    std::make_shared<PluginList>() };

        const auto banner = decodedPhotoLike (1920, 400);
        const auto picture = decodedPhotoLike (600, 600);

        for (int i = 0; i < 3; ++i)
            catalogue.loadedBanners->add (new BannerInfo { {}, {}, banner });

        for (int i = 0; i < 2; ++i)
            catalogue.loadedFooters->add (new BannerInfo { {}, {}, banner });

        for (int i = 0; i < numPlugins; ++i)
        {
            auto* plugin = catalogue.loadedPlugins->add (new PluginInfo());
            plugin->name = "Plug-in " + juce::String (i + 1);
            plugin->description = "A tape saturator that adds warm harmonics and soft, musical compression "
                                  "to anything you run through it.";
            plugin->image = picture;

            if (descriptionLength > 0)
                plugin->description = juce::String::repeatedString ("word ", descriptionLength / 5);
        }

        return catalogue;
    }

    struct Window
    {
        Window (int width, int height, int numPlugins, int descriptionLength = 0)
        {
            content.setSize (width, height);
            auto catalogue = makeCatalogue (numPlugins, descriptionLength);
            MainComponentTestAccess::applyCatalogue (content, catalogue);
        }

        MainComponent content { noCatalogue };
    };

    void setLabel (benchmark::State& state)
    {
        state.SetLabel (std::to_string (state.range (0)) + "x" + std::to_string (state.range (1))
                        + ", " + std::to_string (state.range (2)) + " plug-ins");
    }

    /** Header, banner, footer and the list inside its viewport: what the timer repaints. */
    void paintWindow (benchmark::State& state)
    {
        Window window ((int) state.range (0), (int) state.range (1), (int) state.range (2));
        juce::Image image (juce::Image::ARGB, window.content.getWidth(), window.content.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            window.content.paintEntireComponent (g, true);
        }

        setLabel (state);
    }

    /** The window on a display at scale 2, once its picture copies are made. Reports what the
        copies hold against the three strips' worth of device pixels they may take at most. */
    void paintWindowAtScale2 (benchmark::State& state)
    {
        constexpr float scale = 2.0f;
        Window window ((int) state.range (0), (int) state.range (1), (int) state.range (2));
        const auto device = ScaledPicture::toDevice (window.content.getLocalBounds(), scale);
        juce::Image image (juce::Image::ARGB, device.getWidth(), device.getHeight(), true);

        const auto paint = [&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            window.content.paintEntireComponent (g, true);
        };

        paint();

        for (auto _ : state)
            paint();

        double copyBytes = 0.0;

        for (const auto* copy : MainComponentTestAccess::pictureCopies (window.content))
        {
            if (copy->getCopy().isValid())
            {
                const juce::Image::BitmapData pixels (copy->getCopy(), juce::Image::BitmapData::readOnly);
                copyBytes += (double) pixels.lineStride * pixels.height;
            }
        }

        const auto layout = MainLayout::forSize (window.content.getWidth(), window.content.getHeight());
        const auto strip = ScaledPicture::toDevice (layout.getBanner(), scale);
        const juce::Image::BitmapData banner (MainComponentTestAccess::pictureCopies (window.content)[1]->getCopy(),
                                              juce::Image::BitmapData::readOnly);

        state.counters["copies_mib"] = copyBytes / (1024.0 * 1024.0);
        state.counters["strip_mib"] = (double) strip.getWidth() * strip.getHeight() * banner.pixelStride / (1024.0 * 1024.0);
        setLabel (state);
    }

    /** The list alone, as the viewport shows it scrolled to the top. */
    void paintList (benchmark::State& state)
    {
        Window window ((int) state.range (0), (int) state.range (1), (int) state.range (2));
        auto& list = MainComponentTestAccess::list (window.content);
        const auto& viewport = MainComponentTestAccess::viewport (window.content);
        juce::Image image (juce::Image::ARGB, viewport.getWidth(), viewport.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            list.paintEntireComponent (g, true);
        }

        setLabel (state);
    }

    /** One step of dragging the window's corner: a new size, laid out and painted. The list's
        layout band reaches far beyond the visible tiles, so long descriptions cost here. */
    void resizeStep (benchmark::State& state)
    {
        Window window (1280, 720, (int) state.range (0), (int) state.range (1));
        juce::Image image (juce::Image::ARGB, 1300, 740, true);
        int step = 0;

        for (auto _ : state)
        {
            ++step;
            window.content.setSize (1280 + step % 20, 720 + step % 20);
            juce::Graphics g (image);
            window.content.paintEntireComponent (g, true);
        }

        state.SetLabel (std::to_string (state.range (0)) + " plug-ins, descriptions of "
                        + std::to_string (state.range (1)) + " characters");
    }

    void sizesAndCounts (benchmark::internal::Benchmark* b)
    {
        for (auto size : { std::pair<int, int> { 1280, 720 }, std::pair<int, int> { 1920, 1280 } })
            for (auto count : { 0, 9, 100 })
                b->Args ({ size.first, size.second, count });

        // The end-to-end catalogue at the default size: five of these a second is its idle painting.
        b->Args ({ 1280, 720, 50 });

        b->ArgNames ({ "w", "h", "plugins" })->Unit (benchmark::kMillisecond);
    }
}

BENCHMARK (paintWindow)->Name ("PaintWindow")->Apply (sizesAndCounts);
BENCHMARK (paintWindowAtScale2)->Name ("PaintWindowAtScale2")->Args ({ 1280, 720, 50 })->ArgNames ({ "w", "h", "plugins" })->Unit (benchmark::kMillisecond);
BENCHMARK (paintList)->Name ("PaintList")->Apply (sizesAndCounts);
BENCHMARK (resizeStep)->Name ("ResizeStep")->Args ({ 1000, 2000 })->ArgNames ({ "plugins", "description" })->Unit (benchmark::kMillisecond);
