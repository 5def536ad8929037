// Reading a large catalogue document: parsing and building the records.

#include "CatalogueDocument.h"

#include <benchmark/benchmark.h>

namespace
{
    // Builds real JSON text with the keys the reader looks for: "Main Banners" and "Footers" lists
    // of image and link addresses, and numPlugins plug-ins, each with name, description, image,
    // product page and two download addresses.
    juce::String makeDocument (int numPlugins)
    {
        auto root = std::make_unique<juce::DynamicObject>();

        // Names come from the prefix and index, so prefix "footer" with count 2 gives footer0.jpg
        // and footer1.jpg, and no two addresses repeat.
        const auto banners = [] (const juce::String& prefix, int count)
        {
            juce::Array<juce::var> list;

            for (int i = 0; i < count; ++i)
            {
                auto entry = std::make_unique<juce::DynamicObject>();
                entry->setProperty ("Image URL", "http://127.0.0.1:47613/images/" + prefix + juce::String (i) + ".jpg");
                entry->setProperty ("Link URL", "https://www.example.com/" + prefix + "/" + juce::String (i));
                // release() hands the object to the var, which then owns it.
                list.add (juce::var (entry.release()));
            }

            return list;
        };

        juce::Array<juce::var> plugins;

        for (int i = 0; i < numPlugins; ++i)
        {
            // For i = 7 this gives "plugin-7", keeping every plug-in's addresses distinct.
            const auto slug = "plugin-" + juce::String (i);
            auto entry = std::make_unique<juce::DynamicObject>();
            entry->setProperty ("Name", "Plug-in " + juce::String (i));
            entry->setProperty ("Description", "A plate reverb with a bright, dense tail that sits behind vocals "
                                               "and snares without clouding the mix. Number " + juce::String (i) + ".");
            entry->setProperty ("Image URL", "http://127.0.0.1:47613/images/" + slug + ".jpg");
            entry->setProperty ("Product Page URL", "https://www.example.com/products/" + slug);
            entry->setProperty ("WIN URL", "https://www.example.com/downloads/" + slug + "-win.zip");
            entry->setProperty ("MAC URL", "https://www.example.com/downloads/" + slug + "-mac.dmg");
            plugins.add (juce::var (entry.release()));
        }

        root->setProperty ("Main Banners", banners ("banner", 3));
        root->setProperty ("Footers", banners ("footer", 2));
        root->setProperty ("Plugins", plugins);

        return juce::JSON::toString (juce::var (root.release()));
    }

    void readDocument (benchmark::State& state)
    {
        const auto numPlugins = (int) state.range (0);
        // Built once outside the loop, so only reading is timed.
        const auto text = makeDocument (numPlugins);

        for (auto _ : state)
        {
            auto catalogue = readCatalogueDocument (text);

            // A failed or shortened read would otherwise pass as a faster one.
            if (! catalogue.has_value() || catalogue->loadedPlugins->size() != numPlugins)
                state.SkipWithError ("the document was not read whole");

            benchmark::DoNotOptimize (catalogue);
        }

        // Reports throughput as the document's UTF-8 size times the iterations.
        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }
}

BENCHMARK (readDocument)->Name ("ReadCatalogueDocument")->ArgName ("plugins")->Arg (1000)->Unit (benchmark::kMillisecond);
