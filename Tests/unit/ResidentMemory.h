#pragma once

// The process's peak resident memory as the kernel counts it, for tests and measuring
// programs that bound what one step may take.

#include <fstream>
#include <string>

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
