// The client's per-frame work: button fractions, the movement message bytes in both angle
// encodings, temporary-entity payloads, interpolation between messages, dynamic-light claims
// and box traces through the client's own box hull.
#include "tests/client/client_fixture.h"

#include "client/cl_input.h"
#include "client/cl_tent.h"
#include "client/cl_trace.h"
#include "render/gl_model.h"
#include "render/gl_rmisc.h"
#include "server/server.h"

using namespace client_test;

namespace {

// Checks the client's frame work by setting its global state directly or delivering encoded
// messages, calling one step and comparing the globals afterwards. Input tests go from button
// state to the exact bytes of the movement message, while temporary-entity tests parse a payload
// and count the lights, beams and emitters it leaves. The interpolation tests set the two latest
// message times, where index 0 is the newer, and read back the fraction, the clock and the entity
// positions. Since this state is global and outlives a test, the tests start the client afresh or
// reset what they depend on.
struct FractionCase {
    int state;
    float fraction;
};

TEST(ClientInput, ButtonFractionOfTheFrame)
{
    // BUTTON_DOWN is the state at the end of the frame, and the other two bits record changes
    // within it. Pressed and still held counts as half the frame, a tap as a quarter, and let go
    // then pressed again as three quarters.
    const FractionCase cases[] = {
        {BUTTON_DOWN, 1},
        {0, 0},
        {BUTTON_PRESSED | BUTTON_DOWN, 0.5f},
        {BUTTON_PRESSED, 0},
        {BUTTON_RELEASED, 0},
        {BUTTON_RELEASED | BUTTON_DOWN, 0},
        {BUTTON_PRESSED | BUTTON_RELEASED | BUTTON_DOWN, 0.75f},
        {BUTTON_PRESSED | BUTTON_RELEASED, 0.25f},
    };
    for (const FractionCase& c : cases) {
        SCOPED_TRACE(c.state);
        InputButton button = {{0, 0}, c.state};
        EXPECT_FLOAT_EQ(CL_ButtonFraction(&button), c.fraction);
        EXPECT_EQ(button.state, c.state & BUTTON_DOWN);  // the frame bits are used up
    }
}

TEST(ClientInput, KeysHoldAndReleaseButtons)
{
    StartClient();
    InputButton button = {};
    // The button code reads the key number from the tokenized command, so each press or release
    // needs its own Cmd_Tokenize first.
    Cmd_Tokenize("+forward 5");
    CL_ButtonPress(&button);
    Cmd_Tokenize("+forward 6");
    CL_ButtonPress(&button);
    Core_ClearConsole();
    Cmd_Tokenize("+forward 7");
    // A button remembers two keys at most; the third, key 7, must leave both slots as they were.
    CL_ButtonPress(&button);
    EXPECT_EQ(button.down[0], 5);
    EXPECT_EQ(button.down[1], 6);
    Cmd_Tokenize("-forward 5");
    CL_ButtonRelease(&button);
    EXPECT_TRUE(button.state & BUTTON_DOWN);  // key 6 still holds it
    // A release without a key number lets go of the button whatever keys hold it: both slots are
    // emptied and the state is exactly BUTTON_RELEASED, with no down or pressed bit left.
    Cmd_Tokenize("-forward");
    CL_ButtonRelease(&button);
    EXPECT_EQ(button.state, BUTTON_RELEASED);
    EXPECT_EQ(button.down[1], 0);
}

// Encodes one movement message and returns a copy of the bytes used. The impaim value stays set
// after the call, so the test puts it back to 0 at its end.
std::vector<uint8_t> MoveBytes(float impaim_value, const MoveCommand& cmd)
{
    impaim.value = impaim_value;
    uint8_t data[CL_MOVE_MESSAGE_SIZE];
    MessageBuffer out = {0, 0, data, sizeof data, 0};
    CL_WriteMoveMessage(&cmd, &out);
    return {data, data + out.cursize};
}

TEST(ClientInput, MoveMessageBytesInBothAngleEncodings)
{
    StartClient();
    cl.mtime[0] = 1.5;
    cl.viewangles = {10, 90, 0};
    const MoveCommand cmd = {{0, 0, 0}, 200.7f, -350.9f, 100000.0f};

    in_attack.state = BUTTON_PRESSED;  // tapped and let go within the frame
    // Wider than a byte on purpose: only the low byte, 0x0a, goes into the message.
    in_impulse = 0x10a;
    // The time 1.5 goes out as a four-byte float, low byte first. Angles become 256ths of a turn,
    // so 10 degrees is 7.1, cut to 7, and 90 is 64. Speeds become shorts with the fraction cut
    // off: 200.7 gives 200 (C8 00), -350.9 gives -350 (A2 FE), and 100000 is held at 32767 (FF
    // 7F). The last two bytes are the buttons and the impulse.
    const std::vector<uint8_t> byte_angles = {clc_movement, 0x00, 0x00, 0xC0, 0x3F, 7, 64, 0,
                                              0xC8, 0x00, 0xA2, 0xFE, 0xFF, 0x7F, 1, 0x0a};
    EXPECT_EQ(MoveBytes(0, cmd), byte_angles);
    // Writing the message uses up the impulse and the attack press, so the second message below
    // carries neither.
    EXPECT_EQ(in_impulse, 0);
    EXPECT_EQ(in_attack.state & BUTTON_PRESSED, 0);

    in_jump.state = BUTTON_DOWN;
    // Each angle is now a whole float: 10 is 00 00 20 41 and 90 is 00 00 B4 42. The button byte is
    // 2 for jump alone, and the impulse byte is 0.
    const std::vector<uint8_t> float_angles = {clc_movement, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x20, 0x41,
                                               0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0x00, 0x00, 0xC8, 0x00,
                                               0xA2, 0xFE, 0xFF, 0x7F, 2, 0};
    EXPECT_EQ(MoveBytes(1, cmd), float_angles);
    in_jump.state = 0;
    impaim.value = 0;
}

struct TempEntityCase {
    const char* name;
    TempEntityMsg te;
    int lights;    // dynamic lights claimed
    int beams;     // beam slots in use
    int emitters;  // emitters running
};

// A light counts as claimed when its radius is above zero; its die time is not looked at.
int CountLights()
{
    int n = 0;
    for (const DynamicLight& light : dynamic_lights)
        n += light.radius > 0;
    return n;
}

// A beam slot is in use exactly when it has a model.
int CountBeams()
{
    int n = 0;
    for (const BeamRecord& beam : client_beams)
        n += beam.model != nullptr;
    return n;
}

int CountEmitters()
{
    int n = 0;
    for (const StaticFxEmitter& emitter : staticfx_emitters)
        n += emitter.active;
    return n;
}

// Each payload is read to its last byte (a trailing nop must still be parsed) and leaves the
// lights, beams and emitters its type makes.
TEST(ClientTempEntities, PayloadsAreReadWholeAndMakeTheirEffects)
{
    // Gives both points real coordinates, so that types that send one point and types that send
    // two can share the same starting record.
    auto te = [](int type) {
        TempEntityMsg m = {};
        m.type = type;
        m.points[0] = {8, 16, 24};
        m.points[1] = {64, 16, 24};
        return m;
    };
    TempEntityMsg staticfx = te(TE_STATICFX);
    staticfx.version = 1;
    staticfx.bytes[0] = 1;
    staticfx.bytes[1] = 2;
    staticfx.bytes[2] = 3;
    staticfx.bytes[3] = 50;
    TempEntityMsg named = te(TE_MODELBEAM);
    named.entity = 4;
    // The path climbs out of the game directory, so the beam must be dropped, yet its payload
    // still has to be read to the end.
    snprintf(named.model, sizeof named.model, "../outside.mdl");
    TempEntityMsg spray = te(TE_PARTSPRAY);
    for (int i = 0; i < 6; i++)
        spray.bytes[i] = i + 1;
    const TempEntityCase cases[] = {
        {"nail hit", te(TE_NAILHIT), 0, 0, 0},
        {"big blast", te(TE_BIGBLAST), 1, 0, 0},
        {"purple blast", te(TE_PURPLEBLAST), 1, 0, 0},
        {"colour blast", te(TE_COLORBLAST), 1, 0, 0},
        {"rain box", te(TE_RAINBOX), 0, 0, 0},
        {"spiral line", te(TE_SPIRALLINE), 0, 0, 0},
        {"particle spray", spray, 0, 0, 0},
        {"smoke blast", te(TE_SMOKEBLAST), 1, 0, 0},
        {"spark blast", te(TE_SPARKBLAST), 1, 0, 0},
        {"named beam with a path outside the game is dropped", named, 0, 0, 0},
        {"StaticFX", staticfx, 0, 0, 1},
        {"puff burst", te(TE_PARTBURST), 0, 0, 0},
    };
    for (const TempEntityCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartClient();
        // The counters scan whole tables, so a beam or emitter left by an earlier case would be
        // counted in this one.
        memset(client_beams, 0, sizeof client_beams);
        CL_ClearStaticFx();
        Message m;
        Proto_WriteTempEntity(&m.buf, c.te);
        SZ_PutByte(&m.buf, svc_nop);
        SZ_PutByte(&m.buf, svc_setpause);
        SZ_PutByte(&m.buf, 1);
        Deliver(m.bytes());
        ASSERT_EQ(ParseAndCatch(), "");
        EXPECT_EQ(cl.paused, 1);  // the command after the payload was read in step
        EXPECT_EQ(CountLights(), c.lights);
        EXPECT_EQ(CountBeams(), c.beams);
        EXPECT_EQ(CountEmitters(), c.emitters);
    }
}

TEST(ClientTempEntities, StaticFxDieModes)
{
    struct Case {
        int die_mode;
        int intensity_percent;
        int duration;
        int frames_alive;  // frames of 0.1 s it is still running after
    };
    // Mode 2 runs for its duration: 3 s at 0.1 s a frame is 30 frames. Mode 1 outlives its 1 s and
    // is still running when the loop stops at 100, mode 5 is gone after the first frame, and mode
    // 4 at 35 per cent ends after 2 frames, long before its 3 s are up.
    const Case cases[] = {{5, 100, 3, 0}, {4, 35, 3, 2}, {2, 100, 3, 30}, {1, 100, 1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.die_mode);
        StartClient();
        if (!Cvar_Lookup(r_staticfx.name))
            Cvar_RegisterVariable(&r_staticfx);  // the renderer set-up's
        CL_ClearStaticFx();
        cl.time = 10;
        TempEntityMsg te = {};
        te.type = TE_STATICFX;
        te.version = 1;
        te.bytes[0] = 3;  // an emitter that spawns nothing
        te.bytes[1] = c.die_mode;
        te.bytes[2] = c.duration;
        te.bytes[3] = c.intensity_percent;
        Message m;
        Proto_WriteTempEntity(&m.buf, te);
        Deliver(m.bytes());
        ASSERT_EQ(ParseAndCatch(), "");
        int alive = 0;
        for (int frame = 0; frame < 100 && CountEmitters(); frame++) {
            // The clock has to move before the emitters run, because they are not given the time
            // but read it from the client state.
            cl.time += 0.1;
            CL_RunStaticFx();
            // There is a single emitter, so this adds 1 for each frame it survives and 0 for the
            // frame that ends it.
            alive += CountEmitters();
        }
        EXPECT_EQ(alive, c.frames_alive);
    }
}

// The second colour component tells the two paths apart: a fresh slot starts at 0.5, a slot found
// again by its key at 1. Either way the radius is back at 0, so a caller has to set it after every
// claim.
TEST(ClientLights, ClaimByKeyReusesTheSlot)
{
    StartClient();
    DynamicLight* first = CL_ClaimDynamicLight(7);
    EXPECT_FLOAT_EQ(first->colour[1], 0.5f);
    first->radius = 100;
    first->die = 5;
    DynamicLight* again = CL_ClaimDynamicLight(7);
    EXPECT_EQ(again, first);
    EXPECT_FLOAT_EQ(again->colour[1], 1);
    EXPECT_FLOAT_EQ(again->radius, 0);
}

// One pair of message times with the client clock, and the fraction and clock expected afterwards;
// the call may move the clock.
struct LerpCase {
    const char* name;
    double older, newer, time;
    float fraction;
    double time_after;
};

TEST(ClientRelink, InterpolationFraction)
{
    // The fraction is (time - older) / (newer - older), held to 0..1. With 1.0 and 1.5 the older
    // time counts as 1.4, so 1.45 gives 0.05 / 0.1 = 0.5. Being 0.0005 s outside the interval only
    // clamps the fraction, while 0.1 s or more also moves the clock to the nearer message.
    const LerpCase cases[] = {
        {"half way", 1.0, 1.1, 1.05, 0.5f, 1.05},
        {"interval above 0.1 s counts as 0.1 s", 1.0, 1.5, 1.45, 0.5f, 1.45},
        {"slightly early gives 0", 1.0, 1.1, 0.9995, 0, 0.9995},
        {"far too early is pulled up to the older message", 1.0, 1.1, 0.9, 0, 1.0},
        {"slightly late gives 1", 1.0, 1.1, 1.1005, 1, 1.1005},
        {"far too late is pulled back to the newest message", 1.0, 1.1, 1.3, 1, 1.1},
        {"one message only", 1.1, 1.1, 1.0, 1, 1.1},
    };
    for (const LerpCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartClient();
        cl.mtime[1] = c.older;
        cl.mtime[0] = c.newer;
        cl.time = c.time;
        EXPECT_NEAR(CL_InterpolationFraction(), c.fraction, 1e-4);
        EXPECT_NEAR(cl.time, c.time_after, 1e-9);
    }
}

TEST(ClientRelink, EntitiesSlideJumpAndLeaveTheViewOut)
{
    StartClient();
    // Static because the global entity table keeps pointing at it after the test has returned.
    static ModelRecord model = {};
    cl.mtime[1] = 1.0;
    cl.mtime[0] = 1.1;
    // Half way between the two messages, so a sliding entity should cover half its distance: 0 to
    // 50 gives 25.
    cl.time = 1.05;
    cl.viewentity = 1;
    cl.num_entities = 4;
    for (int n = 1; n < 4; n++) {
        client_entities[n].model = &model;
        // Equal to the newest message time, which marks the entity as part of that message.
        client_entities[n].msgtime = 1.1;
        client_entities[n].msg_origins[1] = {0, 0, 0};
        client_entities[n].msg_origins[0] = {50, 0, 0};
        client_entities[n].msg_angles[1] = {0, 350, 0};
        client_entities[n].msg_angles[0] = {0, 10, 0};
    }
    client_entities[3].msg_origins[0] = {150, 0, 0};  // more than 100 units: a jump
    CL_LinkFrameEntities();
    EXPECT_FLOAT_EQ(client_entities[2].origin.x, 25);
    EXPECT_FLOAT_EQ(client_entities[2].angles.y, 360);  // 350 turned the short way by 10
    EXPECT_FLOAT_EQ(client_entities[3].origin.x, 150);
    // Entities 2 and 3 remain. The count is asserted first because the next line reads the list.
    ASSERT_EQ(num_visible_entities, 2);  // entity 1 is the view
    EXPECT_EQ(visible_entities[0], &client_entities[2]);
}

// A 32-unit box at the origin traced by a point from each side, and a segment that starts
// inside it.
TEST(ClientTrace, BoxHullFromEachAxis)
{
    // The box traces below run through this hull, so it has to be built before the first of them.
    CL_BuildBoxHull();
    const Vector3 box_min = {-16, -16, -16}, box_max = {16, 16, 16}, zero = {0, 0, 0};
    struct Case {
        Vector3 start, end;
        float fraction;
        Vector3 normal;
    };
    // From 64 units out to the face at 16 is 48 units of the 128-unit path. The trace stops 1/32
    // unit short of the face, giving 47.96875 / 128, about 0.3748, and the normal points back
    // towards the start. The last line passes at y 40, misses the box, and keeps fraction 1 and a
    // zero normal.
    const Case cases[] = {
        {{-64, 0, 0}, {64, 0, 0}, (48 - 0.03125f) / 128, {-1, 0, 0}},
        {{64, 0, 0}, {-64, 0, 0}, (48 - 0.03125f) / 128, {1, 0, 0}},
        {{0, -64, 0}, {0, 64, 0}, (48 - 0.03125f) / 128, {0, -1, 0}},
        {{0, 64, 0}, {0, -64, 0}, (48 - 0.03125f) / 128, {0, 1, 0}},
        {{0, 0, -64}, {0, 0, 64}, (48 - 0.03125f) / 128, {0, 0, -1}},
        {{0, 0, 64}, {0, 0, -64}, (48 - 0.03125f) / 128, {0, 0, 1}},
        {{-64, 40, 0}, {64, 40, 0}, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TraceResult trace;
        // With no model given, the box bounds are what is hit; the zero vectors on either side of
        // the end points make the moving object a point.
        CL_TraceOneModel(&trace, nullptr, nullptr, zero, zero, box_min, box_max, c.start, zero, zero, c.end);
        EXPECT_NEAR(trace.fraction, c.fraction, 1e-5);
        for (int axis = 0; axis < 3; axis++)
            EXPECT_FLOAT_EQ(trace.plane_normal[axis], c.normal[axis]);
        EXPECT_FALSE(trace.startsolid);
    }
    TraceResult inside;
    CL_TraceOneModel(&inside, nullptr, nullptr, zero, zero, box_min, box_max, {0, 0, 0}, zero, zero, {64, 0, 0});
    EXPECT_TRUE(inside.startsolid);
    // A trace that starts inside does not get to move at all, even though this segment would leave
    // the box at x 16.
    EXPECT_FLOAT_EQ(inside.fraction, 0);
}

}  // namespace
