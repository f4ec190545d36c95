// Entity updates and client data: the fat visibility set around each client's eye, the
// selection and bits of every entity update, the player data, and the end-of-frame entity step.
// Each update is sized before it is written, so a frame datagram that runs full stops cleanly
// at a whole update.
#include "common/local_client.h"
#include "common/model_table.h"
#include "common/shared_cvars.h"
#include "server/server.h"

#include <cstring>

#include "common/protocol.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/world.h"

// The set a client's entity updates are chosen by: one bit per leaf (leaf 0 excluded).
static uint8_t sv_fatvis[MAX_MAP_LEAFS / 8 + 4];
// Length in use of the set, at least as long as the row below. With 100 leaves this is (100 + 31)
// / 8 = 16 bytes while the row is (100 + 7) / 8 = 13, so the last bytes are cleared but never
// filled from a row.
static int sv_fatvis_bytes;
static int sv_fatvis_row;  // bytes of one decompressed visibility row

// Points closer than this to a splitting plane see both sides of it.
static constexpr float SV_FATVIS_MARGIN = 8.0f;

// Walks down one side of the tree in the loop and recurses only where the point lies within the
// margin of a plane, so every leaf near the point ORs its row into sv_fatvis. The caller must have
// set sv_fatvis_row and cleared the set. Negative contents mark a leaf, which is why the node
// pointer can be cast; a solid leaf adds nothing.
static void SV_GatherVisibility(const Vector3& point, BrushNode* node)
{
    ModelRecord* world = server_state.worldmodel;
    for (;;) {
        if (node->contents < 0) {
            if (node->contents != CONTENTS_SOLID) {
                const uint8_t* row =
                    Mod_LeafVisibility(reinterpret_cast<const BrushLeaf*>(node), world);
                // Only the row's own bytes: the set is rounded up further than the row.
                for (int i = 0; i < sv_fatvis_row; i++)
                    sv_fatvis[i] |= row[i];
            }
            return;
        }
        const BrushPlane* plane = node->plane;
        // Plane types below 3 are axis-aligned, so the one coordinate replaces the dot product. A
        // distance of exactly 8 or -8 still counts as near and takes both sides.
        const float d = (plane->type < 3 ? point[plane->type] : Math_Dot(point, plane->normal)) -
                        plane->dist;
        if (d > SV_FATVIS_MARGIN) {
            node = node->children[0];
        } else if (d < -SV_FATVIS_MARGIN) {
            node = node->children[1];
        } else {
            SV_GatherVisibility(point, node->children[0]);
            node = node->children[1];
        }
    }
}

// Returns the shared static buffer, so the result holds only until the next call. Without a world,
// or without nodes, the set comes back empty and nothing is visible through it.
uint8_t* SV_VisibilityNearPoint(const Vector3& point)
{
    ModelRecord* world = server_state.worldmodel;
    const int leafs = world ? world->numleafs : 0;
    sv_fatvis_bytes = (leafs + 31) / 8;
    if (sv_fatvis_bytes > int(sizeof sv_fatvis))
        sv_fatvis_bytes = int(sizeof sv_fatvis);
    sv_fatvis_row = (leafs + 7) / 8;
    if (sv_fatvis_row > sv_fatvis_bytes)
        sv_fatvis_row = sv_fatvis_bytes;
    // Must come before the gathering, which only ever adds bits; otherwise leaves seen from the
    // previous client's eye would stay in the set.
    memset(sv_fatvis, 0, size_t(sv_fatvis_bytes));
    if (world && world->nodes)
        SV_GatherVisibility(point, world->nodes);
    return sv_fatvis;
}

// Describes the set built by the last SV_VisibilityNearPoint call, and is 0 before the first one.
int SV_VisibilitySize()
{
    return sv_fatvis_bytes;
}

// The word of an optional field (a byte offset into the fields; 0 means absent).
static ProgsWord* OptionalWord(Edict* edict, int byte_offset)
{
    // The offset counts bytes, hence the step through a byte pointer. Offset 0 is not tested here:
    // it would alias the first word of the fields, so callers check the pr_optional entry first.
    return reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(ED_Fields(edict)) +
                                        byte_offset);
}

static bool IsPictureModel(int modelindex)
{
    if (modelindex < 1 || modelindex >= SV_MAX_MODELS)
        return false;
    const ModelRecord* model = server_state.models[modelindex];
    return model && model->type == ModelPicture;
}

