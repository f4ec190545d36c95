// The engine assembled: the host's start-up in its fixed order, the host frame, writing
// "config.cfg", the host shutdown and "quit". This is the top of the engine: it includes
// every layer and nothing includes it but the process entry (and tests that drive the whole
// host). It also fills the tables through which lower layers call up: the foundation's
// `host_hooks`, the renderer's `render_hooks` (render/render_hooks.h), the local-client bridge
// (common/local_client.h), the model table's `model_formats` (common/model_table.h) and the
// sound's `sound_world` (Host_InstallHooks).
// Depends on: every subsystem's start-up, frame and shutdown entry points.
#pragma once

struct StartupParams;

// Fills host_hooks, render_hooks, the local-client bridge, model_formats and sound_world with
// this engine's modules.
// Host_Init does it first; the process entry does it before the system layer starts; every
// test program's entry does it before its tests run (tests/test_main.cpp).
void Host_InstallHooks();

void Host_Init(const StartupParams* params);
// The host's commands, its cvars, and the client slots of the -dedicated / -listen role.
void Host_RegisterVars();
void Host_SetupClientSlots();
void Host_TimedFrame(float elapsed);
void Host_RunFrame(float elapsed);
// The frame-time filter: 1 run the frame, 0 skip it.
int Host_ThrottleFrame(float elapsed);
void Host_PollDedicatedInput();
void Host_RunServerFrame();

// Writes "config.cfg" below the game directory through a temporary file renamed over the old
// one, so a failed write leaves the previous file whole.
void Host_SaveConfig();
void Host_ShutdownAll();
// Returns the host's own state (start-up parameters, clocks, frame count, the start-up, error
// and shutdown flags, the client slots) to what it was before start-up, so the host can be
// started again.
void Host_ResetState();

// The "quit" command.
void Host_QuitRequest_f();
// What "quit" does once it is sure: the connection closed, the local server shut down (its
// clients are told), the configuration written, the process ended with code 0. Also the
// answer to a termination signal.
[[noreturn]] void Host_Quit();
