// Traces among many linked entities give exactly what a plain walk of the area tree's lists
// gives (every field of the result, the entity hit among equals, start-solid and all-solid
// results), however the entities were linked, moved, unlinked and freed; and linking runs the
// touches of many triggers in the order of the area tree's trigger lists.
#include "server/world.h"

#include "foundation/filesys.h"
#include "foundation/rng.h"
#include "render/gl_model.h"
#include "server/progs/edict.h"
#include "tests/server/progs_fixture.h"
#include "tools/kit/mapc.h"

#include <string>
#include <vector>

namespace {

// Checks SV_TraceBox and the touch pass of SV_LinkIntoArea against slow reference walks that read
// the area tree directly. SetUp loads a small program and a grid of rooms as the level, and Place
// then fills it with random linked entities. CompareTraces sends the same random move through
// SV_TraceBox and PlainTrace and compares the results, while the trigger test compares the numbers
// the touch builtin records with the list from PlainTriggers. The walks and the code under test
// share sv_areanodes, so an edict has to be linked before either can find it. Seeding the
// generator at the start of each test makes a failing run repeatable.
const char* const PROGRAM = R"(
.layout standard
.file "index.kasm"
.builtin record_touch 101
.function touched()
    CALL record_touch()
.end
)";

// Global because the builtin that fills it takes no arguments. It has to be emptied before each
// link that is measured.
std::vector<int> touches;  // self of every touch, in order
// Runs inside the trigger's touch function, so self is the trigger, held as a program reference
// and turned back into an edict number.
void Builtin_RecordTouch() { touches.push_back(NUM_FOR_EDICT(PROG_TO_EDICT(pr_sysglobals->self))); }

constexpr int GRID = 8;
constexpr int PITCH = 144;  // room pitch of the kit's grid
constexpr int ENTITIES = 900;

// --- The plain walk: every list of every node the move's box reaches, in list order ---------

bool PlainSkipForPassingEntity(Edict* touch, const EntityFields* tf, Edict* pass)
{
    // The caller makes sure pass is not null before coming here.
    const EntityFields* pf = ED_Fields(pass);
    // A mover that has a size goes through entities whose size is zero, while a point mover is
    // still tested against them.
    if (pf->size.x != 0 && tf->size.x == 0)
        return true;
    // Ownership works in both directions: neither a thing the mover owns nor the mover's own owner
    // blocks it.
    if (tf->owner == EDICT_TO_PROG(pass) || pf->owner == EDICT_TO_PROG(touch))
        return true;
    // This rule and the next are not symmetric with plain sliders: a pass-box goes through sliders
    // and pass-boxes, but a slider goes through pass-boxes only, so two sliders still block each
    // other.
    if (pf->solid == SOLID_PASSBOX && (tf->solid == SOLID_SLIDER || tf->solid == SOLID_PASSBOX))
        return true;
    return pf->solid == SOLID_SLIDER && tf->solid == SOLID_PASSBOX;
}

// Returns false only when an entity holds the whole move in solid, which ends the walk of the tree
// as well as of this list.
bool PlainClipList(AreaTreeNode* node, ClipMoveContext* clip)
{
    // The list is a ring closed by the node's own link, which belongs to no edict, so the walk
    // stops there before converting it.
    for (ListLink* l = node->solid_edicts.next; l != &node->solid_edicts; l = l->next) {
        // The link is embedded in the edict, so stepping back by the offset of area gives the
        // edict itself.
        Edict* touch = reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(l) - offsetof(Edict, area));
        const EntityFields* tf = ED_Fields(touch);
        // Solidity is read now and not at link time: an entity made SOLID_NONE without a relink is
        // still in this list and must be passed over.
        if (tf->solid == SOLID_NONE || touch == clip->passedict)
            continue;
        if (clip->type == MOVE_NOMONSTERS && tf->solid != SOLID_BSP)
            continue;
        // The comparisons are strict, so an entity whose box merely touches the move's box is
        // still clipped against.
        if (clip->boxmins[0] > tf->absmax.x || clip->boxmins[1] > tf->absmax.y || clip->boxmins[2] > tf->absmax.z ||
            clip->boxmaxs[0] < tf->absmin.x || clip->boxmaxs[1] < tf->absmin.y || clip->boxmaxs[2] < tf->absmin.z)
            continue;
        if (clip->passedict && PlainSkipForPassingEntity(touch, tf, clip->passedict))
            continue;
        // Monsters meet the grown box. It differs from the plain one for missiles only, since the
        // growth is 0 for the other types.
        const bool monster = int(tf->flags) & FL_MONSTER;
        const TraceResult trace = SV_ClipToEntity(touch, *clip->start, monster ? clip->mins2 : *clip->mins,
                                                  monster ? clip->maxs2 : *clip->maxs, *clip->end);
        if (trace.allsolid) {
            clip->trace = trace;
            return false;
        }
        // With equal fractions the entity found first stays: after a hit at 0.4, a twin also at
        // 0.4 fails the strict test. This is why list order shows in the result. A start in solid
        // replaces the result whatever its fraction.
        if (trace.startsolid || trace.fraction < clip->trace.fraction) {
            // A later, nearer hit overwrites the whole result, so the fact that the move began in
            // solid is carried over by hand.
            const int had_startsolid = clip->trace.startsolid;
            clip->trace = trace;
            if (had_startsolid)
                clip->trace.startsolid = 1;
        }
    }
    return true;
}

