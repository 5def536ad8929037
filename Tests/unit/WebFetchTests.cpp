#include "AddressSpaceLimit.h"
#include "TestServer.h"
#include "WebFetch.h"

#include <future>

namespace
{
    juce::MemoryBlock makeFileContent (size_t size)
    {
        juce::MemoryBlock block (size);
        juce::Random random (1234);

        for (size_t i = 0; i < size; ++i)
            block[i] = (char) random.nextInt (256);

        return block;
    }

    int findUnusedPort()
    {
        juce::StreamingSocket listener;
        listener.createListener (0, "127.0.0.1");
        return listener.getBoundPort();   // closed again when the socket goes
    }

    class WebFetchTest : public ::testing::Test
    {
    protected:
        WebFetchTest()
        {
            root.getChildFile ("big.bin").replaceWithData (content.getData(), content.getSize());
        }

        bool fetch (const juce::String& pathAndQuery, juce::MemoryBlock& body)
        {
            FetchCancellation cancellation;
            return fetchIntoMemory (server.getURL (pathAndQuery), body, cancellation);
        }

        ScopedTempDirectory root;
        const juce::MemoryBlock content = makeFileContent (300000);
        TestServer server { root.get() };
    };
}

TEST_F (WebFetchTest, ReadsWholeBodyWhateverTheFraming)
{
    for (auto path : { "/big.bin", "/_/chunked/big.bin", "/_/no-length/big.bin", "/_/slow/50/big.bin" })
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock body ("stale", 5);
        ASSERT_TRUE (fetch (path, body));
        EXPECT_TRUE (body == content);
    }
}

TEST_F (WebFetchTest, ReadsLargeBodies)
{
    juce::MemoryBlock body;
    ASSERT_TRUE (fetch ("/_/zeros/20000000", body));
    ASSERT_EQ (body.getSize(), (size_t) 20000000);
    EXPECT_TRUE (body == juce::MemoryBlock (20000000, true));
}

TEST_F (WebFetchTest, RefusesBodiesOverTheLimit)
{
    const auto limit = juce::String ((juce::int64) maxFetchBodySize);
    const auto overLimit = juce::String ((juce::int64) maxFetchBodySize + 1);

    juce::MemoryBlock body;
    ASSERT_TRUE (fetch ("/_/zeros/" + limit, body));
    EXPECT_EQ (body.getSize(), maxFetchBodySize);

    // Announced by Content-Length, or found out as the bytes arrive; a server that never
    // stops sending is the last case.
    for (auto path : { "/_/zeros/" + overLimit, "/_/no-length/_/zeros/" + overLimit,
                       "/_/chunked/_/zeros/" + overLimit, juce::String ("/_/no-length/_/zeros/1000000000000") })
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (fetch (path, body));
        EXPECT_EQ (body.getSize(), (size_t) 0);
    }
}

#if BREVANE_CAN_LIMIT_ADDRESS_SPACE
// A body that memory cannot hold fails the fetch: the failed allocation happens inside
// libcurl's write callback, and must end the transfer there rather than unwind through C.
TEST_F (WebFetchTest, ABodyThatCannotBeHeldFailsTheFetch)
{
    constexpr size_t size = 60'000'000; // within the body limit

    {
        juce::FileOutputStream out (root.getChildFile ("huge.bin"));
        const juce::MemoryBlock zeros (1 << 20, true);

        for (size_t written = 0; written < size; written += zeros.getSize())
            out.write (zeros.getData(), juce::jmin (zeros.getSize(), size - written));

        ASSERT_TRUE (out.getStatus().wasOk());
    }

    // Announced, the body is asked for at once; unannounced, it grows as it arrives.
    for (auto path : { "/_/zeros/60000000", "/_/chunked/huge.bin" })
    {
        SCOPED_TRACE (path);

        EXPECT_EXIT ({
            if (! limitAddressSpaceToHeadroom (32ull << 20))
                std::_Exit (2);

            juce::MemoryBlock body;
            const auto fetched = fetch (path, body);
            std::_Exit (! fetched && body.isEmpty() ? 0 : 1);
        },
                     ::testing::ExitedWithCode (0),
                     "");
    }
}
#endif

