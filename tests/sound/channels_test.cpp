// The front end: spatialisation by distance, attenuation and the listener's right side; the
// choice of a dynamic channel; copies of one sound started together; static sounds, their
// limit and their merging; the ambient sounds of the listener's leaf fading in and out.
#include "tests/sound/sound_fixture.h"

#include "common/brush_model.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "render/gl_model.h"

#include <cmath>

namespace {

using namespace sound_test;

constexpr int VIEW_ENTITY = 1;

// Each test gets two sounds with opposite looping: tone plays once for 22050 samples, one second,
// while hum is 4000 samples looping from sample 0. Tests that need a static sound to be accepted
// use hum, and those that need a refusal use tone.
class SoundChannels : public testing::Test {
protected:
    sfx_t* tone = nullptr;
    sfx_t* hum = nullptr;

    void SetUp() override
    {
        StartSound();
        WriteSound("tone.wav", Kit_MakeWav(ConstantSound(22050, 1000)));
        WriteSound("hum.wav", Kit_MakeWav(ConstantSound(4000, 1000, 22050, 2, 0)));
        tone = S_PreloadSound("tone.wav");
        hum = S_PreloadSound("hum.wav");
        ASSERT_NE(tone, nullptr);
        ResetChannels();
        cl.viewentity = VIEW_ENTITY;
        cl.worldmodel = nullptr;
        // The spatialisation test writes this field, so it is set again before each test.
        sound_output->channels = 2;
    }

    // The dynamic channels playing a sound.
    std::vector<SoundChannel*> Playing()
    {
        // The result holds pointers into sound_channels in index order. A later start or stop may
        // reuse those entries, so the tests call this again after each change.
        std::vector<SoundChannel*> found;
        for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++)
            if (sound_channels[i].sound)
                found.push_back(&sound_channels[i]);
        return found;
    }
};

TEST_F(SoundChannels, SpatialisationTable)
{
    // The listener looks along +x; its right is -y.
    const float nan = std::nanf("");
    // Each row uses a master volume of 200. Gain falls linearly with distance, then the direction
    // splits it: 500 units away halves 200 to 100, and directly to the right the right side is
    // doubled to 200 while the left drops to 0. With one output channel there is no split, so both
    // stay at 100.
    const struct {
        const char* what;
        Vector3 origin;
        float attenuation;
        int entity, output_channels;
        int left, right;
    } cases[] = {
        {"at the listener", {0, 0, 0}, 1, 9, 2, 200, 200},
        {"1000 units ahead with attenuation 1 is silent", {1000, 0, 0}, 1, 9, 2, 0, 0},
        {"beyond the clip distance stays silent", {3000, 0, 0}, 1, 9, 2, 0, 0},
        {"half the distance, half the volume", {500, 0, 0}, 1, 9, 2, 100, 100},
        {"attenuation 2 halves the distance", {250, 0, 0}, 2, 9, 2, 100, 100},
        {"attenuation 0 is heard everywhere", {30000, 0, 0}, 0, 9, 2, 200, 200},
        {"to the right", {0, -500, 0}, 1, 9, 2, 0, 200},
        {"to the left", {0, 500, 0}, 1, 9, 2, 200, 0},
        {"to the right on a mono output", {0, -500, 0}, 1, 9, 1, 100, 100},
        {"the view entity's own sounds ignore distance", {900, 900, 0}, 1, VIEW_ENTITY, 2, 200, 200},
        {"a position that is not a number is silent", {nan, 0, 0}, 1, 9, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound_output->channels = c.output_channels;
        SoundChannel ch{};
        ch.origin = c.origin;
        ch.distance_mult = c.attenuation / SOUND_NOMINAL_CLIP_DIST;
        ch.master_volume = 200;
        // Position (900, 900, 0) is about 1273 units away and would be silent for entity 9. The
        // full 200 on both sides comes from the entity match alone.
        ch.entity = c.entity;
        S_SpatialiseChannel(&ch);
        // The distance multiplier (attenuation / 1000) is not exact in floats: a volume may
        // come out one below the exact one.
        EXPECT_NEAR(ch.left_volume, c.left, 1);
        EXPECT_NEAR(ch.right_volume, c.right, 1);
    }
}

TEST_F(SoundChannels, SameEntityAndChannelReplacesChannelZeroNeverDoes)
{
    const Vector3 here = {0, 0, 0};
    // The second start finds the same entity and the same nonzero channel and takes over that
    // entry, which leaves one playing.
    S_StartSound(5, 1, tone, here, 1, 1);
    S_StartSound(5, 1, tone, here, 1, 1);
    ASSERT_EQ(Playing().size(), 1u);
    EXPECT_EQ(Playing()[0]->entity_channel, 1);

    // Channel 0 matches nothing, so both starts take fresh entries: 1 + 2 = 3.
    S_StartSound(5, 0, tone, here, 1, 1);
    S_StartSound(5, 0, tone, here, 1, 1);
    EXPECT_EQ(Playing().size(), 3u);

    // Channel -1 takes any channel of the entity.
    S_StartSound(5, -1, hum, here, 1, 1);
    EXPECT_EQ(Playing().size(), 3u);

    // Just one entry ends, although three belong to entity 5, so the count goes from 3 to 2.
    S_StopEntitySound(5, -1);
    EXPECT_EQ(Playing().size(), 2u);

    // Channels the server cannot name are refused.
    S_StartSound(6, 8, tone, here, 1, 1);
    S_StartSound(6, -2, tone, here, 1, 1);
    EXPECT_EQ(Playing().size(), 2u);
}

TEST_F(SoundChannels, AllBusyTakesTheOneNearestItsEndButNotThePlayersOwn)
{
    // Every dynamic entry is busy and has its own entity, none of them 9 or VIEW_ENTITY, so the
    // choice cannot come from a free entry or a matching entity.
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        sound_channels[i].sound = tone;
        sound_channels[i].entity = 100 + i;
        sound_channels[i].end = 5000 + i;
    }
    sound_channels[77].end = 4000;
    // This entry ends first of all. Giving it to the view entity makes the ownership rule decide,
    // not the end time.
    sound_channels[90].end = 3000;
    sound_channels[90].entity = VIEW_ENTITY;
    EXPECT_EQ(S_ChooseChannel(9, 0), &sound_channels[77]) << "a monster does not cut the player's sound";
    EXPECT_EQ(sound_channels[77].sound, nullptr) << "the chosen channel is released";
    // Entry 77 has no sound by now, yet 90 is expected. The end times decide, 3000 before 4000,
    // and a null sound gives no preference.
    EXPECT_EQ(S_ChooseChannel(VIEW_ENTITY, 0), &sound_channels[90]) << "the player may cut its own";

    // Both earlier calls released an entry, so the sounds are filled in again. With all entries
    // owned by the view entity, another entity gets a null pointer, which callers have to handle.
    for (int i = FIRST_DYNAMIC_CHANNEL; i < FIRST_STATIC_CHANNEL; i++) {
        sound_channels[i].sound = tone;
        sound_channels[i].entity = VIEW_ENTITY;
    }
    EXPECT_EQ(S_ChooseChannel(9, 0), nullptr);
}

