// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/sbar.h"
#include "client/view.h"

void Input_Startup() {}
void Input_Shutdown() {}
void Input_JoystickButtons() {}
void View_Startup() {}
void ChaseCam_Startup() {}
void Menu_Startup() {}
void Menu_ScanExtraMaps() {}
void Menu_OpenQuit_f() {}
void StatusBar_Startup() {}
const char* Menu_SliderString(float, float) { return ""; }

void Menu_Main_f() {}


void View_ReadDamage(const DamageMsg&) {}
void View_HaltPitchDrift() {}
void Input_AddMovement(MoveCommand*) {}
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
// Until the view effects land, strafing does not roll the view.
float View_StrafeRoll(const Vector3&, const Vector3&) { return 0.0f; }
// Until the menus land, no screen takes keys and the toggle opens nothing.
void Menu_HandleKey(int) {}
void Menu_Toggle_f() {}

// Until the chase camera lands nothing stands between a sound and the listener.
float ChaseCam_TraceWorld(const Vector3&, const Vector3& end, Vector3* impact, Vector3* normal)
{
    *impact = end;
    *normal = Vector3{0, 0, 0};
    return 1.0f;
}
void Input_GatherMouseMotion() {}

// The extra-maps list stays empty until the menus land.
char menu_extra_maps[MENU_MAX_EXTRA_MAPS][MENU_EXTRA_MAP_NAME];
int menu_extra_map_count = 0;

// Mouse capture: until the mouse layer lands the mouse is never captured.
void Input_GrabMouse() {}
void Input_ReleaseMouse() {}
void Input_ShowCursor() {}
void Input_HideCursor() {}
void Input_ReclipCursor() {}
void Input_MouseButtons(int) {}
void Input_ResetMouse() {}
int input_mouse_grabbed = 0;

// Drawing entry points of the view, status bar, HUD pictures and menus for the screen update.
void View_RenderFrame() {}
void View_RefreshPalette() {}
void StatusBar_Draw() {}
void StatusBar_DrawIntermission() {}
void StatusBar_DrawFinale() {}
void HudPic_DrawAll() {}
void Menu_DrawCurrent() {}
