// The window layer's focus events: losing the keyboard focus comes as the inactive activation
// followed by a kill-focus event (the video driver minimises a full-screen window on it);
// gaining it comes as the activation alone. The system's own focus events are stood in for
// by SDL events pushed onto its queue, over the offscreen video driver.
#include "platform/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<PlatWindowEvent> TakeAll()
{
    std::vector<PlatWindowEvent> events;
    PlatWindowEvent event;
    while (Plat_WindowNextEvent(&event))
        events.push_back(event);
    return events;
}

void PushFocus(Uint8 change)
{
    SDL_Event in{};
    in.type = SDL_WINDOWEVENT;
    in.window.event = change;
    ASSERT_EQ(SDL_PushEvent(&in), 1);
}

TEST(WindowFocus, LosingTheFocusIsAnInactiveActivationThenAKillFocus)
{
    if (!Plat_WindowInit() || !Plat_WindowOpen("focus", 64, 64, false, false))
        GTEST_SKIP() << "no video here";
    TakeAll();

    PushFocus(SDL_WINDOWEVENT_FOCUS_LOST);
    std::vector<PlatWindowEvent> events = TakeAll();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PLATWIN_ACTIVATE);
    EXPECT_EQ(events[0].active, 0);
    EXPECT_EQ(events[1].kind, PLATWIN_KILLFOCUS);

    PushFocus(SDL_WINDOWEVENT_FOCUS_GAINED);
    events = TakeAll();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PLATWIN_ACTIVATE);
    EXPECT_EQ(events[0].active, 1);

    Plat_WindowClose();
    Plat_WindowShutdown();
}

}  // namespace
