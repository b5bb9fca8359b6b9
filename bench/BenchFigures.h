#pragma once

// Figures the benchmarks print: medians and fastest runs of repeated
// measurements, the process's CPU time and resident memory.

#include <algorithm>
#include <ctime>
#include <fstream>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// CPU time of the process in ms: on a machine shared with other work the
// wall clock also counts the waits for a core.
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Page faults of the process so far that found the page in memory (first
// touches of memory the allocator took from the system, mostly).
inline double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Resident memory of the process in MiB.
inline double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double fastest(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}
