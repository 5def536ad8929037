#include "AddressText.h"
#include "CatalogueDocument.h"

#include <gtest/gtest.h>

// The rebuilt text must be the framework's, quirks and all: clicks and fetches used to send
// exactly that, and servers and the browser see no difference.
TEST (AddressText, RebuildsWhatTheFrameworkRebuilds)
{
    const char* const addresses[] = {
        "",
        "https://cdn.example.com/p.png",
        "https://cdn.example.com/p.png?w=10&h=a%20b#top",
        "https://cdn.example.com/p.png?",
        "https://cdn.example.com/p.png#",
        "https://cdn.example.com/p.png?#",
        "?",
        "#",
        "?a=1",
        "#only a fragment",
        // A parameter without '=' goes when a later one has one, and stays when none does.
        "https://a.example/?a&b=1",
        "https://a.example/?a&b&c",
        "https://a.example/?a=1&b&c=2&d",
        "https://a.example/?&a&a&a",
        "https://a.example/?&&=&",
        "https://a.example/?==&=a=b",
        "https://a.example/?a=&b=",
        // Escapes: '+' is a blank, %XX a byte, anything else stays; decoded once only.
        "https://a.example/?q=a+b%2Bc",
        "https://a.example/?q=%2541",
        "https://a.example/?q=%4&r=%&s=%zz&t=%4g",
        "https://a.example/?q=%",
        "https://a.example/?q=%41%",
        "https://a.example/?q=%00x",
        "https://a.example/?q=%C3%A9&r=%E2%82%AC",
        "https://a.example/?q=\xc3\xa9&\xe2\x82\xac=1",
        // A fragment before the query holds it; a '?' after a '#' is fragment.
        "https://a.example/p#f?a=1&b",
        "https://a.example/p?a=1#f#g%23h+i",
        "https://a.example/p?a=1#%",
        // Only the query and fragment are rewritten; the path stays as written.
        "https://a.example/a b/$(x)/%41?x=$(y)#`z`",
        "https://a.example/\xe2\x82\xac?\xe2\x82\xac=\xe2\x82\xac#\xe2\x82\xac",
    };

    for (const auto* address : addresses)
    {
        const auto text = juce::String::fromUTF8 (address);
        SCOPED_TRACE (text);
        EXPECT_EQ (rebuiltAddressText (text), juce::URL (text).toString (true));
    }

    // And any mixture of the characters that matter, a few thousand short ones. Its only hex
    // digits make escapes of ASCII: the framework asserts on an escape of a stray byte.
    const auto characters = juce::String::fromUTF8 ("x=&?#%+25~_-.() \xc3\xa9");
    juce::Random random (20261213);

    for (int round = 0; round < 5000; ++round)
    {
        juce::String text;

        for (int length = random.nextInt (16); --length >= 0;)
            text += characters[random.nextInt (characters.length())];

        ASSERT_EQ (rebuiltAddressText (text), juce::URL (text).toString (true)) << "for \"" << text << "\"";
    }
}
