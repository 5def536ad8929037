#include "DirectDownloadURL.h"

#include "AddressText.h"

juce::URL getDirectDownloadURL (const juce::URL& url)
{
    auto text = url.toString (true);

    if (text.indexOf (Dropbox::domain) >= 0)
    {
        text = text.replace (Dropbox::wwwHost, Dropbox::directContentHost);

        if (const auto queryStart = text.indexOfChar ('?'); queryStart >= 0)
            text = text.substring (0, queryStart);

        // Appended behind a fragment, the query would be read back as part of the fragment.
        if (const auto fragmentStart = text.indexOfChar ('#'); fragmentStart >= 0)
            text = text.substring (0, fragmentStart) + "?dl=1" + text.substring (fragmentStart);
        else
            text << "?dl=1";
    }

    // The text the framework's parsing would rebuild, without its cost; nothing reads the
    // parameters apart from the text.
    return juce::URL::createWithoutParsing (rebuiltAddressText (text));
}
