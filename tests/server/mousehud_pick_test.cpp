// Mouse-HUD picking with the local client's own mouse: the buttons the key layer holds and
// the HUD cursor's position reach the server, so a picture entity under the cursor gets its
// hover and button events (touch and use with the event code and detail globals).
#include "tests/server/progs_fixture.h"

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"

namespace {

// Each event adds its detail (distinct bits) to a field of self, so a test reads back which
// events ran: touch into frags, use into armorvalue.
const char* const PROGRAM = R"(
.file "pick.kasm"
.function hud_touch()
.local float v
    GET self, frags, v
    ADD_F v, trace_inopen, v
    PUT self, frags, v
.end
.function hud_use()
.local float v
    GET self, armorvalue, v
    ADD_F v, trace_inopen, v
    PUT self, armorvalue, v
.end
)";

class MouseHudPick : public ProgsTest {
protected:
    Edict* hud = nullptr;

    void SetUp() override
    {
        ProgsTest::SetUp();
        Load(PROGRAM);
        CL_ConnectLocalMouse();
        hud = EDICT_NUM(1);
        pr_sysglobals->self = EDICT_TO_PROG(hud);
        EntityFields* f = ED_Fields(hud);
        f->origin = {100, 50, 0};
        f->absmax = {40, 20, 0};  // the box runs from the origin to origin + absmax
        f->touch = Function("hud_touch");
        f->use = Function("hud_use");
        Keys_HandleKey(K_MOUSE1, 0);
        Keys_HandleKey(K_MOUSE2, 0);
    }
    void TearDown() override
    {
        sv_local_mouse = {nullptr, nullptr};
        Keys_HandleKey(K_MOUSE1, 0);
        Keys_HandleKey(K_MOUSE2, 0);
    }

    void Step(int x, int y)
    {
        mouse_cursor_pos = {x, y};
        SV_MouseHudPick(hud);
    }
    int State() const { return int(ED_Fields(hud)->button0); }
    float Touched() const { return ED_Fields(hud)->frags; }
    float Used() const { return ED_Fields(hud)->armorvalue; }
};

TEST_F(MouseHudPick, TheCursorOverAPictureHoversAndTheFirstButtonClicksIt)
{
    Step(10, 10);  // elsewhere: nothing
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Touched(), 0);

    Step(120, 60);  // over it: hover (touch 1, 1) and the every-frame "up" (use 8, 4)
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(Touched(), 1);
    EXPECT_EQ(Used(), 4);

    Keys_HandleKey(K_MOUSE1, 1);
    Step(120, 60);  // pressed: use (2, 2)
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(Used(), 4 + 2);
    Step(121, 61);  // held: nothing new
    EXPECT_EQ(Used(), 4 + 2);

    Keys_HandleKey(K_MOUSE1, 0);
    Step(121, 61);  // released over it: up (8, 4) and the click (2, 8)
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(Used(), 4 + 2 + 4 + 8);
    EXPECT_EQ(Touched(), 1) << "the hover runs once";

    Step(300, 200);  // away: the pointer leaves (touch 1, 256)
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Touched(), 1 + 256);
}

TEST_F(MouseHudPick, TheSecondButtonHasItsOwnPressAndRelease)
{
    Step(110, 55);
    const float before = Used();
    Keys_HandleKey(K_MOUSE2, 1);
    Step(110, 55);  // the first button's every-frame up (8, 4), then the press (4, 32)
    EXPECT_EQ(State(), 1 | 4);
    EXPECT_EQ(Used(), before + 4 + 32);
    Keys_HandleKey(K_MOUSE2, 0);
    Step(110, 55);  // up (8, 4) again, then the release (4, 64)
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(Used(), before + 4 + 32 + 4 + 64);
}

TEST_F(MouseHudPick, WithoutALocalClientNoButtonIsHeldAndThePointerStaysAtTheCorner)
{
    sv_local_mouse = {nullptr, nullptr};
    sv_mousehud_x = sv_mousehud_y = 0;
    Keys_HandleKey(K_MOUSE1, 1);
    Step(120, 60);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Touched(), 0);
    EXPECT_EQ(Used(), 0);
}

}  // namespace