// Entities the client can best do without when the datagram runs full.
static bool IsExpendable(const EntityFields* fields)
{
    const char* classname = PR_GetStringOrNull(fields->classname);
    const char* model = PR_GetStringOrNull(fields->model);
    if (!model || !model[0])
        return false;
    // The count 9 is the length of each prefix, so any model name that starts with one matches. A
    // spike without a model name has already been turned down above.
    return (classname && !strcmp(classname, "spike")) || !strncmp(model, "progs/zom", 9) ||
           !strncmp(model, "progs/gib", 9);
}

// The per-client fields are tested first, so they hide picture models too. Those then skip the
// leaf test, since their origin is compared with pointer coordinates in SV_MouseHudPick and says
// nothing about a place in the world.
static bool VisibleToPlayer(Edict* edict, Edict* player, const uint8_t* fatvis)
{
    const int32_t player_value = EDICT_TO_PROG(player);
    if (pr_optional.nodrawtoclient && OptionalWord(edict, pr_optional.nodrawtoclient)->i == player_value)
        return false;
    if (pr_optional.drawonlytoclient) {
        const int32_t only = OptionalWord(edict, pr_optional.drawonlytoclient)->i;
        // Zero means the entity is not reserved for anyone; any other value must be this player's
        // own.
        if (only && only != player_value)
            return false;
    }
    if (IsPictureModel(int(ED_Fields(edict)->modelindex)))
        return true;
    for (int i = 0; i < edict->num_leafs; i++) {
        const int leaf = edict->leafnums[i];
        // Leaf 13 is bit 5 of byte 1. The bound keeps the lookup inside the part of the set that
        // was cleared and filled for this world. An entity linked to no leaf falls through as not
        // visible.
        if (leaf >= 0 && (leaf >> 3) < sv_fatvis_bytes && (fatvis[leaf >> 3] & (1 << (leaf & 7))))
            return true;
    }
    return false;
}

// The update of one entity against its baseline.
static EntityUpdate BuildEntityUpdate(Edict* edict, int number)
{
    EntityFields* fields = ED_Fields(edict);
    const EntityBaseline& base = edict->baseline;
    EntityUpdate update = {};
    uint32_t bits = 0;

    static const uint32_t origin_bits[3] = {UPD_ORIGIN_X, UPD_ORIGIN_Y, UPD_ORIGIN_Z};
    static const uint32_t angle_bits[3] = {UPD_ANGLE_PITCH, UPD_ANGLE_YAW, UPD_ANGLE_ROLL};
    for (int i = 0; i < 3; i++) {
        // The comparison is with the fixed baseline, not with the last update sent, so small moves
        // cannot add up unseen: at 0.05 off the baseline the axis is left out, and once the total
        // passes 0.1 it is sent. Angles have no such tolerance.
        const float moved = fields->origin[i] - base.origin[i];
        if (moved < -0.1f || moved > 0.1f)
            bits |= origin_bits[i];
        if (fields->angles[i] != base.angles[i])
            bits |= angle_bits[i];
    }
    if (int(fields->movetype) == MOVETYPE_STEPPER)
        bits |= UPD_NOINTERP;
    const int frame = int(fields->frame);
    if (int(fields->colormap) != base.colormap)
        bits |= UPD_COLORMAP;
    if (int(fields->skin) != base.skin)
        bits |= UPD_SKIN;
    if (frame != base.frame)
        bits |= UPD_FRAME;
    if (int(fields->effects) != base.effects)
        bits |= UPD_EFFECTS;
    if (int(fields->modelindex) != base.modelindex)
        bits |= UPD_MODEL;

    float alpha = 1.0f;
    if (pr_optional.alpha)
        alpha = OptionalWord(edict, pr_optional.alpha)->f;
    // A nonzero renderamt overrides the alpha field and is scaled from 0..255, so 128 gives about
    // 0.5. Zero counts as unset and keeps the alpha found above.
    if (pr_optional.renderamt) {
        const float amount = OptionalWord(edict, pr_optional.renderamt)->f;
        if (amount)
            alpha = amount / 255.0f;
    }
    if (alpha < 1.0f)
        bits |= UPD_ALPHA;

    float scale = 1.0f;
    if (pr_optional.scale)
        scale = OptionalWord(edict, pr_optional.scale)->f;
    if (scale > 4.0f)
        scale = 4.0f;
    if (scale > 0.0f)
        bits |= UPD_SCALE;

    float glow_size = 0.0f;
    if (pr_optional.glow_size) {
        glow_size = OptionalWord(edict, pr_optional.glow_size)->f;
        if (glow_size > 1024.0f)
            glow_size = 1024.0f;
    }
    if (glow_size >= 0.0f)
        bits |= UPD_GLOW;
    // The second byte of the frame number has its own bit. Going from a baseline of 4 to frame 260
    // (0x104) changes it from 0 to 1 and sets both frame bits; going from 4 to 5 sets only
    // UPD_FRAME.
    if (((base.frame >> 8) & 0xFF) != ((frame >> 8) & 0xFF))
        bits |= UPD_FRAMEHIGH;

    update.number = number;
    // The wire bits are settled here, before sizing, so that Proto_EntityUpdateSize and
    // Proto_WriteEntityUpdate work from the same record. The values below are filled in whether or
    // not their bit is set.
    update.bits = Proto_EntityUpdateWireBits(bits, number);
    update.modelindex = int(fields->modelindex);
    update.frame = frame;
    update.colormap = int(fields->colormap);
    update.skin = int(fields->skin);
    update.effects = int(fields->effects);
    update.origin = fields->origin;
    update.angles = fields->angles;
    update.alpha = alpha;
    update.scale = scale;
    update.glow_size = glow_size;
    update.glow_red = pr_optional.glow_red ? OptionalWord(edict, pr_optional.glow_red)->f : 0.0f;
    update.glow_green =
        pr_optional.glow_green ? OptionalWord(edict, pr_optional.glow_green)->f : 0.0f;
    update.glow_blue = pr_optional.glow_blue ? OptionalWord(edict, pr_optional.glow_blue)->f : 0.0f;
    return update;
}

