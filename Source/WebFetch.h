#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

/** Lets another thread stop a fetch at once (for a clean quit).

    Cancelling is final: a fetch that is running when cancel() is called returns false
    promptly, and every later fetch given the same object fails without connecting.
    All members are thread-safe.
*/
class FetchCancellation final
{
public:
    FetchCancellation() = default;

    void cancel();
    bool isCancelled() const noexcept;

private:
    friend class ScopedLiveFetch;

    std::atomic<bool> cancelled { false };
    std::mutex wakeLock;
    std::function<void()> wakeLiveFetch;   // set only while a fetch is running

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetchCancellation)
};

/** The largest body fetchIntoMemory keeps: 64 MiB, far beyond any catalogue or picture, while a
    server that never stops sending would otherwise take all the memory there is. */
constexpr size_t maxFetchBodySize = 64 * 1024 * 1024;

/** GET url (query stays in the address), following at most five redirects, certificate checks
    on, no timeout, body read whole into `body`; the HTTP status is not examined. Returns false
    when no connection was made (refused, unresolvable, TLS failure), when the transfer failed
    part-way, when the body is longer than maxFetchBodySize (announced or as it arrives), or
    when cancelled.

    Only http and https addresses are fetched, and redirects are followed only to http and
    https. When a sixth redirect would be needed the fetch stops there and returns true with an
    empty body: a connection was made, and the empty body is what JUCE's curl-backed stream
    gives, so callers read it as no document and no picture. A failed allocation fails the
    fetch. On failure `body` is left empty.
*/
bool fetchIntoMemory (const juce::URL& url, juce::MemoryBlock& body, FetchCancellation& cancellation);
