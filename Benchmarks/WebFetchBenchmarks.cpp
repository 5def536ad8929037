// Loopback fetch times: our transport against JUCE's WebInputStream with the same settings,
// one picture and the whole sample catalogue fetched one after another as the loader does,
// and how soon a cancel ends a fetch stalled mid-body.

#include "TestServer.h"
#include "WebFetch.h"

#include <benchmark/benchmark.h>

#include <future>

namespace
{
    // A function-local static, so one server for the whole process starts on first use, in a
    // benchmark's setup before its loop, and every benchmark shares it.
    TestServer& getSampleServer()
    {
        static TestServer server (getSourceDirectory().getChildFile ("sample"));
        return server;
    }

    /** The catalogue, then every picture address in document order. */
    juce::Array<juce::URL> getSampleAddresses()
    {
        auto& server = getSampleServer();
        // The catalogue comes first, then the pictures, matching the order this function
        // documents.
        juce::Array<juce::URL> addresses { server.getURL ("/brevane-installer-json") };

        // Each {{BASE}} placeholder becomes this server's base, so every picture address points at
        // the loopback server.
        const auto text = getSourceDirectory().getChildFile ("sample/catalogue.json").loadFileAsString()
                              .replace ("{{BASE}}", server.getBase());
        const auto document = juce::JSON::parse (text);

        for (auto key : { "Main Banners", "Footers", "Plugins" })
            if (auto* entries = document[key].getArray())
                for (auto& entry : *entries)
                    addresses.add (juce::URL (entry["Image URL"].toString()));

        return addresses;
    }

    bool fetchWithWebInputStream (const juce::URL& url, juce::MemoryBlock& body)
    {
        // false sends the request as a GET, with parameters left in the address.
        juce::WebInputStream stream (url, false);
        stream.withNumRedirectsToFollow (5);

        // Counted as a failure if the connection cannot be made or the stream reports an error.
        if (! stream.connect (nullptr) || stream.isError())
            return false;

        // Emptied first so the block holds only this fetch; -1 reads to the end of the stream.
        body.reset();
        stream.readIntoMemoryBlock (body, -1);
        return true;
    }

    bool fetchWithOurTransport (const juce::URL& url, juce::MemoryBlock& body)
    {
        // Never cancelled, so the fetch runs to completion.
        FetchCancellation cancellation;
        return fetchIntoMemory (url, body, cancellation);
    }

    // The fetch is a template parameter, so both transports run the same loop.
    template <bool (*fetch) (const juce::URL&, juce::MemoryBlock&)>
    void onePicture (benchmark::State& state)
    {
        const auto url = getSampleServer().getURL ("/images/ferrite.jpg");
        juce::MemoryBlock body;

        for (auto _ : state)
            if (! fetch (url, body))
                state.SkipWithError ("fetch failed");

        // Uses the size of the last body, taking every iteration to have fetched the same bytes.
        state.SetBytesProcessed ((int64_t) (state.iterations() * (int64_t) body.getSize()));
    }

    template <bool (*fetch) (const juce::URL&, juce::MemoryBlock&)>
    void sampleCatalogue (benchmark::State& state)
    {
        const auto addresses = getSampleAddresses();
        juce::MemoryBlock body;

        // Failures are not checked here; each iteration times every address fetched one after
        // another.
        for (auto _ : state)
            for (auto& url : addresses)
                fetch (url, body);

        state.counters["fetches"] = (double) addresses.size();
    }

    void cancelStalledFetch (benchmark::State& state)
    {
        auto& server = getSampleServer();
        int round = 0;

        for (auto _ : state)
        {
            // The round number makes each path unique, so waitForRequest matches this iteration's
            // request and not an earlier one.
            const auto path = "/_/stall-body/images/ferrite.jpg?round=" + juce::String (++round);
            FetchCancellation cancellation;
            juce::MemoryBlock body;
            // The lambda holds body and cancellation by reference; fetching.wait() below returns
            // before they leave scope.
            auto fetching = std::async (std::launch::async, [&]
                                        { return fetchIntoMemory (server.getURL (path), body, cancellation); });
            server.waitForRequest (path);
            // Gives the fetch time to reach the stalled body before it is cancelled.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

            // Only the span from cancel to the fetch returning is timed, reported through
            // SetIterationTime.
            const auto start = std::chrono::steady_clock::now();
            cancellation.cancel();
            fetching.wait();
            state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
    }
}

BENCHMARK_TEMPLATE (onePicture, fetchWithOurTransport)->Name ("OnePicture/fetchIntoMemory")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE (onePicture, fetchWithWebInputStream)->Name ("OnePicture/WebInputStream")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE (sampleCatalogue, fetchWithOurTransport)->Name ("SampleCatalogue/fetchIntoMemory")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE (sampleCatalogue, fetchWithWebInputStream)->Name ("SampleCatalogue/WebInputStream")->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
// UseManualTime makes the reported figure the cancel-to-return span alone, over 20 rounds.
BENCHMARK (cancelStalledFetch)->Name ("CancelStalledFetch/fetchIntoMemory")->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20);