// Takes entities in number order, so when space runs out it is the higher numbers that go without
// an update. Entity 0, the world, is skipped.
void SV_WriteEntityUpdates(Edict* player, MessageBuffer* message)
{
    if (!server_state.worldmodel)
        return;
    const EntityFields* player_fields = ED_Fields(player);
    const Vector3 eye = Math_Add(player_fields->origin, player_fields->view_ofs);
    const uint8_t* fatvis = SV_VisibilityNearPoint(eye);
    const int show_boxes = mod_showbbox.value != 0.0f;

    for (int e = 1; e < server_state.num_edicts; e++) {
        Edict* edict = EDICT_NUM(e);
        if (edict->free)
            continue;
        EntityFields* fields = ED_Fields(edict);
        // The player's own entity is sent even with no model and whatever the visibility set says;
        // the others need both a model index and a model name.
        if (edict != player) {
            const char* model = PR_GetStringOrNull(fields->model);
            if (!fields->modelindex || !model || !model[0])
                continue;
            if (!VisibleToPlayer(edict, player, fatvis))
                continue;
        }

        const EntityUpdate update = BuildEntityUpdate(edict, e);
        const int size = Proto_EntityUpdateSize(update);
        // An update that exactly fills the remaining space still fits. With 14 bytes left, one of
        // 18 is not started, so the message never ends in a partial update.
        if (size > message->maxsize - message->cursize) {
            Console_Printf("packet overflow\n");
            // Dropping an expendable entity lets the loop go on, and a later, smaller update may
            // still fit. Any other entity that does not fit ends the whole pass.
            if (IsExpendable(fields))
                continue;
            Console_Printf("packet overflow..heavy level\n");
            return;
        }
        if (show_boxes)
            SV_DrawEdictBox(edict);
        Proto_WriteEntityUpdate(message, update);
    }
}

// ---------------------------------------------------------------------------------------------
// Player data.

static int LowestBitIndex(int value)
{
    // The unsigned cast and shift make bit 31 testable like the others. A value of 0 has no lowest
    // bit and gives ACTIVE_WEAPON_NONE.
    for (int i = 0; i < 32; i++)
        if (uint32_t(value) & (1u << i))
            return i;
    return ACTIVE_WEAPON_NONE;
}

