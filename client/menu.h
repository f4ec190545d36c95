// Menu system (placeholder header: holds only what other modules need so far).
#pragma once

void Menu_Startup();
void Menu_ScanExtraMaps();
// The quit confirmation screen.
void Menu_OpenQuit_f();

// The 11-byte slider text of value on a scale of maximum (static storage).
const char* Menu_SliderString(float maximum, float value);

// Opens the main menu.
void Menu_Main_f();
