// Physical memory figures from /proc/meminfo, with sysconf as the fallback.
#include "platform/memory.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

// Reports total and available physical memory in bytes. Plat_GetMemoryStatus zeroes the record,
// tries ReadMemInfo, and turns to sysconf page counts only when that fails. ReadMemInfo writes the
// record only once it has both figures, so a failure leaves the zeros in place.
static bool ReadMemInfo(PlatMemoryStatus* status)
{
    FILE* file = fopen("/proc/meminfo", "r");
    if (!file)
        return false;
    char line[256];
    unsigned long long available_kb = 0, total_kb = 0, free_kb = 0;
    bool have_available = false, have_total = false, have_free = false;
    while (fgets(line, sizeof line, file)) {
        unsigned long long kb = 0;
        // Each line is tried against the three labels, which may come in any order; other lines
        // match none and are skipped.
        if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
            available_kb = kb;
            have_available = true;
        } else if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) {
            total_kb = kb;
            have_total = true;
        } else if (sscanf(line, "MemFree: %llu kB", &kb) == 1) {
            free_kb = kb;
            have_free = true;
        }
    }
    fclose(file);
    if (!have_total)
        return false;
    // Older kernels have no MemAvailable; free memory is the nearest figure.
    if (!have_available && !have_free)
        return false;
    // The file counts in units of 1024 bytes: 2048 kB becomes 2097152.
    status->total_bytes = total_kb * 1024ull;
    status->available_bytes = (have_available ? available_kb : free_kb) * 1024ull;
    return true;
}

bool Plat_GetMemoryStatus(PlatMemoryStatus* status)
{
    status->available_bytes = 0;
    status->total_bytes = 0;
    if (ReadMemInfo(status))
        return true;
    const long page = sysconf(_SC_PAGESIZE);
    const long total_pages = sysconf(_SC_PHYS_PAGES);
    const long free_pages = sysconf(_SC_AVPHYS_PAGES);
    // Zero free pages is a valid answer, while sysconf reports failure as -1.
    if (page <= 0 || total_pages <= 0 || free_pages < 0)
        return false;
    // Both factors are widened first, so the product is taken in 64 bits even where long has 32.
    status->total_bytes = static_cast<uint64_t>(total_pages) * static_cast<uint64_t>(page);
    status->available_bytes = static_cast<uint64_t>(free_pages) * static_cast<uint64_t>(page);
    return true;
}
