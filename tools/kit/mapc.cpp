// Map compiler (placeholder bodies while the compiler is written).
#include "tools/kit/mapc.h"

bool MapC_Compile(const MapDescription&, MapCompiled&, std::string* error)
{
    if (error)
        *error = "map compiler not built yet";
    return false;
}
bool MapC_WriteMap(const MapDescription&, const std::string&, bool) { return false; }
void MapC_HullBox(int, int, int mins[3], int maxs[3])
{
    for (int i = 0; i < 3; i++)
        mins[i] = maxs[i] = 0;
}
int MapC_DescriptionContents(const MapDescription&, int, int, const float*) { return MAPC_SOLID; }
std::vector<uint8_t> MapC_MakeTextureWad3(const MapDescription&) { return {}; }
bool MapC_ParseText(const std::string&, MapDescription&, std::string*) { return false; }
MapDescription MapC_BoxRoom(int version) { MapDescription d; d.version = version; return d; }
MapDescription MapC_DoorwayRooms(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_DoorRooms(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_Steps(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_Ledge(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_WaterPool(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_SkyCeiling(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_WalledRooms(int version) { return MapC_BoxRoom(version); }
MapDescription MapC_RoomGrid(int, int, int version) { return MapC_BoxRoom(version); }
