#pragma once

// The process's peak resident memory as the kernel counts it, for tests and measuring
// programs that bound what one step may take.

#include <fstream>
#include <string>

// ThreadSanitizer keeps several bytes of shadow for every byte the program touches, and the
// kernel counts them with the rest: there the peak says nothing about what the program took.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define BREVANE_PEAK_INCLUDES_SHADOW 1
 #endif
#endif
#if defined(__SANITIZE_THREAD__)
 #define BREVANE_PEAK_INCLUDES_SHADOW 1
#endif
#ifndef BREVANE_PEAK_INCLUDES_SHADOW
 #define BREVANE_PEAK_INCLUDES_SHADOW 0
#endif

namespace ResidentMemory
{
    /** The peak resident memory, in kB; -1 when it cannot be read. */
    inline long long peakKB()
    {
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmHWM:", 0) == 0)
                return std::stoll (line.substr (6));

        return -1;
    }

    /** Lowers the peak to the present use, so the next reading shows what came after. */
    inline bool resetPeak()
    {
        std::ofstream clearRefs ("/proc/self/clear_refs");
        clearRefs << "5";
        clearRefs.flush();
        return clearRefs.good();
    }
}
