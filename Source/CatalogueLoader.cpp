#include "CatalogueLoader.h"

#include "CatalogueDocument.h"
#include "ImageDownload.h"

#include <new>
#include <optional>

CatalogueLoader::CatalogueLoader (Delivery onLoaded, juce::int64 picturePixels)
    : delivery (std::make_shared<const Delivery> (std::move (onLoaded))),
      picturePixelAllowance (picturePixels)
{
}

CatalogueLoader::~CatalogueLoader()
{
    stopWorkers();
}

void CatalogueLoader::load (const juce::URL& url)
{
    const auto scheme = url.getScheme();

    if (! scheme.equalsIgnoreCase ("http") && ! scheme.equalsIgnoreCase ("https"))
        return;

    auto cancellation = std::make_shared<FetchCancellation>();

    // Owned and joined rather than detached: a worker that outlived its owner could post into,
    // or free records after, a message manager that shutdown has already torn down.
    workers.push_back ({ cancellation,
                         std::thread ([url,
                                       picturePixels = picturePixelAllowance,
                                       limits = fetchLimits,
                                       cancellation,
                                       weakDelivery = std::weak_ptr<const Delivery> (delivery)]
                                      {
                                          run (url, picturePixels, limits, *cancellation, weakDelivery);
                                      }) });
}

void CatalogueLoader::waitForLoads()
{
    for (auto& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

void CatalogueLoader::stopWorkers()
{
    for (auto& worker : workers)
        worker.cancellation->cancel();

    waitForLoads();
    workers.clear();
}

void CatalogueLoader::run (juce::URL url,
                           juce::int64 picturePixels,
                           FetchLimits limits,
                           FetchCancellation& cancellation,
                           std::weak_ptr<const Delivery> delivery)
{
    std::optional<LoadedCatalogue> catalogue;

    // The document and every picture share its connections; they close when the load ends.
    FetchSession session (cancellation, limits);

    {
        juce::MemoryBlock body;

        if (! session.fetch (url, body, maxCatalogueDocumentBytes))
            return;

        // Up to four times the body again as text: a failed allocation here is no catalogue,
        // not an exception leaving the worker.
        try
        {
            // What MemoryBlock::toString does, without its debug-build assertion that the bytes
            // are valid UTF-8: a server's bytes need not be, and the reader copes with them.
            const auto* bytes = static_cast<const char*> (body.getData());
            catalogue = readCatalogueDocument (juce::String (juce::CharPointer_UTF8 (bytes),
                                                             juce::CharPointer_UTF8 (bytes + body.getSize())),
                                               &cancellation);
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
    }

    if (! catalogue.has_value())
        return;

    // One picture after another, in document order: banners, footers, then plug-ins. Each
    // takes its declared pixels from what the catalogue's pictures may hold together.
    for (auto* banner : *catalogue->loadedBanners)
        banner->image = downloadImage (banner->imageURL, session, picturePixels);

    for (auto* footer : *catalogue->loadedFooters)
        footer->image = downloadImage (footer->imageURL, session, picturePixels);

    for (auto* plugin : *catalogue->loadedPlugins)
        plugin->image = downloadImage (plugin->imageURL, session, picturePixels);

    if (cancellation.isCancelled())
        return;

    // The loader is deleted on the message thread, where this runs too, so the lock cannot
    // race with its going.
    juce::MessageManager::callAsync ([delivery, loaded = std::move (*catalogue)]
                                     {
                                         if (const auto onLoaded = delivery.lock())
                                             (*onLoaded) (loaded);
                                     });
}
