/*
 * Tests the catalogue loader end to end against a local test server that serves a temporary
 * folder. Each test writes pictures and a JSON catalogue into that folder, starts the server,
 * loads "/brevane-installer-json" through a RecordingLoader, and then checks two things: what was
 * handed over (banners, footers, plug-ins and their images) and the server's request log, which
 * shows what was fetched and in what order. The "{{BASE}}" placeholder ends up as the base of the
 * address the document was fetched from, so pictures go to the same server, or to the proxy when
 * one sits in front. Some cases build a MainComponent, which owns its own loader, to check that
 * what is loaded reaches the screen.
 */
#include "AddressSpaceLimit.h"
#include "CatalogueDocument.h"
#include "ImageProbes.h"
#include "MainComponentTestAccess.h"
#include "RecordingLoader.h"
#include "TestServer.h"

#include <gtest/gtest.h>

using Access = MainComponentTestAccess;

namespace
{
    /** A catalogue server on a folder of the test's own, and a loader that loads from it. */
    class CatalogueLoaderTest : public testing::Test
    {
    protected:
        // Replaces any earlier server, so each case of a loop gets a fresh one with its own
        // arguments (TLS, closing connections, HTTP/1.0). A failed ASSERT_TRUE here returns only
        // from this helper, not from the test that called it.
        void startServer (const juce::StringArray& extraArguments = {})
        {
            server = std::make_unique<TestServer> (root.get(), extraArguments);
            ASSERT_TRUE (server->isRunning());
        }

        // Writes an 8 x 8 picture of one colour, so colourOf's probe at (4, 4) falls inside it.
        // The tests check JPEG pictures only for validity, never for colour.
        void writePicture (const juce::String& name, juce::Colour colour, bool asJpeg = false)
        {
            juce::MemoryOutputStream out;
            const auto image = ImageProbes::solidImage (colour, 8, 8);

            if (asJpeg)
                juce::JPEGImageFormat().writeImageToStream (image, out);
            else
                juce::PNGImageFormat().writeImageToStream (image, out);

            ASSERT_TRUE (root.getChildFile (name).replaceWithData (out.getData(), out.getDataSize()));
        }

        void writeFile (const juce::String& name, const juce::String& text)
        {
            // Writes plain text with "\n" line endings and no Unicode header bytes, so the served
            // body starts with the JSON itself.
            ASSERT_TRUE (root.getChildFile (name).replaceWithText (text, false, false, "\n"));
        }

        /** A catalogue naming each picture path in turn for a plug-in (and one banner). */
        void writeCatalogue (const juce::StringArray& pluginPictures, const juce::String& bannerPicture = "/red.png")
        {
            // Builds one entry per path: { "/a.png", "/b.png" } gives two plug-ins, "P0" and "P1",
            // with images "{{BASE}}/a.png" and "{{BASE}}/b.png". A comma goes only between
            // entries, and an empty list gives "Plugins": []. The banner is always present, and
            // its link is fixed.
            juce::String plugins;

            for (int i = 0; i < pluginPictures.size(); ++i)
                plugins << (i > 0 ? "," : "") << "{\"Name\": \"P" << i << "\", \"Image URL\": \"{{BASE}}" << pluginPictures[i] << "\"}";

            writeFile ("catalogue.json", "{\"Main Banners\": [{\"Image URL\": \"{{BASE}}" + bannerPicture + "\", \"Link URL\": \"https://example.test/b\"}],"
                                         " \"Plugins\": [" + plugins + "]}");
        }

        // The tests read the outcome straight after load returns. The stall tests call start
        // instead and wait on the server's request log.
        void load (const juce::URL& url) { loader->load (url); }
        // Relative to the running server, so startServer must come first.
        void load (const juce::String& path) { load (server->getURL (path)); }

        bool catalogueArrived() { return loader->arrived(); }
        PluginList& plugins() { return loader->plugins(); }

