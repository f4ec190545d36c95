// String commands of a connected client: the first byte says whether the client is signed on,
// the rest is text whose lines are each sent as one command message and run by the server
// with the client's origin.
#include "tests/fuzz/loopback_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Fuzz_KeepModels(true);
    if (!Fuzz_LoopReady(data[0] & 1))
        return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    while (start <= text.size() && server_state.active && server_persistent.slots[0].active) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        Fuzz_LoopCommand(text.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}
