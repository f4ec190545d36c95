// MSS ("Memory Supervision System" 1.2): a debug allocator for the host memory block and the
// short-lived image and model buffers. It surrounds each block with guard bytes, fills blocks
// on allocation and release, checks the guards on release, counts every call and writes a
// log ("mss.log" by default) with a line per call and a usage report at exit.
// Options come from built-in defaults, a global configuration file named by the environment
// variable MSS_CFG and a local one ("mss.cfg", or the global file's LocalCFGFile).
// The first call seeds the shared random generator (foundation/rng.h) from the clock: code
// that needs a fixed sequence seeds it after MSS has started.
// Main thread only: the nesting counts guard against re-entry, not against threads.
// Depends on: the shared random generator, the C library (heap, stdio, time, atexit, getenv).
#pragma once

#include <cstddef>

// How a block is allocated or released; the engine itself uses MSS_METHOD_MALLOC and
// MSS_METHOD_FREE.
enum MssMethod {
    MSS_METHOD_NEW = 1,
    MSS_METHOD_NEW_ARRAY = 2,
    MSS_METHOD_DELETE = 3,
    MSS_METHOD_DELETE_ARRAY = 4,
    MSS_METHOD_MALLOC = 5,
    MSS_METHOD_REALLOC = 6,
    MSS_METHOD_CALLOC = 7,
    MSS_METHOD_FREE = 8,
    MSS_METHOD_XMALLOC = 9,
    MSS_METHOD_XREALLOC = 10,
    MSS_METHOD_XFREE = 11,
    MSS_METHOD_CFREE = 12,
    MSS_METHOD_STRDUP = 13,
};

// The function text every engine call passes.
#define MSS_UNKNOWN_FUNCTION "(unknown function)"
// The engine's two calls, with the caller's source module name (e.g. "sys_win") and line.
#define MSS_MALLOC(size, module) \
    mss_allocate((size), MSS_METHOD_MALLOC, (module), MSS_UNKNOWN_FUNCTION, __LINE__)
#define MSS_FREE(block, module) \
    mss_deallocate((block), MSS_METHOD_FREE, (module), MSS_UNKNOWN_FUNCTION, __LINE__)

// The block, or null (false failure, 0 bytes, out of memory; each logged as a warning).
void* mss_allocate(size_t size, MssMethod method, const char* path, const char* function,
                   unsigned long line);
// Checks and releases a block; unknown, null and mismatched releases are logged warnings.
void mss_deallocate(void* block, MssMethod method, const char* path, const char* function,
                    unsigned long line);

// The method's name as the log shows it ("malloc", "free", ... "unknown").
const char* mss_method_name(int method);

// Nesting count around every entry; the first call ever starts MSS.
void check_if_initialized();
void deinitialize_if_restarted();
// A second nesting count kept for the bookkeeping's re-entry checks.
void mss_hold_threading();
void mss_enable_threading();

// Configuration files: key/value pairs read from a text file.
struct MssConfig;
enum MssConfigSource {
    MSS_CFG_LOCAL = 1,
    MSS_CFG_GLOBAL = 2,
};
// Null when the file cannot be opened.
MssConfig* mss_cfg_load(const char* path);
// The value of key (keys match without regard to case), or default_text.
const char* mss_cfg_lookup_text(MssConfig* config, const char* key, const char* default_text);
// The value read as a number (Yes/True 1, No/False 0, else decimal, 0x hex or 0 octal), or
// current when the key is absent or its value does not parse.
long mss_cfg_lookup_number(MssConfig* config, const char* key, long current);
// Closes a context (null is allowed).
void mss_cfg_rewrite(MssConfig* config);
// Applies a loaded file to the options, recording the source of each value it sets.
void read_config(MssConfig* config, MssConfigSource source);

// Ends the current run as the process exit would (the exit report, logs closed), releases
// every block still recorded and forgets the options, so that the next call starts afresh
// with the configuration then in force. For programs (and tests) that need several runs.
void mss_restart();