        // Members are destroyed in reverse order: the loader and any worker it runs go first, then
        // the server, then the folder it serves.
        ScopedTempDirectory root;
        std::unique_ptr<TestServer> server;
        // Tests that run several cases assign a fresh recorder for each, so arrived() and the
        // lists reflect only that case's load.
        std::unique_ptr<RecordingLoader> loader = std::make_unique<RecordingLoader>();
    };

    // A null image gives a default Colour, which matches none of the colours the tests expect, so
    // a missing picture fails the colour check.
    juce::Colour colourOf (const juce::Image& image)
    {
        return image.isValid() ? image.getPixelAt (4, 4) : juce::Colour();
    }
}

// The document is fetched first. Then every picture is fetched in document order (banners,
// footers, plug-ins), even a repeated one: green.png and red.png are each asked for twice.
TEST_F (CatalogueLoaderTest, FetchesTheDocumentThenEveryPictureInDocumentOrder)
{
    writePicture ("red.png", juce::Colours::red);
    writePicture ("green.png", juce::Colours::lime);
    writePicture ("blue.jpg", juce::Colours::blue, true);
    juce::File (root.getChildFile ("share")).createDirectory();
    writePicture ("share/yellow.png", juce::Colours::yellow);

    writeFile ("catalogue.json", R"({
        "Main Banners": [ { "Image URL": "{{BASE}}/red.png", "Link URL": "https://example.test/1" },
                          { "Image URL": "{{BASE}}/green.png", "Link URL": "https://example.test/2" } ],
        "Footers": [ { "Image URL": "{{BASE}}/blue.jpg" } ],
        "Plugins": [ { "Name": "Ferrite", "Image URL": "{{BASE}}/green.png" },
                     { "Name": "Shared", "Image URL": "{{BASE}}/share/yellow.png?from=dropbox.com&x=1#top" },
                     { "Name": "Again", "Image URL": "{{BASE}}/red.png" } ] })");
    startServer();

    load ("/brevane-installer-json");

    ASSERT_TRUE (catalogueArrived());
    // "Shared"'s address has "dropbox.com" in its query. The fetch therefore replaces the query
    // and the fragment with "?dl=1", while the local host stays unchanged.
    EXPECT_EQ (server->getRequestLog(), juce::StringArray ({ "/brevane-installer-json", "/red.png", "/green.png", "/blue.jpg",
                                                             "/green.png", "/share/yellow.png?dl=1", "/red.png" }));

    auto& banners = loader->banners();
    ASSERT_EQ (banners.size(), 2);
    EXPECT_EQ (colourOf (banners[0]->image), juce::Colours::red);
    EXPECT_EQ (colourOf (banners[1]->image), juce::Colours::lime);
    EXPECT_EQ (banners[1]->linkURL.toString (true), "https://example.test/2");
    ASSERT_EQ (loader->footers().size(), 1);
    EXPECT_TRUE (loader->footers()[0]->image.isValid());

    ASSERT_EQ (plugins().size(), 3);
    EXPECT_EQ (plugins()[0]->name, "Ferrite");
    EXPECT_EQ (plugins()[1]->name, "Shared");
    EXPECT_EQ (plugins()[2]->name, "Again");
    EXPECT_EQ (colourOf (plugins()[1]->image), juce::Colours::yellow);
    // The record keeps its address as read; only the fetch used the direct form.
    EXPECT_EQ (plugins()[1]->imageURL.toString (true), server->getBase() + "/share/yellow.png?from=dropbox.com&x=1#top");
    // The whole catalogue, pictures included, is handed over in a single delivery.
    EXPECT_EQ (loader->deliveries, 1);
}

