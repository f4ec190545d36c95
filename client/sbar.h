// Status bar (placeholder header: holds only what other modules need so far).
#pragma once

void StatusBar_Startup();

// The status bar, the intermission and the finale screens, from the screen update.
void StatusBar_Draw();
void StatusBar_DrawIntermission();
void StatusBar_DrawFinale();