void PlainClipTree(AreaTreeNode* node, ClipMoveContext* clip)
{
    // The all-solid test comes first because this function returns nothing: it is how the second
    // child learns that the world or the first child has already ended the trace.
    if (clip->trace.allsolid || !PlainClipList(node, clip) || node->axis == -1)
        return;
    // Strict on both sides: a box that ends exactly on the split is looked for on its own side
    // only.
    const bool above = clip->boxmaxs[node->axis] > node->dist;
    const bool below = clip->boxmins[node->axis] < node->dist;
    if (above && below) {
        // The low side is walked before the high side. Swapping the two would change which of two
        // equal hits is kept.
        PlainClipTree(node->children[1], clip);
        PlainClipTree(node->children[0], clip);
    } else if (above) {
        PlainClipTree(node->children[0], clip);
    } else if (below) {
        PlainClipTree(node->children[1], clip);
    }
}

TraceResult PlainTrace(const Vector3& start, const Vector3& mins, const Vector3& maxs, const Vector3& end, int type,
                       Edict* pass)
{
    ClipMoveContext clip;
    // The world is clipped first and is not looked up in the lists. Its result is the one to beat,
    // so an entity at the same fraction as a wall does not replace the wall.
    clip.trace = SV_ClipToEntity(EDICT_NUM(0), start, mins, maxs, end);
    // The context keeps pointers to the arguments, so it must not outlive this call.
    clip.start = &start;
    clip.end = &end;
    clip.mins = &mins;
    clip.maxs = &maxs;
    clip.type = type;
    clip.passedict = pass;
    const float grow = type == MOVE_MISSILE ? MISSILE_GROWTH : 0;
    clip.mins2 = {mins.x - grow, mins.y - grow, mins.z - grow};
    clip.maxs2 = {maxs.x + grow, maxs.y + grow, maxs.z + grow};
    // The bounds use the grown box, or a monster just beside a missile's path would be dropped
    // before the wider clip could meet it.
    SV_SweptBounds(start, clip.mins2, clip.maxs2, end, clip.boxmins, clip.boxmaxs);
    PlainClipTree(sv_areanodes, &clip);
    return clip.trace;
}

// The triggers a link would touch, by the same walk of the trigger lists.
void PlainTriggers(Edict* ent, AreaTreeNode* node, std::vector<int>* out)
{
    // Uses the bounds stored by the last link of ent, so ent must already be linked where it
    // stands.
    const EntityFields* f = ED_Fields(ent);
    for (ListLink* l = node->trigger_edicts.next; l != &node->trigger_edicts; l = l->next) {
        Edict* t = reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(l) - offsetof(Edict, area));
        const EntityFields* tf = ED_Fields(t);
        if (t == ent || !tf->touch || tf->solid != SOLID_SENSOR)
            continue;
        // Boxes that share only a face count as meeting.
        if (f->absmin.x > tf->absmax.x || f->absmin.y > tf->absmax.y || f->absmin.z > tf->absmax.z ||
            f->absmax.x < tf->absmin.x || f->absmax.y < tf->absmin.y || f->absmax.z < tf->absmin.z)
            continue;
        out->push_back(NUM_FOR_EDICT(t));
    }
    if (node->axis == -1)
        return;
    // The high side comes first here, the reverse of PlainClipTree, and the expected touch order
    // depends on it.
    if (f->absmax[node->axis] > node->dist)
        PlainTriggers(ent, node->children[0], out);
    if (f->absmin[node->axis] < node->dist)
        PlainTriggers(ent, node->children[1], out);
}

