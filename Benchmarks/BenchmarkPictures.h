#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <utility>
#include <vector>

/** Deterministic stand-ins for catalogue artwork. */
namespace BenchmarkPictures
{
    /** A fractal colour field with fine grain: to a JPEG coder it looks like a photograph,
        unlike a flat or gradient fill that would compress and decode unrealistically fast. */
    inline juce::Image makePhotoLike (int width, int height, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> field ((size_t) width * (size_t) height * 3, 0.0f);
        auto amplitude = 90.0f;

        for (int cell = 256; cell >= 2; cell /= 2, amplitude *= 0.6f)
        {
            const auto gridW = width / cell + 2;
            const auto gridH = height / cell + 2;
            std::vector<float> grid ((size_t) gridW * (size_t) gridH * 3);

            for (auto& v : grid)
                v = (random.nextFloat() * 2.0f - 1.0f) * amplitude;

            for (int y = 0; y < height; ++y)
            {
                const auto gy = y / cell;
                const auto fy = (float) (y % cell) / (float) cell;

                for (int x = 0; x < width; ++x)
                {
                    const auto gx = x / cell;
                    const auto fx = (float) (x % cell) / (float) cell;

                    for (int c = 0; c < 3; ++c)
                    {
                        const auto at = [&] (int ix, int iy) { return grid[((size_t) iy * (size_t) gridW + (size_t) ix) * 3 + (size_t) c]; };
                        const auto top = at (gx, gy) + (at (gx + 1, gy) - at (gx, gy)) * fx;
                        const auto bottom = at (gx, gy + 1) + (at (gx + 1, gy + 1) - at (gx, gy + 1)) * fx;
                        field[((size_t) y * (size_t) width + (size_t) x) * 3 + (size_t) c] += top + (bottom - top) * fy;
                    }
                }
            }
        }

        juce::Image image (juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        const auto channel = [&] (size_t index)
        {
            const auto grain = (random.nextFloat() * 2.0f - 1.0f) * 10.0f;
            return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (128.0f + field[index] + grain));
        };

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto index = ((size_t) y * (size_t) width + (size_t) x) * 3;
                pixels.setPixelColour (x, y, juce::Colour (channel (index), channel (index + 1), channel (index + 2)));
            }

        return image;
    }

    /** The bytes of a JPEG at a quality typical of web pictures. */
    inline juce::MemoryBlock encodeJPEG (const juce::Image& image, float quality = 0.85f)
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat format;
        format.setQuality (quality);
        format.writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    /** A photo-like JPEG of the given size, as a server would send it. */
    inline const juce::MemoryBlock& photoLikeJPEG (int width, int height)
    {
        // A map keeps earlier references valid as entries are added.
        static std::map<std::pair<int, int>, juce::MemoryBlock> cache;
        auto& bytes = cache[{ width, height }];

        if (bytes.isEmpty())
            bytes = encodeJPEG (makePhotoLike (width, height, width * 7919 + height));

        return bytes;
    }
}