TEST_F (CatalogueLoaderTest, AComponentShowsWhatItsLoaderHandsOver)
{
    writePicture ("red.png", juce::Colours::red);
    writePicture ("green.png", juce::Colours::lime);

    // Two banners and two footers in each case, so one rotation step moves each index from 0 to 1.
    const juce::String strips = "\"Main Banners\": [{\"Image URL\": \"{{BASE}}/red.png\"}, {\"Image URL\": \"{{BASE}}/green.png\"}],"
                                " \"Footers\": [{\"Image URL\": \"{{BASE}}/green.png\"}, {\"Image URL\": \"{{BASE}}/red.png\"}]";
    const juce::String plugin = "{\"Name\": \"P\", \"Image URL\": \"{{BASE}}/red.png\"}";

    struct Case
    {
        const char* what;
        juce::String plugins;   // the document's "Plugins" entry, if any
        int count, listHeight;
    };

    // Banners and footers are shown and rotate whether or not there are plug-ins.
    const Case cases[] = {
        { "three plug-ins", ", \"Plugins\": [" + plugin + "," + plugin + "," + plugin + "]", 3, 360 },
        { "an empty plug-in list", ", \"Plugins\": []", 0, 72 },
        { "no plug-in list", "", 0, 72 },
        { "a plug-in list that is no array", ", \"Plugins\": {\"Name\": \"P\"}", 0, 72 },
    };

    startServer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The server is already running. Each case's document is served because the file is
        // rewritten before the component asks for it.
        writeFile ("catalogue.json", "{" + strips + c.plugins + "}");

        MainComponent component { server->getURL ("/brevane-installer-json") };
        // Waiting for the loads is not enough: the result is posted to the message thread, so the
        // short dispatch loop after it lets the delivery reach the component.
        Access::loader (component).waitForLoads();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        ASSERT_EQ (Access::banners (component).size(), 2);
        ASSERT_EQ (Access::footers (component).size(), 2);
        EXPECT_EQ (colourOf (Access::banners (component)[0]->image), juce::Colours::red);
        EXPECT_EQ (Access::list (component).plugins.size(), c.count);
        // The list's height follows the number of plug-ins: 360 for three, 72 for none. It is 72
        // whether the list is empty, absent, or not an array.
        EXPECT_EQ (Access::list (component).getHeight(), c.listHeight);

        // According to the expectations below, 101 calls to timerCallback advance each rotation by
        // exactly one step.
        for (int tick = 0; tick < 101; ++tick)
            component.timerCallback();

        EXPECT_EQ (Access::bannerIndex (component), 1);
        EXPECT_EQ (Access::footerIndex (component), 1);
    }
}

