// The real loader against a server that means harm: documents and pictures built to crash,
// hang or exhaust the app, and links built to run commands. For every one the app stays up,
// its message loop keeps running, it shows what the document allows, and runs nothing.

#include "BrowserLauncher.h"
#include "BrowserStub.h"
#include "CatalogueDocument.h"
#include "ImageProbes.h"
#include "MainComponentTestAccess.h"
#include "MouseEventBuilder.h"
#include "PictureBuilders.h"
#include "PictureDecoder.h"
#include "RecordingLoader.h"
#include "ResidentMemory.h"
#include "TestServer.h"
#include "TileLayout.h"
#include "UnansweredLookups.h"

#include <gtest/gtest.h>

#include <future>

using Access = MainComponentTestAccess;
using namespace PictureBuilders;

namespace
{
    /** Ticks every 10 ms on the message thread and remembers the longest wait between ticks:
        if anything held the message thread, the window could not have repainted for as long. */
    class MessageLoopProbe final : private juce::Timer
    {
    public:
        MessageLoopProbe()
        {
            startTimer (10);
        }

        ~MessageLoopProbe() override
        {
            stopTimer();
        }

        int getTicks() const noexcept { return ticks; }

        double getLongestGapMs() const
        {
            return juce::jmax (longestGap, juce::Time::getMillisecondCounterHiRes() - lastTick);
        }

    private:
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longestGap = juce::jmax (longestGap, now - lastTick);
            lastTick = now;
            ++ticks;
        }

