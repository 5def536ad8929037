#include "CatalogueDocument.h"

#include <new>

namespace
{
    // juce::JSON::parse recurses once per nesting level, so a hostile document could exhaust the
    // stack of the loader's thread (1 MB on Windows). A real catalogue nests three levels deep.
    constexpr int maximumNestingDepth = 512;

    /** False for a text on which juce::JSON::parse would nest deeper than the limit, or read past
        the end of the text (it takes the character after a minus sign as a digit without checking
        for the end).

        Tokenises as the parser does (the same character decoding, strings in either quote with
        backslash escapes, the character after a minus taken blindly), so it never counts fewer
        levels than the parser reaches; and it stops where the parser stops, at the end of the
        top-level value.
    */
    bool isSafeToParse (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (*p != '{' && *p != '[')
            return true;

        int depth = 0;

        for (;;)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case 0:
                    return true;

                case '{':
                case '[':
                    if (++depth > maximumNestingDepth)
                        return false;

                    break;

                case '}':
                case ']':
                    if (--depth <= 0)
                        return true;

                    break;

                case '"':
                case '\'':
                    for (;;)
                    {
                        auto s = p.getAndAdvance();

                        if (s == 0)
                            return true;

                        if (s == c)
                            break;

                        if (s == '\\' && p.getAndAdvance() == 0)
                            return true;
                    }

                    break;

                case '-':
                    p = p.findEndOfWhitespace();

                    if (p.isEmpty())
                        return false;

                    p.getAndAdvance();
                    break;

                default:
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
        return juce::URL (readText (entry, key));
    }

    /** Appends one record per object element of the array under the key, in order. */
    template <typename Record, typename FillRecord>
    void readList (const juce::DynamicObject& document, const char* key, juce::OwnedArray<Record>& list, FillRecord fill)
    {
        const auto* elements = document.getProperty (juce::Identifier (key)).getArray();

        if (elements == nullptr)
            return;

        for (const auto& element : *elements)
        {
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

std::optional<LoadedCatalogue> readCatalogueDocument (const juce::String& text)
{
    if (text.isEmpty() || ! isSafeToParse (text))
        return std::nullopt;

    try
    {
        const auto parsed = juce::JSON::parse (text);
        const auto* document = parsed.getDynamicObject();

        if (document == nullptr)
            return std::nullopt;

        LoadedCatalogue catalogue;
        catalogue.loadedBanners = std::make_shared<BannerList>();
        catalogue.loadedFooters = std::make_shared<BannerList>();
        catalogue.loadedPlugins = std::make_shared<PluginList>();

        readList (*document, "Main Banners", *catalogue.loadedBanners, fillBanner);
        readList (*document, "Footers", *catalogue.loadedFooters, fillBanner);
        readList (*document, "Plugins", *catalogue.loadedPlugins, fillPlugin);

        return catalogue;
    }
    catch (const std::bad_alloc&)
    {
        // A document too large for memory is no catalogue either.
        return std::nullopt;
    }
}
