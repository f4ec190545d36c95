// Server-placed HUD pictures (placeholder header: holds only what other modules need so far).
#pragma once

struct HudPicMsg;

// The decoded payloads of svc_showlmp and svc_showlmp2 (Show), svc_hudpic (ShowExtended),
// svc_hidelmp, svc_movelmp and svc_updatelmp.
void HudPic_Show(const HudPicMsg& pic);
void HudPic_ShowExtended(const HudPicMsg& pic);
void HudPic_Hide(const HudPicMsg& pic);
void HudPic_Move(const HudPicMsg& pic);
void HudPic_ChangePicture(const HudPicMsg& pic);

// Every active HUD picture, from the screen update.
void HudPic_DrawAll();

// A one-frame text at (x, y) by the anchor, with its alpha.
void HudPic_AddText(float x, float y, float anchor, float alpha, const char* text);

// A picture drawn for one frame only at (x, y) by anchor, with alpha (the mouse-HUD cursor).
void HudPic_AddPicture(float x, float y, float anchor, float alpha, const char* path);
