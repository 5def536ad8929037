// FetchSession on Windows: WinINet, for the system's proxy settings and certificate store.
// Each request runs on a worker thread that the fetch can leave behind, so our own clock gives
// up a silent host and a cancel returns at once: Wine's WinINet honours neither its receive
// timeout nor a handle closed under a blocked read, and nothing here may rely on either.

#include "ScopedLiveFetch.h"
#include "UrlResolution.h"

#include <windows.h>
#include <wininet.h>
#include <process.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>
#include <string>

namespace
{
    using Clock = std::chrono::steady_clock;

    bool isWebScheme (const juce::String& address)
    {
        return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
    }

    bool isRedirect (DWORD status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** One request and its answer, shared by the fetch and the worker that runs it. Whichever
        lets go last frees it, so a worker left blocked in WinINet touches nothing else. */
    struct Exchange
    {
        explicit Exchange (size_t limit) : bodyLimit (limit) {}

        std::mutex lock;
        std::condition_variable changed;
        bool requestSent = false, finished = false;
        Clock::time_point lastHeard = Clock::now();
        juce::int64 received = 0;   // body bytes, for the minimum rate
        const size_t bodyLimit;

        // The worker's results, read only once finished is set.
        bool answered = false;
        juce::String location;
        juce::HeapBlock<char, true> body;
        size_t used = 0, allocated = 0;

        void heard (bool sent, DWORD numBytes = 0)
        {
            const std::lock_guard<std::mutex> guard (lock);
            requestSent = requestSent || sent;
            lastHeard = Clock::now();
            received += numBytes;
            changed.notify_all();
        }

        void finish (bool ok)
        {
            const std::lock_guard<std::mutex> guard (lock);
            answered = ok;
            finished = true;
            changed.notify_all();
        }

        void wake()
        {
            const std::lock_guard<std::mutex> guard (lock);
            changed.notify_all();
        }
    };

    void CALLBACK statusChanged (HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD)
    {
        // Only these come while the worker holds the exchange; a handle's closing may come later.
        if (context != 0 && (status == INTERNET_STATUS_REQUEST_SENT || status == INTERNET_STATUS_RESPONSE_RECEIVED))
            reinterpret_cast<Exchange*> (context)->heard (status == INTERNET_STATUS_REQUEST_SENT);
    }

    /** One session for the process, never closed: a worker left blocked may use it until exit. */
    HINTERNET getSession()
    {
        static const HINTERNET session = []
        {
            auto* s = InternetOpenW (L"juce", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);

            if (s != nullptr)
                InternetSetStatusCallbackW (s, statusChanged);

            return s;
        }();

        return session;
    }

    juce::String queryHeader (HINTERNET request, DWORD info)
    {
        DWORD size = 0;

        if (HttpQueryInfoW (request, info, nullptr, &size, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};

        juce::HeapBlock<wchar_t, true> text (size / sizeof (wchar_t) + 1, true);
        return HttpQueryInfoW (request, info, text.get(), &size, nullptr) ? juce::String (text.get()) : juce::String();
    }

    bool append (Exchange& exchange, const char* data, size_t numBytes)
    {
        const auto needed = exchange.used + numBytes;

        if (needed > exchange.bodyLimit)
            return false;

        if (needed > exchange.allocated)
        {
            exchange.allocated = juce::jlimit (needed, exchange.bodyLimit, juce::jmax (exchange.allocated * 2, (size_t) 65536));
            exchange.body.realloc (exchange.allocated);
        }

        memcpy (exchange.body + exchange.used, data, numBytes);
        exchange.used = needed;
        return true;
    }

    /** Reads the body to its end: kept when `keep`, else drained so the connection can serve
        the next request. */
    bool readBody (HINTERNET request, Exchange& exchange, bool keep)
    {
        const auto announced = queryHeader (request, HTTP_QUERY_CONTENT_LENGTH);
        const auto length = announced.isNotEmpty() ? announced.getLargeIntValue() : (juce::int64) -1;

        if (keep && length > (juce::int64) exchange.bodyLimit)
            return false;

        if (keep && length > 0)
        {
            exchange.allocated = (size_t) length;
            exchange.body.malloc (exchange.allocated);
        }

        char buffer[65536];
        juce::int64 received = 0;

        for (;;)
        {
            // A read waits until its whole buffer is filled: asking only for what has arrived
            // lets every piece of a trickle count against the silence limit as it comes.
            DWORD available = 0;

            if (! InternetQueryDataAvailable (request, &available, 0, 0))
                return false;

            if (available == 0)
                break;

            DWORD numRead = 0;

            if (! InternetReadFile (request, buffer, juce::jmin (available, (DWORD) sizeof (buffer)), &numRead))
                return false;

            if (numRead == 0)
                break;

            exchange.heard (false, numRead);
            received += numRead;

            if (keep && ! append (exchange, buffer, numRead))
                return false;
        }

        return length < 0 || received >= length;
    }

    bool runRequest (Exchange& exchange, const juce::String& address, const FetchLimits& limits,
                     HINTERNET& connection, HINTERNET& request)
    {
        // The fragment is never sent.
        const std::wstring wide (address.upToFirstOccurrenceOf ("#", false, false).toWideCharPointer());
        URL_COMPONENTSW parts {};
        parts.dwStructSize = sizeof (parts);
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = (DWORD) -1;

        if (getSession() == nullptr || ! InternetCrackUrlW (wide.c_str(), 0, 0, &parts) || parts.lpszHostName == nullptr)
            return false;

        const std::wstring host (parts.lpszHostName, parts.dwHostNameLength);
        std::wstring object (parts.lpszUrlPath, parts.dwUrlPathLength + parts.dwExtraInfoLength);

        if (object.empty())
            object = L"/";

        connection = InternetConnectW (getSession(), host.c_str(), parts.nPort, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);

        if (connection == nullptr)
            return false;

        // Our clock decides; these only let a worker that was left behind end on Windows too.
        for (auto [option, ms] : { std::pair<DWORD, int> { INTERNET_OPTION_CONNECT_TIMEOUT, limits.connectMs },
                                   { INTERNET_OPTION_RECEIVE_TIMEOUT, limits.silenceMs },
                                   { INTERNET_OPTION_SEND_TIMEOUT, limits.silenceMs } })
        {
            DWORD value = (DWORD) ms;
            InternetSetOptionW (connection, option, &value, sizeof (value));
        }

        const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_COOKIES
                          | INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI | INTERNET_FLAG_KEEP_CONNECTION
                          | (parts.nScheme == INTERNET_SCHEME_HTTPS ? (DWORD) INTERNET_FLAG_SECURE : 0);
        const wchar_t* accepted[] = { L"*/*", nullptr };

        request = HttpOpenRequestW (connection, L"GET", object.c_str(), nullptr, nullptr, accepted, flags,
                                    reinterpret_cast<DWORD_PTR> (&exchange));

        if (request == nullptr || ! HttpSendRequestW (request, nullptr, 0, nullptr, 0))
            return false;

        exchange.heard (true);

        DWORD status = 0, size = sizeof (status);

        if (! HttpQueryInfoW (request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
            return false;

        // Without a Location the answer is the page itself, as curl takes it.
        if (isRedirect (status))
            exchange.location = queryHeader (request, HTTP_QUERY_LOCATION).trim();

        return readBody (request, exchange, exchange.location.isEmpty());
    }

    void runOnWorker (std::shared_ptr<Exchange> exchange, juce::String address, FetchLimits limits)
    {
        HINTERNET connection = nullptr, request = nullptr;
        bool ok = false;

        try
        {
            ok = runRequest (*exchange, address, limits, connection, request);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }

        if (request != nullptr)
            InternetCloseHandle (request);

        if (connection != nullptr)
            InternetCloseHandle (connection);

        exchange->finish (ok);
    }

    struct WorkerStart
    {
        std::shared_ptr<Exchange> exchange;
        juce::String address;
        FetchLimits limits;
    };

    unsigned int __stdcall workerMain (void* parameter)
    {
        const std::unique_ptr<WorkerStart> start (static_cast<WorkerStart*> (parameter));
        runOnWorker (start->exchange, start->address, start->limits);
        return 0;
    }

    /** Starts a worker nobody waits for. A std::thread detached at once was seen under Wine to
        start without its state (a null read in the library's thread entry), so this uses the
        system's threads, which are handed our pointer directly. */
    bool startWorker (std::shared_ptr<Exchange> exchange, const juce::String& address, FetchLimits limits)
    {
        auto start = std::make_unique<WorkerStart> (WorkerStart { std::move (exchange), address, limits });
        const auto thread = _beginthreadex (nullptr, 0, workerMain, start.get(), 0, nullptr);

        if (thread == 0)
            return false;

        start.release();
        CloseHandle (reinterpret_cast<HANDLE> (thread));
        return true;
    }
}

// WinINet pools connections per process itself, so there is nothing for the session to keep.
struct FetchSession::Transport
{
};

bool FetchSession::fetch (const juce::URL& url, juce::MemoryBlock& body, size_t maxBodyBytes)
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
        std::shared_ptr<Exchange> exchange;

        try
        {
            exchange = std::make_shared<Exchange> (juce::jmin (maxBodyBytes, maxFetchBodySize));

            if (! startWorker (exchange, address, limits))
                return false;
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }

        {
            const auto started = Clock::now();
            const ScopedLiveFetch live (cancellation, [&exchange] { exchange->wake(); });
            std::unique_lock<std::mutex> guard (exchange->lock);
            const auto checksRate = limits.minimumBytes > 0 && limits.minimumWindowMs > 0;
            const auto window = std::chrono::milliseconds (limits.minimumWindowMs);
            // The minimum rate is checked window by window, from when the request has gone out.
            auto windowStart = started;
            juce::int64 receivedAtWindowStart = 0;
            bool windowOpened = false;

            // Leaving returns at once; the worker ends whenever WinINet lets it.
            while (! exchange->finished)
            {
                const auto now = Clock::now();

                if (exchange->requestSent && ! windowOpened)
                {
                    windowStart = now;
                    windowOpened = true;
                }

                auto deadline = exchange->requestSent ? exchange->lastHeard + std::chrono::milliseconds (limits.silenceMs)
                                                      : started + std::chrono::milliseconds (limits.connectMs);

                if (cancellation.isCancelled() || now >= deadline)
                    return false;

                if (checksRate && windowOpened)
                {
                    if (now >= windowStart + window)
                    {
                        if (exchange->received - receivedAtWindowStart < limits.minimumBytes)
                            return false;

                        windowStart = now;
                        receivedAtWindowStart = exchange->received;
                    }

                    deadline = juce::jmin (deadline, windowStart + window);
                }

                exchange->changed.wait_until (guard, deadline);
            }
        }

        if (! exchange->answered || cancellation.isCancelled())
            return false;

        if (exchange->location.isNotEmpty())
        {
            // The sixth redirect's response stands as the answer: connected, nothing to read.
            if (redirects == maxRedirects)
                return true;

            address = followedRedirect (address, exchange->location);

            if (address.isEmpty())
                return false;

            continue;
        }

        try
        {
            body.replaceAll (exchange->body.get(), exchange->used);
        }
        catch (const std::bad_alloc&)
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