TEST_F (WebFetchTest, SendsTheQueryAsPartOfTheAddress)
{
    juce::MemoryBlock body;
    ASSERT_TRUE (fetch ("/big.bin?w=600&h=600&dl=1", body));
    EXPECT_TRUE (body == content);
    EXPECT_EQ (server.getRequestLog(), juce::StringArray ("/big.bin?w=600&h=600&dl=1"));
}

TEST_F (WebFetchTest, FollowsUpToFiveRedirects)
{
    for (int redirects = 0; redirects <= 5; ++redirects)
    {
        SCOPED_TRACE (redirects);
        server.clearRequestLog();

        juce::MemoryBlock body;
        ASSERT_TRUE (fetch ("/_/redirect/" + juce::String (redirects) + "/big.bin?v=2", body));
        EXPECT_TRUE (body == content);

        const auto log = server.getRequestLog();
        EXPECT_EQ (log.size(), redirects + 1);
        EXPECT_EQ (log[log.size() - 1], "/_/redirect/0/big.bin?v=2");
    }
}

// A sixth redirect is not followed: the fetch counts as made and reads nothing, which the
// loader then treats like an empty document or a missing picture.
TEST_F (WebFetchTest, StopsAtTheSixthRedirect)
{
    juce::MemoryBlock body ("stale", 5);
    ASSERT_TRUE (fetch ("/_/redirect/6/big.bin", body));
    EXPECT_EQ (body.getSize(), (size_t) 0);

    const auto log = server.getRequestLog();
    EXPECT_EQ (log.size(), 6);
    EXPECT_FALSE (log.contains ("/_/redirect/0/big.bin"));

    server.clearRequestLog();
    ASSERT_TRUE (fetch ("/_/loop", body));
    EXPECT_EQ (body.getSize(), (size_t) 0);
    EXPECT_EQ (server.getRequestLog().size(), 6);
}

TEST_F (WebFetchTest, ReturnsTheBodyWhateverTheStatus)
{
    juce::MemoryBlock body;
    ASSERT_TRUE (fetch ("/missing.jpg", body));
    EXPECT_TRUE (body.toString().contains ("404 Not Found"));

    ASSERT_TRUE (fetch ("/_/status/503", body));
    EXPECT_TRUE (body.toString().contains ("503"));

    ASSERT_TRUE (fetch ("/_/status/500/big.bin", body));
    EXPECT_TRUE (body == content);
}

TEST_F (WebFetchTest, EmptyBodyIsAnAnswer)
{
    juce::MemoryBlock body ("stale", 5);
    ASSERT_TRUE (fetch ("/_/empty", body));
    EXPECT_EQ (body.getSize(), (size_t) 0);
}

TEST_F (WebFetchTest, BodyCutShortFails)
{
    for (auto path : { "/_/cut/big.bin", "/_/cut/_/chunked/big.bin", "/_/redirect/2/_/cut/big.bin" })
    {
        SCOPED_TRACE (path);
        juce::MemoryBlock body;
        EXPECT_FALSE (fetch (path, body));
        EXPECT_EQ (body.getSize(), (size_t) 0);
    }
}

TEST (WebFetch, FailsWithoutAConnection)
{
    const auto closedPort = juce::String (findUnusedPort());

    for (auto address : { "http://127.0.0.1:" + closedPort + "/brevane-installer-json",
                          juce::String ("ftp://127.0.0.1:" + closedPort + "/picture.jpg"),
                          juce::String ("file://" + getSourceDirectory().getChildFile ("sample/catalogue.json").getFullPathName()),
                          juce::String() })
    {
        SCOPED_TRACE (address);
        juce::MemoryBlock body;
        FetchCancellation cancellation;
        EXPECT_FALSE (fetchIntoMemory (juce::URL (address), body, cancellation));
        EXPECT_EQ (body.getSize(), (size_t) 0);
    }
}