// --- Fixture ----------------------------------------------------------------------------

float Random(float lo, float hi) { return lo + (hi - lo) * float(Rng_Next()) / 32767.0f; }

class WorldIndex : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        Mod_InvalidateAll();
        // The number must match the one declared for record_touch in the program.
        PR_RegisterBuiltin(101, Builtin_RecordTouch);
        Load(PROGRAM, 1);
        const std::string name = "index_grid.bsp";
        ASSERT_TRUE(MapC_WriteMap(MapC_RoomGrid(GRID, GRID), GameDir().file(name)));
        COM_AddSearchDir(GameDir().path().c_str());
        ModelRecord* world = Mod_FindOrLoad(name.c_str(), 1);
        // The search list is emptied before the check below, so it does not stay set if the map
        // failed to load.
        com_searchpaths = nullptr;
        ASSERT_NE(world, nullptr);
        server_state.worldmodel = world;
        server_state.models[1] = world;
        // Edict 0 stands for the world in traces, and a brush entity needs both the push movetype
        // and a brush model before a hull can be picked for it.
        Edict* w = EDICT_NUM(0);
        ED_ClearFields(w);
        ED_Fields(w)->solid = SOLID_BSP;
        ED_Fields(w)->movetype = MOVETYPE_PUSH;
        ED_Fields(w)->modelindex = 1;
        // Has to follow the setting of worldmodel, whose bounds decide where the tree is split.
        SV_ResetAreaTree();
        touches.clear();
    }

    // Somewhere in a room, near its middle or near its walls and doorways.
    static Vector3 RoomPoint()
    {
        const int r = Rng_Next() % GRID, c = Rng_Next() % GRID;
        // Offsets run to 150 with a pitch of 144, so a point can lie up to 6 units into the next
        // pitch. Braced values are evaluated left to right, which keeps the random sequence the
        // same for a given seed.
        return {float(c * PITCH) + Random(10, 150), float(r * PITCH) + Random(10, 150), Random(4, 120)};
    }

    // A box, slider, pass-box, monster or (rarely) brush entity at a random place; a few stand
    // exactly where another does, so that traces meet equals and their order decides.
    static void Place(Edict* ed, const std::vector<Edict*>& others)
    {
        ED_ClearFields(ed);
        EntityFields* f = ED_Fields(ed);
        const int kind = Rng_Next() % 20;
        if (kind == 0) {
            f->solid = SOLID_BSP;
            f->movetype = MOVETYPE_PUSH;
            // The whole level serves as the brush model, while the small box below limits which
            // moves come near enough to be clipped against it.
            f->modelindex = 1;
            f->mins = {-40, -40, -40};
            f->maxs = {40, 40, 40};
            if (Rng_Next() % 2)
                f->angles = {0, Random(0, 360), 0};
        } else {
            // Sliders are listed twice: of kinds 1 to 19, ten give sliders, five pass-boxes and
            // four plain boxes.
            static const int solids[] = {SOLID_BOX, SOLID_SLIDER, SOLID_PASSBOX, SOLID_SLIDER};
            f->solid = float(solids[kind % 4]);
            const float half = kind == 1 ? Random(40, 200) : Random(2, 20);  // some span many rooms
            f->mins = {-half, -half, -Random(0, 24)};
            f->maxs = {half, half, Random(0, 40)};
            // Kinds 2, 7, 12 and 17 become monsters, which gives a pass-box, a slider, a box and
            // another slider.
            if (kind % 5 == 2)
                f->flags = float(FL_MONSTER);
            f->modelindex = 1;
        }
        // The skip rule reads size and not the box, so the two must agree.
        f->size = Math_Subtract(f->maxs, f->mins);
        f->origin = RoomPoint();
        // A twin copies place and box only. It keeps its own solidity, flags and angles.
        if (!others.empty() && Rng_Next() % 8 == 0) {
            const EntityFields* twin = ED_Fields(others[size_t(Rng_Next()) % others.size()]);
            f->origin = twin->origin;
            f->mins = twin->mins;
            f->maxs = twin->maxs;
            f->size = twin->size;
        }
        // The caller adds ed to the list after this returns, so an entity is not made its own
        // owner.
        if (!others.empty() && Rng_Next() % 10 == 0)
            f->owner = EDICT_TO_PROG(others[size_t(Rng_Next()) % others.size()]);
        // Linked last, because linking works out the world bounds from the fields above. The 0
        // leaves triggers untouched.
        SV_LinkIntoArea(ed, 0);
    }

    // Random moves through the level, each traced both ways; the two results must be equal in
    // every field.
    static int CompareTraces(int count, const std::vector<Edict*>& live)
    {
        static const Vector3 boxes[][2] = {
            {{0, 0, 0}, {0, 0, 0}}, {{-16, -16, -24}, {16, 16, 32}}, {{-8, -8, -8}, {8, 8, 8}}, {{-32, -32, -24}, {32, 32, 64}}};
        int hits = 0;
        for (int i = 0; i < count; ++i) {
            const Vector3* box = boxes[Rng_Next() % 4];
            const Vector3 start = RoomPoint();
            // A third of the moves go straight up or down, a third are short, and a third can
            // cross several rooms.
            const float reach = (i % 3 == 0) ? 0.0f : (i % 3 == 1 ? 30.0f : 300.0f);
            const Vector3 end = {start.x + Random(-reach, reach), start.y + Random(-reach, reach), start.z + Random(-20, 20)};
            const int type = Rng_Next() % 3;
            Edict* pass = (Rng_Next() % 2 && !live.empty()) ? live[size_t(Rng_Next()) % live.size()] : nullptr;
            const TraceResult got = SV_TraceBox(start, box[0], box[1], end, type, pass);
            const TraceResult want = PlainTrace(start, box[0], box[1], end, type, pass);
            SCOPED_TRACE(testing::Message() << "trace " << i << " from " << start.x << " " << start.y << " " << start.z);
            EXPECT_EQ(got.allsolid, want.allsolid);
            EXPECT_EQ(got.startsolid, want.startsolid);
            EXPECT_EQ(got.inopen, want.inopen);
            EXPECT_EQ(got.inwater, want.inwater);
            // Floats are compared exactly on purpose: a tolerance would hide a different entity or
            // a different order of clipping.
            EXPECT_EQ(got.fraction, want.fraction);
            EXPECT_EQ(got.endpos.x, want.endpos.x);
            EXPECT_EQ(got.endpos.y, want.endpos.y);
            EXPECT_EQ(got.endpos.z, want.endpos.z);
            EXPECT_EQ(got.plane_normal.x, want.plane_normal.x);
            EXPECT_EQ(got.plane_normal.y, want.plane_normal.y);
            EXPECT_EQ(got.plane_normal.z, want.plane_normal.z);
            EXPECT_EQ(got.plane_dist, want.plane_dist);
            EXPECT_EQ(got.ent, want.ent);
            // Counts hits on entities other than the world, so that callers can show the
            // comparison was not between empty traces.
            hits += got.ent && got.ent != EDICT_NUM(0);
        }
        return hits;
    }
};

