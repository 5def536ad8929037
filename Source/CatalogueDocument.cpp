#include "CatalogueDocument.h"

#include "AddressText.h"

#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <unordered_set>

namespace
{
    // juce::JSON::parse recurses once per nesting level, so a hostile document could exhaust the
    // stack of the loader's thread (1 MB on Windows). A real catalogue nests three levels deep.
    constexpr int maximumNestingDepth = 512;

    // The parser looks each key up among the object's earlier keys, so an object of n keys costs
    // n * n / 2 comparisons: a million keys, hours. A real catalogue's objects have a handful.
    constexpr int maximumKeysPerObject = 256;

    // The parser keeps every key it has seen in the framework's one string pool, a sorted array
    // into which each new key is inserted: n distinct keys cost n * n / 2 moves, and the pool is
    // never emptied of them while they are in use. A real catalogue has about ten.
    constexpr size_t maximumDistinctKeys = 10'000;

    // Each object becomes a record of about half a kilobyte, each value a parsed value: twenty
    // megabytes of "{}," would take gigabytes. These allow a hundred thousand plug-ins.
    constexpr int maximumContainers = 250'000;
    constexpr int maximumValues = 2'000'000;

    /** Looks at the cancellation every 64 K steps of a loop over the text: often enough to end
        within a millisecond or so, rarely enough to cost nothing. */
    bool isCancelledNow (const FetchCancellation* cancellation, juce::uint32 step)
    {
        return (step & 0xffff) == 0 && isCancelled (cancellation);
    }

    /** True when every character is written the way JUCE writes it: no sequence cut short, no
        overlong form.

        juce::String handles other text inconsistently. The JSON parser steps over a character by
        its lead byte alone when skipping blanks, but decodes it byte by byte elsewhere, so on a
        cut-short sequence it can swallow a quote or step past the end of the text; and copying a
        string sizes an overlong character by its short form, then writes it long.
    */
    bool isCanonicalUTF8 (const juce::String& text, const FetchCancellation* cancellation)
    {
        juce::uint32 step = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            if (isCancelledNow (cancellation, ++step))
                return false;

            const auto* start = p.getAddress();
            const auto c = p.getAndAdvance();

            char written[8] = {};
            juce::CharPointer_UTF8 (written).write (c);

            const auto length = (size_t) (p.getAddress() - start);

            if (c == 0 || std::strlen (written) != length || std::memcmp (written, start, length) != 0)
                return false;
        }

