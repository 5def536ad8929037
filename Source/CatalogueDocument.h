#pragma once

#include "CatalogueRecords.h"
#include "WebFetch.h"

#include <optional>

/** The longest address read, in UTF-8 bytes: a real one takes a few hundred. A longer one is
    read as an empty address, so nothing is fetched or opened for it. */
constexpr size_t maxAddressBytes = 8 * 1024;

/** The longest catalogue document read, in UTF-8 bytes: a real catalogue of a thousand plug-ins
    takes well under 1 MiB, and juce::JSON::parse, which cannot be interrupted, reads 8 MiB in a
    small fraction of a second. A longer document is no catalogue. The loader's fetch stops as
    soon as a body is known to be longer; pictures keep maxFetchBodySize. */
constexpr size_t maxCatalogueDocumentBytes = 8 * 1024 * 1024;

/** Reads the text of a catalogue document into its three lists, in document order.

    Gives nothing when the text is longer than maxCatalogueDocumentBytes or is not a JSON object
    at its top level (including empty text, an array, a broken or cut-off document), and for text that juce::JSON::parse would mishandle:
    nesting deeper than 512 levels (it recurses per level), a minus sign not followed by a digit,
    or an integer part beyond 64 bits or an exponent beyond 32 bits (its arithmetic overflows);
    more than 256 keys in one object (it compares each key with every earlier one), more than
    10,000 distinct keys (it keeps each in one sorted pool for the whole process), or more
    than 250,000 objects and arrays or 2,000,000 values in all (each becomes a record or a
    parsed value many times its size in the text). Malformed UTF-8 is read as the parser
    decodes it inside strings.

    Otherwise every list is there: a missing list, or one that is not an array, is empty, and
    elements that are not objects are skipped. Every value becomes text through
    juce::var::toString, and addresses are kept, unparsed, as the text juce::URL would rebuild
    them to (rebuiltAddressText; one longer than maxAddressBytes, or with nothing before its
    query or fragment, is empty); no other value is rejected. The pictures
    are left null: fetching them is the loader's job.

    Touches no network and no component, so any thread may call it. Once the cancellation (if
    any) is cancelled, it gives nothing, promptly everywhere but inside juce::JSON::parse.
*/
std::optional<LoadedCatalogue> readCatalogueDocument (const juce::String& text,
                                                      const FetchCancellation* cancellation = nullptr);

/** The characters as the JSON parser decodes them inside strings, written out again as UTF-8:
    the text of any string read from a catalogue. */
juce::String canonicalUTF8 (const juce::String& text, const FetchCancellation* cancellation = nullptr);
