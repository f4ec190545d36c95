// Menu scripts ("NAME.menu.txt", read by the "menu" command): the bytes are a menu file run
// through the command buffer with the scripted-menu commands, as the menu command does.
#include "client/menuscript.h"
#include "foundation/cmd.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_Init(FUZZ_SCRIPT | FUZZ_CLIENT);
    Fuzz_Reset();
    Fuzz_WriteGameFile("fuzz.menu.txt", data, size);
    Fuzz_Run([] {
        Cbuf_AddText("menu fuzz\n");
        for (int frame = 0; frame < 4; frame++)
            Cbuf_ExecutePending();
        for (int item = 0; item < 12; item++) {
            const char* label = nullptr;
            const char* command = nullptr;
            MenuScript_ItemCvars(item, &label, &command);
        }
    });
    return 0;
}
