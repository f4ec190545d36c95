// The local-client bridge (see local_client.h): the table the engine fills, and its calls,
// each answering as a dedicated server would when its entry is null.
#include "common/local_client.h"

#include "common/protocol.h"

// Forwards the shortcuts between server and client through one table of function pointers. The
// table has static storage, so every entry starts null, and a call made before the engine fills it
// takes the same path as on a dedicated server. Each wrapper tests the entry it needs and then
// either calls it or returns a neutral answer: false, null, zero or no action. The wrappers for
// the model and sound tables also check the slot range, because the entries rely on their callers
// for that.
LocalClientBridge local_client_bridge;

bool LocalClient_Present()
{
    // The null test comes first and short-circuits, so an empty table answers false without a call
    // through a null pointer.
    return local_client_bridge.present && local_client_bridge.present();
}

bool LocalClient_Recording()
{
    return local_client_bridge.recording && local_client_bridge.recording();
}

ModelRecord* LocalClient_Model(int index)
{
    // Presence is asked at each call, not remembered, and the range test precedes the entry, which
    // does no checking of its own. Slot MAX_MODELS is already outside the table.
    if (!LocalClient_Present() || !local_client_bridge.model || index < 0 || index >= MAX_MODELS)
        return nullptr;
    return local_client_bridge.model(index);
}

void LocalClient_SetModel(int index, ModelRecord* model)
{
    // A refused write is dropped silently; a caller that must know can read the slot back with
    // LocalClient_Model.
    if (LocalClient_Present() && local_client_bridge.set_model && index >= 0 && index < MAX_MODELS)
        local_client_bridge.set_model(index, model);
}

float LocalClient_ExtraEffects()
{
    if (!LocalClient_Present() || !local_client_bridge.extra_effects)
        return 0.0f;
    return local_client_bridge.extra_effects();
}

void LocalClient_ImpactPuffs(const Vector3& point)
{
    // Unlike the model calls, this one does not ask LocalClient_Present; a filled entry is called
    // whether or not a client is reported.
    if (local_client_bridge.impact_puffs)
        local_client_bridge.impact_puffs(point);
}

void LocalClient_RicochetSound(const Vector3& point)
{
    if (local_client_bridge.ricochet_sound)
        local_client_bridge.ricochet_sound(point);
}

void LocalClient_ParticleEffect(const Vector3& point, const Vector3& direction, int colour, int count)
{
    if (local_client_bridge.particle_effect)
        local_client_bridge.particle_effect(point, direction, colour, count);
}

void LocalClient_ColouredLine(const Vector3& start, const Vector3& end, const Vector3& colour)
{
    if (local_client_bridge.coloured_line)
        local_client_bridge.coloured_line(start, end, colour);
}

void LocalClient_CenterText(const char* text)
{
    if (local_client_bridge.center_text)
        local_client_bridge.center_text(text);
}

bool LocalClient_ViewOrigin(Vector3* origin)
{
    return local_client_bridge.view_origin && local_client_bridge.view_origin(origin);
}

sfx_t* LocalClient_Sound(int index)
{
    // The sound table has its own limit, MAX_SOUNDS, and needs no presence test here.
    if (!local_client_bridge.sound || index < 0 || index >= MAX_SOUNDS)
        return nullptr;
    return local_client_bridge.sound(index);
}

bool LocalClient_PointContents(const Vector3& point, int* contents)
{
    // On false, contents is left unwritten, so the caller must test the result before using it.
    if (!local_client_bridge.point_contents)
        return false;
    *contents = local_client_bridge.point_contents(point);
    return true;
}

bool LocalClient_MenuItemCvars(int item, const char** label_cvar, const char** command_cvar)
{
    // Both name pointers stay untouched on false. The item number is passed on unchecked.
    if (!local_client_bridge.menu_item_cvars)
        return false;
    local_client_bridge.menu_item_cvars(item, label_cvar, command_cvar);
    return true;
}

float LocalClient_StrafeRoll(const Vector3& angles, const Vector3& velocity)
{
    return local_client_bridge.strafe_roll ? local_client_bridge.strafe_roll(angles, velocity) : 0.0f;
}

void LocalClient_DebugLine(const Vector3& start, const Vector3& end)
{
    if (local_client_bridge.debug_line)
        local_client_bridge.debug_line(start, end);
}

void LocalClient_ClearCoronas()
{
    if (local_client_bridge.clear_coronas)
        local_client_bridge.clear_coronas();
}

void LocalClient_LoadMapShots(const char* map_name)
{
    if (local_client_bridge.load_map_shots)
        local_client_bridge.load_map_shots(map_name);
}

void LocalClient_CloseConnection()
{
    if (local_client_bridge.close_connection)
        local_client_bridge.close_connection();
}

void LocalClient_ClearLevel()
{
    if (local_client_bridge.clear_level)
        local_client_bridge.clear_level();
}

void LocalClient_RefreshScreen()
{
    if (local_client_bridge.refresh_screen)
        local_client_bridge.refresh_screen();
}

void LocalClient_ConnectFailed(const char* reason)
{
    if (local_client_bridge.connect_failed)
        local_client_bridge.connect_failed(reason);
}

void LocalClient_ConnectEnded(bool accepted)
{
    // The table's entries use int for truth values, so the bool becomes exactly 0 or 1.
    if (local_client_bridge.connect_ended)
        local_client_bridge.connect_ended(int(accepted));
}

bool LocalServer_TurnPlayer(float degrees)
{
    return local_client_bridge.turn_player && local_client_bridge.turn_player(degrees);
}
