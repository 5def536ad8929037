#pragma once

#include "CatalogueRecords.h"

#include <optional>

/** Reads the text of a catalogue document into its three lists, in document order.

    Gives nothing when the text is not a JSON object at its top level (including empty text, an
    array, a broken or cut-off document), and for text that juce::JSON::parse would mishandle:
    nesting deeper than 512 levels (it recurses per level), a minus sign not followed by a digit,
    or an integer part beyond 64 bits or an exponent beyond 32 bits (its arithmetic overflows);
    more than 256 keys in one object (it compares each key with every earlier one), or more
    than 250,000 objects and arrays or 2,000,000 values in all (each becomes a record or a
    parsed value many times its size in the text). Malformed UTF-8 is read as the parser
    decodes it inside strings.

    Otherwise every list is there: a missing list, or one that is not an array, is empty, and
    elements that are not objects are skipped. Every value becomes text through
    juce::var::toString, and addresses are parsed by juce::URL; no value is rejected. The pictures
    are left null: fetching them is the loader's job.

    Touches no network and no component, so any thread may call it.
*/
std::optional<LoadedCatalogue> readCatalogueDocument (const juce::String& text);

/** The characters as the JSON parser decodes them inside strings, written out again as UTF-8:
    the text of any string read from a catalogue. */
juce::String canonicalUTF8 (const juce::String& text);
