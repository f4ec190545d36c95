// Screen layer: the frame in its fixed order, the view rectangle, the console slide, icons and
// the frame-rate counter, the loading plaque and the screenshots.
#include "render/gl_screen.h"

#include "client/client_state.h"
#include "common/local_client.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "platform/files.h"
#include "render/draw.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/vid.h"
#include "server/server.h"
#include "sound/sound.h"

#include <GL/gl.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <png.h>
#include <vector>

// SCR_SetConsoleHeight recomputes this on each frame that isn't a plaque frame. It stays 1 until
// there is a world model and the sign-on has reached stage 4.
int console_fullscreen = 1;
int scr_statusbar_lines = 0;
ScreenViewRect scr_vrect = {0, 0, 0, 0, 90, 90};
// A request flag: setting it to 1 makes the next drawn frame recompute the view rectangle, and
// SCR_ComputeViewRect clears it.
int scr_recalc_view = 1;
float scr_con_current = 0;
float scr_conlines = 0;
// While this is set, SCR_RefreshScreen returns without drawing, so the last frame stays up.
// scr_drawloading is 1 only during the single refresh that draws the plaque.
int scr_disabled_for_loading = 0;
int scr_drawloading = 0;
double scr_disabled_time = 0;
int scr_initialized = 0;

char scr_fps_text[16] = "";
int scr_fps_count = 1;
int scr_fps_mean = 0, scr_fps_lowest = 1000, scr_fps_highest = 0;
// Measured on the client's clock (cl.time), whereas fps_previous_clock holds real seconds from the
// system clock. The two must not be mixed.
static double fps_next_update = 0;
static double fps_previous_clock = 0;
// The highest and lowest rates are only kept once this many frames were counted.
constexpr int FPS_SETTLE_FRAMES = 200;
constexpr int FPS_LOWEST_UNSET = 1000;

