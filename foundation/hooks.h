// The foundation's calls up. The foundation sits below every other layer and includes none of
// them; where it must reach up (the system layer's entry starting the host and running its
// frames, a recoverable error ending the local game, the console drawing its text and the key
// layer's lines, the command relay, the cvar announcements, the file system's disc icon) it
// calls through this table, which the engine fills at start-up (Host_InstallHooks in
// host/engine.h). An entry left null is skipped, and a question left null answers as a bare
// process without a local client or server would: nothing drawn, nothing played, nobody
// connected.
// Owns: `host_hooks`. Depends on: nothing.
#pragma once

struct ConsoleVar;
struct MessageBuffer;
struct StartupParams;

struct HostHooks {
    // --- The process: the system layer's entry, main loop and exits ------------------------
    void (*start_host)(const StartupParams* params);  // the host's start-up
    void (*run_timed_frame)(float elapsed);           // one host frame, with serverprofile
    void (*shut_down_all)();                          // the host's shutdown (once)
    void (*quit)();                                   // "quit" once sure; does not return
    void (*quit_request)();                           // the "quit" command (it may ask first)
    void (*pump_window)();                            // the window's waiting messages
    void (*release_mouse)();                          // before the fatal error box
    void (*block_sound_output)();                     // silence until the window is active
    // How the main loop waits: 2 for a paused game in an inactive window or a minimised one
    // (long waits, screen updates skipped), 1 for an inactive window, 0 to run.
    int (*window_idle)();

    // --- A recoverable error ending the local game ------------------------------------------
    void (*hide_loading_plaque)();
    // Shuts an active local server down; 1 when the error came while a level was being started
    // from its map (it then ends only that level).
    int (*stop_server_for_error)();
    // The client's side: the record of a level that failed to start is cleared, then an error
    // closes the connection and stops the demo loop, an end of game plays the next demo.
    void (*end_client_game)(int level_failed, int end_of_game);

    // --- The console --------------------------------------------------------------------------
    int (*has_local_client)();    // 0 on a dedicated server: prints skip the text ring
    int (*client_connected)();    // to a server, or playing a demo
    void (*play_local_sound)(const char* name);
    int (*screen_width)();        // the 2-D screen's width in pixels, 0 before the video
    int (*console_toggle_allowed)();  // null: allowed
    int (*console_fullscreen)();  // the console covers the whole screen
    void (*open_main_menu)();
    void (*draw_console_backdrop)(int height);
    void (*draw_glyph)(int x, int y, int character);
    void (*draw_colour)(float red, float green, float blue, float alpha);
    void (*draw_modulate)(int modulate);
    // The key layer's console edit line, its cursor column and insert mode; and its reset to
    // the bare prompt when the console gives the keys back to the game.
    const char* (*edit_line)(int* cursor, int* insert);
    void (*clear_edit_line)();
    const char* (*chat_line)();   // the chat text being typed

    // --- Commands, cvars and files ------------------------------------------------------------
    // The reliable message that carries forwarded commands to the server; null without one.
    MessageBuffer* (*server_command_message)();
    int (*client_plays_demo)();
    // A cvar marked for the server changed: an active local server tells its clients.
    void (*server_cvar_changed)(const ConsoleVar* var);
    // Visits the local server's entities that have a target name; none without an active server.
    void (*for_each_target_name)(void (*visit)(int number, const char* targetname));
    // Runs an entity's touch function with the local player as the other party.
    int (*touch_as_host_player)(int number);
    void (*show_disc)();          // a file is being read
};

extern HostHooks host_hooks;
