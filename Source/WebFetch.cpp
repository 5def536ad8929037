/*
 * Cancelling raises the flag before waking any waiting fetch under the lock; fetchIntoMemory uses
 * a throwaway session, and the short fetch caps bodies at maxFetchBodySize.
 */
#include "WebFetch.h"

#include "ScopedLiveFetch.h"

void FetchCancellation::cancel()
{
    cancelled.store (true);

    const std::lock_guard<std::mutex> guard (wakeLock);

    if (wakeLiveFetch)
        wakeLiveFetch();
}

bool FetchCancellation::isCancelled() const noexcept
{
    return cancelled.load();
}

bool fetchIntoMemory (const juce::URL& url, juce::MemoryBlock& body, FetchCancellation& cancellation, FetchLimits limits)
{
    FetchSession session (cancellation, limits);
    return session.fetch (url, body);
}

bool FetchSession::fetch (const juce::URL& url, juce::MemoryBlock& body)
{
    return fetch (url, body, maxFetchBodySize);
}