ConsoleVar scr_fov = {"fov", "90"};
ConsoleVar scr_viewsize = {"viewsize", "100", CVAR_FLAG_ARCHIVE};
ConsoleVar scr_conspeed = {"scr_conspeed", "900"};
static ConsoleVar scr_showram = {"showram", "1"};
ConsoleVar scr_showturtle = {"showturtle", "0"};
ConsoleVar scr_showpause = {"showpause", "1"};
ConsoleVar gl_triplebuffer = {"gl_triplebuffer", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar brightness = {"brightness", "1.0", CVAR_FLAG_ARCHIVE};
ConsoleVar dbrightness = {"dbrightness", "0"};

static PicRecord* scr_ram = nullptr;
static PicRecord* scr_net = nullptr;
static PicRecord* scr_turtle = nullptr;
// No allowed fov or view size is negative, so the first drawn frame sees a change and computes the
// rectangle.
static float old_fov = -1, old_viewsize = -1;
static int turtle_count = 0;

// The plaque is taken down after this long without the level finishing its load.
constexpr double LOADING_PLAQUE_TIMEOUT = 60.0;
constexpr float MIN_VIEWSIZE = 30, MAX_VIEWSIZE = 120;
constexpr float MIN_FOV = 10, MAX_FOV = 170;

// ---------------------------------------------------------------------------------------------
// View rectangle.

float SCR_FovForAspect(float fov_x, float width, float height)
{
    if (fov_x < 1 || fov_x > 179)
        SysWin_FatalError("Bad fov: %f", fov_x);
    // x is the distance to the projection plane, in pixels. For 640 x 480 at 90 degrees, tan(45)
    // is 1, so x is 640 and the vertical angle is 2 * atan(480 / 640), about 73.7 degrees. The
    // range check above keeps the tangent away from 0 and from its pole at 180 degrees.
    const double x = width / tan(fov_x / 360.0 * M_PI);
    return static_cast<float>(atan(height / x) * 360.0 / M_PI);
}

// Brings the cvars into range, then derives the rectangle and copies it to r_viewdef, so it has to
// run before the 3-D view is rendered. At view size 50 on a 640 x 480 screen the view is 320 x 240
// at (160, 120).
void SCR_ComputeViewRect(int screen_width, int screen_height)
{
    scr_recalc_view = 0;
    if (scr_viewsize.value < MIN_VIEWSIZE)
        Cvar_Set("viewsize", "30");
    if (scr_viewsize.value > MAX_VIEWSIZE)
        Cvar_Set("viewsize", "120");
    if (scr_fov.value < MIN_FOV)
        Cvar_Set("fov", "10");
    if (scr_fov.value > MAX_FOV)
        Cvar_Set("fov", "170");

    // An intermission counts as size 120, which leaves no status bar. Otherwise sizes below 110
    // keep 48 lines, 110 up to 120 keep 24, and 120 keeps none.
    const float lines_size = cl.intermission ? 120 : scr_viewsize.value;
    scr_statusbar_lines = lines_size >= 120 ? 0 : lines_size >= 110 ? 24 : 48;
    // Sizes above 100 only take away status bar lines; the view itself stops growing at the whole
    // screen. The status bar's lines are not subtracted from the view's height.
    float size = scr_viewsize.value;
    if (size >= 100 || cl.intermission) {
        size = 100;
        if (cl.intermission)
            scr_statusbar_lines = 0;
    }
    const bool full = size >= 100;
    scr_vrect.width = static_cast<int>(screen_width * size / 100);
    scr_vrect.height = static_cast<int>(screen_height * size / 100);
    if (scr_vrect.height > screen_height)
        scr_vrect.height = screen_height;
    scr_vrect.x = (screen_width - scr_vrect.width) / 2;
    scr_vrect.y = full ? 0 : (screen_height - scr_vrect.height) / 2;
    scr_vrect.fov_x = scr_fov.value;
    scr_vrect.fov_y = SCR_FovForAspect(scr_vrect.fov_x, static_cast<float>(scr_vrect.width),
                                       static_cast<float>(scr_vrect.height));

    // The renderer's copy has to follow scr_vrect field by field, or the 3-D view and the border
    // around it would disagree.
    r_viewdef.vrect_x = scr_vrect.x;
    r_viewdef.vrect_y = scr_vrect.y;
    r_viewdef.vrect_width = scr_vrect.width;
    r_viewdef.vrect_height = scr_vrect.height;
    r_viewdef.fov_x = scr_vrect.fov_x;
    r_viewdef.fov_y = scr_vrect.fov_y;
}

// Steps past the limits are allowed here: 120 becomes 130, and SCR_ComputeViewRect sets it back to
// 120 on the next drawn frame.
void SCR_SizeUp_f()
{
    Cvar_SetNumber("viewsize", scr_viewsize.value + 10);
    scr_recalc_view = 1;
}

void SCR_SizeDown_f()
{
    Cvar_SetNumber("viewsize", scr_viewsize.value - 10);
    scr_recalc_view = 1;
}

// The side strips run the full height while the top and bottom strips span only the view's width,
// so no area is tiled twice. A full-screen view has x and y at 0 and draws nothing.
void SCR_FillViewBorder(int screen_width, int screen_height)
{
    const ScreenViewRect& v = scr_vrect;
    if (v.x > 0) {
        Draw_TileRect(0, 0, v.x, screen_height);
        Draw_TileRect(v.x + v.width, 0, screen_width - v.x - v.width, screen_height);
    }
    if (v.y > 0) {
        Draw_TileRect(v.x, 0, v.width, v.y);
        Draw_TileRect(v.x, v.y + v.height, v.width, screen_height - v.y - v.height);
    }
}

// ---------------------------------------------------------------------------------------------
// Console.

void SCR_SetConsoleHeight(int screen_height)
{
    Console_Reflow();
    if (scr_drawloading)
        return;
    // Without a world to show, the console covers the whole screen at once, with no slide.
    console_fullscreen = !(cl.worldmodel && client_conn.signon == 4);
    if (console_fullscreen) {
        scr_conlines = static_cast<float>(screen_height);
        scr_con_current = scr_conlines;
    } else {
        // The target is half the screen while the console has the keys, and 0 otherwise.
        scr_conlines = key_dest == KEYDEST_CONSOLE ? static_cast<float>(screen_height / 2) : 0;
        // A fixed step per frame, whatever the frame's length.
        if (scr_conlines < scr_con_current) {
            // The step may overshoot, so it is cut back to the target. With the default speed of
            // 900 and a 480-line screen, opening goes from 0 to 900 and is cut to 240, all in one
            // frame.
            scr_con_current -= scr_conspeed.value;
            if (scr_conlines > scr_con_current)
                scr_con_current = scr_conlines;
        } else if (scr_conlines > scr_con_current) {
            scr_con_current += scr_conspeed.value;
            if (scr_conlines < scr_con_current)
                scr_con_current = scr_conlines;
        }
    }
    console_notify_height = 0;
}

// Notify lines appear only while the console is fully up and the keys go to the game or to chat,
// so they stay out of a menu.
void SCR_DrawConsoleLayer()
{
    if (scr_con_current != 0) {
        if (console_ready)
            Console_Draw(static_cast<int>(scr_con_current), 1);
    } else if (key_dest == KEYDEST_GAME || key_dest == KEYDEST_CHAT || key_dest == KEYDEST_CHAT_CONSOLE) {
        Console_DrawNotify();
    }
}

// ---------------------------------------------------------------------------------------------
// Icons and counters.

void SCR_DrawTurtle()
{
    if (!scr_showturtle.value)
        return;
    // A frame shorter than a tenth of a second ends the run. The icon therefore needs three slow
    // frames in a row and vanishes with the first fast one.
    if (host_delta < 0.1) {
        turtle_count = 0;
        return;
    }
    turtle_count++;
    if (turtle_count < 3)
        return;
    if (scr_turtle)
        Draw_Picture(scr_vrect.x, scr_vrect.y, scr_turtle);
}

void SCR_DrawNetIcon()
{
    // Shown once 0.3 seconds have passed since the last server message. Demo playback is excluded
    // below, as no live connection feeds it.
    if (host_clock - cl.last_received_message < 0.3)
        return;
    if (client_conn.playback)
        return;
    if (scr_net)
        Draw_Picture(scr_vrect.x + 64, scr_vrect.y, scr_net);
}

void SCR_DrawPause(int screen_width, int screen_height)
{
    if (!scr_showpause.value || !cl.paused)
        return;
    PicRecord* pic = Draw_CachePic("gfx/pause.lmp");
    // Centred in the area above the bottom 48 lines, whatever the current status bar height is.
    if (pic)
        Draw_Picture((screen_width - pic->width) / 2, (screen_height - 48 - pic->height) / 2, pic);
}

// With the count at 0, the next SCR_DrawFrameRate starts the mean afresh from its own rate. It
// also clears the highest and lowest, which stay cleared until FPS_SETTLE_FRAMES is reached.
void SCR_ResetFpsCount()
{
    scr_fps_count = 0;
}

void SCR_DrawFrameRate(int screen_width)
{
    // cl.time can drop back, for example on a new level. Without this the text would stay frozen
    // until the clock had caught up with the old deadline.
    if (fps_next_update > cl.time + 1)
        fps_next_update = cl.time + 0.1;
    const double now = SysWin_ClockSeconds();
    const double elapsed = now - fps_previous_clock;
    fps_previous_clock = now;
    // Two calls within one clock tick would divide by zero; such a frame counts as the fastest
    // rate an int holds rather than as a value without meaning.
    const double rate = elapsed > 0 ? 1.0 / elapsed + 0.5 : 0.0;
    const int fps = rate > 0 && rate < 1e9 ? static_cast<int>(rate) : 1000000000;
    // The text and the low-rate message are limited to about ten a second of client time, while
    // the statistics below take in every call.
    if (cl.time >= fps_next_update) {
        snprintf(scr_fps_text, sizeof scr_fps_text, "%3i FPS", fps);
        fps_next_update = cl.time + 0.1;
        const float croak = fpscroak.value;
        if (fps < croak)
            Console_Printf(" %d FPS, %.0f Croak\n", fps, croak);
    }
    if (scr_fps_count <= 0)
        scr_fps_mean = fps;
    else
        scr_fps_mean = static_cast<int>((static_cast<double>(scr_fps_mean) * scr_fps_count + fps) / (scr_fps_count + 1));
    // The mean above weights the old value by the frames already counted: a mean of 60 over 3
    // frames and a new rate of 100 give (180 + 100) / 4 = 70. The count may only rise after that.
    scr_fps_count++;
    if (scr_fps_count < FPS_SETTLE_FRAMES) {
        scr_fps_highest = 0;
        scr_fps_lowest = FPS_LOWEST_UNSET;
    } else {
        if (fps > scr_fps_highest)
            scr_fps_highest = fps;
        // A gap of more than two seconds yields a rate of 0, which is not taken as the lowest.
        if (fps != 0 && fps < scr_fps_lowest)
            scr_fps_lowest = fps;
    }
    if (show_fps.value) {
        char text[32];
        Draw_ColorString(screen_width - 104, 0, scr_fps_text, 0);
        snprintf(text, sizeof text, "%d MFPS", scr_fps_mean);
        Draw_ColorString(screen_width - 96, 8, text, 0);
        if (scr_fps_lowest != FPS_LOWEST_UNSET) {
            snprintf(text, sizeof text, "%d LFPS", scr_fps_lowest);
            Draw_ColorString(screen_width - 96, 16, text, 0);
            snprintf(text, sizeof text, "%d HFPS", scr_fps_highest);
            Draw_ColorString(screen_width - 96, 24, text, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Loading plaque.

void SCR_ShowLoadingPlaque()
{
    // Sound stops even when the checks below find no running game and the plaque is skipped.
    S_StopAllChannels(1);
    if (client_conn.state != CONN_CONNECTED || client_conn.signon < 4)
        return;
    Console_ResetNotify();
    draw_centertime_left = 0;
    // SCR_SetConsoleHeight leaves the height alone while scr_drawloading is set, so the console
    // has to be put away here.
    scr_con_current = 0;
    scr_drawloading = 1;
    SCR_RefreshScreen();
    scr_drawloading = 0;
    // Set only after the refresh: SCR_RefreshScreen would otherwise return early and the plaque
    // would never be drawn. The time stored below starts the 60-second limit.
    scr_disabled_for_loading = 1;
    scr_disabled_time = host_clock;
}

void SCR_HideLoadingPlaque()
{
    scr_disabled_for_loading = 0;
    Console_ResetNotify();
}

// ---------------------------------------------------------------------------------------------
// The frame.

static void DrawCrosshair()
{
    const float value = crosshair.value;
    if (value == 0)
        return;
    // Values 1 to 10 select images 0 to 9. Anything outside is reset to 0, which turns the
    // crosshair off.
    if (value > 10 || value < 0) {
        Cvar_Set("crosshair", "0");
        return;
    }
    Draw_CrosshairImage(static_cast<int>(value) - 1);
}

// The first matching case wins, so the order of the tests is a priority. Intermission and finale
// apply only while the game has the keys; with the menu or console open the last branch runs, so
// those can still be drawn.
static void Draw2DLayer(int screen_width, int screen_height)
{
    // The exact comparison works because SCR_SetConsoleHeight assigns the screen height itself
    // when the console is full.
    if (scr_con_current == screen_height && server_state.active) {
        Draw_MapShotScreen();
    } else if (draw_modal_active) {
        // The status bar comes before the dimming so that it darkens with the rest, and the
        // question's text after it so that it stays bright.
        CallUp(render_hooks.draw_status_bar);
        Draw_DimScreen();
        SCR_DrawModalText();
    } else if (scr_drawloading) {
        Draw_MapShotScreen();
    } else if (cl.intermission == 1 && key_dest == KEYDEST_GAME) {
        CallUp(render_hooks.draw_intermission);
    } else if (cl.intermission == 2 && key_dest == KEYDEST_GAME) {
        CallUp(render_hooks.draw_finale);
        SCR_CheckCenterText();
    } else {
        // Later calls paint over earlier ones: the console covers the status bar and pictures, and
        // the menu lies on top of everything.
        DrawCrosshair();
        SCR_DrawNetIcon();
        SCR_DrawTurtle();
        SCR_DrawPause(screen_width, screen_height);
        SCR_CheckCenterText();
        CallUp(render_hooks.draw_status_bar);
        CallUp(render_hooks.draw_hud_pictures);
        SCR_DrawConsoleLayer();
        CallUp(render_hooks.draw_menu);
    }
}

// Draws one frame, or nothing while updates are suspended, a load holds the screen, or start-up is
// not finished. The view rectangle and console height are settled before the 3-D view, and the 2-D
// layer goes over it. SCR_ShowLoadingPlaque also calls this directly.
void SCR_RefreshScreen()
{
    vid_info.numpages = 2 + static_cast<int>(gl_triplebuffer.value);
    if (scr_suspend_updates)
        return;
    if (scr_disabled_for_loading) {
        if (host_clock - scr_disabled_time > LOADING_PLAQUE_TIMEOUT) {
            scr_disabled_for_loading = 0;
            Console_Printf("load failed.\n");
        } else {
            return;
        }
    }
    if (!scr_initialized || !console_ready)
        return;

    int x, y, width, height;
    VID_BeginFrame(&x, &y, &width, &height);
    // The 2-D layer lives in the console's coordinates (the window's may be larger).
    const int screen_width = vid_info.width;
    const int screen_height = vid_info.height;
    // Cvars can change from anywhere, so their values are compared with those of the last drawn
    // frame instead of relying on a notice.
    if (old_fov != scr_fov.value || old_viewsize != scr_viewsize.value || vid_recalc_refdef) {
        old_fov = scr_fov.value;
        old_viewsize = scr_viewsize.value;
        vid_recalc_refdef = 0;
        scr_recalc_view = 1;
    }
    if (scr_recalc_view)
        SCR_ComputeViewRect(screen_width, screen_height);

    SCR_SetConsoleHeight(screen_height);
    CallUp(render_hooks.render_view);
    GL_Enter2D();
    SCR_FillViewBorder(screen_width, screen_height);
    Draw2DLayer(screen_width, screen_height);
    // The low-rate message is produced inside the counter, so the counter also runs when only
    // fpscroak is set.
    if (show_fps.value || fpscroak.value)
        SCR_DrawFrameRate(screen_width);
    CallUp(render_hooks.refresh_palette);
    VID_EndFrame();
}

// ---------------------------------------------------------------------------------------------
// Screenshots.

FILE* SCR_CreateShotFile(const char* extension, char* name, int name_size)
{
    char folder[MAX_OSPATH + 16];
    snprintf(folder, sizeof folder, "%s/shots/", com_game_path);
    COM_MakeDirs(folder);  // the game directory itself may not exist yet
    // Removes the trailing slash, since the path below adds its own.
    folder[strlen(folder) - 1] = 0;
    for (int i = 0; i < SCR_MAX_SHOTS; i++) {
        snprintf(name, static_cast<size_t>(name_size), "brasmund_%03d.%s", i, extension);
        char path[MAX_OSPATH + 32];
        snprintf(path, sizeof path, "%s/%s", folder, name);
        if (Files_Exists(path))
            continue;
        // Created exclusively: a file that appeared since the test is never written over.
        FILE* file = fopen(path, "wbx");
        if (file)
            return file;
        // If the file appeared in the meantime, the next number is tried. Other errors, such as a
        // missing permission, end the search.
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

// Fills the 18-byte header of an uncompressed 24-bit image and returns the number of pixel bytes.
// The pixels are changed in place from RGB to the BGR order TGA uses, so the buffer is no longer
// RGB afterwards. The zero descriptor byte means bottom row first, just as ReadViewport delivers
// them.
int SCR_BuildTga(uint8_t* rgb, int width, int height, uint8_t* header)
{
    memset(header, 0, 18);
    header[2] = 2;
    // Sizes are stored low byte first: a width of 1920 becomes 128 and 7, as 7 * 256 + 128 = 1920.
    header[12] = static_cast<uint8_t>(width & 255);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height & 255);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 24;
    const int count = width * height * 3;
    for (int i = 0; i < count; i += 3) {
        const uint8_t red = rgb[i];
        rgb[i] = rgb[i + 2];
        rgb[i + 2] = red;
    }
    return count;
}

// Leaves the file open on success and on failure; closing it is the caller's job.
bool SCR_WritePng(FILE* file, const uint8_t* rgb, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Created before setjmp, so that it is fully built when an error jumps back and is freed by
    // the normal return.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // libpng reports errors by jumping back here, with a nonzero result, from whichever later call
    // failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels were read bottom row first; a PNG starts at the top.
    for (int row = 0; row < height; row++)
        rows[static_cast<size_t>(row)] = const_cast<png_bytep>(rgb + static_cast<size_t>(height - 1 - row) * width * 3);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The back buffer's viewport as RGB bytes, bottom row first.
static std::vector<uint8_t> ReadViewport(int* width, int* height)
{
    int x, y;
    VID_BeginFrame(&x, &y, width, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
    if (!pixels.empty()) {
        // By default OpenGL pads each row to a multiple of 4 bytes. A width of 1366 has rows of
        // 4098 bytes, which would be written as 4100 and run past the tightly sized buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, *width, *height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
    return pixels;
}

void SCR_ScreenShot_f()
{
    char name[32];
    FILE* file = SCR_CreateShotFile("tga", name, sizeof name);
    if (!file) {
        Console_Printf("SCR_ScreenShot_f: Couldn't create a TGA file\n");
        return;
    }
    int width, height;
    std::vector<uint8_t> pixels = ReadViewport(&width, &height);
    uint8_t header[18];
    const int count = SCR_BuildTga(pixels.data(), width, height, header);
    const bool written = fwrite(header, 1, sizeof header, file) == sizeof header &&
                         fwrite(pixels.data(), 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    // fclose comes first in the test so that the file is closed even after a failed write. It can
    // also fail itself, when buffered data can't be written out.
    if (fclose(file) != 0 || !written) {
        Console_Printf("SCR_ScreenShot_f: Couldn't write shots/%s\n", name);
        return;
    }
    Console_Printf("Wrote %s\n", name);
}

void SCR_ScreenShotPNG_f()
{
    char name[32];
    FILE* file = SCR_CreateShotFile("png", name, sizeof name);
    if (!file) {
        Console_Printf("SCR_ScreenShotPNG_f: Couldn't create a PNG file\n");
        return;
    }
    int width, height;
    // The pixels stay in RGB order, bottom row first; SCR_WritePng turns the rows over through its
    // row pointers.
    std::vector<uint8_t> pixels = ReadViewport(&width, &height);
    const bool written = SCR_WritePng(file, pixels.data(), width, height);
    if (fclose(file) != 0 || !written) {
        Console_Printf("Error writing shots/%s\n", name);
        return;
    }
    Console_Printf("Wrote %s\n", name);
}

// Only queues command text: four screenshots with a quarter turn and waits between them, the view
// model hidden meanwhile. There are three turns, so the player does not end up facing the starting
// direction.
void SCR_CubeScreenshot_f()
{
    Cbuf_AddText("r_drawviewmodel 0;screenshot; wait;rotate90;wait;screenshot;wait;rotate90;wait;screenshot;wait;rotate90;wait;screenshot;r_drawviewmodel 1;");
    Cbuf_AddText("\n");
}

void SCR_Rotate90_f()
{
    // The player is the local server's: without a running level there is none to turn.
    if (!LocalServer_TurnPlayer(90))
        Console_Printf("rotate90: no player to turn\n");
}

// ---------------------------------------------------------------------------------------------
// Start-up.

void SCR_Startup()
{
    Cvar_RegisterVariable(&scr_fov);
    Cvar_RegisterVariable(&scr_viewsize);
    Cvar_RegisterVariable(&scr_conspeed);
    Cvar_RegisterVariable(&scr_showram);
    Cvar_RegisterVariable(&scr_showturtle);
    Cvar_RegisterVariable(&scr_showpause);
    Cvar_RegisterVariable(&gl_triplebuffer);
    Cvar_RegisterVariable(&brightness);
    Cvar_RegisterVariable(&dbrightness);
    Cmd_AddCommand("screenshot_png", SCR_ScreenShotPNG_f);
    Cmd_AddCommand("screenshot_tga", SCR_ScreenShot_f);
    Cmd_AddCommand("screenshot", SCR_ScreenShot_f);
    Cmd_AddCommand("cube_screenshot", SCR_CubeScreenshot_f);
    Cmd_AddCommand("rotate90", SCR_Rotate90_f);
    Cmd_AddCommand("sizeup", SCR_SizeUp_f);
    Cmd_AddCommand("sizedown", SCR_SizeDown_f);
    scr_ram = Draw_LoadWadPic("ram");
    scr_net = Draw_LoadWadPic("net");
    scr_turtle = Draw_LoadWadPic("turtle");
    // Set last, because SCR_RefreshScreen draws nothing until the cvars and pictures above are in
    // place.
    scr_initialized = 1;
}
