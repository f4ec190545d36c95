// Temporary entities, beams and static effect emitters: reads every svc_temp_entity payload
// and turns it into particles, coronas, dynamic lights, sounds, beams (chains of model
// entities) and StaticFX emitters; owns the per-frame effect-entity pool and the per-frame
// refresh that draws the beams and runs the emitters.
// Model names a server sends are loaded only when they are plain paths inside the game
// directories; a beam whose model cannot be found is dropped.
// Depends on: the client records, the model table, the client's world queries (point
// contents, client/cl_trace.h), the effect spawners, sound.
#pragma once

#include "client/client.h"

constexpr int MAX_BEAMS = 240;
constexpr int MAX_STATICFX = 340;
constexpr float BEAM_LIFE = 0.2f;

struct BeamRecord {
    int entity;
    ModelRecord* model;  // null: free
    float endtime;       // client time
    Vector3 start;
    Vector3 end;
    int style;  // 1 jittered steps, 2 step length 20 instead of 30, 4 no random roll
    int unused;
};

struct StaticFxEmitter {
    int type;       // 1..11
    int die_mode;   // 1..6
    float intensity;
    float endtime;  // client time
    Vector3 a;
    Vector3 b;
    int active;
    int extra;
};

extern BeamRecord client_beams[MAX_BEAMS];
extern StaticFxEmitter staticfx_emitters[MAX_STATICFX];
extern RenderEntity effect_entities[MAX_EFFECT_ENTITIES];
extern int num_effect_entities;

void CL_ParseTEnt();
void CL_ReadBeam(ModelRecord* model, int style);
void CL_ReadNamedBeam();
void CL_ReadStaticFx();
void CL_SpawnStaticFx(const Vector3& a, const Vector3& b, int type, int die_mode, int duration, int intensity,
                      int extra);
void CL_ClearStaticFx();
void CL_RunStaticFx();
void CL_SpawnFireEmitterPair(const Vector3& point);
void CL_SpawnFadingFirePair(const Vector3& point);
RenderEntity* CL_AddTempEntity();
void CL_RefreshTempEntities();
void CL_ProbeSolidNeighbours(const Vector3& point, Vector3* out);
void CL_DrawColouredLine(const Vector3& start, const Vector3& end, float red, float green, float blue);
void CL_SpawnElectricBolt(const Vector3& start, const Vector3& end);
// A spike's ricochet at a point: "weapons/tink1.wav" four times in five, else one of the three
// "weapons/ric" sounds; also the server's impacts on a listen server.
void CL_RicochetSound(const Vector3& point);
void CL_PrecacheTempEntityMedia();
