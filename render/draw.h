// 2-D pictures and text drawing (placeholder header: holds only what other modules need so far).
#pragma once

// The loading disc, drawn by the file loader before each read.
void Draw_ShowDisc();

// Start-up of the 2-D drawing.
void Draw_Startup();
