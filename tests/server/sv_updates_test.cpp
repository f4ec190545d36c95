// Entity updates: what a client sees through the fat visibility set of two walled rooms
// (picture entities always), the per-client fields, the program's scale and alpha, a datagram
// that runs full (whole updates only), the player data, and the end-of-frame step (fading,
// the muzzle flash, free edicts left alone).
#include "tests/server/sv_fixture.h"

#include <cstddef>

namespace {

// Words past the standard fields that the sample program never uses; the tests lend them to
// the optional fields the program does not have.
constexpr int SPARE_WORD_0 = int(offsetof(EntityFields, extended_unused));
constexpr int SPARE_WORD_1 = SPARE_WORD_0 + 4;
constexpr int SPARE_WORD_2 = SPARE_WORD_0 + 8;

class UpdatesTest : public ServerTest {
protected:
    Edict* player = nullptr;

    void StartRooms()
    {
        WriteMap(MapC_WalledRooms(), "walled");
        Spawn("walled");
        player = EDICT_NUM(1);
        F(player)->origin = {-136, 0, 25};
        F(player)->view_ofs = {0, 0, 22};
    }

    // A model entity at a point, linked so that its leafs are recorded.
    Edict* Thing(const Vector3& origin, const char* model = "progs/player.mdl")
    {
        Edict* e = NewEntity(origin);
        GiveModel(e, model);
        SV_LinkIntoArea(e, 0);
        return e;
    }

    DecodedDatagram UpdatesFor(Edict* viewer, int room = SV_DATAGRAM_SIZE, std::string* bytes = nullptr)
    {
        std::vector<uint8_t> data(static_cast<size_t>(room));
        MessageBuffer message = {0, 0, data.data(), room, 0};
        SV_WriteEntityUpdates(viewer, &message);
        EXPECT_LE(message.cursize, message.maxsize);
        const std::string written(reinterpret_cast<const char*>(data.data()), size_t(message.cursize));
        if (bytes)
            *bytes = written;
        return Decode(written);
    }
};

TEST_F(UpdatesTest, AWallHidesAnEntityButNotAPicture)
{
    StartRooms();
    Edict* near = Thing({-60, 40, 25});
    Edict* hidden = Thing({140, 0, 25});
    // A picture entity (a HUD object) far behind the wall.
    static ModelRecord picture;
    picture.type = ModelPicture;
    int slot = 1;
    while (server_state.model_precache[slot])
        slot++;
    server_state.model_precache[slot] = "pics/hud";
    server_state.models[slot] = &picture;
    Edict* hud = Thing({140, 60, 25}, "pics/hud");

    const DecodedDatagram d = UpdatesFor(player);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.Sent(1));
    EXPECT_TRUE(d.Sent(NUM_FOR_EDICT(near)));
    EXPECT_FALSE(d.Sent(NUM_FOR_EDICT(hidden)));
    EXPECT_TRUE(d.Sent(NUM_FOR_EDICT(hud)));

    // From the other room it is the other way round.
    F(player)->origin = {136, 0, 25};
    const DecodedDatagram other = UpdatesFor(player);
    EXPECT_FALSE(other.Sent(NUM_FOR_EDICT(near)));
    EXPECT_TRUE(other.Sent(NUM_FOR_EDICT(hidden)));
}

TEST_F(UpdatesTest, EntitiesForOneClientOnlyAndNotForAnother)
{
    server_persistent.max_clients = 2;
    StartRooms();
    Edict* second = EDICT_NUM(2);
    F(second)->origin = {-100, -40, 25};
    F(second)->view_ofs = {0, 0, 22};
    pr_optional.drawonlytoclient = SPARE_WORD_0;
    pr_optional.nodrawtoclient = SPARE_WORD_1;

    Edict* only_second = Thing({-60, 40, 25});
    reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(F(only_second)) + SPARE_WORD_0)->i =
        EDICT_TO_PROG(second);
    Edict* not_first = Thing({-60, -40, 25});
    reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(F(not_first)) + SPARE_WORD_1)->i =
        EDICT_TO_PROG(player);

    const DecodedDatagram to_first = UpdatesFor(player);
    const DecodedDatagram to_second = UpdatesFor(second);
    EXPECT_FALSE(to_first.Sent(NUM_FOR_EDICT(only_second)));
    EXPECT_TRUE(to_second.Sent(NUM_FOR_EDICT(only_second)));
    EXPECT_FALSE(to_first.Sent(NUM_FOR_EDICT(not_first)));
    EXPECT_TRUE(to_second.Sent(NUM_FOR_EDICT(not_first)));
}

