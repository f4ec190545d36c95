// The local-client bridge (see local_client.h): the table the engine fills, and its calls,
// each answering as a dedicated server would when its entry is null.
#include "common/local_client.h"

#include "common/protocol.h"

LocalClientBridge local_client_bridge;

bool LocalClient_Present()
{
    return local_client_bridge.present && local_client_bridge.present();
}

bool LocalClient_Recording()
{
    return local_client_bridge.recording && local_client_bridge.recording();
}

ModelRecord* LocalClient_Model(int index)
{
    if (!LocalClient_Present() || !local_client_bridge.model || index < 0 || index >= MAX_MODELS)
        return nullptr;
    return local_client_bridge.model(index);
}

void LocalClient_SetModel(int index, ModelRecord* model)
{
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

bool LocalServer_TurnPlayer(float degrees)
{
    return local_client_bridge.turn_player && local_client_bridge.turn_player(degrees);
}
