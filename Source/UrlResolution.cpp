/*
 * Splits base and reference into scheme, authority, path and query, builds the target from
 * whichever parts the reference carries, removes dot segments from any path it builds, and joins
 * the parts again. followedRedirect takes that result and returns empty for a target that is not
 * http or https, or that leaves https for plain http. split drops the fragment first, so no result
 * carries one.
 */
#include "UrlResolution.h"

namespace
{
    struct Reference
    {
        juce::String scheme, authority, path, query;
        bool hasScheme = false, hasAuthority = false, hasQuery = false;
    };

    bool isSchemeName (const juce::String& text)
    {
        return juce::CharacterFunctions::isLetter (text[0])
            && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
    }

    Reference split (juce::String text)
    {
        Reference r;
        text = text.upToFirstOccurrenceOf ("#", false, false);

        // The first ':', '/' or '?' decides: only a colon before any slash or query ends a scheme,
        // so in "a/b:c" the colon stays in the path, and an index above 0 keeps ":x" from having
        // an empty scheme.
        const auto schemeEnd = text.indexOfAnyOf (":/?");

        if (schemeEnd > 0 && text[schemeEnd] == ':' && isSchemeName (text.substring (0, schemeEnd)))
        {
            r.hasScheme = true;
            r.scheme = text.substring (0, schemeEnd);
            text = text.substring (schemeEnd + 1);
        }

        if (text.startsWith ("//"))
        {
            // The authority runs from after "//" to the next '/' or '?', or to the end: "//host?q"
            // gives "host" and leaves "?q".
            const auto authorityEnd = text.indexOfAnyOf ("/?", 2);
            r.hasAuthority = true;
            r.authority = authorityEnd < 0 ? text.substring (2) : text.substring (2, authorityEnd);
            text = authorityEnd < 0 ? juce::String() : text.substring (authorityEnd);
        }

        const auto queryStart = text.indexOfChar ('?');
        r.hasQuery = queryStart >= 0;
        r.path = r.hasQuery ? text.substring (0, queryStart) : text;
        r.query = r.hasQuery ? text.substring (queryStart + 1) : juce::String();
        return r;
    }

    juce::String removeDotSegments (juce::String input)
    {
        juce::String output;

        while (input.isNotEmpty())
        {
            if (input.startsWith ("../"))
                input = input.substring (3);
            else if (input.startsWith ("./") || input.startsWith ("/./"))
                input = input.substring (2);
            else if (input == "/.")
                input = "/";
            else if (input.startsWith ("/../") || input == "/..")
            {
                // "/.." leaves an empty remainder, so the input becomes "/"; "/../x" becomes "/x".
                input = "/" + input.substring (input.length() == 3 ? 3 : 4);
                // Drops the last output segment with its slash, or everything when no slash is
                // left: output "/a/b" with input "/../c" becomes "/a", and then "/a/c".
                output = output.substring (0, juce::jmax (0, output.lastIndexOfChar ('/')));
            }
            else if (input == "." || input == "..")
                input = {};
            else
            {
                // The first segment, with its leading slash, moves to the output.
                const auto end = input.indexOfChar (1, '/');
                output += end < 0 ? input : input.substring (0, end);
                input = end < 0 ? juce::String() : input.substring (end);
            }
        }

        return output;
    }
}

juce::String resolveUrlReference (const juce::String& base, const juce::String& reference)
{
    const auto b = split (base);
    const auto r = split (reference);
    Reference t;

    if (r.hasScheme)
    {
        t = r;
        t.path = removeDotSegments (r.path);
    }
    else
    {
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;

        if (r.hasAuthority)
        {
            // Copying the reference also copies its lack of a scheme, so the base's scheme is set
            // again after it.
            t = r;
            t.hasScheme = b.hasScheme;
            t.scheme = b.scheme;
            t.path = removeDotSegments (r.path);
        }
        else
        {
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;

            // With no path the base path stands, and the reference's query replaces the base's
            // only when it has one: "?" alone gives an empty query.
            if (r.path.isEmpty())
            {
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            }
            else
            {
                // Otherwise the base path up to and including its last slash takes the reference:
                // "/a/b" with "c" gives "/a/c".
                if (r.path.startsWithChar ('/'))
                    t.path = removeDotSegments (r.path);
                else if (b.hasAuthority && b.path.isEmpty())
                    t.path = removeDotSegments ("/" + r.path);
                else
                    t.path = removeDotSegments (b.path.substring (0, b.path.lastIndexOfChar ('/') + 1) + r.path);

                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
        }
    }

    juce::String result;

    if (t.hasScheme)
        result << t.scheme << ':';

    if (t.hasAuthority)
        result << "//" << t.authority;

    result << t.path;

    if (t.hasQuery)
        result << '?' << t.query;

    return result;
}

juce::String followedRedirect (const juce::String& address, const juce::String& location)
{
    const auto target = resolveUrlReference (address, location);
    const auto isHttps = [] (const juce::String& a) { return a.startsWithIgnoreCase ("https://"); };

    // Comparing without case matches how the scheme may be written, and a target with no scheme at
    // all is refused.
    if (! (isHttps (target) || target.startsWithIgnoreCase ("http://")))
        return {};

    if (isHttps (address) && ! isHttps (target))
        return {};

    return target;
}