// Writes damage, then a forced angle, then the client data. The damage and fixangle fields are
// cleared once written, so this call consumes them and a second call in the same frame would not
// send them again.
void SV_WritePlayerData(Edict* player, MessageBuffer* message)
{
    EntityFields* fields = ED_Fields(player);

    if (fields->dmg_take || fields->dmg_save) {
        // The damage is reported from the centre of the inflictor's box, not its origin: mins.z of
        // -24 and maxs.z of 32 put it 4 units above the origin. This matters for brush entities,
        // whose origin may be far from their visible shape.
        Edict* inflictor = PROG_TO_EDICT(fields->dmg_inflictor);
        const EntityFields* from = ED_Fields(inflictor);
        DamageMsg damage;
        damage.armor = int(fields->dmg_save);
        damage.blood = int(fields->dmg_take);
        for (int i = 0; i < 3; i++)
            damage.from[i] = from->origin[i] + 0.5f * (from->mins[i] + from->maxs[i]);
        Proto_WriteDamage(message, damage);
        fields->dmg_take = 0;
        fields->dmg_save = 0;
    }

    // SV_ComputeIdealPitch takes no argument, so host_player is pointed at this player for the
    // call and then put back for whoever was using it. It has to run before idealpitch is copied
    // below.
    Edict* saved_player = host_player;
    host_player = player;
    SV_ComputeIdealPitch();
    host_player = saved_player;

    if (fields->fixangle) {
        Proto_WriteSetAngle(message, fields->angles);
        fields->fixangle = 0;
    }

    ClientDataMsg data = {};
    data.view_height = fields->view_ofs.z;
    data.ideal_pitch = fields->idealpitch;
    data.punch = fields->punchangle;
    data.velocity = fields->velocity;
    int items = int(fields->items);
    // The upper bits of the item word carry either items2 from bit 23 up or, when the progs lack
    // that field, serverflags from bit 28 up. A serverflags value of 1 thus arrives as 1 << 28.
    if (pr_optional.items2)
        items |= int(OptionalWord(player, pr_optional.items2)->f) << 23;
    else
        items |= int(pr_global_struct->serverflags) << 28;
    data.items = items;
    data.on_ground = (int(fields->flags) & FL_ONGROUND) != 0;
    data.in_water = fields->waterlevel >= 2;
    data.weapon_frame = int(fields->weaponframe);
    data.armor = int(fields->armorvalue);
    data.weapon_model = SV_ModelIndex(PR_GetStringOrNull(fields->weaponmodel));
    data.health = int(fields->health);
    data.current_ammo = int(fields->currentammo);
    for (int i = 0; i < 4; i++)
        data.ammo[i] = int(fields->ammo[i]);
    // Outside the standard game the weapon is sent as a bit number instead of its flag value: 32
    // becomes 5.
    data.active_weapon = com_standard_game ? int(fields->weapon) : LowestBitIndex(int(fields->weapon));
    Proto_WriteClientData(message, data, com_standard_game);
}

// ---------------------------------------------------------------------------------------------
// The end-of-frame entity step.

// The effect kind of an entity that fades away and is then freed.
static constexpr int EFFECT_KIND_FADE = 23;
// Pointer state bits of a picture entity (kept in its fire-button word).
enum { HUD_OVER = 1, HUD_BUTTON1 = 2, HUD_BUTTON2 = 4 };
// Key numbers of the first two mouse buttons.
static constexpr int KEY_MOUSE1 = 200;
static constexpr int KEY_MOUSE2 = 201;

// Whether a mouse button of the local client is held (none without a local client).
static bool MouseButtonHeld(int key)
{
    return sv_local_mouse.button_held && sv_local_mouse.button_held(key);
}

// Runs a touch or use function of a picture entity with the event in globals 70 and 79; self
// is left as it is.
static void RunHudEvent(int function, int code, int detail)
{
    if (!function)
        return;
    // Both globals are set again for each event, because the function run for an earlier one may
    // have changed them.
    pr_globals[70].f = float(code);
    pr_globals[79].f = float(detail);
    PR_ExecuteProgram(function);
}

