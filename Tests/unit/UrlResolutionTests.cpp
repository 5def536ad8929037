#include "UrlResolution.h"

#include <gtest/gtest.h>

TEST (UrlResolution, ResolvesAsTheStandardsExamplesDo)
{
    struct Case { const char* reference; const char* expected; };

    // The examples of RFC 3986 (5.4.1 and 5.4.2), with the fragment left off the result.
    const Case cases[] = {
        { "g:h", "g:h" },
        { "g", "http://a/b/c/g" },
        { "./g", "http://a/b/c/g" },
        { "g/", "http://a/b/c/g/" },
        { "/g", "http://a/g" },
        { "//g", "http://g" },
        { "?y", "http://a/b/c/d;p?y" },
        { "g?y", "http://a/b/c/g?y" },
        { "#s", "http://a/b/c/d;p?q" },
        { "g#s", "http://a/b/c/g" },
        { "g?y#s", "http://a/b/c/g?y" },
        { ";x", "http://a/b/c/;x" },
        { "g;x", "http://a/b/c/g;x" },
        { "g;x?y#s", "http://a/b/c/g;x?y" },
        { "", "http://a/b/c/d;p?q" },
        { ".", "http://a/b/c/" },
        { "./", "http://a/b/c/" },
        { "..", "http://a/b/" },
        { "../", "http://a/b/" },
        { "../g", "http://a/b/g" },
        { "../..", "http://a/" },
        { "../../", "http://a/" },
        { "../../g", "http://a/g" },
        { "../../../g", "http://a/g" },
        { "../../../../g", "http://a/g" },
        { "/./g", "http://a/g" },
        { "/../g", "http://a/g" },
        { "g.", "http://a/b/c/g." },
        { ".g", "http://a/b/c/.g" },
        { "g..", "http://a/b/c/g.." },
        { "..g", "http://a/b/c/..g" },
        { "./../g", "http://a/b/g" },
        { "./g/.", "http://a/b/c/g/" },
        { "g/./h", "http://a/b/c/g/h" },
        { "g/../h", "http://a/b/c/h" },
        { "g;x=1/./y", "http://a/b/c/g;x=1/y" },
        { "g;x=1/../y", "http://a/b/c/y" },
        { "g?y/./x", "http://a/b/c/g?y/./x" },
        { "g?y/../x", "http://a/b/c/g?y/../x" },
        { "g#s/./x", "http://a/b/c/g" },
        { "g#s/../x", "http://a/b/c/g" },
        { "http:g", "http:g" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveUrlReference ("http://a/b/c/d;p?q", c.reference), juce::String (c.expected))
            << "reference \"" << c.reference << "\"";
}

TEST (UrlResolution, KeepsWhatTheAnsweringAddressGives)
{
    struct Case { const char* base; const char* reference; const char* expected; };

    const Case cases[] = {
        // The query of the address that answered is no part of the path a reference extends.
        { "http://127.0.0.1:8080/a/b.png?x=1/y", "c.png", "http://127.0.0.1:8080/a/c.png" },
        { "http://127.0.0.1:8080/a/b.png?x=1", "c.png?y=2#top", "http://127.0.0.1:8080/a/c.png?y=2" },
        { "https://h", "c.png", "https://h/c.png" },
        { "https://h", "?y", "https://h?y" },
        { "https://user@h:1/a/", "//other/p?q", "https://other/p?q" },
        { "HTTPS://h/a", "/b", "HTTPS://h/b" },
        { "http://h/a/b", "ftp://h/c", "ftp://h/c" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveUrlReference (c.base, c.reference), juce::String (c.expected))
            << "\"" << c.reference << "\" from " << c.base;
}

TEST (UrlResolution, ARedirectNeverGivesUpEncryption)
{
    struct Case { const char* address; const char* location; const char* followed; };

    const Case cases[] = {
        { "https://h/a", "http://h/b", "" },
        { "https://h/a", "HTTP://h/b", "" },
        { "HTTPS://h/a", "http://other/b", "" },
        { "https://h/a", "ftp://h/b", "" },
        { "https://h/a", "b", "https://h/b" },
        { "https://h/a", "//other/b", "https://other/b" },
        { "https://h/a", "HTTPS://other/b", "HTTPS://other/b" },
        { "http://h/a", "https://h/b", "https://h/b" },
        { "http://h/a", "http://other/b", "http://other/b" },
        { "http://h/a", "//other/b", "http://other/b" },
        { "http://h/a", "file:///etc/passwd", "" },
        { "http://h/a", "javascript:alert(1)", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (followedRedirect (c.address, c.location), juce::String (c.followed))
            << "\"" << c.location << "\" from " << c.address;
}
