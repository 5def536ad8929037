// Reading and rewriting addresses whatever their parameters, and documents up to their limit.

#include "CatalogueDocument.h"
#include "DirectDownloadURL.h"

#include <benchmark/benchmark.h>

namespace
{
    // "?&a&a…" up to the bound: one parameter every two characters, the most there can be.
    juce::String ampersandAddress()
    {
        const juce::String base ("https://cdn.example.com/p.png?");
        return base + juce::String::repeatedString ("&a", (int) (maxAddressBytes - (size_t) base.length()) / 2);
    }

    /** About `bytes` of document: plug-ins whose picture addresses are all ampersandAddress(). */
    juce::String documentOfAddresses (size_t bytes)
    {
        const auto entry = "{\"Name\": \"P\", \"Image URL\": \"" + ampersandAddress() + "\"}";
        juce::StringArray plugins;

        for (size_t size = 0; size < bytes; size += (size_t) entry.length() + 1)
            plugins.add (entry);

        return "{\"Plugins\": [" + plugins.joinIntoString (",") + "]}";
    }

    void readOneAddress (benchmark::State& state)
    {
        const auto text = documentOfAddresses (1);

        for (auto _ : state)
            benchmark::DoNotOptimize (readCatalogueDocument (text));
    }

    void rewriteOneAddress (benchmark::State& state)
    {
        const auto address = juce::URL::createWithoutParsing (ampersandAddress());

        for (auto _ : state)
            benchmark::DoNotOptimize (getDirectDownloadURL (address));
    }

    void readDocumentOfAddresses (benchmark::State& state)
    {
        const auto text = documentOfAddresses ((size_t) state.range (0) << 10);

        for (auto _ : state)
        {
            auto catalogue = readCatalogueDocument (text);

            if (! catalogue.has_value() || catalogue->loadedPlugins->isEmpty())
                state.SkipWithError ("the document was not read");

            benchmark::DoNotOptimize (catalogue);
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    /** Plug-ins of about 270 bytes each: at 64 MiB, as many objects as the reader's pre-scan
        allows, each one a record for the parser to build. */
    juce::String documentOfDescriptions (size_t bytes)
    {
        const auto entry = "{\"Name\": \"P\", \"Description\": \"" + juce::String::repeatedString ("word ", 50) + "\"}";
        juce::MemoryOutputStream out;
        out << "{\"Plugins\": [";

        for (bool first = true; out.getDataSize() + (size_t) entry.length() + 3 < bytes; first = false)
            out << (first ? "" : ",") << entry;

        out << "]}";
        return out.toUTF8();
    }

    // The framework's parse alone, which nothing can interrupt, of a document of that size.
    void parseDocument (benchmark::State& state)
    {
        const auto text = documentOfDescriptions ((size_t) state.range (0) << 10);

        for (auto _ : state)
            benchmark::DoNotOptimize (juce::JSON::parse (text));

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    void readDocumentOfDescriptions (benchmark::State& state)
    {
        const auto text = documentOfDescriptions ((size_t) state.range (0) << 10);

        for (auto _ : state)
            benchmark::DoNotOptimize (readCatalogueDocument (text));
    }
}

BENCHMARK (readOneAddress)->Name ("ReadOneAddressOf8KiBAmpersands")->Unit (benchmark::kMillisecond);
BENCHMARK (rewriteOneAddress)->Name ("RewriteOneAddressOf8KiBAmpersands")->Unit (benchmark::kMillisecond);
BENCHMARK (readDocumentOfAddresses)->Name ("ReadDocumentOfAmpersandAddresses")->ArgName ("KiB")->Arg (2048)
    ->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (parseDocument)->Name ("ParseDocumentOfDescriptions")->ArgName ("KiB")->Arg (8 * 1024)->Arg (65120)
    ->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (readDocumentOfDescriptions)->Name ("ReadDocumentOfDescriptions")->ArgName ("KiB")->Arg (8 * 1024)->Arg (65120)
    ->Unit (benchmark::kMillisecond)->Iterations (1);
