#include "AddressText.h"
#include "CatalogueDocument.h"
#include "DirectDownloadURL.h"

#include <cstdint>
#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    /** The bytes as an address from a catalogue. juce::String mishandles other text (sequences
        cut short or overlong), and juce::URL's own parsing can then run past the end of it. */
    juce::String asTheParserWritesIt (const uint8_t* data, size_t size)
    {
        return canonicalUTF8 (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = asTheParserWritesIt (data, size);
    const juce::URL address (text);
    const auto before = address.toString (true);

    // The one-pass rebuild gives the framework's text exactly.
    check (rebuiltAddressText (text) == before);

    const auto result = getDirectDownloadURL (address);

    check (address.toString (true) == before);

    if (before.contains (Dropbox::domain))
    {
        // Whatever the address held, the rewritten one asks for the file and nothing else.
        const juce::URL parsed (result.toString (true));
        check (parsed.getParameterNames() == juce::StringArray ("dl"));
        check (parsed.getParameterValues() == juce::StringArray ("1"));
        check (! result.toString (true).contains (Dropbox::wwwHost));
    }

    return 0;
}
