// Physical memory figures: stands in for the system's memory status query (available and
// total physical memory), which sizes the engine's one memory block.
// On Linux both come from /proc/meminfo (MemAvailable, MemTotal), else from sysconf.
// Cannot do here: the figures of a container's memory limit are not consulted.
#pragma once

#include <cstdint>

struct PlatMemoryStatus {
    uint64_t available_bytes;
    uint64_t total_bytes;
};

// Fills both figures; false when neither source could be read (both then 0).
bool Plat_GetMemoryStatus(PlatMemoryStatus* status);