TEST_F(UpdatesTest, ScaleAlphaAndFrameBits)
{
    StartRooms();
    pr_optional.scale = SPARE_WORD_0;
    pr_optional.renderamt = SPARE_WORD_1;
    pr_optional.alpha = 0;
    auto word = [](Edict* e, int offset) -> float& {
        return reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(F(e)) + offset)->f;
    };
    struct Case {
        const char* what;
        float scale, renderamt, frame;
        bool scale_bit;
        float sent_scale;
        bool alpha_bit;
        float sent_alpha;
    };
    const Case cases[] = {
        {"scale 10 is sent as 4", 10, 0, 0, true, 4, false, 1},
        {"scale 0 is not sent", 0, 0, 0, false, 1, false, 1},
        {"renderamt 128", 1, 128, 0, true, 1, true, 128.0f / 255},
        {"frame 300", 1, 0, 300, true, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edict* e = Thing({-60, 40, 25});
        e->baseline = {};
        e->baseline.modelindex = int(F(e)->modelindex);
        e->baseline.origin = F(e)->origin;
        word(e, SPARE_WORD_0) = c.scale;
        word(e, SPARE_WORD_1) = c.renderamt;
        F(e)->frame = c.frame;
        const DecodedDatagram d = UpdatesFor(player);
        const EntityUpdate* u = d.Update(NUM_FOR_EDICT(e));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ((u->bits & UPD_SCALE) != 0, c.scale_bit);
        if (c.scale_bit) {
            EXPECT_FLOAT_EQ(u->scale, c.sent_scale);
        }
        EXPECT_EQ((u->bits & UPD_ALPHA) != 0, c.alpha_bit);
        if (c.alpha_bit) {
            EXPECT_FLOAT_EQ(u->alpha, c.sent_alpha);
        }
        EXPECT_EQ((u->bits & UPD_FRAMEHIGH) != 0, c.frame >= 256);
        if (c.frame) {
            EXPECT_EQ(u->frame, int(c.frame));
        }
        // The glow always travels (its size is 0 or more).
        EXPECT_EQ(u->bits & UPD_GLOW, UPD_GLOW);
        EXPECT_FALSE(u->bits & (UPD_ORIGIN_X | UPD_ORIGIN_Y | UPD_ORIGIN_Z));
        ED_Release(e);
    }
}

TEST_F(UpdatesTest, AFullDatagramStopsAtAWholeUpdate)
{
    StartRooms();
    std::vector<Edict*> things;
    for (int i = 0; i < 300; i++)
        things.push_back(Thing({-200.0f + float(i % 20) * 8, -100.0f + float(i / 20) * 12, 25}));
    // Expendable entities in the way are skipped rather than ending the updates.
    int32_t spike = 0;
    ED_NewString("spike", &spike);
    for (int i = 0; i < 300; i += 3)
        F(things[size_t(i)])->classname = spike;

    for (int room : {100, 1000, 3000}) {
        SCOPED_TRACE(room);
        std::string bytes;
        const DecodedDatagram d = UpdatesFor(player, room, &bytes);
        EXPECT_TRUE(d.ok);
        EXPECT_LE(int(bytes.size()), room);
        EXPECT_FALSE(d.updates.empty());
        EXPECT_LT(d.updates.size(), 300u);
        // Another update would not have fitted: at most one update's size is left.
        EXPECT_GT(int(bytes.size()) + 48, room);
    }
    EXPECT_NE(Log().find("packet overflow\n"), std::string::npos);
    EXPECT_NE(Log().find("packet overflow..heavy level\n"), std::string::npos);
}

TEST_F(UpdatesTest, PlayerDataCarriesDamageAndFixedAngles)
{
    StartRooms();
    EntityFields* p = F(player);
    Edict* attacker = Thing({-60, 40, 25});
    p->dmg_take = 12;
    p->dmg_save = 3;
    p->dmg_inflictor = EDICT_TO_PROG(attacker);
    p->fixangle = 1;
    p->angles = {0, 90, 0};
    p->health = 77;
    p->items = 1;
    p->weapon = 1;
    pr_global_struct->serverflags = 2;
    uint8_t data[SV_DATAGRAM_SIZE];
    MessageBuffer message = {0, 0, data, sizeof data, 0};
    SV_WritePlayerData(player, &message);
    ASSERT_GT(message.cursize, 0);
    EXPECT_EQ(data[0], svc_damage);
    EXPECT_EQ(data[1], 3);
    EXPECT_EQ(data[2], 12);
    EXPECT_EQ(data[9], svc_setangle);
    EXPECT_EQ(data[13], svc_clientdata);
    EXPECT_EQ(p->dmg_take, 0);
    EXPECT_EQ(p->dmg_save, 0);
    EXPECT_EQ(p->fixangle, 0);
    const DecodedDatagram d = Decode(std::string(reinterpret_cast<const char*>(data), size_t(message.cursize)));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.clientdata.health, 77);
    EXPECT_EQ(d.clientdata.items, 1 | (2 << 28));  // no second items field: server flags
}

TEST_F(UpdatesTest, EndOfFrameFadesAndLeavesFreeEdictsAlone)
{
    StartRooms();
    pr_optional.alpha = SPARE_WORD_2;
    auto alpha = [](Edict* e) -> float& {
        return reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(F(e)) + SPARE_WORD_2)->f;
    };
    Edict* fading = Thing({-60, 40, 25});
    F(fading)->effect_kind = 23;
    alpha(fading) = 0;  // unset alpha starts at 1
    F(fading)->effects = 2 | 4;
    Edict* gone = Thing({-60, -40, 25});
    ED_Release(gone);
    const float freed_at = gone->freetime;
    F(gone)->effect_kind = 23;
    alpha(gone) = 0.01f;
    server_state.time += 5;  // a second release would stamp the new time

    SV_EndFrameEntities();
    EXPECT_FLOAT_EQ(alpha(fading), 1.0f);
    EXPECT_EQ(int(F(fading)->effects), 4);  // the muzzle flash lasts one frame
    int frames = 1;
    while (!fading->free && frames < 200) {
        SV_EndFrameEntities();
        frames++;
    }
    EXPECT_TRUE(fading->free);
    EXPECT_GE(frames, 98);
    EXPECT_LE(frames, 101);  // 0.01 steps from 1 in float arithmetic
    // The free edict was never visited: it was not released again.
    EXPECT_EQ(gone->freetime, freed_at);
    EXPECT_FLOAT_EQ(alpha(gone), 0.01f);
}

}  // namespace
