#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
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

/** For work that may be given no cancellation at all: true only when there is one and it has
    been cancelled. */
inline bool isCancelled (const FetchCancellation* cancellation) noexcept
{
    return cancellation != nullptr && cancellation->isCancelled();
}

/** The largest body fetchIntoMemory keeps: 64 MiB, far beyond any picture, while a
    server that never stops sending would otherwise take all the memory there is. */
constexpr size_t maxFetchBodySize = 64 * 1024 * 1024;

/** How long connecting may take, TLS handshake included, before a fetch fails. */
constexpr int fetchConnectLimitMs = 30000;

/** How long a connected fetch may go without receiving a byte before it fails. */
constexpr int fetchSilenceLimitMs = 30000;

/** The least a fetch must receive in every window of fetchMinimumWindowMs, or it fails as a
    stalled one does: a host that drips a byte now and then is never silent, yet never ends.
    16 KiB in 30 s is about 550 bytes a second, a quarter of what a slow but honest link of
    2 KB/s delivers, while a drip of a byte a second gets nowhere near it. */
constexpr int fetchMinimumBytes = 16 * 1024;
constexpr int fetchMinimumWindowMs = 30000;

/** A host that stops answering, or answers too slowly to ever finish, fails the fetch like any
    other failure, instead of holding the worker for good. Tests pass short limits. On Windows
    connecting lasts until the request has gone out. A minimum of 0 bytes, or a window of 0,
    sets no minimum. */
struct FetchLimits
{
    int connectMs = fetchConnectLimitMs;
    int silenceMs = fetchSilenceLimitMs;
    int minimumBytes = fetchMinimumBytes;
    int minimumWindowMs = fetchMinimumWindowMs;
};

/** Fetches one address after another, keeping what the next fetch can reuse: open
    connections (up to maxKeptHosts hosts at once), TLS sessions and name look-ups. Everything
    it kept is released when it goes.

    Each fetch: GET url (query stays in the address), following at most five redirects,
    certificate checks on, body read whole into `body`; the HTTP status is not examined.
    Returns false when no connection was made (refused, unresolvable, TLS failure, nothing
    within the connect limit), when the transfer failed part-way (including silence beyond the
    limit, or less than the minimum received in a window), when the body is longer than its
    limit (announced or as it arrives), or when cancelled. A cancel, or the session going,
    never waits for a name look-up to end.

    Only http and https addresses are fetched. Redirects are followed only to http and https
    from an http address, and only to https from an https one: a redirect may not take away the
    encryption a fetch began with. When a sixth redirect would be needed the fetch stops there
    and returns true with an empty body: a connection was made, and the empty body is what
    JUCE's curl-backed stream gives, so callers read it as no document and no picture. A
    failed allocation fails the fetch. On failure `body` is left empty.

    Fetch on one thread at a time; the cancellation may be used from any.
*/
class FetchSession final
{
public:
    explicit FetchSession (FetchCancellation& cancellation, FetchLimits limits = {});
    ~FetchSession();

    bool fetch (const juce::URL& url, juce::MemoryBlock& body);

    /** The same, for a body that may be no longer than maxBodyBytes (at most maxFetchBodySize):
        a longer one fails the fetch, which stops reading as soon as the length is known. */
    bool fetch (const juce::URL& url, juce::MemoryBlock& body, size_t maxBodyBytes);

    /** What stops this session's fetches, for work done on what they bring. */
    FetchCancellation& getCancellation() const noexcept { return cancellation; }

    /** Hosts whose connections are kept at once; beyond, the longest unused closes. */
    static constexpr long maxKeptHosts = 32;

private:
    struct Transport;

    FetchCancellation& cancellation;
    const FetchLimits limits;
    std::unique_ptr<Transport> transport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FetchSession)
};

/** One fetch in a session of its own: nothing is kept for later. */
bool fetchIntoMemory (const juce::URL& url, juce::MemoryBlock& body, FetchCancellation& cancellation,
                      FetchLimits limits = {});
