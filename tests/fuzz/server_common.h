// What the server targets share: the sample game's start map as bytes (to build maps from),
// and clearing the running level between inputs.
#pragma once

#include "foundation/filesys.h"
#include "server/server.h"
#include "tests/fuzz/harness.h"

#include <cstdlib>
#include <cstring>
#include <vector>

inline const std::vector<uint8_t>& Fuzz_StartMap()
{
    static std::vector<uint8_t> map;
    if (map.empty()) {
        const uint8_t* bytes = COM_LoadToTemp("maps/start.bsp");
        if (!bytes)
            abort();
        map.assign(bytes, bytes + com_filesize);
    }
    return map;
}

// The start map with its entity lump replaced by text (lump 0: offset and length at bytes 4
// and 8 of the header); the new text goes at the end of the file.
inline std::vector<uint8_t> Fuzz_MapWithEntities(const uint8_t* text, size_t size)
{
    std::vector<uint8_t> map = Fuzz_StartMap();
    const uint32_t offset = uint32_t(map.size());
    map.insert(map.end(), text, text + size);
    map.push_back(0);
    for (int i = 0; i < 4; i++) {
        map[4 + size_t(i)] = uint8_t(offset >> (8 * i));
        map[8 + size_t(i)] = uint8_t(uint32_t(size) >> (8 * i));
    }
    return map;
}

inline void Fuzz_EndLevel()
{
    Fuzz_Run([] { Host_ShutdownServer(0); });
}