TEST_F(WorldIndex, TracesAmongManyEntitiesMatchAPlainWalkOfTheLists)
{
    Rng_Seed(7);
    std::vector<Edict*> live;
    for (int i = 0; i < ENTITIES; ++i) {
        Edict* ed = ED_Alloc();
        Place(ed, live);
        live.push_back(ed);
    }
    EXPECT_GT(CompareTraces(3000, live), 300);  // the traces do meet entities

    // Moved (relinked last), unlinked, freed, made non-solid without a relink, new ones.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 300; ++i) {
            const size_t pick = size_t(Rng_Next()) % live.size();
            Edict* ed = live[pick];
            switch (Rng_Next() % 5) {
            case 0:
                // The edict stays in live, so a later pick may link it again or unlink it a second
                // time.
                SV_UnlinkFromArea(ed);
                break;
            case 1:
                ED_Release(ed);
                // A freed edict leaves live, so it is no longer picked as a mover, twin or owner.
                live.erase(live.begin() + ptrdiff_t(pick));
                break;
            case 2:
                ED_Fields(ed)->solid = SOLID_NONE;
                break;
            // Two picks in five move, including entities that were unlinked or made non-solid
            // earlier.
            default:
                ED_Fields(ed)->origin = RoomPoint();
                SV_LinkIntoArea(ed, 0);
                break;
            }
            if (Rng_Next() % 3 == 0) {
                Edict* fresh = ED_Alloc();
                Place(fresh, live);
                live.push_back(fresh);
            }
        }
        EXPECT_GT(CompareTraces(1500, live), 100);
    }
}

