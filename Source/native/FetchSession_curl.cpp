// FetchSession on Linux: libcurl's multi interface, driven by our own loop.

#include "ScopedLiveFetch.h"
#include "ServerSetting.h"

#include <curl/curl.h>

#include <chrono>
#include <new>
#include <utility>

namespace
{
    // curl_global_init is not thread-safe in every libcurl build: run it once, before any
    // handle exists. It counts its calls, so JUCE's own initialisation does no harm.
    void initialiseCurl()
    {
        static std::once_flag once;
        std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
    }

    struct BodyWriter
    {
        juce::MemoryBlock& block;
        CURL* easy;
        size_t limit;
        size_t used = 0;

        static size_t write (char* data, size_t size, size_t count, void* userData)
        {
            auto& writer = *static_cast<BodyWriter*> (userData);
            const auto numBytes = size * count;
            const auto needed = writer.used + numBytes;

            // Taking less than offered makes libcurl end the transfer with an error.
            if (needed > writer.limit)
                return 0;

           #if LIBCURL_VERSION_NUM >= 0x073700
            // An announced length (never over the limit: libcurl refuses those) is taken at
            // once, so the body is not copied as it grows and the block ends exactly full.
            if (writer.used == 0)
            {
                curl_off_t announced = -1;

                if (curl_easy_getinfo (writer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
                    && announced > 0 && (juce::uint64) announced <= writer.limit)
                {
                    try
                    {
                        writer.block.ensureSize ((size_t) announced);
                    }
                    catch (const std::bad_alloc&)
                    {
                        return 0;
                    }
                }
            }
           #endif

            // Doubling keeps large bodies from being copied over and over. An exception must
            // not unwind through libcurl's C frames: a failed allocation ends the transfer.
            try
            {
                if (needed > writer.block.getSize())
                    writer.block.ensureSize (juce::jlimit (needed, writer.limit, juce::jmax (writer.block.getSize() * 2, (size_t) 16384)));
            }
            catch (const std::bad_alloc&)
            {
                return 0;
            }

            if (numBytes > 0)
                memcpy (static_cast<char*> (writer.block.getData()) + writer.used, data, numBytes);

            writer.used = needed;
            return numBytes;
        }
    };

    bool configure (CURL* easy, const juce::String& address, BodyWriter& writer, const char* userAgent)
    {
        // libcurl reads the scheme without regard to case; so must the downgrade check.
        const auto secure = address.startsWithIgnoreCase ("https:");

        return curl_easy_setopt (easy, CURLOPT_URL, address.toRawUTF8()) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L) == CURLE_OK
           #if LIBCURL_VERSION_NUM >= 0x075500
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") == CURLE_OK
           #else
            && curl_easy_setopt (easy, CURLOPT_PROTOCOLS, (long) (CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS, (long) (secure ? CURLPROTO_HTTPS : CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK
           #endif
            && curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) writer.limit) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &BodyWriter::write) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &writer) == CURLE_OK;
    }

    /** Measures silence from the moment a request can go out (connecting has its own limit)
        to the last byte received, headers included. */
    struct SilenceClock
    {
        using Clock = std::chrono::steady_clock;

        bool connected = false;
        Clock::time_point lastHeard = Clock::now();
        std::pair<long, curl_off_t> received { -1, -1 };

       #if LIBCURL_VERSION_NUM >= 0x075000
        static int requestReady (void* clock, char*, char*, int, int)
        {
            auto& self = *static_cast<SilenceClock*> (clock);
            self.connected = true;
            self.lastHeard = Clock::now();
            return CURL_PREREQFUNC_OK;
        }
       #endif

        /** Milliseconds left before the silence limit, after noting what has arrived. */
        juce::int64 msLeft (CURL* easy, int silenceMs)
        {
            const auto now = Clock::now();
            std::pair<long, curl_off_t> nowReceived { 0, 0 };
            curl_easy_getinfo (easy, CURLINFO_HEADER_SIZE, &nowReceived.first);
            curl_easy_getinfo (easy, CURLINFO_SIZE_DOWNLOAD_T, &nowReceived.second);

            if (nowReceived != received)
            {
                received = nowReceived;
                lastHeard = now;
            }

            return silenceMs - std::chrono::duration_cast<std::chrono::milliseconds> (now - lastHeard).count();
        }
    };

    bool setLimits (CURL* easy, const FetchLimits& limits, SilenceClock& clock)
    {
       #if LIBCURL_VERSION_NUM < 0x075000
        // Without a call as each request goes out, silence counts from the start.
        clock.connected = true;
       #endif

        const auto authority = getExtraCertificateAuthorityFile();

        // libcurl counts the minimum in bytes a second over whole seconds: the window is
        // rounded up to a second and the rate kept, so a short window in a test still works.
        const auto minimumOn = limits.minimumBytes > 0 && limits.minimumWindowMs > 0;
        const auto windowSeconds = minimumOn ? (long) (limits.minimumWindowMs + 999) / 1000 : 0L;
        const auto bytesPerSecond = minimumOn ? ((long) limits.minimumBytes * 1000 + limits.minimumWindowMs - 1) / limits.minimumWindowMs : 0L;

        return curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) limits.connectMs) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, bytesPerSecond) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, windowSeconds) == CURLE_OK
           #if LIBCURL_VERSION_NUM >= 0x075000
            && curl_easy_setopt (easy, CURLOPT_PREREQFUNCTION, &SilenceClock::requestReady) == CURLE_OK
            && curl_easy_setopt (easy, CURLOPT_PREREQDATA, &clock) == CURLE_OK
           #endif
            && (authority.isEmpty() || curl_easy_setopt (easy, CURLOPT_CAINFO, authority.toRawUTF8()) == CURLE_OK);
    }

    CURLcode runToEnd (CURL* easy, CURLM* multi, const FetchCancellation& cancellation,
                       SilenceClock& clock, int silenceMs)
    {
        for (;;)
        {
            int running = 0;

            if (curl_multi_perform (multi, &running) != CURLM_OK)
                return CURLE_FAILED_INIT;

            if (cancellation.isCancelled())
                return CURLE_ABORTED_BY_CALLBACK;

            if (running == 0)
                break;

            auto waitMs = (juce::int64) 60000;

            if (clock.connected)
            {
                const auto left = clock.msLeft (easy, silenceMs);

                if (left <= 0)
                    return CURLE_OPERATION_TIMEDOUT;

                waitMs = juce::jmin (waitMs, left);
            }

            // The wait ends on socket activity, on curl's own timers or on curl_multi_wakeup:
            // no fixed sleep per request, and a cancel is seen at once even mid-stall. The
            // long cap is deliberate: curl shortens it whenever it has a timer of its own.
            if (curl_multi_poll (multi, nullptr, 0, (int) waitMs, nullptr) != CURLM_OK)
                return CURLE_FAILED_INIT;
        }

        int messagesLeft = 0;

        while (auto* message = curl_multi_info_read (multi, &messagesLeft))
            if (message->msg == CURLMSG_DONE)
                return message->data.result;

        return CURLE_FAILED_INIT;
    }
}

