// The server entity's record as the engine reads it: the header (free flag, area link, leafs,
// baseline) and the game program's entity fields that follow it, with the step from the one
// to the other. The net layer reads a slot's frags through it without the game program.
// Owns: the record types (types and inline code only).
// Depends on: the vector type, the list links, the protocol's baseline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/protocol.h"
#include "foundation/common.h"
#include "foundation/mathlib.h"

// --- The entity fields as the engine reads them (words 0..111) -----------------------------

struct EntityFields {
    float modelindex;
    Vector3 absmin;
    Vector3 absmax;
    float ltime;      // pusher local time
    float movetype;   // MoveType
    float solid;      // SolidType
    Vector3 origin;
    Vector3 oldorigin;
    Vector3 velocity;
    Vector3 angles;
    Vector3 avelocity;
    Vector3 punchangle;
    int32_t classname;  // string
    int32_t model;      // string
    float frame;
    float skin;
    float effects;
    Vector3 mins;
    Vector3 maxs;
    Vector3 size;
    int32_t touch;  // functions
    int32_t use;
    int32_t think;
    int32_t blocked;
    float nextthink;
    int32_t groundentity;  // entity
    float health;
    float frags;
    float weapon;
    int32_t weaponmodel;  // string
    float weaponframe;
    float currentammo;
    float ammo[4];
    float items;
    float takedamage;
    int32_t chain;  // entity
    float deadflag;
    Vector3 view_ofs;
    float button0;  // fire
    float button1;
    float button2;  // jump
    float impulse;
    float fixangle;
    Vector3 v_angle;
    float idealpitch;
    int32_t netname;  // string
    int32_t enemy;    // entity
    float flags;
    float colormap;
    float team;
    float max_health;
    float teleport_time;
    float armortype;
    float armorvalue;
    float waterlevel;
    float watertype;
    float ideal_yaw;
    float yaw_speed;
    int32_t aiment;      // entity
    int32_t goalentity;  // entity
    float spawnflags;
    int32_t target;      // string
    int32_t targetname;  // string
    float dmg_take;
    float dmg_save;
    int32_t dmg_inflictor;  // entity
    int32_t owner;          // entity
    Vector3 movedir;
    int32_t message;  // string
    float sounds;
    int32_t noise[4];  // strings
    // Words 105..111: the extended layout's; zero for a program that has none.
    float extended_unused[5];
    float effect_kind;    // 110
    float pull_strength;  // 111
};
// --- The server entity ---------------------------------------------------------------------

constexpr int EDICT_MAX_LEAFS = 256;

// The record's header; the entity fields follow it at EDICT_HEADER_SIZE.
struct Edict {
    int free;
    ListLink area;
    int num_leafs;
    int16_t leafnums[EDICT_MAX_LEAFS];
    EntityBaseline baseline;
    float freetime;
    int unused_word;
};
// Rounded so that every edict in the array keeps its links aligned.
constexpr int EDICT_HEADER_SIZE = int((sizeof(Edict) + 7) & ~size_t(7));

inline EntityFields* ED_Fields(Edict* edict)
{
    return reinterpret_cast<EntityFields*>(reinterpret_cast<uint8_t*>(edict) + EDICT_HEADER_SIZE);
}
