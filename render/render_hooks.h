// The renderer's calls up. The renderer (and the effects beside it) sit below the client and
// include none of the client's code headers, only its state records (client/client_state.h);
// where the renderer must reach up it calls through this table, which the engine fills at
// start-up (Host_InstallHooks in host/engine.h):
//   - the screen's refresh drawing the client's layers: the view's scene, the status bar, the
//     intermission and finale screens, the HUD pictures with the scripted menus over them, the
//     menus, and the palette refresh after the frame;
//   - the scene's set-up asking the view for the contents shift at the eye and the mixed
//     blend, a picture entity handed to the HUD pictures, the HUD pictures cleared with a new
//     map, a model's script effects applied by the client's entity effects;
//   - the effects adding the client's temporary entities (an electric bolt, a fire emitter
//     pair) and the brush loader handing the world's entity text to the client's worldspawn keys;
//   - the window handing its keys, mouse buttons and capture changes to the client's input.
// An entry left null is skipped: a renderer without a client draws no client layer, claims no
// light, adds no entity and gives no input away.
// Owns: `render_hooks`. Depends on: vector math.
#pragma once

#include "foundation/mathlib.h"

#include <utility>

struct DynamicLight;
struct RenderEntity;

struct RenderHooks {
    // --- The screen ------------------------------------------------------------------------
    void (*render_view)();         // the view's scene for this frame
    void (*refresh_palette)();     // after the frame is drawn
    void (*draw_status_bar)();
    void (*draw_intermission)();
    void (*draw_finale)();
    void (*draw_hud_pictures)();   // the HUD pictures, then the scripted menus
    void (*draw_menu)();           // the menu on screen, if any

    // --- The scene -------------------------------------------------------------------------
    void (*contents_shift)(int contents);  // the contents code at the eye
    void (*mix_blend)();                   // into screen_blend
    void (*add_entity_picture)(const RenderEntity* entity);
    void (*clear_hud_pictures)();
    void (*apply_entity_effects)(int effects, int effects2, int effectnum, int model_flags,
                                 RenderEntity* entity, int light_key);
    // A dynamic light of the client's pool for a key (null: none); an effect entity added to
    // this frame's visible list (null when the pools are full).
    DynamicLight* (*claim_dynamic_light)(int key);
    RenderEntity* (*add_temp_entity)();

    // --- Effects and loading ---------------------------------------------------------------
    void (*spawn_electric_bolt)(const Vector3& start, const Vector3& end);
    void (*spawn_fire_pair)(const Vector3& point);
    void (*worldspawn_keys)(const char* entity_text);

    // --- The window's input ----------------------------------------------------------------
    void (*key_event)(int key, int down);
    void (*release_keys)();        // every key held comes up
    void (*mouse_buttons)(int mask);  // bit 0 left, 1 right, 2 middle
    void (*grab_mouse)();
    void (*release_mouse)();
    void (*show_cursor)();
    void (*hide_cursor)();
    void (*reclip_cursor)();
    void (*reset_mouse)();
};

extern RenderHooks render_hooks;

// Calls an entry of the table when it is filled; an empty one answers with a value-initialised
// result (null for a pointer).
template <typename Result, typename... Params, typename... Args>
inline Result CallUp(Result (*entry)(Params...), Args&&... args)
{
    if (entry)
        return entry(std::forward<Args>(args)...);
    return Result();
}
