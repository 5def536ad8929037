/*
 * Serves a tree of small files through the test server with a table of redirects. Each start path
 * is fetched with fetchIntoMemory, and the test checks whether the fetch succeeded, what body it
 * left and which requests the server logged. Each file's text is its own path without the
 * extension, so a body names the file that was finally served. The request log is cleared before
 * each case, so its count and last entry belong to that fetch alone.
 */
#include "TestServer.h"
#include "WebFetch.h"

// Where each kind of redirect leads. Both transports run this one table against the same
// server, so they agree row for row; the rows are what curl does.
TEST (RedirectTest, EveryKindOfLocationLeadsWhereCurlTakesIt)
{
    ScopedTempDirectory root, settings;

    for (auto path : { "a/b.png", "a/c.png", "d/c.png", "c.png", "code/c.png" })
    {
        const auto file = root.getChildFile (path);
        file.getParentDirectory().createDirectory();
        // For example a/c.png holds the text a/c, which is what the body column expects after a
        // redirect lands there.
        file.replaceWithText (juce::String (path).upToLastOccurrenceOf (".", false, false));
    }

    const auto redirects = settings.getChildFile ("redirects.json");
    // Keys include the query, so /a/b.png?x=1 and /a/b.png?only=query get different answers.
    redirects.replaceWithText (R"({
        "/abs/b.png?x=1": [302, "{{BASE}}/d/c.png"],
        "/root/b.png?x=1": [302, "/d/c.png"],
        "/a/b.png?x=1": [302, "c.png"],
        "/a/query.png?x=1": [302, "c.png?y=2"],
        "/a/fragment.png?x=1": [302, "c.png#part"],
        "/a/plain.png": [302, "c.png"],
        "/a/dots.png?x=1": [302, "../d/c.png"],
        "/a/b.png?only=query": [302, "?y=2"],
        "/net/b.png?x=1": [302, "//{{HOST}}/d/c.png"],
        "/ftp/b.png": [302, "ftp://{{HOST}}/d/c.png"],
        "/file/b.png": [302, "file:///etc/hostname"],
        "/self": [302, "/self"],
        "/no-location": [302, ""],
        "/hop/1": [301, "2"],
        "/hop/2": [302, "/hop/3"],
        "/hop/3": [303, "{{BASE}}/hop/4"],
        "/hop/4": [307, "//{{HOST}}/hop/5"],
        "/hop/5": [308, "./6"],
        "/hop/6": [302, "../c.png"],
        "/code/301": [301, "c.png"],
        "/code/302": [302, "c.png"],
        "/code/303": [303, "c.png"],
        "/code/307": [307, "c.png"],
        "/code/308": [308, "c.png"]
    })");

    TestServer server (root.get(), { "--redirects", redirects.getFullPathName() });
    ASSERT_TRUE (server.isRunning());

    struct Case
    {
        const char* start;
        bool fetched;
        const char* body;          // the file's text; empty: an empty body; null: the 302 page
        const char* lastRequest;
        // Every hop counts as one logged request, the first included.
        int requests;
    };

    const Case cases[] = {
        { "/abs/b.png?x=1", true, "d/c", "/d/c.png", 2 },
        { "/root/b.png?x=1", true, "d/c", "/d/c.png", 2 },
        { "/a/b.png?x=1", true, "a/c", "/a/c.png", 2 },
        { "/a/query.png?x=1", true, "a/c", "/a/c.png?y=2", 2 },
        { "/a/fragment.png?x=1", true, "a/c", "/a/c.png", 2 },
        { "/a/plain.png", true, "a/c", "/a/c.png", 2 },
        { "/a/dots.png?x=1", true, "d/c", "/d/c.png", 2 },
        { "/a/b.png?only=query", true, "a/b", "/a/b.png?y=2", 2 },
        { "/net/b.png?x=1", true, "d/c", "/d/c.png", 2 },
        { "/ftp/b.png", false, "", "/ftp/b.png", 1 },
        { "/file/b.png", false, "", "/file/b.png", 1 },
        // Followed five times; the sixth answer stands, with nothing to read.
        { "/self", true, "", "/self", 6 },
        // Nowhere to go: the redirect's own page is the answer.
        { "/no-location", true, nullptr, "/no-location", 1 },
        { "/hop/2", true, "c", "/c.png", 6 },
        { "/hop/1", true, "", "/hop/6", 6 },
        { "/code/301", true, "code/c", "/code/c.png", 2 },
        { "/code/302", true, "code/c", "/code/c.png", 2 },
        { "/code/303", true, "code/c", "/code/c.png", 2 },
        { "/code/307", true, "code/c", "/code/c.png", 2 },
        { "/code/308", true, "code/c", "/code/c.png", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.start);
        server.clearRequestLog();

        // Starts non-empty, so a case expecting an empty body shows that even a failed fetch
        // leaves nothing stale behind.
        juce::MemoryBlock body ("stale", 5);
        FetchCancellation cancellation;
        EXPECT_EQ (fetchIntoMemory (server.getURL (c.start), body, cancellation), c.fetched);
        // A null body stands for the redirect response's own page.
        if (c.body != nullptr)
            EXPECT_EQ (body.toString(), juce::String (c.body));
        else
            EXPECT_TRUE (body.toString().contains ("302 Found")) << body.toString();

        const auto log = server.getRequestLog();
        EXPECT_EQ (log.size(), c.requests) << log.joinIntoString (" ");
        // The last request shows where the chain stopped: /hop/2 goes through /hop/3 to /hop/6 and
        // then /c.png, six requests, while /hop/1 spends its five followed redirects reaching
        // /hop/6, whose answer stands.
        EXPECT_EQ (log[log.size() - 1], juce::String (c.lastRequest));
    }
}