TEST_F (CatalogueLoaderTest, DocumentFailuresPostNothing)
{
    writePicture ("red.png", juce::Colours::red);
    // Gives the one plug-in that a default Case's "plugins = 1" expects.
    writeCatalogue ({ "/red.png" });
    writeFile ("array.json", "[ { \"Main Banners\": [] } ]");
    writeFile ("text.txt", "Service temporarily unavailable");
    // The single footer has no "Image URL" and the document has no "Plugins", yet it still counts
    // as a catalogue (see the cases below).
    writeFile ("no-plugins.json", "{\"Main Banners\": [{\"Image URL\": \"{{BASE}}/red.png\"}], \"Footers\": [{}]}");
    writeFile ("empty-plugins.json", "{\"Main Banners\": [{\"Image URL\": \"{{BASE}}/red.png\"}], \"Footers\": [{}], \"Plugins\": []}");
    startServer();

    struct Case
    {
        juce::String path;
        bool arrives;
        int plugins = 1;
    };

    const Case cases[] = {
        { "/_/redirect/5/brevane-installer-json", true },
        { "/_/redirect/6/brevane-installer-json", false },
        { "/_/loop", false },
        { "/_/status/404", false },
        // The status is not examined: an object is a catalogue, whatever the status.
        { "/_/status/404/brevane-installer-json", true },
        { "/_/empty", false },
        { "/array.json", false },
        { "/text.txt", false },
        { "/_/cut/brevane-installer-json", false },
        { "/_/chunked/brevane-installer-json", true },
        { "/_/no-length/brevane-installer-json", true },
        // Banners without plug-ins are a catalogue too.
        { "/no-plugins.json", true, 0 },
        { "/empty-plugins.json", true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        // A fresh recorder per case, so an earlier arrival cannot leak into this case's
        // expectations.
        loader = std::make_unique<RecordingLoader>();

        load (c.path);
        EXPECT_EQ (catalogueArrived(), c.arrives);
        // When nothing arrives, the recorder's lists stay empty, hence the expected 0.
        EXPECT_EQ (plugins().size(), c.arrives ? c.plugins : 0);
        EXPECT_EQ (loader->banners().size(), c.arrives ? 1 : 0);
    }
}

TEST_F (CatalogueLoaderTest, NoConnectionPostsNothing)
{
    // Nothing listens on the discard port.
    load (juce::URL ("http://127.0.0.1:9/brevane-installer-json"));
    EXPECT_FALSE (catalogueArrived());

    // Certificates are checked: a self-signed server is refused.
    const auto tls = makeSelfSignedCertificate (root.get());
    ASSERT_FALSE (tls.isEmpty());
    // An empty plug-in list: only the banner would be fetched if the document got through.
    writeCatalogue ({});
    startServer (tls);
    load ("/brevane-installer-json");
    EXPECT_FALSE (catalogueArrived());
    // The handshake fails before any request is made, so the server logs nothing.
    EXPECT_TRUE (server->getRequestLog().isEmpty());
}

TEST_F (CatalogueLoaderTest, PictureFailuresLeaveNullImagesAndLoadingGoesOn)
{
    writePicture ("red.png", juce::Colours::red);
    writePicture ("blue.jpg", juce::Colours::blue, true);
    const auto png = root.getChildFile ("red.png");
    juce::MemoryBlock pngBytes;
    png.loadFileAsData (pngBytes);
    // Four and five bytes from the start of a valid PNG: too short to decode.
    root.getChildFile ("four.png").replaceWithData (pngBytes.getData(), 4);
    root.getChildFile ("five.png").replaceWithData (pngBytes.getData(), 5);

    struct Case
    {
        juce::String picture;
        bool valid;
    };

    const Case cases[] = {
        { "/red.png", true },
        { "/_/status/404", false },
        { "/blue.jpg", true },
        { "/four.png", false },
        { "/five.png", false },
        { "/_/bytes/5000", false },
        { "/_/cut/red.png", false },
        { "/_/redirect/5/red.png", true },
        { "/_/redirect/6/red.png", false },
        { "/_/status/404/red.png", true },
        { "/missing.png", false },
        { "/red.png", true },
    };

    juce::StringArray pictures;

    for (const auto& c : cases)
        pictures.add (c.picture);

    writeCatalogue (pictures);
    startServer();
    load ("/brevane-installer-json");

    ASSERT_TRUE (catalogueArrived());
    ASSERT_EQ (plugins().size(), (int) std::size (cases));

    for (int i = 0; i < plugins().size(); ++i)
    {
        SCOPED_TRACE (cases[i].picture);
        // Failed pictures keep their record in place: names still run P0, P1, ... in document
        // order.
        EXPECT_EQ (plugins()[i]->name, "P" + juce::String (i));
        EXPECT_EQ (plugins()[i]->image.isValid(), cases[i].valid);
    }
}

TEST_F (CatalogueLoaderTest, NothingIsHandedOverOnceTheLoaderHasGone)
{
    writePicture ("red.png", juce::Colours::red);
    writeCatalogue ({ "/red.png", "/red.png" });
    startServer();

    // The worker has finished and posted; the loader, or the component that owns one, goes
    // before the post is delivered.
    int deliveries = 0;
    // The callback counts deliveries. Any call after the loader is destroyed would show up as a
    // count above zero.
    auto bare = std::make_unique<CatalogueLoader> ([&deliveries] (LoadedCatalogue) { ++deliveries; });
    bare->load (server->getURL ("/brevane-installer-json"));
    bare->waitForLoads();
    // The loader is destroyed while its posted result may still be waiting in the message queue.
    // The dispatch loop below gives such a post the chance to run.
    bare = nullptr;

    auto component = std::make_unique<MainComponent> (server->getURL ("/brevane-installer-json"));
    Access::loader (*component).waitForLoads();
    component = nullptr;

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (deliveries, 0);
    // Four requests per loader (document, banner, two plug-ins), times two loaders, gives 8. This
    // proves both loads finished before being dropped.
    EXPECT_EQ (server->getRequestLog().size(), 8);
}

TEST_F (CatalogueLoaderTest, AddressesNoFetchCouldServeStartNothing)
{
    startServer();

    // An empty address, ftp, file and a path with no scheme: none of them is http(s), so the
    // server receives no request.
    for (const auto* address : { "", "ftp://127.0.0.1/brevane-installer-json", "file:///etc/passwd", "/brevane-installer-json" })
    {
        SCOPED_TRACE (address);
        load (juce::URL (address));
        EXPECT_FALSE (catalogueArrived());
    }

    EXPECT_TRUE (server->getRequestLog().isEmpty());
}

TEST_F (CatalogueLoaderTest, DeletingTheLoaderStopsAStalledDownload)
{
    writePicture ("red.png", juce::Colours::red);
    writeCatalogue ({ "/red.png", "/_/stall-body/red.png", "/red.png" });
    startServer();

    loader->start (server->getURL ("/brevane-installer-json"));
    // Returns once the stalled request is seen: the document, banner and first plug-in were
    // fetched before it.
    ASSERT_TRUE (server->waitForRequest ("/_/stall-body/red.png"));

    // The log below shows that the third picture, listed after the stall, was never requested.
    loader = nullptr;   // cancels and joins the worker
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The worker stopped at the stalled picture and fetched nothing after it.
    EXPECT_EQ (server->getRequestLog(), juce::StringArray ({ "/brevane-installer-json", "/red.png", "/red.png",
                                                             "/_/stall-body/red.png" }));
}

TEST_F (CatalogueLoaderTest, LoadsOverHttpsThroughARealNetworkOnOneConnection)
{
    writePicture ("red.png", juce::Colours::red);
    writePicture ("green.png", juce::Colours::lime);
    writePicture ("blue.jpg", juce::Colours::blue, true);
    // Four plug-ins, one of them through two redirects, so the request count checked below
    // includes two extra hops.
    writeCatalogue ({ "/green.png", "/blue.jpg", "/_/redirect/2/red.png", "/green.png" });
    startServer (trustedTls());

    // The document names its pictures by the address it was fetched from: the proxy's.
    LatencyProxy proxy (server->getPort(), 20);
    ASSERT_TRUE (proxy.isRunning());
    load (proxy.getURL ("https", "/brevane-installer-json"));

    ASSERT_TRUE (catalogueArrived());
    ASSERT_EQ (plugins().size(), 4);
    EXPECT_EQ (colourOf (loader->banners()[0]->image), juce::Colours::red);
    EXPECT_EQ (colourOf (plugins()[0]->image), juce::Colours::lime);
    EXPECT_TRUE (plugins()[1]->image.isValid());
    EXPECT_EQ (colourOf (plugins()[2]->image), juce::Colours::red);
    EXPECT_EQ (colourOf (plugins()[3]->image), juce::Colours::lime);

    // Document, banner and four plug-ins make 6 requests, plus 2 for the redirect hops: 8. All of
    // them travel on one kept-alive connection, seen at both the proxy and the server.
    EXPECT_EQ (server->getRequestLog().size(), 8);
    EXPECT_EQ (proxy.getConnectionCount(), 1);
    EXPECT_EQ (server->getConnectionCount(), 1);
}

TEST_F (CatalogueLoaderTest, LoadsInFullWhateverTheServerDoesWithItsConnections)
{
    writePicture ("red.png", juce::Colours::red);
    writeCatalogue ({ "/red.png", "/_/chunked/red.png", "/red.png" });

    struct Case
    {
        const char* what;
        juce::StringArray serverArguments;
        bool tls;
    };

    const Case cases[] = {
        { "Connection: close", { "--close" }, false },
        { "Connection: close over TLS", { "--close" }, true },
        { "HTTP/1.0", { "--http10" }, false },
        { "idle connections dropped at once", { "--drop-idle", "0" }, false },
        { "idle connections dropped at once over TLS", { "--drop-idle", "0" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A copy, because the cases are const and TLS arguments may be appended.
        auto arguments = c.serverArguments;

        if (c.tls)
            arguments.addArray (trustedTls());

        startServer (arguments);
        loader = std::make_unique<RecordingLoader>();
        load ("/brevane-installer-json");

        ASSERT_TRUE (catalogueArrived());
        ASSERT_EQ (plugins().size(), 3);

        for (auto* plugin : plugins())
            EXPECT_EQ (colourOf (plugin->image), juce::Colours::red);

        // Every request had to open a connection of its own, and each was answered.
        EXPECT_EQ (server->getRequestLog().size(), 5);
        // Document, banner and three plug-ins: 5 requests, and 5 connections because each
        // connection is closed or dropped after use.
        EXPECT_EQ (server->getConnectionCount(), 5);
    }
}

TEST_F (CatalogueLoaderTest, AStalledHostCostsItsPictureOnlyAfterTheLimit)
{
    writePicture ("red.png", juce::Colours::red);
    writeCatalogue ({ "/red.png", "/_/stall-body/red.png", "/_/stall-headers", "/red.png" });
    startServer (trustedTls());
    LatencyProxy proxy (server->getPort(), 20);
    ASSERT_TRUE (proxy.isRunning());

    // Keeps the usual connect limit but shortens the second limit to 500 ms. Both stalled pictures
    // then fail once it passes, and the fourth picture loads.
    const FetchLimits limits { fetchConnectLimitMs, 500 };
    loader->loader.setFetchLimits (limits);
    load (proxy.getURL ("https", "/brevane-installer-json"));

    ASSERT_TRUE (catalogueArrived());
    ASSERT_EQ (plugins().size(), 4);
    EXPECT_TRUE (plugins()[0]->image.isValid());
    EXPECT_FALSE (plugins()[1]->image.isValid());
    EXPECT_FALSE (plugins()[2]->image.isValid());
    EXPECT_TRUE (plugins()[3]->image.isValid());

    // A stalled document is no catalogue.
    for (auto path : { "/_/stall-headers", "/_/stall-body/brevane-installer-json" })
    {
        SCOPED_TRACE (path);
        loader = std::make_unique<RecordingLoader>();
        // A new recorder starts with its own limits, so they are set again for each case.
        loader->loader.setFetchLimits (limits);
        load (proxy.getURL ("https", path));
        EXPECT_FALSE (catalogueArrived());
    }
}

#if BREVANE_CAN_LIMIT_ADDRESS_SPACE
TEST_F (CatalogueLoaderTest, ADocumentWhoseTextCannotBeHeldIsNoCatalogue)
{
    // A document at its limit arrives whole; the text made from it needs as much again, which
    // the child cannot have (its headroom holds the worker's stack and the body). The worker
    // must end without a catalogue, not throw past its thread.
    writeFile ("catalogue.json", "{\"Padding\": \"" + juce::String::repeatedString ("0", (int) maxCatalogueDocumentBytes - 32) + "\", \"Plugins\": []}");
    startServer();
    const auto url = server->getURL ("/brevane-installer-json");

    // The block runs in a child process, so the address-space limit never touches this test
    // process. Exit code 2, meaning the limit could not be set, also fails the expectation of 0.
    // std::_Exit skips destructors and exit handlers, so the code reflects only whether
    // waitForLoads returned.
    EXPECT_EXIT ({
        if (! limitAddressSpaceToHeadroom (20ull << 20))
            std::_Exit (2);

        CatalogueLoader bare ([] (LoadedCatalogue) {});
        bare.load (url);
        bare.waitForLoads();
        std::_Exit (0);
    },
                 ::testing::ExitedWithCode (0),
                 "");

    // Without the limit the same document is a catalogue.
    load ("/brevane-installer-json");
    EXPECT_TRUE (catalogueArrived());
}
#endif