        return true;
    }

    bool isDigit (juce::juce_wchar c)
    {
        return c >= '0' && c <= '9';
    }

    /** Steps over the rest of a number whose first digit has been read, as the parser reads it.
        False when the parser's integer arithmetic would overflow on it (undefined behaviour): it
        adds up the integer digits in an int64, then, at a '.', 'e' or 'E', reads the whole number
        again as a double, adding up the exponent's digits in an int. That second reading takes
        whatever the C library calls a digit.
    */
    bool skipNumber (juce::CharPointer_UTF8& p, int firstDigit)
    {
        juce::int64 integer = firstDigit;

        for (; isDigit (*p); ++p)
        {
            const auto digit = (int) (*p - '0');

            if (integer > (std::numeric_limits<juce::int64>::max() - digit) / 10)
                return false;

            integer = integer * 10 + digit;
        }

        if (*p == '.')
            for (++p; juce::CharacterFunctions::isDigit (*p); ++p) {}

        if (*p != 'e' && *p != 'E')
            return true;

        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        // One below the limit: a 19th integer digit adds one to the exponent afterwards.
        for (juce::int64 exponent = 0; juce::CharacterFunctions::isDigit (*p); ++p)
            if ((exponent = exponent * 10 + (*p - '0')) >= std::numeric_limits<int>::max())
                return false;

        return true;
    }

    /** False for a text on which juce::JSON::parse would nest deeper than the limit, overflow
        its integer arithmetic, or read past the end of the text (it takes the character after a
        minus sign as a digit without looking, so a minus must be followed by a digit here); and
        for one that holds more objects and arrays, values (counted by their separators) or keys
        in one object than the limits, which would cost the parser time or memory out of all
        proportion to the text.

        Tokenises as the parser does (the same character decoding, strings in either quote with
        backslash escapes, numbers), so on canonical text it never counts fewer levels
        than the parser reaches; and it stops where the parser stops, at the end of the top-level
        value.
    */
    bool isSafeToParse (const juce::String& text, const FetchCancellation* cancellation)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (*p != '{' && *p != '[')
            return true;

        int depth = 0, containers = 0, values = 0;

        // Keys so far of the object at each depth, or -1 for an array.
        int keys[maximumNestingDepth + 1] = {};

        // Keys as written: two spellings of one key count twice, which only errs towards refusing.
        std::unordered_set<std::string_view> distinctKeys;
        std::string_view lastString;

        for (juce::uint32 step = 0;; ++step)
        {
            if (isCancelledNow (cancellation, step))
                return false;

            const auto c = p.getAndAdvance();

            switch (c)
            {
                case 0:
                    return true;

                case '{':
                case '[':
                    if (++depth > maximumNestingDepth || ++containers > maximumContainers || ++values > maximumValues)
                        return false;

                    keys[depth] = c == '{' ? 0 : -1;
                    break;

                case '}':
                case ']':
                    if (--depth <= 0)
                        return true;

                    break;

                case ':':
                    // Only a key is followed by a colon; elsewhere the parser stops at it.
                    if (depth > 0 && keys[depth] >= 0)
                    {
                        if (++keys[depth] > maximumKeysPerObject)
                            return false;

                        if (distinctKeys.insert (lastString).second && distinctKeys.size() > maximumDistinctKeys)
                            return false;
                    }

                    break;

                case ',':
                    if (++values > maximumValues)
                        return false;

                    break;

                case '"':
                case '\'':
                {
                    const auto* start = p.getAddress();

                    for (;;)
                    {
                        if (isCancelledNow (cancellation, ++step))
                            return false;

                        auto s = p.getAndAdvance();

                        if (s == 0)
                            return true;

                        if (s == c)
                            break;

                        if (s == '\\' && p.getAndAdvance() == 0)
                            return true;
                    }

                    lastString = std::string_view (start, (size_t) (p.getAddress() - start));
                    break;
                }

                case '-':
                {
                    p = p.findEndOfWhitespace();
                    const auto first = p.getAndAdvance();

                    if (! isDigit (first) || ! skipNumber (p, (int) (first - '0')))
                        return false;

                    break;
                }

                default:
                    if (isDigit (c) && ! skipNumber (p, (int) (c - '0')))
                        return false;

                    break;
            }
        }
    }

    juce::String readText (const juce::DynamicObject& entry, const char* key)
    {
        return entry.getProperty (juce::Identifier (key)).toString();
    }

    juce::URL readURL (const juce::DynamicObject& entry, const char* key)
    {
        const auto text = readText (entry, key);

        // A real address takes a few hundred bytes; past the bound it is treated as absent.
        // One with nothing before its query or fragment is no address either (juce::URL
        // reads it as empty).
        if (text.getNumBytesAsUTF8() > maxAddressBytes || text.startsWithChar ('?') || text.startsWithChar ('#'))
            return {};

        // Kept as the text the framework would rebuild it to, built once and never parsed
        // again, so every later use (the fetch, a click) is a copy.
        return juce::URL::createWithoutParsing (rebuiltAddressText (text));
    }

    /** Appends one record per object element of the array under the key, in order. */
    template <typename Record, typename FillRecord>
    void readList (const juce::DynamicObject& document, const char* key, juce::OwnedArray<Record>& list,
                   FillRecord fill, const FetchCancellation* cancellation)
    {
        const auto* elements = document.getProperty (juce::Identifier (key)).getArray();

        if (elements == nullptr)
            return;

        for (const auto& element : *elements)
        {
            if (isCancelled (cancellation))
                return;

            if (const auto* entry = element.getDynamicObject())
            {
                auto record = std::make_unique<Record>();
                fill (*entry, *record);
                list.add (record.release());
            }
        }
    }

    void fillBanner (const juce::DynamicObject& entry, BannerInfo& banner)
    {
        banner.imageURL = readURL (entry, "Image URL");
        banner.linkURL = readURL (entry, "Link URL");
    }

    void fillPlugin (const juce::DynamicObject& entry, PluginInfo& plugin)
    {
        plugin.name = readText (entry, "Name");
        plugin.description = readText (entry, "Description");
        plugin.imageURL = readURL (entry, "Image URL");
        plugin.productPageURL = readURL (entry, "Product Page URL");
        plugin.winURL = readURL (entry, "WIN URL");
        plugin.macURL = readURL (entry, "MAC URL");
    }
}

// Written out the way the parser writes them, so that it reads every string as before and
// the rest of the text consistently.
juce::String canonicalUTF8 (const juce::String& text, const FetchCancellation* cancellation)
{
    juce::MemoryOutputStream out;
    juce::uint32 step = 0;

    for (auto p = text.getCharPointer();;)
    {
        if (isCancelledNow (cancellation, ++step))
            return {};

        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        out.appendUTF8Char (c);
    }

    return out.toUTF8();
}

std::optional<LoadedCatalogue> readCatalogueDocument (const juce::String& text, const FetchCancellation* cancellation)
{
    if (text.isEmpty() || text.getNumBytesAsUTF8() > maxCatalogueDocumentBytes)
        return std::nullopt;

    try
    {
        const auto canonicalText = isCanonicalUTF8 (text, cancellation) ? text : canonicalUTF8 (text, cancellation);

        if (isCancelled (cancellation) || ! isSafeToParse (canonicalText, cancellation))
            return std::nullopt;

        const auto parsed = juce::JSON::parse (canonicalText);

        if (isCancelled (cancellation))
            return std::nullopt;

        const auto* document = parsed.getDynamicObject();

        if (document == nullptr)
            return std::nullopt;

        LoadedCatalogue catalogue;
        catalogue.loadedBanners = std::make_shared<BannerList>();
        catalogue.loadedFooters = std::make_shared<BannerList>();
        catalogue.loadedPlugins = std::make_shared<PluginList>();

        readList (*document, "Main Banners", *catalogue.loadedBanners, fillBanner, cancellation);
        readList (*document, "Footers", *catalogue.loadedFooters, fillBanner, cancellation);
        readList (*document, "Plugins", *catalogue.loadedPlugins, fillPlugin, cancellation);

        if (isCancelled (cancellation))
            return std::nullopt;

        return catalogue;
    }
    catch (const std::bad_alloc&)
    {
        // A document too large for memory is no catalogue either.
        return std::nullopt;
    }
}