TEST (WebFetch, RejectsASelfSignedCertificate)
{
    ScopedTempDirectory root, keys;
    root.getChildFile ("catalogue.json").replaceWithText ("{}");

    const auto tls = makeSelfSignedCertificate (keys.get());
    ASSERT_EQ (tls.size(), 3) << "openssl could not make a certificate";

    TestServer server (root.get(), tls);
    ASSERT_TRUE (server.isRunning());

    juce::MemoryBlock body;
    FetchCancellation cancellation;
    EXPECT_FALSE (fetchIntoMemory (server.getURL ("/brevane-installer-json"), body, cancellation));
    EXPECT_TRUE (server.getRequestLog().isEmpty());

    // The same server answers a client that trusts its certificate: the refusal above was ours.
    juce::ChildProcess curl;
    ASSERT_TRUE (curl.start (juce::StringArray { "curl", "-s", "--cacert", tls[1],
                                                 server.getURL ("/brevane-installer-json").toString (true) }));
    EXPECT_EQ (curl.readAllProcessOutput(), "{}");
}

TEST_F (WebFetchTest, CancelEndsAStalledFetch)
{
    struct Case { const char* path; const char* stalledRequest; };

    for (auto [path, stalledRequest] : { Case { "/_/stall-body/big.bin", "/_/stall-body/big.bin" },
                                         Case { "/_/stall-headers", "/_/stall-headers" },
                                         Case { "/_/redirect/1/_/stall-body/big.bin", "/_/redirect/0/_/stall-body/big.bin" } })
    {
        SCOPED_TRACE (path);
        server.clearRequestLog();

        const juce::String urlPath (path);
        FetchCancellation cancellation;
        juce::MemoryBlock body;
        auto fetching = std::async (std::launch::async, [&]
                                    { return fetchIntoMemory (server.getURL (urlPath), body, cancellation); });

        // No ASSERT before the cancel: leaving early would wait for ever on the fetch.
        EXPECT_TRUE (server.waitForRequest (stalledRequest));
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_EQ (fetching.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

        cancellation.cancel();

        // Without the cancel the fetch would wait for ever; a generous bound tells the two apart.
        if (fetching.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the cancelled fetch is still running";
            server.stop();
        }

        EXPECT_FALSE (fetching.get());
        EXPECT_EQ (body.getSize(), (size_t) 0);
    }
}

TEST_F (WebFetchTest, CancelledBeforehandFetchesNothing)
{
    FetchCancellation cancellation;
    cancellation.cancel();
    EXPECT_TRUE (cancellation.isCancelled());

    juce::MemoryBlock body;
    EXPECT_FALSE (fetchIntoMemory (server.getURL ("/big.bin"), body, cancellation));
    EXPECT_FALSE (fetchIntoMemory (server.getURL ("/big.bin"), body, cancellation));
    EXPECT_EQ (body.getSize(), (size_t) 0);
    EXPECT_TRUE (server.getRequestLog().isEmpty());
}

// What a session keeps for the next fetch, and that whatever the server does with its
// connections, every fetch still gets its whole body.
TEST (FetchSessionTest, KeepsConnectionsAsLongAsTheServerAllows)
{
    ScopedTempDirectory root;
    const auto content = makeFileContent (300000);
    root.getChildFile ("big.bin").replaceWithData (content.getData(), content.getSize());

    struct Case
    {
        const char* what;
        juce::StringArray serverArguments;
        juce::StringArray paths;
        int pauseMs, connections;
    };

    const juce::StringArray three { "/big.bin", "/_/chunked/big.bin", "/big.bin?v=2" };

    const Case cases[] = {
        { "kept alive", {}, three, 0, 1 },
        { "kept alive over TLS", trustedTls(), three, 0, 1 },
        { "redirects on the same host", {}, { "/_/redirect/3/big.bin", "/big.bin" }, 0, 1 },
        // A body ended by closing leaves nothing to keep.
        { "a close-delimited body", {}, { "/big.bin", "/_/no-length/big.bin", "/big.bin" }, 0, 2 },
        { "Connection: close", { "--close" }, three, 0, 3 },
        { "HTTP/1.0", { "--http10" }, three, 0, 3 },
        { "idle connections dropped at once", { "--drop-idle", "0" }, three, 0, 3 },
        { "idle connections dropped after a while", { "--drop-idle", "100" }, three, 300, 3 },
        { "a while without being dropped", trustedTls(), three, 300, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestServer server (root.get(), c.serverArguments);
        ASSERT_TRUE (server.isRunning());

        FetchCancellation cancellation;
        FetchSession session (cancellation);

        for (auto& path : c.paths)
        {
            SCOPED_TRACE (path);
            juce::MemoryBlock body;
            EXPECT_TRUE (session.fetch (server.getURL (path), body));
            EXPECT_TRUE (body == content);
            std::this_thread::sleep_for (std::chrono::milliseconds (c.pauseMs));
        }

        EXPECT_EQ (server.getConnectionCount(), c.connections);
    }
}

TEST (FetchSessionTest, TrustsTheTestAuthorityButNoSelfSignedCertificate)
{
    ScopedTempDirectory root, keys;
    root.getChildFile ("catalogue.json").replaceWithText ("{}");

    TestServer trusted (root.get(), trustedTls());
    TestServer selfSigned (root.get(), makeSelfSignedCertificate (keys.get()));
    ASSERT_TRUE (trusted.isRunning() && selfSigned.isRunning());

    FetchCancellation cancellation;
    FetchSession session (cancellation);
    juce::MemoryBlock body;

    // In both orders: a refused host must not spoil the session, nor a trusted one open the door.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_TRUE (session.fetch (trusted.getURL ("/brevane-installer-json"), body));
        EXPECT_EQ (body.toString(), "{}");
        EXPECT_FALSE (session.fetch (selfSigned.getURL ("/brevane-installer-json"), body));
        EXPECT_EQ (body.getSize(), (size_t) 0);
    }

    EXPECT_TRUE (selfSigned.getRequestLog().isEmpty());
}

TEST_F (WebFetchTest, SilenceBeyondTheLimitFailsAndTheSessionGoesOn)
{
    struct Case
    {
        const char* path;
        bool arrives;
    };

    // The limit counts silence, not the whole transfer: a slow start within it is fine, and
    // so is a body trickling for three times the limit, each gap well inside it (at about
    // 160 KB/s, far above the minimum rate).
    const Case cases[] = {
        { "/_/stall-body/big.bin", false },
        { "/_/stall-headers", false },
        { "/_/redirect/1/_/stall-body/big.bin", false },
        { "/_/slow/1500/big.bin", false },
        { "/_/slow/100/big.bin", true },
        { "/_/drip/25000/150/big.bin", true },
    };

    const FetchLimits limits { fetchConnectLimitMs, 600 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        FetchCancellation cancellation;
        FetchSession session (cancellation, limits);
        juce::MemoryBlock body;

        auto fetching = std::async (std::launch::async, [&] { return session.fetch (server.getURL (c.path), body); });

        // Without the limit a stalled fetch waits for ever; a generous bound tells the two apart.
        if (fetching.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the silent fetch is still running";
            cancellation.cancel();
        }

        EXPECT_EQ (fetching.get(), c.arrives);
        EXPECT_EQ (body == content, c.arrives);

        // The next fetch in the same session is not held by the one that gave up.
        EXPECT_TRUE (session.fetch (server.getURL ("/big.bin"), body));
        EXPECT_TRUE (body == content);
    }
}

// A listener that never accepts: the kernel completes the TCP handshake, and the TLS
// handshake then waits for an answer that never comes.
TEST (FetchSessionTest, ConnectingBeyondTheLimitFails)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));

    FetchCancellation cancellation;
    FetchSession session (cancellation, { 500, fetchSilenceLimitMs });
    juce::MemoryBlock body;

    auto fetching = std::async (std::launch::async, [&]
                                { return session.fetch (juce::URL ("https://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/x"), body); });

    if (fetching.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the connecting fetch is still running";
        cancellation.cancel();
    }

    EXPECT_FALSE (fetching.get());
}

