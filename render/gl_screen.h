// Screen layer (placeholder header: holds only what other modules need so far).
#pragma once

// While set, nothing is drawn (shutdown sets it for good).
extern int scr_suspend_updates;

void SCR_Startup();
void SCR_RefreshScreen();
void SCR_HideLoadingPlaque();

// The console covers the whole screen (no world loaded or not fully signed on).
extern int console_fullscreen;

void SCR_ShowLoadingPlaque();
void SCR_ShowCenterText(const char* text);
// Restarts the averaging of the frame-rate read-out.
void SCR_ResetFpsCount();
