// Decoding downloaded pictures: part of the time before a catalogue is on screen, since the
// loader decodes each picture as it arrives.
//
// With BREVANE_BENCH_PICTURES naming a folder, DecodeFolder also decodes every .jpg under it,
// one after another, as the loader would: the end-to-end script's pictures, for instance.

#include "BenchmarkPictures.h"
#include "PictureDecoder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    void decodePhotoLike (benchmark::State& state)
    {
        const auto width = (int) state.range (0);
        const auto height = (int) state.range (1);
        const auto& bytes = BenchmarkPictures::photoLikeJPEG (width, height);

        for (auto _ : state)
        {
            auto image = PictureDecoder::decode (bytes.getData(), bytes.getSize());

            if (image.getWidth() != width || image.getHeight() != height)
                state.SkipWithError ("the picture did not decode");

            benchmark::DoNotOptimize (image);
        }

        state.counters["jpeg_bytes"] = (double) bytes.getSize();
        state.SetLabel (std::to_string (width) + "x" + std::to_string (height) + " photo-like JPEG");
    }

    void decodeFolder (benchmark::State& state, juce::File folder)
    {
        juce::Array<juce::MemoryBlock> pictures;
        juce::int64 decodedBytes = 0;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*.jpg"))
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            pictures.add (std::move (bytes));
        }

        if (pictures.isEmpty())
            state.SkipWithError ("no .jpg files in BREVANE_BENCH_PICTURES");

        for (auto _ : state)
        {
            decodedBytes = 0;

            for (const auto& bytes : pictures)
            {
                const auto image = PictureDecoder::decode (bytes.getData(), bytes.getSize());
                decodedBytes += (juce::int64) image.getWidth() * image.getHeight() * 4;
            }
        }

        state.counters["pictures"] = (double) pictures.size();
        state.counters["decoded_bytes"] = (double) decodedBytes;
    }

    const bool folderRegistered = []
    {
        if (const auto* folder = std::getenv ("BREVANE_BENCH_PICTURES"))
            benchmark::RegisterBenchmark ("DecodeFolder", decodeFolder, juce::File (juce::String::fromUTF8 (folder)))
                ->Unit (benchmark::kMillisecond);

        return true;
    }();
}

BENCHMARK (decodePhotoLike)->Name ("DecodeJPEG")->ArgNames ({ "w", "h" })->Args ({ 600, 600 })->Args ({ 1920, 400 })
    ->Unit (benchmark::kMillisecond);
