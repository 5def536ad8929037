// FetchSession on Windows: the framework's WinINet-backed stream.

#include "ScopedLiveFetch.h"

#include <new>

namespace
{
    bool isWebScheme (const juce::String& address)
    {
        return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
    }

    /** Where a redirect leads, resolved against the address that answered as the framework's
        stream resolves it; empty when it leads anywhere but http or https. */
    juce::String redirectTarget (const juce::String& address, const juce::String& location)
    {
        if (isWebScheme (location))
            return location;

        // Any other scheme (ftp:, file:, ...) is refused rather than taken as a relative path.
        const auto colon = location.indexOfChar (':');

        if (colon > 0 && location.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
            return {};

        if (location.startsWithChar ('/'))
            return juce::URL (address).withNewSubPath (location).toString (true);

        return location.isEmpty() ? juce::String() : address + "/" + location;
    }
}

// WinINet waits on its sockets without a fixed delay, so JUCE's own stream serves here. WinINet
// pools connections per process itself, so there is nothing for the session to keep. The
// stream itself would follow a redirect to ftp: too, so redirects are followed here, one
// stream each, to http and https only.
struct FetchSession::Transport
{
};

bool FetchSession::fetch (const juce::URL& url, juce::MemoryBlock& body)
{
    body.reset();

    if (cancellation.isCancelled())
        return false;

    auto address = url.toString (true);

    if (! isWebScheme (address))
        return false;

    constexpr int maxRedirects = 5;

    for (int redirects = 0;; ++redirects)
    {
        juce::WebInputStream stream (juce::URL::createWithoutParsing (address), false);
        stream.withNumRedirectsToFollow (0);
        // WinINet applies the same limit to each wait for data, so silence ends the fetch too.
        stream.withConnectionTimeout (limits.connectMs);

        bool complete = false;
        juce::String next;

        try
        {
            const ScopedLiveFetch live (cancellation, [&stream] { stream.cancel(); });

            if (! cancellation.isCancelled() && stream.connect (nullptr) && ! stream.isError())
            {
                const auto status = stream.getStatusCode();

                if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
                {
                    // The sixth redirect's response stands as the answer: connected, nothing to read.
                    if (redirects == maxRedirects)
                        return ! cancellation.isCancelled();

                    next = redirectTarget (address, stream.getResponseHeaders()["Location"]);

                    if (next.isEmpty() || next == address)
                        return false;
                }
                else if (stream.getTotalLength() <= (juce::int64) maxFetchBodySize)
                {
                    // One byte more than allowed tells a body at the limit from one beyond it.
                    stream.readIntoMemoryBlock (body, (juce::int64) maxFetchBodySize + 1);

                    const auto announced = stream.getTotalLength();
                    complete = ! stream.isError() && body.getSize() <= maxFetchBodySize
                            && (announced < 0 || (juce::int64) body.getSize() >= announced);
                }
            }
        }
        catch (const std::bad_alloc&)
        {
            complete = false;
            next = {};
        }

        if (next.isNotEmpty() && ! cancellation.isCancelled())
        {
            address = next;
            continue;
        }

        if (! complete || cancellation.isCancelled())
        {
            body.reset();
            return false;
        }

        return true;
    }
}

FetchSession::FetchSession (FetchCancellation& c, FetchLimits l)
    : cancellation (c),
      limits (l),
      transport (std::make_unique<Transport>())
{
}

FetchSession::~FetchSession() = default;
