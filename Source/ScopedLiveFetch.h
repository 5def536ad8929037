#pragma once

#include "WebFetch.h"

/** Publishes how to wake a running fetch for as long as the fetch runs. */
class ScopedLiveFetch final
{
public:
    ScopedLiveFetch (FetchCancellation& c, std::function<void()> wake)
        : cancellation (c)
    {
        const std::lock_guard<std::mutex> guard (cancellation.wakeLock);
        cancellation.wakeLiveFetch = std::move (wake);
    }

    ~ScopedLiveFetch()
    {
        // Taking the lock also waits for a cancel() that is waking this fetch right now,
        // so the transport outlives every call of its wake function.
        const std::lock_guard<std::mutex> guard (cancellation.wakeLock);
        cancellation.wakeLiveFetch = nullptr;
    }

private:
    FetchCancellation& cancellation;

    JUCE_DECLARE_NON_COPYABLE (ScopedLiveFetch)
};
