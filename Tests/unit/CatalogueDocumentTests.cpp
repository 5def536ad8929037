/*
 * Checks that readCatalogueDocument turns JSON text into banner, footer and plug-in lists, or
 * gives no value when the text is not one well-formed top-level object within the sizes the cases
 * probe. makeDocumentCases builds a table of inputs. Each input is paired with whether a catalogue
 * is expected and, if so, the records each list should hold in document order. The first test runs
 * every case and compares fields through expectBanners and expectPlugins, which render each
 * address as text. The second test fills freed heap blocks with '}' before each read, so reading
 * past the end of a cut-off text would show up as an accepted document.
 */
#include "CatalogueDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Expected image and link addresses of one banner or footer record, as text() renders them; a
    // key missing from the entry is expected as empty text, as the case with an empty footer
    // object shows.
    struct ExpectedBanner
    {
        std::string image, link;
    };

    // Expected plug-in fields in the order of the keys "Name", "Description", "Image URL",
    // "Product Page URL", "WIN URL" and "MAC URL"; aggregate initialisation in the table relies on
    // this order.
    struct ExpectedPlugin
    {
        std::string name, description, image, productPage, win, mac;
    };

    // One input and its outcome. The three lists default to empty, so a rejected case or an empty
    // catalogue needs only a name, the text and the flag; when isCatalogue is false the lists are
    // never checked.
    struct DocumentCase
    {
        std::string name;
        juce::String text;
        bool isCatalogue;
        std::vector<ExpectedBanner> banners {};
        std::vector<ExpectedBanner> footers {};
        std::vector<ExpectedPlugin> plugins {};
    };

    /** The bytes as they are, broken UTF-8 included, as a server may send it (JUCE 8's
        String::fromUTF8 asserts on broken text; this constructor takes the same bytes). */
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    juce::String repeated (const char* text, int times)
    {
        // Builds the large inputs, such as 100000 opening brackets, without writing them out; the
        // piece goes through utf8 first, so the repeated byte sequences reach the reader exactly
        // as given.
        return juce::String::repeatedString (utf8 (text), times);
    }

    std::string text (const juce::URL& url)
    {
        // toString (true) keeps the query and fragment, so the case with "?size=2&v=a%20b#part" is
        // compared as the whole address, not just its path.
        return url.toString (true).toStdString();
    }

    void expectBanners (const BannerList& list, const std::vector<ExpectedBanner>& expected)
    {
        // A count mismatch returns from this helper only, before the loop could index past the
        // shorter list; the calling test still goes on to check the other lists.
        ASSERT_EQ (list.size(), (int) expected.size());

        for (int i = 0; i < list.size(); ++i)
        {
            SCOPED_TRACE ("banner " + std::to_string (i));
            EXPECT_EQ (text (list[i]->imageURL), expected[(size_t) i].image);
            EXPECT_EQ (text (list[i]->linkURL), expected[(size_t) i].link);
            // Reading a document must only record addresses: no image is fetched, so each record's
            // image is still null afterwards.
            EXPECT_TRUE (list[i]->image.isNull());
        }
    }

    void expectPlugins (const PluginList& list, const std::vector<ExpectedPlugin>& expected)
    {
        ASSERT_EQ (list.size(), (int) expected.size());

        for (int i = 0; i < list.size(); ++i)
        {
            SCOPED_TRACE ("plug-in " + std::to_string (i));
            // Each expected field is compared on its own, so a failure names the field and,
            // through the trace above, the plug-in's index.
            const auto& plugin = *list[i];
            const auto& want = expected[(size_t) i];
            EXPECT_EQ (plugin.name.toStdString(), want.name);
            EXPECT_EQ (plugin.description.toStdString(), want.description);
            EXPECT_EQ (text (plugin.imageURL), want.image);
            EXPECT_EQ (text (plugin.productPageURL), want.productPage);
            EXPECT_EQ (text (plugin.winURL), want.win);
            EXPECT_EQ (text (plugin.macURL), want.mac);
            EXPECT_TRUE (plugin.image.isNull());
        }
    }

    std::vector<DocumentCase> makeDocumentCases()
    {
        // Used by several rejection cases, both as a whole bad value and placed behind a leading
        // character that should not open a string.
        const auto deepArrays = repeated ("[", 100000) + repeated ("]", 100000);
        // Shorthand for a plug-in that has only a name, with the other five expected fields empty.
        const auto plugin = [] (std::string name) { return ExpectedPlugin { std::move (name), "", "", "", "", "" }; };

        // `count` more distinct keys, each after a comma.
        const auto keys = [] (int count)
        {
            juce::StringArray list;

            // For example, keys (2) gives `, "k0": 0, "k1": 0`, ready to follow a first key inside
            // an object.
            for (int i = 0; i < count; ++i)
                list.add (", \"k" + juce::String (i) + "\": 0");

            return list.joinIntoString ({});
        };

        // Accepted cases list records in document order, with every non-object element skipped.
        // The limit cases sit at their boundaries. The 256-key object is "Name" plus keys (255),
        // and one more key is rejected. The accepted array holds one {} plus 249,997 more, so
        // 249,998 expected records, while the next case adds one object and is rejected. The
        // values case holds 1,999,998 zeros, which with the top object and two arrays makes
        // 2,000,001.
        return {
            { "every list and field",
              utf8 (R"({
                  "Main Banners": [ { "Image URL": "https://cdn.example.com/b1.png", "Link URL": "https://example.com/sale" },
                                    { "Image URL": "https://cdn.example.com/b2.png", "Link URL": "https://example.com/new" } ],
                  "Footers":      [ { "Image URL": "https://cdn.example.com/f1.png", "Link URL": "https://example.com/news" } ],
                  "Plugins":      [ { "Name": "Delay", "Description": "Tape echo",
                                      "Image URL": "https://cdn.example.com/delay.png",
                                      "Product Page URL": "https://example.com/delay",
                                      "WIN URL": "https://example.com/delay-win.zip",
                                      "MAC URL": "https://example.com/delay-mac.dmg",
                                      "Price": 49 },
                                    { "Name": "Chorus" } ],
                  "Version": 3 })"),
              true,
              { { "https://cdn.example.com/b1.png", "https://example.com/sale" },
                { "https://cdn.example.com/b2.png", "https://example.com/new" } },
              { { "https://cdn.example.com/f1.png", "https://example.com/news" } },
              { { "Delay", "Tape echo", "https://cdn.example.com/delay.png", "https://example.com/delay",
                  "https://example.com/delay-win.zip", "https://example.com/delay-mac.dmg" },
                plugin ("Chorus") } },

            { "no keys is still a catalogue", utf8 (R"({ "Other": [ { "Name": "x" } ] })"), true },
            { "empty object", utf8 ("{}"), true },

            { "main banners given as an object",
              utf8 (R"({ "Main Banners": { "Image URL": "https://a.example/b.png" },
                         "Footers": [ { "Image URL": "https://a.example/f.png" } ],
                         "Plugins": [ { "Name": "Kept" } ] })"),
              true, {}, { { "https://a.example/f.png", "" } }, { plugin ("Kept") } },

            { "lists given as text, number and null",
              utf8 (R"({ "Main Banners": "none", "Footers": 0, "Plugins": null })"), true },

            { "elements that are not objects leave no gap",
              utf8 (R"({ "Plugins": [ "text", { "Name": "First" }, 7, null, true, [ { "Name": "Nested" } ], { "Name": "Second" } ] })"),
              true, {}, {}, { plugin ("First"), plugin ("Second") } },

            { "entries without any key still give records",
              utf8 (R"({ "Footers": [ {} ], "Plugins": [ { "Colour": "red" } ] })"),
              true, {}, { { "", "" } }, { plugin ("") } },

            { "values that are not text",
              utf8 (R"({ "Plugins": [ { "Name": 42, "Description": true, "Image URL": null, "WIN URL": 1.5 } ] })"),
              true, {}, {}, { { juce::var (42).toString().toStdString(), "1", "", "", "1.5", "" } } },

            { "numbers at the edges of what the parser adds up",
              utf8 (R"({ "Plugins": [ { "Name": -12.5e-3, "Description": 9223372036854775807, "WIN URL": 1e999,
                                        "MAC URL": 1234567890123456789.5 } ] })"),
              true, {}, {}, { { juce::var (-0.0125).toString().toStdString(), "9223372036854775807", "",
                                "", juce::var (std::numeric_limits<double>::infinity()).toString().toStdString(),
                                juce::var (1234567890123456789.5).toString().toStdString() } } },

            { "keys match exactly",
              utf8 (R"({ "main banners": [ {} ],
                         "Footers": [ { "Image Url": "https://a.example/f.png", "Link URL ": "https://a.example/" } ],
                         "Plugins": [ { "image URL": "https://a.example/p.png", "name": "lower", "Name ": "blank",
                                        "Mac URL": "https://a.example/m.dmg" } ] })"),
              true, {}, { { "", "" } }, { plugin ("") } },

            { "address with query and fragment",
              utf8 (R"({ "Plugins": [ { "Image URL": "https://cdn.example.com/p.png?size=2&v=a%20b#part",
                                        "MAC URL": "https://example.com/get?os=mac" } ] })"),
              true, {}, {}, { { "", "", "https://cdn.example.com/p.png?size=2&v=a%20b#part", "", "", "https://example.com/get?os=mac" } } },

            { "text kept as written, escapes undone by the parser",
              utf8 (u8R"({ "Plugins": [ { "Name": "  Réverbe 東京 ", "Description": "\u00c9cho\n🎛 \"quoted\"" } ] })"),
              true, {}, {}, { { u8"  Réverbe 東京 ", u8"Écho\n🎛 \"quoted\"", "", "", "", "" } } },

            // JUCE decodes a byte that announces more bytes than follow as one character of its own.
            { "text that is not UTF-8 is read as the parser decodes it",
              utf8 ("{ \"Plugins\": [ { \"Name\": \"R\xe9verbe \xcc\" } ] }"),
              true, {}, {}, { plugin ("R\tverbe \x0c") } },

            { "text after the top-level object is not read",
              utf8 (R"({ "Plugins": [ { "Name": "A" } ] } trailing [[[)") + repeated ("[", 100000),
              true, {}, {}, { plugin ("A") } },

            { "a value nested 100 levels deep",
              utf8 (R"({ "Plugins": [ { "Name": "A" } ], "x": )") + repeated ("[", 100) + repeated ("]", 100) + "}",
              true, {}, {}, { plugin ("A") } },

            { "brackets inside strings are text",
              utf8 (R"({ "Plugins": [ { "Name": "\")") + repeated ("[", 100000) + "\" } ], \"x\": '" + repeated ("{", 100000) + "' }",
              true, {}, {}, { plugin ("\"" + std::string (100000, '[')) } },

            { "empty text", {}, false },
            { "blanks only", utf8 (" \r\n\t "), false },
            { "top-level array", utf8 (R"([ { "Plugins": [] } ])"), false },
            { "top-level string", utf8 (R"("Plugins")"), false },
            { "top-level number", utf8 ("42"), false },
            { "top-level null", utf8 ("null"), false },
            { "error page", utf8 ("<html><body><h1>404 Not Found</h1></body></html>"), false },
            { "cut off inside a string", utf8 (R"({ "Plugins": [ { "Name": "A" }, { "Name": "B)"), false },
            { "cut off before the last brace", utf8 (R"({ "Plugins": [ { "Name": "A" } ])"), false },
            { "cut off after a minus sign", utf8 (R"({ "Plugins": [ { "Name": "A" } ], "x": -)"), false },
            { "cut off after a minus sign and blanks", utf8 (R"({ "Plugins": [ { "Name": "A" } ], "x": [ - )"), false },

            // The parser's integer arithmetic would overflow (undefined behaviour).
            { "integer beyond 64 bits", utf8 (R"({ "Plugins": [], "x": 9223372036854775808 })"), false },
            { "exponent beyond 32 bits", utf8 (R"({ "Plugins": [], "x": 1.5e-2147483648 })"), false },
            // The parser would take the '.' as a digit and read 15.
            { "minus without a digit", utf8 (R"({ "Plugins": [], "x": -.5 })"), false },

            // The parser compares each key with the object's earlier ones; 256 keys are allowed.
            { "256 keys in one object", utf8 (R"({ "Plugins": [ { "Name": "A")") + keys (255) + "} ] }", true, {}, {}, { plugin ("A") } },
            { "257 keys in one object", utf8 (R"({ "Plugins": [ { "Name": "A")") + keys (256) + "} ] }", false },
            { "a million keys in one object", utf8 (R"({ "Plugins": [], "x": { "k": 0)") + keys (1'000'000) + "} }", false },
            { "the same key 257 times", utf8 (R"({ "Plugins": [], "x": {)") + repeated (R"("k": 0, )", 256) + R"("k": 0 } })", false },
            { "a colon inside a string is no key", utf8 (R"({ "Plugins": [ { "Name": ")") + repeated (":", 1000) + R"(" } ] })",
              true, {}, {}, { plugin (std::string (1000, ':')) } },
            // Every object would become a record, every value a parsed value.
            { "250,000 objects", utf8 (R"({ "Plugins": [ {})") + repeated (", {}", 250'000 - 3) + "] }", true, {}, {}, std::vector<ExpectedPlugin> (250'000 - 2, plugin ("")) },
            { "250,001 objects", utf8 (R"({ "Plugins": [ {})") + repeated (", {}", 250'000 - 2) + "] }", false },
            { "2,000,001 values", utf8 (R"({ "Plugins": [], "x": [ 0)") + repeated (", 0", 2'000'000 - 3) + "] }", false },
            { "100000 nested arrays", utf8 (R"({ "Plugins": [], "x": )") + deepArrays + "}", false },
            { "100000 nested objects",
              utf8 (R"({ "Plugins": [], "x": )") + repeated (R"({"a":)", 100000) + "1" + repeated ("}", 100000) + "}", false },
            { "100000 unclosed brackets", repeated ("[", 100000), false },
            // The parser takes the character after a minus as a digit, even a quote, so it does
            // not start a string there.
            { "quote behind a minus sign", utf8 (R"({ "x": [ -', )") + deepArrays + "] }", false },
            // Stepping over the broken character, the parser would swallow the quote and nest.
            { "quote behind a broken character", utf8 ("{ \"x\": [ \xcb'") + deepArrays + "] }", false },
            // Overlong UTF-8 for '[': the parser decodes it to a bracket and nests.
            { "brackets in overlong UTF-8", utf8 (R"({ "x": )") + repeated ("\xc1\x9b", 100000), false },
        };
    }
}

// Runs every case in the table, tagging each failure with the case's name.
TEST (CatalogueDocument, ReadsDocumentsByKeyAndType)
{
    for (const auto& c : makeDocumentCases())
    {
        SCOPED_TRACE (c.name);

        const auto catalogue = readCatalogueDocument (c.text);

        // A mismatch here ends the whole test, so the cases after it are not run until this one
        // agrees.
        ASSERT_EQ (catalogue.has_value(), c.isCatalogue);

        if (! catalogue.has_value())
            continue;

        // All three lists must exist even when the document has none of their keys or gives them
        // as text, number or null.
        ASSERT_NE (catalogue->loadedBanners, nullptr);
        ASSERT_NE (catalogue->loadedFooters, nullptr);
        ASSERT_NE (catalogue->loadedPlugins, nullptr);
        // Banners and footers share a type; distinct objects ensure that filling one can never
        // show up in the other.
        EXPECT_NE (catalogue->loadedBanners, catalogue->loadedFooters);

        // Footers are compared through the same helper, since their records carry the same two
        // addresses as banners.
        expectBanners (*catalogue->loadedBanners, c.banners);
        expectBanners (*catalogue->loadedFooters, c.footers);
        expectPlugins (*catalogue->loadedPlugins, c.plugins);
    }
}

// JUCE's parser reads past the end of these texts: it takes the character after a minus sign as
// a digit without checking for the end, and it steps over a broken last character by its lead
// byte. Freed blocks full of '}' that the allocator hands out again for the text would close the
// cut-off document as a valid object. (An allocator that does not reuse blocks at once, like
// AddressSanitizer's, hides the fault.)
TEST (CatalogueDocument, CutOffTextIsNotReadPastItsEnd)
{
    // Both texts stop where the reader still expects more input: the first right after a minus
    // sign, the second in a broken last character.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        { "after a minus sign", R"({"Plugins":[{"Name":"A"}],"x":-)" },
        { "inside a character", "{\"Plugins\":[{\"Name\":\"A\"}],\"x\":1\xcb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Eight rounds give the allocator several chances to hand a '}'-filled block back as the
        // text's storage.
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            {
                // One block for every size from 16 to 128 bytes, 113 in all, covers the sizes a
                // buffer for these short texts may take; all are freed at the closing brace,
                // before the text is built.
                std::vector<std::unique_ptr<char[]>> blocks;

                for (size_t size = 16; size <= 128; ++size)
                {
                    blocks.emplace_back (new char[size]);
                    std::fill_n (blocks.back().get(), size, '}');
                }
            }

            // The text is built only now, after the blocks are freed, so its storage may be one of
            // them; each round must still reject the document.
            EXPECT_FALSE (readCatalogueDocument (utf8 (c.text)).has_value());
        }
    }
}
