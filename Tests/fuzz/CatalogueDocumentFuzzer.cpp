#include "CatalogueDocument.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    void readAndCheck (const juce::String& text)
    {
        const auto catalogue = readCatalogueDocument (text);

        if (! catalogue.has_value())
            return;

        check (catalogue->loadedBanners != nullptr && catalogue->loadedFooters != nullptr
               && catalogue->loadedPlugins != nullptr);

        for (const auto* list : { catalogue->loadedBanners.get(), catalogue->loadedFooters.get() })
            for (const auto* banner : *list)
                check (banner->image.isNull());

        for (const auto* plugin : *catalogue->loadedPlugins)
            check (plugin->image.isNull());
    }

    void* readOnThread (void* text)
    {
        readAndCheck (*static_cast<const juce::String*> (text));
        return nullptr;
    }

    int countOpeningBrackets (const juce::String& text)
    {
        int count = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            count += (c == '[' || c == '{') ? 1 : 0;
        }

        return count;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The loader turns the body into text the same way.
    const juce::MemoryBlock body (data, size);
    const auto text = body.toString();

    // A text that could nest deeply is read on a thread with the 1 MB stack of a Windows thread,
    // so that a nesting the reader lets through the parser shows up as a stack overflow here.
    if (countOpeningBrackets (text) > 256)
    {
        pthread_attr_t attributes;
        pthread_attr_init (&attributes);
        pthread_attr_setstacksize (&attributes, 1024 * 1024);

        pthread_t thread;
        check (pthread_create (&thread, &attributes, readOnThread, const_cast<juce::String*> (&text)) == 0);
        pthread_join (thread, nullptr);
        pthread_attr_destroy (&attributes);
    }
    else
    {
        readAndCheck (text);
    }

    return 0;
}