/** One easy handle kept in one multi handle for the whole session: the multi handle keeps the
    connections and name look-ups, the easy handle the TLS sessions, and a cancel can wake the
    multi handle's wait. */
struct FetchSession::Transport
{
    Transport()
    {
        initialiseCurl();
        easy = curl_easy_init();
        multi = curl_multi_init();

       #if LIBCURL_VERSION_NUM >= 0x075700
        // Names are looked up on a helper thread, which libcurl otherwise waits for when a
        // transfer is removed: a cancel or a close would wait as long as a silent name server.
        // This leaves the thread to end on its own.
        if (easy != nullptr)
            curl_easy_setopt (easy, CURLOPT_QUICK_EXIT, 1L);
       #endif

        if (multi != nullptr)
            curl_multi_setopt (multi, CURLMOPT_MAXCONNECTS, FetchSession::maxKeptHosts);
    }

    ~Transport()
    {
        // Removed after every fetch, so the easy handle can go first, then the connections.
        if (easy != nullptr)
            curl_easy_cleanup (easy);

        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
};

bool FetchSession::fetch (const juce::URL& url, juce::MemoryBlock& body, size_t maxBodyBytes)
{
    body.reset();

    if (cancellation.isCancelled())
        return false;

    // The same agent string JUCE's curl-backed stream sends, so servers treat us alike.
    static const juce::String userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;

    const auto address = url.toString (true);
    auto* easy = transport->easy;
    auto* multi = transport->multi;
    BodyWriter writer { body, easy, juce::jmin (maxBodyBytes, maxFetchBodySize) };
    SilenceClock clock;

    if (easy == nullptr || multi == nullptr
        || ! configure (easy, address, writer, userAgent.toRawUTF8())
        || ! setLimits (easy, limits, clock)
        || curl_multi_add_handle (multi, easy) != CURLM_OK)
        return false;

    CURLcode result;

    {
        const ScopedLiveFetch live (cancellation, [multi] { curl_multi_wakeup (multi); });
        result = runToEnd (easy, multi, cancellation, clock, limits.silenceMs);
    }

    // Leaves a finished connection in the multi handle's cache; an unfinished one is closed.
    curl_multi_remove_handle (multi, easy);

    if (result == CURLE_TOO_MANY_REDIRECTS)
    {
        // The sixth redirect's response stands as the answer: connected, nothing to read.
        body.reset();
        return true;
    }

    if (result != CURLE_OK)
    {
        body.reset();
        return false;
    }

    body.setSize (writer.used);
    return true;
}

FetchSession::FetchSession (FetchCancellation& c, FetchLimits l)
    : cancellation (c),
      limits (l),
      transport (std::make_unique<Transport>())
{
}

FetchSession::~FetchSession() = default;