TEST_F(SoundChannels, CopiesStartedTogetherDoNotPhase)
{
    // A fixed seed makes the random start offset the same on every run, which keeps the check for
    // a nonzero offset stable.
    Rng_Seed(7);
    Cmd_RunLine("play tone", CMDORIGIN_LOCAL);
    Cmd_RunLine("play tone.wav", CMDORIGIN_LOCAL);
    const auto playing = Playing();
    ASSERT_EQ(playing.size(), 2u);
    // Either entry may hold the undelayed copy, so the two are told apart by position. Each play
    // command uses the next entity number, which keeps the second from replacing the first.
    SoundChannel* first = playing[0]->position == 0 ? playing[0] : playing[1];
    SoundChannel* second = first == playing[0] ? playing[1] : playing[0];
    EXPECT_EQ(first->entity, SOUND_PLAY_FIRST_ENTITY);
    EXPECT_EQ(second->entity, SOUND_PLAY_FIRST_ENTITY + 1);
    EXPECT_EQ(first->position, 0);
    EXPECT_GT(second->position, 0);
    // 2205 samples are a tenth of a second at 22050 Hz, the upper bound of the skip.
    EXPECT_LT(second->position, 2205);
    EXPECT_EQ(second->end, 22050 - second->position) << "the end moves with the skipped samples";
    EXPECT_EQ(first->left_volume, 255);
}

TEST_F(SoundChannels, StaticSoundsUpToTheLimitThenAMessage)
{
    const Vector3 here = {0, 0, 0};
    Core_ClearConsole();
    S_StartStaticSound(tone, here, 255, 1);
    EXPECT_NE(Core_ConsoleText().find("Sound tone.wav not looped"), std::string::npos);
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL].sound, nullptr);
    EXPECT_EQ(total_channels, FIRST_STATIC_CHANNEL + 1) << "the channel is used up all the same";

    // The loop ends because each call uses up a channel. Once the limit is reached, the further
    // call below leaves total_channels unchanged.
    while (total_channels < MAX_CHANNELS)
        S_StartStaticSound(hum, here, 255, 1);
    EXPECT_EQ(sound_channels[MAX_CHANNELS - 1].sound, hum);
    Core_ClearConsole();
    S_StartStaticSound(hum, here, 255, 1);
    EXPECT_NE(Core_ConsoleText().find("total_channels == MAX_CHANNELS"), std::string::npos);
    EXPECT_EQ(total_channels, MAX_CHANNELS);
}

