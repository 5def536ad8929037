#pragma once

#include "CatalogueRecords.h"
#include "WebFetch.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** Fetches a catalogue document and every picture it names on a worker thread, and hands the
    three lists over on the message thread.

    Each load runs on its own worker: the document, then each picture in document order
    (banners, footers, plug-ins), one fetch at a time, all in one FetchSession, so they share
    kept connections. The lists are delivered once, when every
    picture has been fetched or has failed; a document that cannot be fetched or read delivers
    nothing, and so does one longer than maxCatalogueDocumentBytes, whose fetch stops there.
    The pictures of one load share one pixel allowance, taken in document order by each
    picture's charge (its declared size, more for a progressive JPEG) before it is decoded;
    once it is spent, no more pictures are fetched. Cancelling stops the fetch, the reading and
    the decoding alike.

    Going away cancels every load and waits for its worker, so nothing outlives the loader and
    nothing is delivered after it has gone. Create, use and delete it on the message thread.
*/
class CatalogueLoader final
{
public:
    using Delivery = std::function<void (LoadedCatalogue)>;

    explicit CatalogueLoader (Delivery onLoaded, juce::int64 picturePixelAllowance = maxCataloguePixels);
    ~CatalogueLoader();

    /** Starts loading from url and returns at once. An address that is not http or https is
        refused here, without a worker: no fetch could succeed. */
    void load (const juce::URL& url);

    /** Waits until every load has ended on its own. What they posted is delivered by the
        message loop later, as usual. */
    void waitForLoads();

    /** The pixels that together the pictures of each load started after this may take. */
    void setPicturePixelAllowance (juce::int64 pixels) noexcept { picturePixelAllowance = pixels; }

    /** How long each fetch of the loads started after this may wait for a silent host. */
    void setFetchLimits (FetchLimits limits) noexcept { fetchLimits = limits; }

    /** What the pictures of one catalogue may take together by default: 500 megapixels, about
        2 GB decoded, the pictures of some 1,400 plug-ins at 600 by 600. Each picture is bounded
        on its own as well, but a document may name any number of them. */
    static constexpr juce::int64 maxCataloguePixels = 500'000'000;

private:
    struct Worker
    {
        std::shared_ptr<FetchCancellation> cancellation;
        std::thread thread;
    };

    static void run (juce::URL url,
                     juce::int64 picturePixels,
                     FetchLimits limits,
                     FetchCancellation& cancellation,
                     std::weak_ptr<const Delivery> delivery);

    void stopWorkers();

    // Posted deliveries hold this weakly: once the loader has gone they find nothing to call.
    std::shared_ptr<const Delivery> delivery;
    juce::int64 picturePixelAllowance;
    FetchLimits fetchLimits;
    std::vector<Worker> workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatalogueLoader)
};
