// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/sbar.h"
#include "client/view.h"

void Menu_Startup() {}
void Menu_ScanExtraMaps() {}
void Menu_OpenQuit_f() {}
const char* Menu_SliderString(float, float) { return ""; }

void Menu_Main_f() {}


void MenuScript_Startup() {}

#include "client/hudpic.h"
void HudPic_Show(const HudPicMsg&) {}
void HudPic_ShowExtended(const HudPicMsg&) {}
void HudPic_Hide(const HudPicMsg&) {}
void HudPic_Move(const HudPicMsg&) {}
void HudPic_ChangePicture(const HudPicMsg&) {}
MenuScreen menu_screen = MENU_NONE;
MenuScreen menu_return_screen = MENU_NONE;
int menu_return_on_error = 0;
char menu_return_reason[MENU_RETURN_REASON_SIZE];
// Until the menus land, no screen takes keys and the toggle opens nothing.
void Menu_HandleKey(int) {}
void Menu_Toggle_f() {}


// The extra-maps list stays empty until the menus land.
char menu_extra_maps[MENU_MAX_EXTRA_MAPS][MENU_EXTRA_MAP_NAME];
int menu_extra_map_count = 0;

// Drawing entry points of the status bar, HUD pictures and menus for the screen update.
void HudPic_DrawAll() {}
void Menu_DrawCurrent() {}

// One-frame HUD text: nothing is shown until the HUD pictures land.
void HudPic_AddText(float, float, float, float, const char*) {}

// Until the HUD pictures land a one-frame picture is not drawn.
void HudPic_AddPicture(float, float, float, float, const char*) {}

// The ranking overlay's picture on the menu column: nothing until the menus land.
void Menu_DrawPicture(int, int, PicRecord*) {}
