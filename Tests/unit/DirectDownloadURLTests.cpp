#include "DirectDownloadURL.h"

#include <gtest/gtest.h>

namespace
{
    struct LinkCase
    {
        const char* name;
        const char* input;
        const char* expectedText;       // toString (true) of the result
        // Compared after unescaping, so "h=a%20b" is expected as "h=a b".
        const char* expectedParameters; // name=value pairs joined by '&', unescaped
        const char* expectedFragment;
    };

    // Joins the parameters as JUCE parses them, each name with its value by index. A parameter
    // with no value, such as "?raw", still appears, as "raw=".
    std::string describeParameters (const juce::URL& url)
    {
        juce::StringArray pairs;

        for (int i = 0; i < url.getParameterNames().size(); ++i)
            pairs.add (url.getParameterNames()[i] + "=" + url.getParameterValues()[i]);

        return pairs.joinIntoString ("&").toStdString();
    }

    const LinkCase linkCases[] = {
        { "share link asking for the page",
          "https://www.dropbox.com/s/abc123/banner.png?dl=0",
          "https://dl.dropboxusercontent.com/s/abc123/banner.png?dl=1", "dl=1", "" },
        { "every parameter of a share link is lost",
          "https://www.dropbox.com/scl/fi/xyz/tile.jpg?rlkey=k3y&st=abc&dl=0",
          "https://dl.dropboxusercontent.com/scl/fi/xyz/tile.jpg?dl=1", "dl=1", "" },
        { "parameter without a value",
          "https://www.dropbox.com/s/abc/tile.jpg?raw",
          "https://dl.dropboxusercontent.com/s/abc/tile.jpg?dl=1", "dl=1", "" },
        { "share link without a query",
          "https://www.dropbox.com/s/abc/logo.png",
          "https://dl.dropboxusercontent.com/s/abc/logo.png?dl=1", "dl=1", "" },
        { "bare domain keeps its host",
          "https://dropbox.com/s/abc/a.png?dl=0",
          "https://dropbox.com/s/abc/a.png?dl=1", "dl=1", "" },
        { "capital letters are not recognised",
          "https://www.DropBox.com/s/abc/a.png?dl=0",
          "https://www.DropBox.com/s/abc/a.png?dl=0", "dl=0", "" },
        { "already on the direct-content host",
          "https://dl.dropboxusercontent.com/s/abc/a.png?raw=1",
          "https://dl.dropboxusercontent.com/s/abc/a.png?raw=1", "raw=1", "" },
        { "domain inside a parameter of another host",
          "https://images.example.com/fetch?src=dropbox.com%2Fs%2Fa.png&w=5",
          "https://images.example.com/fetch?dl=1", "dl=1", "" },
        { "www host in the path of another host is replaced as well",
          "https://cdn.example.com/mirror/www.dropbox.com/a.png?x=1",
          "https://cdn.example.com/mirror/dl.dropboxusercontent.com/a.png?dl=1", "dl=1", "" },
        { "every occurrence of the www host is replaced",
          "https://www.dropbox.com/s/a/www.dropbox.com.png",
          "https://dl.dropboxusercontent.com/s/a/dl.dropboxusercontent.com.png?dl=1", "dl=1", "" },
        { "another host keeps its parameters and fragment",
          "https://cdn.example.com/p.png?w=10&h=a%20b#top",
          "https://cdn.example.com/p.png?w=10&h=a%20b#top", "w=10&h=a b", "top" },
        { "fragment without a query stays behind the new query",
          "https://www.dropbox.com/s/abc/a.png#preview",
          "https://dl.dropboxusercontent.com/s/abc/a.png?dl=1#preview", "dl=1", "preview" },
        { "domain only in the fragment",
          "https://cdn.example.com/p.png#dropbox.com",
          "https://cdn.example.com/p.png?dl=1#dropbox.com", "dl=1", "dropbox.com" },
        { "fragment behind a query is dropped with it",
          "https://www.dropbox.com/s/abc/a.png?dl=0#preview",
          "https://dl.dropboxusercontent.com/s/abc/a.png?dl=1", "dl=1", "" },
        { "text beginning with a question mark loses everything but the new query",
          "?src=dropbox.com",
          "?dl=1", "dl=1", "" },
        { "empty address",
          "",
          "", "", "" },
    };
}

TEST (DirectDownloadURL, RewritesShareLinksOnly)
{
    for (const auto& c : linkCases)
    {
        SCOPED_TRACE (c.name);

        const juce::URL input (c.input);
        const auto inputText = input.toString (true);
        const auto inputParameters = describeParameters (input);

        const auto result = getDirectDownloadURL (input);

        // The result keeps its text unparsed; what the text holds is what a fetch asks for.
        const juce::URL resultParsed (result.toString (true));

        EXPECT_EQ (result.toString (true).toStdString(), c.expectedText);
        EXPECT_EQ (describeParameters (resultParsed), c.expectedParameters);
        // getAnchorString includes the '#'. Dropping it and unescaping leaves the bare fragment
        // for comparison.
        EXPECT_EQ (juce::URL::removeEscapeChars (resultParsed.getAnchorString().fromFirstOccurrenceOf ("#", false, false)).toStdString(),
                   c.expectedFragment);

        // The input is checked again after the call, to show that the function left both its text
        // and its parameters as they were.
        EXPECT_EQ (input.toString (true), inputText);
        EXPECT_EQ (describeParameters (input), inputParameters);
    }
}
