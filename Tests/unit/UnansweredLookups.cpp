/*
 * Replaces getaddrinfo for the whole test process. Names under UnansweredLookups::domain block in
 * hang() until releaseAll() or the hold time ends them with EAI_AGAIN, and every other name goes
 * to the next getaddrinfo found through dlsym. started() and releaseAll() share hang()'s counters,
 * all guarded by one mutex.
 */
#include "UnansweredLookups.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace
{
    std::mutex lock;
    std::condition_variable released;
    int lookupsStarted = 0;
    int releases = 0;

    // Case-insensitive suffix match that must end on a label boundary: "a.unanswered.invalid" and
    // "UNANSWERED.invalid" match, but "xunanswered.invalid" does not, because the character before
    // the suffix is 'x' and not '.'.
    bool isUnder (const char* name, const char* domain)
    {
        const auto nameLength = std::strlen (name), domainLength = std::strlen (domain);

        return nameLength >= domainLength
            && strcasecmp (name + nameLength - domainLength, domain) == 0
            && (nameLength == domainLength || name[nameLength - domainLength - 1] == '.');
    }

    int hang()
    {
        std::unique_lock<std::mutex> guard (lock);
        // The release count is taken on entry, so only a releaseAll() that comes after this
        // look-up began frees it. A later look-up starts from the new count and hangs again.
        const auto release = releases;
        ++lookupsStarted;
        released.wait_for (guard, UnansweredLookups::hold, [release] { return releases != release; });
        return EAI_AGAIN;
    }
}

extern "C" int getaddrinfo (const char* __restrict name, const char* __restrict service,
                            const addrinfo* __restrict hints, addrinfo** __restrict result)
{
    if (name != nullptr && isUnder (name, UnansweredLookups::domain))
        return hang();

    using Function = int (*) (const char*, const char*, const addrinfo*, addrinfo**);
    // Static, so the symbol is looked up once; RTLD_NEXT skips this definition and finds the C
    // library's one.
    static const auto next = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "getaddrinfo"));

    return next != nullptr ? next (name, service, hints, result) : EAI_SYSTEM;
}

namespace UnansweredLookups
{
    bool isInPlace()
    {
        // False when some other library's getaddrinfo comes first in the process's lookup order.
        return dlsym (RTLD_DEFAULT, "getaddrinfo") == reinterpret_cast<void*> (&::getaddrinfo);
    }

    int started()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lookupsStarted;
    }

    void releaseAll()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            ++releases;
        }

        released.notify_all();
    }
}
