// Heightmap terrain (placeholder header: holds only what other modules need so far).
#pragma once

// The terrain cvars and the "loadenv" command.
void Terrain_Startup();
