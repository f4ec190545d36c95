// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/sbar.h"
#include "client/view.h"

// The options, class-selection, editor and save/load screens: until they land their
// openings do nothing, so no key can reach a screen without a way back.
void Menu_OpenLoad_f() {}
void Menu_OpenSave_f() {}
void Menu_OpenOptions_f() {}
void Menu_OpenControls_f() {}
void Menu_OpenKeys_f() {}
void Menu_OpenSound_f() {}
void Menu_OpenVideo_f() {}
void Menu_OpenMisc_f() {}
void Menu_OpenMisc2_f() {}
void Menu_OpenEditor_f() {}
void Menu_LoadDraw() {}
void Menu_LoadKey(int) {}
void Menu_SaveDraw() {}
void Menu_SaveKey(int) {}
void Menu_OptionsDraw() {}
void Menu_OptionsKey(int) {}
void Menu_ControlsDraw() {}
void Menu_ControlsKey(int) {}
void Menu_KeysDraw() {}
void Menu_KeysKey(int) {}
void Menu_SoundDraw() {}
void Menu_SoundKey(int) {}
void Menu_VideoDraw() {}
void Menu_VideoKey(int) {}
void Menu_MiscDraw() {}
void Menu_MiscKey(int) {}
void Menu_ClassDraw() {}
void Menu_ClassKey(int) {}
void Menu_EditorDraw() {}
void Menu_EditorKey(int) {}