TEST_F(WorldIndex, ANewLevelStartsAnEmptyIndex)
{
    Rng_Seed(3);
    std::vector<Edict*> live;
    for (int i = 0; i < 200; ++i) {
        Edict* ed = ED_Alloc();
        Place(ed, live);
        live.push_back(ed);
    }
    // The next level's tree holds nothing of this one, even for edicts linked here.
    SV_ResetAreaTree();
    // The old links still point into lists the reset has dropped. Null links mark an edict as in
    // no list, so linking below starts clean.
    for (Edict* ed : live)
        ed->area.prev = ed->area.next = nullptr;
    for (int i = 0; i < 200; ++i) {
        const Vector3 start = RoomPoint();
        const TraceResult t = SV_TraceBox(start, {-16, -16, -24}, {16, 16, 32}, {start.x + 50, start.y, start.z}, 0, nullptr);
        EXPECT_TRUE(t.ent == nullptr || t.ent == EDICT_NUM(0));
    }
    // Linked again, they are met again, exactly as the lists say.
    for (Edict* ed : live)
        SV_LinkIntoArea(ed, 0);
    EXPECT_GT(CompareTraces(1000, live), 50);
}

TEST_F(WorldIndex, LinkingTouchesManyTriggersInTheOrderOfTheTriggerLists)
{
    Rng_Seed(11);
    std::vector<Edict*> triggers;
    const int touched = Function("touched");
    for (int i = 0; i < 300; ++i) {
        Edict* t = ED_Alloc();
        EntityFields* f = ED_Fields(t);
        f->solid = SOLID_SENSOR;
        f->touch = touched;
        const float half = (i % 10 == 0) ? Random(100, 400) : Random(8, 60);
        f->mins = {-half, -half, 0};
        f->maxs = {half, half, 64};
        // Crowded into a few rooms, so that a link meets dozens of them.
        f->origin = {float(Rng_Next() % 3 * PITCH) + Random(16, 144), float(Rng_Next() % 3 * PITCH) + Random(16, 144), 0};
        SV_LinkIntoArea(t, 0);
        triggers.push_back(t);
    }
    Edict* mover = ED_Alloc();
    EntityFields* mf = ED_Fields(mover);
    // Being a slider keeps the mover out of the trigger lists it is tested against.
    mf->solid = SOLID_SLIDER;
    mf->mins = {-16, -16, -24};
    mf->maxs = {16, 16, 32};
    size_t most = 0;
    for (int i = 0; i < 200; ++i) {
        // Some triggers are relinked first: they move to the ends of their lists.
        for (int k = 0; k < 5; ++k)
            SV_LinkIntoArea(triggers[size_t(Rng_Next()) % triggers.size()], 0);
        // The height is fixed so that the mover spans z 0 to 56, inside the triggers' 0 to 64,
        // which leaves x and y to decide what is met.
        mf->origin = {Random(0, 3 * PITCH), Random(0, 3 * PITCH), 24};
        // This first link only refreshes the mover's bounds, which PlainTriggers reads next. The
        // second link, at the same place, runs the touches.
        SV_LinkIntoArea(mover, 0);
        std::vector<int> expected;
        PlainTriggers(mover, sv_areanodes, &expected);
        touches.clear();
        SV_LinkIntoArea(mover, 1);
        EXPECT_EQ(touches, expected) << "link " << i;
        most = std::max(most, touches.size());
    }
    // Guards against a run in which no link met a crowd of triggers, where the order would hardly
    // be tested.
    EXPECT_GT(most, 20u);
}

}  // namespace
