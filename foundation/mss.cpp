// MSS debug allocator (see mss.h).
#include "foundation/mss.h"

#include <cstdlib>

void* mss_allocate(size_t size, MssMethod, const char*, const char*, unsigned long)
{
    return size ? malloc(size) : nullptr;
}
void mss_deallocate(void* block, MssMethod, const char*, const char*, unsigned long) { free(block); }
const char* mss_method_name(int) { return "unknown"; }
void check_if_initialized() {}
void deinitialize_if_restarted() {}
void mss_hold_threading() {}
void mss_enable_threading() {}
MssConfig* mss_cfg_load(const char*) { return nullptr; }
const char* mss_cfg_lookup_text(MssConfig*, const char*, const char* default_text) { return default_text; }
long mss_cfg_lookup_number(MssConfig*, const char*, long current) { return current; }
void mss_cfg_rewrite(MssConfig*) {}
void read_config(MssConfig*, MssConfigSource) {}
void mss_restart() {}
