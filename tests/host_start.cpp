// The host's in-process start for tests: the arguments and the memory block live in statics, so
// they outlive the call as the entry point's do.
#include "tests/host_start.h"

#include "foundation/common.h"
#include "foundation/host.h"
#include "host/engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

void Test_StartHost(const std::string& dir, const std::vector<std::string>& arguments, int memory_size)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);
    static std::vector<std::string> texts;
    static std::vector<const char*> kept;
    texts = arguments;
    kept = {""};
    for (const std::string& text : texts)
        kept.push_back(text.c_str());
    Args_Init(int(kept.size()), kept.data());
    static std::vector<uint8_t> memory;
    memory.assign(size_t(memory_size), 0);
    static std::string basedir;
    basedir = dir;
    StartupParams params = {};
    params.basedir = basedir.c_str();
    params.argc = args_count;
    params.argv = const_cast<char**>(args_values);
    params.membase = memory.data();
    params.memsize = memory_size;
    Host_Init(&params);
}
