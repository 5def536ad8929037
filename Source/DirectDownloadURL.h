#pragma once

#include <juce_core/juce_core.h>

/** The file-sharing service whose share links lead to a page about a file rather than to its
    bytes. Only these three texts identify it.
*/
namespace Dropbox
{
    /** Its presence anywhere in an address marks a share link. */
    inline constexpr const char* domain = "dropbox.com";

    /** The host of share links; it is replaced. */
    inline constexpr const char* wwwHost = "www.dropbox.com";

    /** The host that serves the file's bytes directly. */
    inline constexpr const char* directContentHost = "dl.dropboxusercontent.com";
}

/** The address to fetch a picture from: a Dropbox share link is moved to the direct-content
    host and its query replaced by "?dl=1"; any other address comes back with the same text.

    The search is case-sensitive and covers the whole address, so any address that mentions the
    domain (even in a parameter) is treated as a share link. Its parameters, and a fragment behind
    them, are dropped; a fragment without a query is kept behind the new query.

    The result holds its text unparsed (the text juce::URL would rebuild from it, built in time
    linear in its length): read it with toString, not getParameterNames.

    Keeps no state and leaves its argument alone, so any thread may call it.
*/
juce::URL getDirectDownloadURL (const juce::URL& url);
