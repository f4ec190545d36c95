// Config text: the bytes are a script run with "exec" (as "config.cfg" and "kelvo.rc" are),
// through the command buffer, the tokenizer, aliases, cvars and the cvar scripting commands,
// over two frames so that "wait" and expansions go on (a script that runs itself is cut at the
// per-frame expansion limit, 4096 file reads a frame: two frames keep such inputs to a few
// seconds). The host's own commands are not registered here (they need a running host); the
// command layer is what is fuzzed.
#include "foundation/cmd.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(FUZZ_SCRIPT);
    Fuzz_Reset();
    Fuzz_WriteGameFile("fuzz.cfg", data, size);
    Fuzz_Run([] {
        Cbuf_AddText("exec fuzz.cfg\n");
        for (int frame = 0; frame < 2; frame++)
            Cbuf_ExecutePending();
    });
    return 0;
}
