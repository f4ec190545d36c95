// The renderer's calls up: the engine fills every entry (an entry it forgot would silently drop
// a screen layer, the window's keys or the effects' entities), and an empty table leaves the
// renderer's steps harmless.
#include "render/render_hooks.h"

#include "client/client_state.h"
#include "host/engine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The table holds only function pointers; each is read by its own byte copy.
bool EveryEntryFilled(const RenderHooks& hooks, size_t* first_empty)
{
    using Entry = void (*)();
    static_assert(sizeof(RenderHooks) % sizeof(Entry) == 0);
    const size_t count = sizeof(RenderHooks) / sizeof(Entry);
    for (size_t i = 0; i < count; i++) {
        Entry entry;
        memcpy(&entry, reinterpret_cast<const unsigned char*>(&hooks) + i * sizeof entry,
               sizeof entry);
        if (!entry) {
            *first_empty = i;
            return false;
        }
    }
    return true;
}

TEST(RenderHooks, TheEngineFillsEveryEntry)
{
    render_hooks = {};
    Host_InstallHooks();
    size_t empty = 0;
    EXPECT_TRUE(EveryEntryFilled(render_hooks, &empty)) << "entry " << empty << " left empty";
}

TEST(RenderHooks, EmptyEntriesAnswerNothing)
{
    const RenderHooks saved = render_hooks;
    render_hooks = {};
    EXPECT_EQ(CallUp(render_hooks.claim_dynamic_light, 7), nullptr);
    EXPECT_EQ(CallUp(render_hooks.add_temp_entity), nullptr);
    EXPECT_NO_FATAL_FAILURE(CallUp(render_hooks.key_event, 13, 1));
    render_hooks = saved;
    // Filled, the same call reaches the client's pool.
    DynamicLight* light = CallUp(render_hooks.claim_dynamic_light, 7);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->key, 7);
    memset(dynamic_lights, 0, sizeof dynamic_lights);
}

} // namespace