        double lastTick = juce::Time::getMillisecondCounterHiRes();
        double longestGap = 0.0;
        int ticks = 0;
    };

    /** Well over any pause a busy test machine causes, and far under the stalls below. */
    constexpr double blockedMessageThreadMs = 1000.0;

    juce::String jsonString (const juce::String& text)
    {
        return juce::JSON::toString (juce::var (text));
    }

    class HostileServerTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (server.isRunning());

            juce::PNGImageFormat png;
            writeBytes ("good.png", written (png, ImageProbes::solidImage (juce::Colours::blue, 16, 16)));
        }

        void TearDown() override
        {
            // Loading never starts a program: only the clicks of the link test do.
            if (! expectLaunches)
            {
                EXPECT_TRUE (browser.openedAfterQuietPeriod().isEmpty());
            }
        }

        void writeBytes (const juce::String& name, const Bytes& bytes)
        {
            ASSERT_TRUE (root.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
        }

        void writeFile (const juce::String& name, const juce::String& text)
        {
            ASSERT_TRUE (root.getChildFile (name).replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        /** The address of a picture on the server, for a catalogue's "Image URL". */
        juce::String picture (const juce::String& path) const { return server.getBase() + path; }

        static juce::String pluginJSON (const juce::String& name, const juce::String& imageURL = {},
                                        const juce::String& productPage = {}, const juce::String& windows = {})
        {
            return "{\"Name\": " + jsonString (name) + ", \"Image URL\": " + jsonString (imageURL)
                 + ", \"Product Page URL\": " + jsonString (productPage) + ", \"WIN URL\": " + jsonString (windows) + "}";
        }

        /** Runs the message loop until the loads end and their result is handed over, and
            returns the longest the loop went without servicing its timers meanwhile. */
        double loadWatchingTheMessageLoop (const juce::String& path)
        {
            MessageLoopProbe probe;
            loader->start (server.getURL (path));

            // The joining happens off the message thread, so the loop keeps running here.
            auto loadsEnded = std::async (std::launch::async, [this] { loader->loader.waitForLoads(); });

            while (loadsEnded.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_GT (probe.getTicks(), 0);
            return probe.getLongestGapMs();
        }

        bool catalogueArrived() { return loader->arrived(); }
        PluginList& plugins() { return loader->plugins(); }

        /** Hands what the loader delivered to a component, as the app does. */
        void showInComponent()
        {
            ASSERT_TRUE (loader->arrived());
            Access::applyCatalogue (*component, *loader->delivered);
        }

        ScopedTempDirectory root;
        TestServer server { root.get() };
        BrowserStub browser;
        bool expectLaunches = false;
        std::unique_ptr<RecordingLoader> loader = std::make_unique<RecordingLoader>();
        std::unique_ptr<MainComponent> component = std::make_unique<MainComponent> (noCatalogue);
    };

    juce::String makeNesting (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    }

    /** Objects of up to keysEach keys, keys in all, none of them repeated anywhere. */
    juce::String distinctKeyObjects (int keys, int keysEach)
    {
        juce::MemoryOutputStream out;

        for (int k = 0; k < keys; ++k)
            out << (k == 0 ? "{\"" : k % keysEach == 0 ? "},{\"" : ",\"") << juce::String::toHexString (k) << "\":0";

        out << "}";
        return out.toString();
    }

    juce::MemoryBlock bytesOf (const char* text)
    {
        return { text, strlen (text) };
    }
}

//==============================================================================
TEST_F (HostileServerTest, HostileDocumentsShowWhatTheyAllow)
{
    writeFile ("catalogue.json", "{\"Main Banners\": [{\"Image URL\": \"" + picture ("/good.png") + "\"}], \"Plugins\": ["
                                 + pluginJSON ("Ferrite") + "]}");

    // 20 MB: a padding string the reader ignores, around three ordinary plug-ins.
    writeFile ("twenty-megabytes.json", "{\"Padding\": \"" + juce::String::repeatedString ("0123456789", 2'000'000)
                                        + "\", \"Plugins\": [" + pluginJSON ("A") + "," + pluginJSON ("B") + "," + pluginJSON ("C") + "]}");

    // 100,000 plug-ins: the parser's cost grows with the keys of one object, not the length
    // of an array, so this is no harder for it than three.
    juce::StringArray many;

    for (int i = 0; i < 100'000; ++i)
        many.add ("{\"Name\": \"P" + juce::String (i) + "\"}");

    writeFile ("hundred-thousand.json", "{\"Plugins\": [" + many.joinIntoString (",") + "]}");

    // 100,000 keys in one object (the parser compares each with every earlier one: a minute
    // of work, a million would take hours), and a million empty objects (each would become a
    // record of half a kilobyte).
    juce::MemoryOutputStream keys;

    for (int i = 0; i < 100'000; ++i)
        keys << (i > 0 ? ",\"k" : "\"k") << i << "\": 0";

    writeFile ("many-keys.json", "{\"Plugins\": [" + pluginJSON ("A") + "], \"x\": {" + keys.toString() + "}}");
    writeFile ("million-objects.json", "{\"Plugins\": [{}" + juce::String::repeatedString (",{}", 999'999) + "]}");

    // 1,989,000 distinct keys in 7,800 objects of 255 keys, about 28 MB: within every limit
    // on one object, but the framework's parser keeps every key in one sorted pool.
    // With the six keys around them ("Plugins", "x" and a plug-in's four), the bound and one more.
    writeFile ("distinct-keys.json", "{\"Plugins\": [" + pluginJSON ("A") + "], \"x\": [" + distinctKeyObjects (7'800 * 255, 255) + "]}");
    writeFile ("ten-thousand-keys.json", "{\"Plugins\": [" + pluginJSON ("A") + "], \"x\": [" + distinctKeyObjects (9'994, 255) + "]}");
    writeFile ("ten-thousand-and-one-keys.json", "{\"Plugins\": [" + pluginJSON ("A") + "], \"x\": [" + distinctKeyObjects (9'995, 255) + "]}");

    writeFile ("deep.json", "{\"Plugins\": [" + makeNesting (100'000) + "]}");
    writeFile ("deep-but-allowed.json", "{\"Extra\": " + makeNesting (500) + ", \"Plugins\": [" + pluginJSON ("Deep") + "]}");
    writeFile ("open-brackets.json", "{\"Plugins\": " + juce::String::repeatedString ("{\"a\":", 100'000));

    // Malformed UTF-8 inside strings: a lead byte cut short by the closing quote, an overlong
    // '/', a surrogate, a four-byte form beyond Unicode, bytes never valid. The framework reads
    // each as some character, so the document stands.
    const auto badText = bytesOf ("{\"Plugins\": [{\"Name\": \"a\xe2\x82\"}, {\"Name\": \"b\xc0\xaf\"}, {\"Name\": \"c\xed\xa0\x80\"},"
                                    " {\"Name\": \"d\xf7\xbf\xbf\xbf\"}, {\"Name\": \"e\xfe\xff\"}, {\"Name\": \"f\xc3\"}]}");
    root.getChildFile ("bad-utf8.json").replaceWithData (badText.getData(), badText.getSize());

    // A continuation byte with no lead byte, alone or after a five-byte form, reads as the end
    // of the text there, as it does to the framework's parser: what is left is no document.
    const auto cutByStrayByte = bytesOf ("{\"Plugins\": [{\"Name\": \"a\x80z\"}]}");
    root.getChildFile ("stray-continuation.json").replaceWithData (cutByStrayByte.getData(), cutByStrayByte.getSize());
    const auto cutByLongForm = bytesOf ("{\"Plugins\": [{\"Name\": \"e\xf8\x88\x80\x80\x80\"}]}");
    root.getChildFile ("five-byte-form.json").replaceWithData (cutByLongForm.getData(), cutByLongForm.getSize());
    const auto badOutside = bytesOf ("\xef\xbb\xbf\xff{\"Plugins\": []}");
    root.getChildFile ("bad-utf8-outside.json").replaceWithData (badOutside.getData(), badOutside.getSize());
    auto withNul = bytesOf ("{\"Plugins\": [{\"Name\": \"x");
    withNul.append ("", 1);
    withNul.append ("y\"}]}", 5);
    root.getChildFile ("nul.json").replaceWithData (withNul.getData(), withNul.getSize());

    const auto endsInHalfACharacter = bytesOf ("{\"Plugins\": [{\"Name\": \"x\"}]} \xf0");
    root.getChildFile ("half-a-character.json").replaceWithData (endsInHalfACharacter.getData(), endsInHalfACharacter.getSize());

    struct Case
    {
        const char* what;
        juce::String path;
        int plugins;   // -1: nothing is handed over
    };

    const Case cases[] = {
        { "a chain of five redirects", "/_/redirect/5/brevane-installer-json", 1 },
        { "a chain of six redirects", "/_/redirect/6/brevane-installer-json", -1 },
        { "a redirect loop", "/_/loop", -1 },
        { "20 MB, past the limit of a document", "/twenty-megabytes.json", -1 },
        { "100,000 plug-ins", "/hundred-thousand.json", 100'000 },
        { "100,000 keys in one object", "/many-keys.json", -1 },
        { "a million empty objects", "/million-objects.json", -1 },
        { "1,989,000 distinct keys", "/distinct-keys.json", -1 },
        { "10,000 distinct keys", "/ten-thousand-keys.json", 1 },
        { "10,001 distinct keys", "/ten-thousand-and-one-keys.json", -1 },
        { "nesting 100,000 deep", "/deep.json", -1 },
        { "nesting 500 deep", "/deep-but-allowed.json", 1 },
        { "100,000 objects left open", "/open-brackets.json", -1 },
        { "malformed UTF-8 in strings", "/bad-utf8.json", 6 },
        { "a stray continuation byte", "/stray-continuation.json", -1 },
        { "a five-byte form", "/five-byte-form.json", -1 },
        { "malformed UTF-8 between values", "/bad-utf8-outside.json", -1 },
        { "a body ending in half a character", "/half-a-character.json", 1 },
        { "a NUL byte in a string", "/nul.json", -1 },
        { "a body that is a picture", "/good.png", -1 },
        { "a body of zeros", "/_/zeros/1000000", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loader = std::make_unique<RecordingLoader>();

        EXPECT_LT (loadWatchingTheMessageLoop (c.path), blockedMessageThreadMs);
        EXPECT_EQ (catalogueArrived(), c.plugins >= 0);
        EXPECT_EQ (plugins().size(), juce::jmax (0, c.plugins));
    }

    // Whatever the bytes, the names are text that can be drawn.
    loader = std::make_unique<RecordingLoader>();
    loadWatchingTheMessageLoop ("/bad-utf8.json");
    ASSERT_EQ (plugins().size(), 6);

    for (int i = 0; i < plugins().size(); ++i)
    {
        EXPECT_EQ (plugins()[i]->name[0], (juce::juce_wchar) ('a' + i));
    }

    showInComponent();
    EXPECT_TRUE (ImageProbes::render (*component).isValid());
}

TEST_F (HostileServerTest, HostilePicturesLeaveNullImagesAndLoadingGoesOn)
{
    juce::PNGImageFormat pngFormat;
    juce::JPEGImageFormat jpegFormat;
    const auto card = makeTestCard (juce::Image::RGB, 64, 64);
    const auto png = written (pngFormat, card), jpeg = written (jpegFormat, card);
    const auto gif = makeGIF (64, 64, 8, true).encode();

    auto transparentGIF = makeGIF (2, 2, 2, false);
    transparentGIF.transparentIndex = 0;
    auto gifBomb = transparentGIF.encode();

    for (auto offset : { (size_t) 6, imageDescriptorOffset (gifBomb) + 5 })
        std::fill_n (gifBomb.begin() + (long) offset, 4, (juce::uint8) 0xff);

    writeBytes ("half.png", truncated (png, png.size() / 2));
    writeBytes ("half.jpg", truncated (jpeg, jpeg.size() / 2));
    writeBytes ("half.gif", truncated (gif, gif.size() / 2));
    writeBytes ("bomb.png", pngClaiming (65535, 65535));
    writeBytes ("bomb.jpg", jpegClaiming (65535, 65535));
    writeBytes ("bomb.gif", gifBomb);
    writeBytes ("many-scans.jpg", corpusFile ("many-scans.jpg"));
    writeBytes ("error-in-header.jpg", corpusFile ("error-in-header.jpg"));

    struct Case
    {
        const char* what;
        juce::String path;
        juce::Rectangle<int> shown;   // empty: a null image
    };

    const auto whole = juce::Rectangle<int> (64, 64);
    const auto fifty = juce::String (50 * 1024 * 1024);

    const Case cases[] = {
        { "an intact picture", "/good.png", { 16, 16 } },
        { "half a PNG", "/half.png", {} },
        { "half a JPEG, finished in grey", "/half.jpg", whole },
        { "half a GIF, the rest blank", "/half.gif", whole },
        { "a PNG claiming 65535 x 65535", "/bomb.png", {} },
        { "a JPEG claiming 65535 x 65535", "/bomb.jpg", {} },
        { "a GIF claiming 65535 x 65535", "/bomb.gif", {} },
        { "a JPEG of 300 scans", "/many-scans.jpg", {} },
        { "a JPEG with an error in its headers", "/error-in-header.jpg", {} },
        { "bytes that are no picture", "/_/bytes/5000", {} },
        { "an error page", "/_/status/404", {} },
        { "50 MB of zeros", "/_/zeros/" + fifty, {} },
        { "a body that never ends", "/_/no-length/_/zeros/1000000000000", {} },
        { "a picture behind six redirects", "/_/redirect/6/good.png", {} },
        { "an intact picture after all of them", "/good.png", { 16, 16 } },
    };

    juce::StringArray list;

    for (const auto& c : cases)
        list.add (pluginJSON (c.what, picture (c.path)));

    writeFile ("catalogue.json", "{\"Plugins\": [" + list.joinIntoString (",") + "]}");

    EXPECT_LT (loadWatchingTheMessageLoop ("/brevane-installer-json"), blockedMessageThreadMs);
    ASSERT_EQ (plugins().size(), (int) std::size (cases));

    for (int i = 0; i < plugins().size(); ++i)
    {
        SCOPED_TRACE (cases[i].what);
        EXPECT_EQ (plugins()[i]->name, cases[i].what);
        EXPECT_EQ (plugins()[i]->image.getBounds(), cases[i].shown);
    }
}

TEST_F (HostileServerTest, PicturesShareOneAllowancePerCatalogue)
{
    // Any number of pictures each just inside the bound of one would still exhaust memory, so
    // one document's pictures draw on one allowance, in document order, by the size each
    // declares, before it is decoded. Once it is spent, nothing more is fetched.
    juce::PNGImageFormat png;
    const auto large = written (png, ImageProbes::solidImage (juce::Colours::red, 64, 64));
    writeBytes ("large.png", large);
    writeBytes ("small.png", written (png, ImageProbes::solidImage (juce::Colours::green, 8, 8)));
    writeBytes ("broken-large.png", truncated (large, large.size() / 2));

    writeFile ("catalogue.json", "{\"Main Banners\": [{\"Image URL\": \"" + picture ("/large.png") + "\"}],"
                                 " \"Footers\": [{\"Image URL\": \"" + picture ("/large.png") + "\"}],"
                                 " \"Plugins\": [" + pluginJSON ("over what is left", picture ("/large.png")) + ","
                                 + pluginJSON ("fits what is left", picture ("/small.png")) + ","
                                 + pluginJSON ("no longer fits", picture ("/small.png")) + ","
                                 + pluginJSON ("no picture", "") + "]}");

    // The same, with a banner that declares 64 x 64 but is cut off half-way.
    writeFile ("broken-banner.json", "{\"Main Banners\": [{\"Image URL\": \"" + picture ("/broken-large.png") + "\"}],"
                                     " \"Footers\": [{\"Image URL\": \"" + picture ("/large.png") + "\"}],"
                                     " \"Plugins\": [" + pluginJSON ("over what is left", picture ("/large.png")) + ","
                                     + pluginJSON ("fits what is left", picture ("/small.png")) + ","
                                     + pluginJSON ("no longer fits", picture ("/small.png")) + ","
                                     + pluginJSON ("no picture", "") + "]}");

    const juce::int64 twoLarge = 2 * 64 * 64;
    const juce::StringArray all { "/large.png", "/large.png", "/large.png", "/small.png", "/small.png" };

    struct Case
    {
        const char* what;
        juce::int64 allowance;
        std::vector<juce::Rectangle<int>> shown;   // banner, footer, then each plug-in
        juce::StringArray fetched;                 // the pictures asked of the server, in order
        const char* document = "/brevane-installer-json";
    };

    const Case cases[] = {
        { "the allowance of the app", CatalogueLoader::maxCataloguePixels, { { 64, 64 }, { 64, 64 }, { 64, 64 }, { 8, 8 }, { 8, 8 }, {} }, all },
        { "two large and one small", twoLarge + 64 + 63, { { 64, 64 }, { 64, 64 }, {}, { 8, 8 }, {}, {} }, all },
        { "exactly two large", twoLarge, { { 64, 64 }, { 64, 64 }, {}, {}, {}, {} }, { "/large.png", "/large.png" } },
        { "one pixel short of the banner", 64 * 64 - 1, { {}, {}, {}, { 8, 8 }, { 8, 8 }, {} }, all },
        { "none", 0, { {}, {}, {}, {}, {}, {} }, {} },
        // The broken banner is charged all it declared: one small picture's room is left, not two large.
        { "a broken banner pays what it declares", twoLarge + 64 + 63, { {}, { 64, 64 }, {}, { 8, 8 }, {}, {} },
          { "/broken-large.png", "/large.png", "/large.png", "/small.png", "/small.png" }, "/broken-banner.json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Each load starts from the whole allowance again.
        for (int load = 0; load < 2; ++load)
        {
            server.clearRequestLog();
            loader->loader.setPicturePixelAllowance (c.allowance);
            loadWatchingTheMessageLoop (c.document);

            ASSERT_EQ (loader->banners().size(), 1);
            ASSERT_EQ (loader->footers().size(), 1);
            ASSERT_EQ (plugins().size(), 4);

            std::vector<juce::Rectangle<int>> shown { loader->banners()[0]->image.getBounds(),
                                                      loader->footers()[0]->image.getBounds() };

            for (auto* plugin : plugins())
                shown.push_back (plugin->image.getBounds());

            EXPECT_EQ (shown, c.shown) << "load " << load;

            auto fetched = server.getRequestLog();
            fetched.removeString (c.document);
            EXPECT_EQ (fetched, c.fetched) << "load " << load;
        }
    }
}

TEST_F (HostileServerTest, StallsEndWhenTheLoaderGoes)
{
    writeFile ("catalogue.json", "{\"Plugins\": [" + pluginJSON ("Stalled", picture ("/_/stall-body/good.png")) + ","
                                 + pluginJSON ("Never reached", picture ("/good.png")) + "]}");
    writeFile ("before-headers.json", "{\"Plugins\": [" + pluginJSON ("Stalled", picture ("/_/stall-headers")) + "]}");
    writeFile ("slow.json", "{\"Plugins\": [" + pluginJSON ("Slow", picture ("/_/slow/60000/good.png")) + "]}");

    struct Case
    {
        const char* what;
        juce::String path;
        juce::String stalledRequest;
    };

    const Case cases[] = {
        { "the document, before its headers", "/_/stall-headers", "/_/stall-headers" },
        { "the document, half-way through", "/_/stall-body/brevane-installer-json", "/_/stall-body/brevane-installer-json" },
        { "a picture, before its headers", "/before-headers.json", "/_/stall-headers" },
        { "a picture, half-way through", "/brevane-installer-json", "/_/stall-body/good.png" },
        { "a picture, for a minute", "/slow.json", "/_/slow/60000/good.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequestLog();
        loader = std::make_unique<RecordingLoader>();

        loader->start (server.getURL (c.path));
        ASSERT_TRUE (server.waitForRequest (c.stalledRequest));

        // Stalled far longer than any pause allowed the message loop.
        MessageLoopProbe probe;
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (2 * blockedMessageThreadMs));
        EXPECT_LT (probe.getLongestGapMs(), blockedMessageThreadMs);
        EXPECT_FALSE (catalogueArrived());

        const auto started = juce::Time::getMillisecondCounterHiRes();
        loader = nullptr;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, blockedMessageThreadMs);
        EXPECT_FALSE (server.getRequestLog().contains ("/good.png"));
    }
}

TEST_F (HostileServerTest, PaintingAHostileCatalogueNeverHoldsTheWindow)
{
    // About 7.4 MB, within the limit of a document.
    juce::StringArray plugins;

    for (int i = 0; i < 80'000; ++i)
        plugins.add ("{\"Name\": \"Plug-in " + juce::String (i) + "\", \"Description\": \"Described at some length, " + juce::String (i) + "\"}");

    plugins.add ("{\"Name\": \"Verbose\", \"Description\": " + jsonString (juce::String::repeatedString ("word ", 300'000)) + "}");
    writeFile ("catalogue.json", "{\"Plugins\": [" + plugins.joinIntoString (",") + "]}");
    loadWatchingTheMessageLoop ("/brevane-installer-json");
    ASSERT_EQ (this->plugins().size(), 80'001);
    showInComponent();

    auto& viewport = Access::viewport (*component);

    for (const auto& [what, proportion] : { std::pair { "the top", 0.0 }, { "the middle", 0.5 }, { "the end", 1.0 } })
    {
        SCOPED_TRACE (what);
        viewport.setViewPosition (0, juce::roundToInt (proportion * (Access::list (*component).getHeight() - viewport.getHeight())));

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto image = ImageProbes::render (*component);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, blockedMessageThreadMs);
        EXPECT_TRUE (image.isValid());
    }
}

TEST_F (HostileServerTest, LinksReachTheBrowserAsTextOrNotAtAll)
{
    expectLaunches = true;
    const auto marker = root.getChildFile ("command-ran");
    const auto touch = "touch${IFS}" + marker.getFullPathName();
    // As a browser sends it: braces, quotes and backticks percent-encoded.
    const auto sent = touch.replace ("{", "%7B").replace ("}", "%7D");

    struct Case
    {
        const char* what;
        juce::String link;
        juce::String opened;   // empty: refused
    };

    const Case cases[] = {
        { "command substitution", "https://example.test/$(" + touch + ")", "https://example.test/$(" + sent + ")" },
        { "backticks", "https://example.test/`" + touch + "`", "https://example.test/%60" + sent + "%60" },
        { "command separators", "https://example.test/a;" + touch + "&&" + touch + "|" + touch,
                                "https://example.test/a;" + sent + "&&" + sent + "|" + sent },
        { "quotes", "https://example.test/\"'\\\"$(" + touch + ")'", "https://example.test/%22'\\%22$(" + sent + ")'" },
        { "a query the framework encodes", "https://example.test/p?q=$(" + touch + ")",
                                           "https://example.test/p?q=%24(" + touch.replace ("$", "%24").replace ("{", "%7B").replace ("}", "%7D").replace ("/", "%2F")
                                                                                      .replace (":", "%3A").replace ("\\", "%5C") + ")" },
        { "a newline", "https://example.test/a\n" + touch, {} },
        { "a carriage return", "https://example.test/a\r" + touch, {} },
        { "a space, encoded", "https://example.test/a " + touch, "https://example.test/a%20" + sent },
        { "a mail address", "mailto:support@example.test", "mailto:support@example.test" },
        { "a bare mail address", "support@example.test", "mailto:support@example.test" },
        { "a mail address with no host", "mailto:support", {} },
        { "a tab", "https://example.test/a\t" + touch, {} },
        { "a leading dash", "--help", {} },
        { "a file address", "file:///etc/passwd", {} },
        { "a script address", "javascript:alert(1)", {} },
        { "a script address in capitals", "JavaScript:alert(document.cookie)", {} },
        { "a data address", "data:text/html,<script>alert(1)</script>", {} },
        { "a program path", "/usr/bin/xterm", {} },
        { "a scheme and no host", "https:///etc/passwd", {} },
        { "no slashes", "https:example.test", {} },
    };

    // Every link is a banner's, a footer's, and a plug-in's product page and download address.
    juce::StringArray banners, pluginList;

    for (const auto& c : cases)
    {
        banners.add ("{\"Link URL\": " + jsonString (c.link) + "}");
        pluginList.add (pluginJSON (c.what, {}, c.link, c.link));
    }

    writeFile ("catalogue.json", "{\"Main Banners\": [" + banners.joinIntoString (",") + "], \"Footers\": [" + banners.joinIntoString (",")
                                 + "], \"Plugins\": [" + pluginList.joinIntoString (",") + "]}");
    loadWatchingTheMessageLoop ("/brevane-installer-json");
    ASSERT_EQ (plugins().size(), (int) std::size (cases));
    showInComponent();

    const auto layout = MainLayout::forSize (component->getWidth(), component->getHeight());
    auto& list = Access::list (*component);
    const TileLayout tiles (list.getWidth(), list.getHeight(), list.plugins.size());

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        browser.clear();

        Access::setBannerIndex (*component, i);
        Access::setFooterIndex (*component, i);
        component->mouseDown (MouseEventBuilder (*component).at (layout.getBanner().toFloat().getCentre()).build());
        component->mouseDown (MouseEventBuilder (*component).at (layout.getFooter().toFloat().getCentre()).build());
        list.mouseDown (MouseEventBuilder (list).at (tiles.getPictureArea (i).getCentre()).build());
        list.mouseDown (MouseEventBuilder (list).at (tiles.getIconArea (i).getCentre()).build());

        const auto handedOver = BrowserStub::asHandedOver (c.opened);
        const auto expected = c.opened.isEmpty() ? juce::StringArray() : juce::StringArray { handedOver, handedOver, handedOver, handedOver };
        const auto opened = c.opened.isEmpty() ? browser.openedAfterQuietPeriod() : browser.opened (4);
        EXPECT_EQ (opened, expected) << opened.joinIntoString (" | ");
        EXPECT_TRUE (browser.everyLaunchHadOneArgument());
    }

    EXPECT_FALSE (marker.exists());
}

TEST_F (HostileServerTest, PeakMemoryOfHostilePictures)
{
    auto transparentGIF = makeGIF (2, 2, 2, false);
    transparentGIF.transparentIndex = 0;
    auto gifBomb = transparentGIF.encode();

    for (auto offset : { (size_t) 6, imageDescriptorOffset (gifBomb) + 5 })
        std::fill_n (gifBomb.begin() + (long) offset, 4, (juce::uint8) 0xff);

    writeBytes ("bomb.png", pngClaiming (65535, 65535));
    writeBytes ("bomb.jpg", jpegClaiming (65535, 65535));
    writeBytes ("bomb.gif", gifBomb);

    const auto fifty = juce::String (50 * 1024 * 1024);

    struct Case
    {
        const char* what;
        juce::StringArray pictures;
        juce::int64 mostKB;   // what the app may take for them at the most
    };

    // A bomb decoded as declared would take 16 GiB (17 for the GIF, which is cleared first).
    const Case cases[] = {
        { "dimension bombs", { "/bomb.png", "/bomb.jpg", "/bomb.gif" }, 64 * 1024 },
        { "50 MB of zeros", { "/_/zeros/" + fifty }, 3 * 64 * 1024 },
        { "a body that never ends", { "/_/no-length/_/zeros/1000000000000" }, 3 * 64 * 1024 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::StringArray list;

        for (auto& path : c.pictures)
            list.add (pluginJSON (path, picture (path)));

        writeFile ("catalogue.json", "{\"Plugins\": [" + list.joinIntoString (",") + "]}");
        loader = std::make_unique<RecordingLoader>();

        ASSERT_TRUE (ResidentMemory::resetPeak());
        const auto before = ResidentMemory::peakKB();
        loadWatchingTheMessageLoop ("/brevane-installer-json");
        const auto rise = ResidentMemory::peakKB() - before;

        ASSERT_EQ (plugins().size(), c.pictures.size());
        EXPECT_LT (rise, c.mostKB);
        RecordProperty (juce::String (c.what).replaceCharacter (' ', '_').toStdString() + "_peak_rise_kB", (int) rise);
        std::cout << "peak resident memory rose by " << rise / 1024 << " MiB for " << c.what << std::endl;
    }
}

// libjpeg holds every coefficient of a progressive picture until its last scan: at 4:4:4,
// twice what the picture takes decoded. Each pays for them from the allowance, so a catalogue
// of such pictures takes no more memory than it was charged.
TEST_F (HostileServerTest, ProgressiveJPEGsPayForTheCoefficientsTheyHold)
{
    // 4,000 x 4,000 from 521 bytes: 48 MB decoded, 96 MB of coefficients.
    const auto progressive = withFrameSize (corpusFile ("progressive.jpg"), 4'000, 4'000);
    writeBytes ("progressive.jpg", progressive);
    const juce::int64 pixels = 4'000 * 4'000;
    ASSERT_EQ (PictureDecoder::readCharge (progressive.data(), progressive.size()), pixels + 96'000'000 / 4);

    juce::StringArray list;

    for (int i = 0; i < 4; ++i)
        list.add (pluginJSON ("Progressive " + juce::String (i), picture ("/progressive.jpg")));

    writeFile ("catalogue.json", "{\"Plugins\": [" + list.joinIntoString (",") + "]}");

    // Room for three by their pixels alone, for one with what it holds.
    const auto allowance = 3 * pixels;
    loader->loader.setPicturePixelAllowance (allowance);

    ASSERT_TRUE (ResidentMemory::resetPeak());
    const auto before = ResidentMemory::peakKB();
    loadWatchingTheMessageLoop ("/brevane-installer-json");
    const auto rise = ResidentMemory::peakKB() - before;

    ASSERT_EQ (plugins().size(), 4);
    EXPECT_EQ (plugins()[0]->image.getBounds(), juce::Rectangle<int> (4'000, 4'000));

    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (plugins()[i]->image.isNull()) << "picture " << i;

    // Three decoded pictures and one's coefficients would take 240 MB.
    const auto chargedKB = allowance * PictureDecoder::bytesPerChargedPixel / 1024;
   #if ! BREVANE_PEAK_INCLUDES_SHADOW
    EXPECT_LT (rise, chargedKB + 16 * 1024);
   #endif
    std::cout << "peak resident memory rose by " << rise / 1024 << " MiB, " << chargedKB / 1024 << " MiB charged" << std::endl;
}

TEST_F (HostileServerTest, OverlongAddressesAreReadAsNone)
{
    expectLaunches = true;

    // Each grows the framework's address handling with its square: escaping the slashes of a
    // fragment, decoding %XX, splitting a query at each '&'.
    const auto slashes = [] (int n) { return "#" + juce::String::repeatedString ("/", n); };
    const auto escapes = [] (int n) { return "?q=" + juce::String::repeatedString ("%41", n); };
    const auto ampersands = [] (int n) { return "?" + juce::String::repeatedString ("a&", n); };

    struct Case
    {
        const char* what;
        juce::String tail;   // after the link's and the picture's address
        bool kept;
    };

    // The link and the picture's address are as long as each other, so one bound fits both.
    const auto pictureBase = picture ("/good.png");
    const auto link = "https://maker.test/" + juce::String::repeatedString ("p", pictureBase.length() - 19);
    const auto room = (int) maxAddressBytes - pictureBase.length();

    const Case cases[] = {
        // Five copies of each (four links and a picture) stay within the document's limit.
        { "400,000 slashes in a fragment", slashes (400'000), false },
        { "100,000 %XX escapes", escapes (100'000), false },
        { "100,000 ampersands", ampersands (100'000), false },
        { "slashes up to the bound", slashes (room - 1), true },
        { "slashes one past the bound", slashes (room), false },
        { "escapes up to the bound", escapes ((room - 3) / 3), true },
        { "ampersands up to the bound", ampersands ((room - 1) / 2), true },
    };

    juce::StringArray banners, pluginList;

    for (const auto& c : cases)
    {
        banners.add ("{\"Link URL\": " + jsonString (link + c.tail) + "}");
        pluginList.add (pluginJSON (c.what, pictureBase + c.tail, link + c.tail, link + c.tail));
    }

    writeFile ("catalogue.json", "{\"Main Banners\": [" + banners.joinIntoString (",") + "], \"Footers\": [" + banners.joinIntoString (",")
                                 + "], \"Plugins\": [" + pluginList.joinIntoString (",") + "]}");

    EXPECT_LT (loadWatchingTheMessageLoop ("/brevane-installer-json"), blockedMessageThreadMs);
    ASSERT_EQ (plugins().size(), (int) std::size (cases));
    showInComponent();

    const auto layout = MainLayout::forSize (component->getWidth(), component->getHeight());
    auto& list = Access::list (*component);
    const TileLayout tiles (list.getWidth(), list.getHeight(), list.plugins.size());
    int requestsOfThePicture = 0;
    ASSERT_EQ (list.plugins.size(), (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        browser.clear();

        EXPECT_EQ (list.plugins[i]->image.getBounds(), c.kept ? juce::Rectangle<int> (16, 16) : juce::Rectangle<int>());
        requestsOfThePicture += c.kept ? 1 : 0;

        Access::setBannerIndex (*component, i);
        Access::setFooterIndex (*component, i);

        const std::function<void()> clicks[] = {
            [&] { component->mouseDown (MouseEventBuilder (*component).at (layout.getBanner().toFloat().getCentre()).build()); },
            [&] { component->mouseDown (MouseEventBuilder (*component).at (layout.getFooter().toFloat().getCentre()).build()); },
            [&] { list.mouseDown (MouseEventBuilder (list).at (tiles.getPictureArea (i).getCentre()).build()); },
            [&] { list.mouseDown (MouseEventBuilder (list).at (tiles.getIconArea (i).getCentre()).build()); },
        };

        // The framework's own rebuilt text, escapes and all (costly only beyond the bound),
        // where the platform's hand-off takes an address that long.
        const auto rebuilt = c.kept ? juce::URL (link + c.tail).toString (true) : juce::String();
        const auto handedOver = ! shellLimitsAddressLength || rebuilt.length() <= maxShellAddressLength;
        const auto expected = handedOver ? rebuilt : juce::String();
        juce::StringArray expectedSoFar;

        for (const auto& click : clicks)
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            click();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, blockedMessageThreadMs);

            // One at a time: the stub's lines are long enough to interleave otherwise.
            if (expected.isNotEmpty())
            {
                expectedSoFar.add (expected);
                EXPECT_EQ (browser.opened (expectedSoFar.size()), expectedSoFar);
            }
        }

        if (expected.isEmpty())
        {
            EXPECT_TRUE (browser.openedAfterQuietPeriod().isEmpty());
        }
    }

    // Only the kept pictures were asked for; the rest never left the app.
    const auto log = server.getRequestLog();
    EXPECT_EQ (std::count_if (log.begin(), log.end(), [] (const juce::String& line) { return line.startsWith ("/good.png"); }),
               requestsOfThePicture);
}

TEST_F (HostileServerTest, ClosingEndsDecodingAndReadingAtOnce)
{
    // 100 megapixels, progressive: libjpeg reads every scan over the whole picture, then puts
    // out every row, seconds of work with the little data there is.
    writeBytes ("huge.jpg", withFrameSize (corpusFile ("progressive.jpg"), 10'000, 10'000));

    // 100 megapixels each in a megabyte or so: seconds of inflating, or of LZW runs, to
    // decode. The PNGs have no alpha, so only their reading can see a close.
    writeBytes ("huge.png", hugePNG (10'000, 10'000, 16, PNGPicture::rgb, false));
    writeBytes ("huge-interlaced.png", hugePNG (10'000, 10'000, 16, PNGPicture::rgb, true));
    writeBytes ("huge.gif", hugeGIF (10'000, 10'000));

    for (const auto* name : { "huge.jpg", "huge.png", "huge-interlaced.png", "huge.gif" })
        writeFile (juce::String (name) + ".json", "{\"Plugins\": [" + pluginJSON ("Huge", picture ("/" + juce::String (name))) + ","
                                                  + pluginJSON ("Never reached", picture ("/good.png")) + "]}");

    writeFile ("distinct-keys.json", "{\"Plugins\": [" + pluginJSON ("A", picture ("/good.png")) + "], \"x\": ["
                                     + distinctKeyObjects (7'800 * 255, 255) + "]}");

    struct Case
    {
        const char* what;
        juce::String path;
        juce::String lastRequest;
    };

    const Case cases[] = {
        { "a 100-megapixel progressive JPEG", "/huge.jpg.json", "/huge.jpg" },
        { "a 100-megapixel PNG", "/huge.png.json", "/huge.png" },
        { "a 100-megapixel interlaced PNG", "/huge-interlaced.png.json", "/huge-interlaced.png" },
        { "a 100-megapixel GIF", "/huge.gif.json", "/huge.gif" },
        { "a document of 1,989,000 distinct keys", "/distinct-keys.json", "/distinct-keys.json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequestLog();
        loader = std::make_unique<RecordingLoader>();

        loader->start (server.getURL (c.path));
        ASSERT_TRUE (server.waitForRequest (c.lastRequest));
        juce::Thread::sleep (200);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        loader = nullptr;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 250.0);
        EXPECT_FALSE (server.getRequestLog().contains ("/good.png"));
    }
}

TEST_F (HostileServerTest, HostsTooSlowToEverFinishFailButSlowHonestOnesLoad)
{
    // A second-long window at 4 KB a second, and 600 ms of silence: short limits of the same
    // kind as the app's. A drip of a byte now and then is never silent for long, yet would
    // take hours; a trickle above the rate loads however long it takes in all.
    loader->loader.setFetchLimits ({ fetchConnectLimitMs, 600, 4096, 1000 });

    // About 27 KB that no encoder can shrink: noise.
    juce::Image noise (juce::Image::RGB, 96, 96, false);
    juce::Random random (7);

    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    juce::PNGImageFormat png;
    writeBytes ("noise.png", written (png, noise));

    // About 24 KB of document around one plug-in.
    const auto padded = [this] (const juce::String& name, const juce::String& imageURL)
    {
        writeFile (name, "{\"Padding\": \"" + juce::String::repeatedString ("x", 24'000) + "\", \"Plugins\": ["
                             + pluginJSON ("Padded", imageURL) + "]}");
    };

    padded ("trickled-document.json", picture ("/good.png"));
    padded ("trickled-picture.json", picture ("/_/drip/2500/150/noise.png"));

    // 500 bytes each, ten seconds at the drip's pace: long enough to tell failing early from
    // loading slowly, short enough that a missing minimum fails here rather than hangs.
    juce::MemoryBlock paddedGood;
    root.getChildFile ("good.png").loadFileAsData (paddedGood);
    paddedGood.setSize (500, true);
    ASSERT_TRUE (root.getChildFile ("good-500.png").replaceWithData (paddedGood.getData(), paddedGood.getSize()));
    writeFile ("dripped-picture.json", "{\"Plugins\": [" + pluginJSON ("Dripped", picture ("/_/drip/10/200/good-500.png")) + "]}");
    const juce::String smallDocument ("{\"Plugins\": [" + pluginJSON ("Small", picture ("/good.png")) + "], \"Padding\": \"");
    writeFile ("small-document.json", smallDocument + juce::String::repeatedString ("x", 498 - smallDocument.length()) + "\"}");

    struct Case
    {
        const char* what;
        juce::String path;
        juce::Rectangle<int> shown;   // empty: a null image; no plug-in: no catalogue
        bool arrives = true;
    };

    // The trickles take about 1.7 s, nearly three times the silence allowed, each gap a
    // quarter of it, at about 16 KB a second.
    const Case cases[] = {
        { "a document trickling for three silence limits", "/_/drip/2000/150/trickled-document.json", { 16, 16 } },
        { "a picture trickling for three silence limits", "/trickled-picture.json", { 96, 96 } },
        { "a document dripping 50 bytes a second", "/_/drip/10/200/small-document.json", {}, false },
        { "a picture dripping 50 bytes a second", "/dripped-picture.json", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loader = std::make_unique<RecordingLoader>();
        loader->loader.setFetchLimits ({ fetchConnectLimitMs, 600, 4096, 1000 });

        EXPECT_LT (loadWatchingTheMessageLoop (c.path), blockedMessageThreadMs);
        ASSERT_EQ (catalogueArrived(), c.arrives);

        if (c.arrives)
        {
            ASSERT_EQ (plugins().size(), 1);
            EXPECT_EQ (plugins()[0]->image.getBounds(), c.shown);
        }
    }
}

// The stand-in resolver takes the C library's place, which only Linux allows. On Windows a
// fetch leaves its worker behind when cancelled, look-up and all, so none is waited for there.
#if ! JUCE_WINDOWS
TEST_F (HostileServerTest, AClosingLoaderNeverWaitsForANameLookUp)
{
    // Otherwise the look-ups below would ask the system's resolver.
    ASSERT_TRUE (UnansweredLookups::isInPlace());

    const auto silentHost = "http://pictures." + juce::String (UnansweredLookups::domain) + ":" + juce::String (server.getPort());
    writeFile ("catalogue.json", "{\"Plugins\": [" + pluginJSON ("Unanswered", silentHost + "/good.png") + ","
                                 + pluginJSON ("Never reached", picture ("/good.png")) + "]}");

    struct Case
    {
        const char* what;
        juce::URL address;
    };

    const Case cases[] = {
        { "the document's host", juce::URL (silentHost + "/brevane-installer-json") },
        { "a picture's host", server.getURL ("/brevane-installer-json") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.clearRequestLog();
        const auto lookupsBefore = UnansweredLookups::started();
        loader = std::make_unique<RecordingLoader>();
        loader->start (c.address);

        for (int waited = 0; UnansweredLookups::started() == lookupsBefore && waited < 10'000; waited += 10)
            juce::Thread::sleep (10);

        ASSERT_GT (UnansweredLookups::started(), lookupsBefore);
        juce::Thread::sleep (100);

        // The look-up would hang for twenty seconds; the close must not wait for it.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        loader = nullptr;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, blockedMessageThreadMs);
        EXPECT_FALSE (server.getRequestLog().contains ("/good.png"));
    }

    // What the look-ups left behind ends on its own now, before the process does.
    UnansweredLookups::releaseAll();
}
#endif

TEST_F (HostileServerTest, ADocumentHasALimitOfItsOwn)
{
    const auto paddedTo = [] (size_t bytes)
    {
        const juce::String head ("{\"Plugins\": [{\"Name\": \"Padded\"}], \"Padding\": \""), tail ("\"}");
        return head + juce::String::repeatedString ("x", (int) (bytes - (size_t) head.length() - (size_t) tail.length())) + tail;
    };

    writeFile ("at-the-limit.json", paddedTo (maxCatalogueDocumentBytes));
    writeFile ("past-the-limit.json", paddedTo (maxCatalogueDocumentBytes + 1));

    // Pictures keep the larger limit of every fetch: 9 MiB of zeros after a picture's end.
    juce::PNGImageFormat png;
    auto large = written (png, ImageProbes::solidImage (juce::Colours::blue, 16, 16));
    large.resize (large.size() + 9 * 1024 * 1024);
    writeBytes ("nine-megabytes.png", large);
    writeFile ("large-picture.json", "{\"Plugins\": [" + pluginJSON ("Large", picture ("/nine-megabytes.png")) + "]}");

    struct Case
    {
        const char* what;
        juce::String path;
        bool arrives;
        juce::Rectangle<int> shown;
    };

    const Case cases[] = {
        { "a document at the limit", "/at-the-limit.json", true, {} },
        { "a document one byte past it, announced", "/past-the-limit.json", false, {} },
        { "a document one byte past it, chunked", "/_/chunked/past-the-limit.json", false, {} },
        { "a document that never ends", "/_/no-length/_/zeros/1000000000000", false, {} },
        { "a 9 MiB picture", "/large-picture.json", true, { 16, 16 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loader = std::make_unique<RecordingLoader>();

        EXPECT_LT (loadWatchingTheMessageLoop (c.path), blockedMessageThreadMs);
        ASSERT_EQ (catalogueArrived(), c.arrives);

        if (c.arrives)
        {
            ASSERT_EQ (plugins().size(), 1);
            EXPECT_EQ (plugins()[0]->image.getBounds(), c.shown);
        }
    }
}

TEST_F (HostileServerTest, NoRedirectTakesAwayEncryption)
{
    // The fixture's server answers in the clear; this one over TLS, from the same files.
    TestServer secure (root.get(), trustedTls());
    ASSERT_TRUE (secure.isRunning());

    const auto toPlain = "/_/redirect-to/http/" + juce::String (server.getPort());
    const auto toSecure = "/_/redirect-to/https/" + juce::String (secure.getPort());

    writeFile ("catalogue.json", "{\"Plugins\": [" + pluginJSON ("Down to http", "{{BASE}}" + toPlain + "/good.png") + ","
                                 + pluginJSON ("Over https", "{{BASE}}" + toSecure + "/good.png") + ","
                                 + pluginJSON ("Up from http", picture (toSecure + "/good.png")) + "]}");

    // The document itself, moved to http: no catalogue, and nothing asked of the plain server.
    server.clearRequestLog();
    loader->load (secure.getURL (toPlain + "/brevane-installer-json"));
    EXPECT_FALSE (catalogueArrived());
    EXPECT_TRUE (server.getRequestLog().isEmpty());

    loader = std::make_unique<RecordingLoader>();
    loader->load (secure.getURL ("/brevane-installer-json"));
    ASSERT_EQ (plugins().size(), 3);

    const juce::Rectangle<int> shown[] = { {}, { 16, 16 }, { 16, 16 } };

    for (int i = 0; i < plugins().size(); ++i)
    {
        SCOPED_TRACE (plugins()[i]->name);
        EXPECT_EQ (plugins()[i]->image.getBounds(), shown[i]);
    }

    // Only the upgrade's first leg went to the plain server.
    EXPECT_EQ (server.getRequestLog(), juce::StringArray (toSecure + "/good.png"));
}

TEST_F (HostileServerTest, AddressesCostTheirLengthWhateverTheirParameters)
{
    // "?&a&a…" up to the bound: a parameter every two characters. Read with the framework's
    // parsing, one took 30 ms and this 2 MiB document about ten seconds; read in one pass, a
    // few milliseconds in all.
    const auto ampersands = [] (const juce::String& base)
    {
        return base + "?" + juce::String::repeatedString ("&a", ((int) maxAddressBytes - base.length() - 1) / 2);
    };

    const auto link = ampersands ("https://maker.test/p");
    juce::StringArray pluginList { pluginJSON ("Fetched", ampersands (picture ("/good.png")), link, link) };

    while (pluginList.size() < 256)
        pluginList.add (pluginJSON ("Linked", {}, link, link));

    writeFile ("catalogue.json", "{\"Plugins\": [" + pluginList.joinIntoString (",") + "]}");

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_LT (loadWatchingTheMessageLoop ("/brevane-installer-json"), blockedMessageThreadMs);

    // Generous: the time of the old parsing of one tenth of these.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0);

    ASSERT_EQ (plugins().size(), 256);
    EXPECT_EQ (plugins()[0]->image.getBounds(), juce::Rectangle<int> (16, 16));
    // Compared whole, not printed: each is 8 KiB.
    EXPECT_TRUE (server.getRequestLog()[1] == ampersands (picture ("/good.png")).fromFirstOccurrenceOf (server.getBase(), false, false));
    EXPECT_TRUE (plugins()[255]->winURL.toString (true) == juce::URL (link).toString (true));
}