// A host that is never silent for long but sends too little to ever finish fails as a stalled
// one does; one that keeps the pace loads, however long it takes.
TEST_F (WebFetchTest, TooLittleInAWindowFailsLikeAStall)
{
    struct Case
    {
        const char* what;
        const char* path;
        FetchLimits limits;
        bool arrives;
    };

    // A second of silence is never reached by these drips; what differs is the bytes a window.
    const Case cases[] = {
        { "50 bytes a second against 1000", "/_/drip/10/200/big.bin", { fetchConnectLimitMs, 1000, 1000, 1000 }, false },
        { "the same over a window of a second and a half", "/_/drip/10/200/big.bin", { fetchConnectLimitMs, 1000, 1500, 1500 }, false },
        { "a drip before the headers count too", "/_/slow/3000/big.bin", { fetchConnectLimitMs, 5000, 1000, 1000 }, false },
        { "100 KB a second against 1000", "/_/drip/20000/200/big.bin", { fetchConnectLimitMs, 1000, 1000, 1000 }, true },
        { "50 bytes a second with no minimum", "/_/drip/10/200/_/bytes/150", { fetchConnectLimitMs, 1000, 0, 1000 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FetchCancellation cancellation;
        juce::MemoryBlock body;

        auto fetching = std::async (std::launch::async, [&] { return fetchIntoMemory (server.getURL (c.path), body, cancellation, c.limits); });

        // Without the minimum the drip would take an hour; a generous bound tells the two apart.
        if (fetching.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the dripping fetch is still running";
            cancellation.cancel();
        }

        EXPECT_EQ (fetching.get(), c.arrives);
        EXPECT_EQ (body.isEmpty(), ! c.arrives);
    }
}

// Where a fetch began over https, a redirect may not move it to plain http: whoever can answer
// one plain request could otherwise replace what was asked for.
TEST (FetchSessionTest, RedirectsNeverGiveUpEncryption)
{
    ScopedTempDirectory root;
    root.getChildFile ("a.txt").replaceWithText ("a");

    TestServer secure (root.get(), trustedTls());
    TestServer plain (root.get());
    ASSERT_TRUE (secure.isRunning() && plain.isRunning());

    const auto to = [] (const TestServer& server, const char* scheme)
    {
        return "/_/redirect-to/" + juce::String (scheme) + "/" + juce::String (server.getPort()) + "/a.txt";
    };

    struct Case
    {
        const char* what;
        const TestServer& from;
        juce::String path;
        bool arrives;
    };

    const Case cases[] = {
        { "https to http", secure, to (plain, "http"), false },
        { "https to http, written in capitals", secure, to (plain, "http").replace ("http/", "HTTP/"), false },
        { "https to http after a redirect on the same host", secure, "/_/redirect/2" + to (plain, "http"), false },
        { "https to https", secure, to (secure, "https"), true },
        { "http to https", plain, to (secure, "https"), true },
        { "http to http", plain, to (plain, "http"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plain.clearRequestLog();

        FetchCancellation cancellation;
        juce::MemoryBlock body;
        EXPECT_EQ (fetchIntoMemory (c.from.getURL (c.path), body, cancellation), c.arrives);
        EXPECT_EQ (body.toString(), c.arrives ? "a" : "");

        // Refused before asking: nothing went out in the clear.
        if (! c.arrives)
        {
            EXPECT_TRUE (plain.getRequestLog().isEmpty());
        }
    }
}

TEST_F (WebFetchTest, ABodyLimitOfTheFetchStopsItEarly)
{
    struct Case
    {
        const char* path;
        size_t limit;
        bool arrives;
    };

    const Case cases[] = {
        { "/big.bin", 300000, true },
        { "/big.bin", 299999, false },
        { "/_/chunked/big.bin", 299999, false },
        { "/_/no-length/big.bin", 299999, false },
        // Beyond the limit of every fetch, the smaller one holds.
        { "/big.bin", maxFetchBodySize + 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + juce::String (" within ") + juce::String ((juce::int64) c.limit));
        FetchCancellation cancellation;
        FetchSession session (cancellation);
        juce::MemoryBlock body ("stale", 5);

        EXPECT_EQ (session.fetch (server.getURL (c.path), body, c.limit), c.arrives);
        EXPECT_EQ (body == content, c.arrives);
        EXPECT_EQ (body.isEmpty(), ! c.arrives);

        // The limit was for that fetch only.
        EXPECT_TRUE (session.fetch (server.getURL ("/big.bin"), body));
        EXPECT_TRUE (body == content);
    }

    // An endless body ends at the limit, not at the limit of every fetch.
    FetchCancellation cancellation;
    FetchSession session (cancellation);
    juce::MemoryBlock body;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (session.fetch (server.getURL ("/_/no-length/_/zeros/1000000000000"), body, 1000));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
}
