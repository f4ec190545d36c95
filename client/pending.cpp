// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/sbar.h"
#include "client/view.h"

ClientConnection client_conn = {CONN_DISCONNECTED, -1, 0, 0, 0, 0};
ClientLevelState cl;
KeyDestination key_dest = KEYDEST_GAME;

void CL_Startup() {}
void CL_WriteToServer() {}
int CL_ReadFromServer() { return 0; }
void CL_CloseConnection() {}
void CL_PlayNextDemo() {}
void CL_FadeDynamicLights() {}
void Keys_Startup() {}
void Keys_SaveBindings(FILE*) {}
void Input_Startup() {}
void Input_Shutdown() {}
void Input_JoystickButtons() {}
void View_Startup() {}
void ChaseCam_Startup() {}
void Menu_Startup() {}
void Menu_ScanExtraMaps() {}
void Menu_OpenQuit_f() {}
void StatusBar_Startup() {}
MessageBuffer* CL_ReliableMessage() { return nullptr; }
const char* Menu_SliderString(float, float) { return ""; }

char key_lines[KEY_EDIT_LINES][KEY_LINE_SIZE] = {{']'}};
int key_edit_line = 0;
int key_linepos = 1;
int key_insert = 0;
char chat_buffer[CHAT_BUFFER_SIZE];
void Menu_Main_f() {}
