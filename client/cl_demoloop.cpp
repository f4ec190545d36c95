// The demo loop: the step to the next demo of the "startdemos" list. It reads and writes only
// the connection record and queues the "playdemo" command, so that the menus and the host can
// step the loop without reaching the connection code.
// Depends on: the client records, the command buffer, the console, the screen layer (loading
// plaque).
#include "client/cl_demoloop.h"

#include <cstdio>

#include "client/client_state.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "render/gl_screen.h"

void CL_PlayNextDemo()
{
    if (client_conn.demo_loop_index == -1)
        return;
    SCR_ShowLoadingPlaque();
    // The index is tested before the slot is read: after the last slot it is MAX_DEMOS.
    if (client_conn.demo_loop_index < 0 || client_conn.demo_loop_index >= MAX_DEMOS ||
        !client_conn.demos[client_conn.demo_loop_index][0]) {
        client_conn.demo_loop_index = 0;
        if (!client_conn.demos[0][0]) {
            Console_Printf("No demos listed with startdemos\n");
            client_conn.demo_loop_index = -1;
            return;
        }
    }
    char text[MAX_DEMONAME + 16];
    snprintf(text, sizeof text, "playdemo %.*s\n", MAX_DEMONAME - 1, client_conn.demos[client_conn.demo_loop_index]);
    Cbuf_PrependText(text);
    client_conn.demo_loop_index++;
}