TEST_F(SoundChannels, EqualStaticSoundsMergeIntoOneVoice)
{
    const Vector3 ahead = {320, 0, 0};
    const Vector3 right = {0, -320, 0};
    S_StartStaticSound(hum, ahead, 200, 1);
    S_StartStaticSound(tone, ahead, 200, 1);  // not looped: takes a channel, plays nothing
    S_StartStaticSound(hum, right, 200, 1);
    S_StartStaticSound(hum, ahead, 200, 1);
    // What each one alone is heard at.
    int left[4], right_side[4];
    // Spatialising writes the volumes into the channel, so it runs on copies and the real entries
    // stay untouched until S_FrameUpdate. Index 1 is the refused tone, which is why the sums below
    // leave it out.
    for (int i = 0; i < 4; i++) {
        SoundChannel copy = sound_channels[FIRST_STATIC_CHANNEL + i];
        S_SpatialiseChannel(&copy);
        left[i] = copy.left_volume;
        right_side[i] = copy.right_volume;
    }
    ASSERT_EQ(left[2], 0) << "the one on the right is heard on the right only";
    ASSERT_GT(right_side[2], right_side[0]);
    S_FrameUpdate({0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1});
    SoundChannel* first = &sound_channels[FIRST_STATIC_CHANNEL];
    EXPECT_EQ(first->left_volume, left[0] + left[2] + left[3]);
    EXPECT_EQ(first->right_volume, right_side[0] + right_side[2] + right_side[3]);
    // The merged entries are silenced, otherwise their share would be heard twice.
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL + 2].left_volume, 0);
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL + 2].right_volume, 0);
    EXPECT_EQ(sound_channels[FIRST_STATIC_CHANNEL + 3].right_volume, 0);
}

TEST_F(SoundChannels, SoundListShowsWhatIsResident)
{
    Core_ClearConsole();
    Cmd_RunLine("soundlist", CMDORIGIN_LOCAL);
    const std::string text = Core_ConsoleText();
    // Sizes are in bytes: 22050 samples of 2 bytes give 44100, and 4000 give 8000. The L marks a
    // looped sound.
    EXPECT_NE(text.find(" (16b)  44100 : tone.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("L(16b)   8000 : hum.wav"), std::string::npos) << text;
    Cache_Free(&tone->cache);
    Core_ClearConsole();
    Cmd_RunLine("soundlist", CMDORIGIN_LOCAL);
    EXPECT_EQ(Core_ConsoleText().find("tone.wav"), std::string::npos) << "an evicted sound is not listed";
    EXPECT_NE(Core_ConsoleText().find("Total resident: 8000"), std::string::npos) << Core_ConsoleText();
}

TEST_F(SoundChannels, AmbientSoundsFadeTowardTheLeafLevel)
{
    // A world of two leaves split at x = 0: water ahead (ambient level 200 on channel 0),
    // dry land behind.
    static BrushPlane plane{};
    plane.normal = {1, 0, 0};
    plane.type = 0;
    plane.dist = 0;
    static BrushLeaf water{}, land{};
    water.contents = -3;
    water.ambient_sound_level[0] = 200;
    water.ambient_sound_level[1] = 5;  // below the audible floor
    land.contents = -1;
    static BrushNode node{};
    node.plane = &plane;
    // Child 0 is the side the plane's normal points to, so x = 64 lands in the water and x = -64
    // on land.
    node.children[0] = reinterpret_cast<BrushNode*>(&water);
    node.children[1] = reinterpret_cast<BrushNode*>(&land);
    static ModelRecord world{};
    world.nodes = &node;
    cl.worldmodel = &world;
    WriteSound("ambience/water1.wav", Kit_MakeWav(ConstantSound(4000, 1000, 22050, 2, 0)));
    ambient_sfx[0] = S_PreloadSound("ambience/water1.wav");

    host_delta = 0.05;  // ambient_fade 100 a second: 5 a frame
    const Vector3 forward = {1, 0, 0}, right = {0, -1, 0}, up = {0, 0, 1};
    std::vector<int> levels;
    // Twelve steps of 5 reach 60; the last two frames show that the level stops there.
    for (int frame = 0; frame < 14; frame++) {
        S_FrameUpdate({64, 0, 0}, forward, right, up);
        levels.push_back(sound_channels[0].master_volume);
    }
    // ambient_level 0.3 x 200 = 60.
    EXPECT_EQ(levels, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 60, 60}));
    EXPECT_EQ(sound_channels[0].left_volume, 60);
    // 0.3 x 5 = 1.5 is too quiet to count, so this channel never starts to rise.
    EXPECT_EQ(sound_channels[1].master_volume, 0);
    S_FrameUpdate({-64, 0, 0}, forward, right, up);
    EXPECT_EQ(sound_channels[0].master_volume, 55) << "leaving the water fades out";
    cl.worldmodel = nullptr;
}

}  // namespace
