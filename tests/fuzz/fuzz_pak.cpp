// Pak archives: the bytes are an archive opened as the search path opens one, then every
// member it lists is read through the file system. A file that is no archive at all, or one
// listing more members than allowed, is fatal by design (archives are mounted at start-up).
#include "foundation/filesys.h"
#include "foundation/sys.h"
#include "tests/fuzz/harness.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = false;
    if (!once) {
        once = true;
        Fuzz_Init(0);
        Fuzz_AllowFatal("is not a packfile");
        Fuzz_AllowFatal(" files");
    }
    Fuzz_Reset();
    Fuzz_WriteGameFile("fuzz.pak", data, size);
    const std::string path = Fuzz_GameDir() + "/fuzz.pak";
    // The archive's handle slot: the refusals that are fatal by design leave it open (the
    // process would end there), so it is closed here for the next input.
    const int slot = SysWin_FindFreeHandle();
    const bool refused = !Fuzz_Run([&] {
        PackFile* pack = COM_OpenPack(path.c_str());
        if (!pack)
            return;
        std::vector<uint8_t> buffer(4096);
        for (int i = 0; i < pack->numfiles; i++) {
            const PackEntry& entry = pack->files[i];
            if (entry.filelen < 0 || entry.filepos < 0)
                continue;
            SysWin_SeekHandle(pack->handle, entry.filepos);
            const int want = entry.filelen < int(buffer.size()) ? entry.filelen : int(buffer.size());
            SysWin_ReadHandle(pack->handle, buffer.data(), want);
        }
        SysWin_ReleaseHandle(pack->handle);
    });
    if (refused)
        SysWin_ReleaseHandle(slot);
    return 0;
}