// Compares the pointer with the state kept in button0 from the previous call and turns the
// differences into events. For a press and release over the entity, state 1 gives use(2, 2) and
// becomes 3, holding gives nothing more, and letting go gives use(8, 4), then use(2, 8), and
// returns to 1.
void SV_MouseHudPick(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    const int state = int(fields->button0);
    SV_ReadMouseHudPointer();
    const float x = float(sv_mousehud_x), y = float(sv_mousehud_y);
    // Here absmax serves as a width and height added to the origin, not as a world corner. An
    // origin.x of 100 with absmax.x of 64 covers pointer positions strictly between 100 and 164.
    const bool over = x > fields->origin.x && x < fields->origin.x + fields->absmax.x &&
                      y > fields->origin.y && y < fields->origin.y + fields->absmax.y;
    const bool button1 = MouseButtonHeld(KEY_MOUSE1);
    const bool button2 = MouseButtonHeld(KEY_MOUSE2);
    int new_state = state;
    if (over) {
        if (!(state & HUD_OVER))
            RunHudEvent(fields->touch, 1, 1);
        if (button1) {
            if (!(state & HUD_BUTTON1))
                RunHudEvent(fields->use, 2, 2);
            new_state = HUD_OVER | HUD_BUTTON1;
        } else {
            // Unlike the press and release events, this one runs on every call while the pointer
            // is over the entity and the first button is up.
            RunHudEvent(fields->use, 8, 4);
            new_state = HUD_OVER;
            if (state & HUD_BUTTON1)
                RunHudEvent(fields->use, 2, 8);
        }
        // The second button comes after the first because both branches above assign new_state
        // afresh and would wipe its bit.
        if (button2) {
            if (!(state & HUD_BUTTON2))
                RunHudEvent(fields->use, 4, 32);
            new_state |= HUD_BUTTON2;
        } else if (state & HUD_BUTTON2) {
            RunHudEvent(fields->use, 4, 64);
        }
    } else {
        // Leaving sends the releases of buttons that were down and forgets them. If the pointer
        // comes back with a button still held, that counts as a new press.
        if (state & HUD_OVER)
            RunHudEvent(fields->touch, 1, 256);
        if (state & HUD_BUTTON1)
            RunHudEvent(fields->use, 2, 4);
        if (state & HUD_BUTTON2)
            RunHudEvent(fields->use, 4, 64);
        new_state = 0;
    }
    // A function may have freed the entity; its words are still there to write.
    ED_Fields(entity)->button0 = float(new_state);
}

void SV_DrawEdictBox(Edict* entity)
{
    // One-frame lines on the local client's effects; nothing reaches remote clients.
    const EntityFields* f = ED_Fields(entity);
    const Vector3& lo = f->absmin;
    const Vector3& hi = f->absmax;
    const Vector3 corner[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                               {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                               {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Each pass draws one edge of the bottom, one of the top and one upright, twelve lines in all;
    // the modulo joins the last corner back to the first.
    for (int i = 0; i < 4; i++) {
        LocalClient_DebugLine(corner[i], corner[(i + 1) % 4]);         // bottom
        LocalClient_DebugLine(corner[4 + i], corner[4 + (i + 1) % 4]);  // top
        LocalClient_DebugLine(corner[i], corner[4 + i]);               // upright
    }
}

void SV_EndFrameEntities()
{
    const bool flies = r_efflies.value == 2.0f;
    for (int e = 1; e < server_state.num_edicts; e++) {
        Edict* edict = EDICT_NUM(e);
        // Free edicts have nothing to fade or animate; visiting them would release them again.
        if (edict->free)
            continue;
        EntityFields* fields = ED_Fields(edict);
        // The effect bit of value 2 lasts for one frame unless it is set again; the other bits are
        // kept.
        fields->effects = float(int(fields->effects) & ~2);

        if (pr_optional.alpha && int(fields->effect_kind) == EFFECT_KIND_FADE) {
            float& alpha = OptionalWord(edict, pr_optional.alpha)->f;
            // An alpha of 0 is read as not yet started and becomes 1, then falls by 0.01 a frame,
            // so the fade lasts roughly a hundred frames. Releasing at 0.02 keeps it from reaching
            // 0, which would start it over.
            if (alpha == 0.0f) {
                alpha = 1.0f;
            } else if (alpha > 0.02f) {
                alpha -= 0.01f;
            } else {
                ED_Release(edict);
                continue;
            }
        }

        if (pr_optional.autoanimagic) {
            // A nonzero target switches the animation on. The frame counts down by one to the low
            // frame and then jumps to the target: with low 0 and target 3 it runs 3, 2, 1, 0, 3.
            const float target = OptionalWord(edict, pr_optional.autoanimagic)->f;
            if (target) {
                const int low = pr_optional.autoanimagic_lowframe
                                    ? int(OptionalWord(edict, pr_optional.autoanimagic_lowframe)->f)
                                    : 0;
                if (float(low) < fields->frame)
                    fields->frame -= 1;
                else
                    fields->frame = target;
            }
        }

        // Two of 501 remainders pass, about 0.4 percent a frame for each entity with negative
        // health. The random number is drawn last, so other entities do not advance the generator.
        if (flies && fields->health < 0 && Rng_Next() % 501 < 2)
            fields->effects = float(int(fields->effects) | 1);

        // Kept last in the step because the touch and use functions it runs may free the entity.
        if (IsPictureModel(int(fields->modelindex)))
            SV_MouseHudPick(edict);
    }
}
