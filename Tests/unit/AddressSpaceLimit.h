#pragma once

#include <gtest/gtest.h>

// Failed allocations are provoked by lowering the child's address-space limit in a forked
// death test. AddressSanitizer and ThreadSanitizer reserve terabytes of shadow memory up front,
// so under them no limit leaves room to run at all: those builds leave these tests out.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BREVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BREVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
#endif

#if GTEST_HAS_DEATH_TEST && defined(__linux__) && ! defined(BREVANE_SANITIZER_RESERVES_ADDRESS_SPACE)
#define BREVANE_CAN_LIMIT_ADDRESS_SPACE 1

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

/** Lets this process map only `headroom` more bytes than it has mapped now: for a forked
    child, whose allocations beyond that fail as they would on a machine out of memory. */
inline bool limitAddressSpaceToHeadroom (unsigned long long headroom)
{
    unsigned long long pages = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        const auto read = std::fscanf (statm, "%llu", &pages);
        std::fclose (statm);

        if (read != 1)
            return false;
    }

    const auto mapped = pages * (unsigned long long) sysconf (_SC_PAGESIZE);
    const rlimit limit { (rlim_t) (mapped + headroom), (rlim_t) (mapped + headroom) };
    return pages > 0 && setrlimit (RLIMIT_AS, &limit) == 0;
}
#endif
