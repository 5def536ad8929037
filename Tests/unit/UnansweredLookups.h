#pragma once

// Name look-ups that never answer, for the tests: the test executable defines getaddrinfo
// itself, so libcurl's resolver thread comes here. Names under `domain` hang as they would
// behind a name server that stays silent, and no query for them leaves the process; every
// other name goes on to the C library unchanged. The machine's resolver settings are never
// touched.

#include <chrono>

namespace UnansweredLookups
{
    /** Reserved never to resolve anywhere, should a look-up ever get past this file. */
    inline constexpr const char* domain = "unanswered.invalid";

    /** True when this process's look-ups, libcurl's included, come here: test it before any
        test names a host under the domain. */
    bool isInPlace();

    /** How many look-ups of names under the domain have begun. */
    int started();

    /** Ends every look-up that is hanging now; each fails as a timed-out one does. */
    void releaseAll();

    /** How long a look-up hangs when nothing releases it. */
    inline constexpr std::chrono::seconds hold { 20 };
}
