// Joystick over SDL's joystick API; see joystick.h for what cannot be done here.
#include "platform/joystick.h"

#include <SDL.h>

#include <cstring>

// Devices past this many are never opened (the Windows services number sixteen).
static constexpr int MAX_JOY_DEVICES = 16;

// Polls joysticks by index through SDL and hands the results back as Windows-style position and
// capability records. Queries reach SDL only after JoyStart has brought the subsystem up on first
// use, and JoyDevice then opens a handle and caches it in joy_devices for later reads.
// Plat_JoyShutdown closes the handles and clears the started flag, so a later query starts over.
// The shared statics have no lock.
static bool joy_started = false;
// Set by the first failed start and not cleared, even by shutdown, so a polling caller does not
// retry SDL's start-up on each read.
static bool joy_failed = false;
static SDL_Joystick* joy_devices[MAX_JOY_DEVICES];

static bool JoyStart()
{
    if (joy_started)
        return true;
    if (joy_failed)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        joy_failed = true;
        return false;
    }
    joy_started = true;
    return true;
}

// The range test comes first, so a bad index neither starts SDL nor reaches the array. A failed
// open leaves the slot null and is tried again on the next call.
static SDL_Joystick* JoyDevice(int joy)
{
    if (joy < 0 || joy >= MAX_JOY_DEVICES || !JoyStart() || joy >= SDL_NumJoysticks())
        return nullptr;
    if (!joy_devices[joy])
        joy_devices[joy] = SDL_JoystickOpen(joy);
    return joy_devices[joy];
}

int Plat_JoyNumDevs()
{
    if (!JoyStart())
        return 0;
    const int count = SDL_NumJoysticks();
    if (count <= 0)
        return 0;
    return count < MAX_JOY_DEVICES ? count : MAX_JOY_DEVICES;
}

// SDL's hat directions in hundredths of a degree, clockwise from forward.
static uint32_t HatAngle(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_POVCENTERED;
    }
}

int Plat_JoyGetPosEx(int joy, PlatJoyInfo* info)
{
    // The caller must declare 52, the record constant, not sizeof(PlatJoyInfo), which is 44.
    if (!info || info->size != JOYINFO_RECORD_SIZE)
        return JOYERR_PARMS;
    // Tested apart from JoyDevice, whose null result could not tell a missing service from a bad
    // index.
    if (!JoyStart())
        return JOYERR_NODRIVER;
    SDL_Joystick* device = JoyDevice(joy);
    if (!device)
        return JOYERR_PARMS;
    if (!SDL_JoystickGetAttached(device))
        return JOYERR_UNPLUGGED;
    // Refreshes SDL's stored state; the axis, button and hat reads below only return what was last
    // gathered.
    SDL_JoystickUpdate();
    const uint32_t flags = info->flags;
    const int axes = SDL_JoystickNumAxes(device);
    for (int axis = 0; axis < JOY_AXIS_COUNT; axis++) {
        // The flag bits follow the axis order: axis 5 tests 0x1 << 5 = 0x20, JOY_RETURNV. Fields
        // not asked for keep their old contents.
        if (!(flags & (JOY_RETURNX << axis)))
            continue;
        const int value = axis < axes ? SDL_JoystickGetAxis(device, axis) : 0;
        // -32768 becomes 0 and 32767 becomes 65535; an axis the device lacks reads as the centre,
        // 32768.
        info->pos[axis] = uint32_t(value + 32768);
    }
    if (flags & JOY_RETURNBUTTONS) {
        int buttons = SDL_JoystickNumButtons(device);
        if (buttons > JOY_MAX_BUTTONS)
            buttons = JOY_MAX_BUTTONS;
        info->buttons = 0;
        info->button_number = 0;
        for (int i = 0; i < buttons; i++) {
            if (SDL_JoystickGetButton(device, i)) {
                // The cap above keeps the shift below 32. Buttons 0 and 3 down give mask 0x9 and a
                // count of 2.
                info->buttons |= 1u << i;
                info->button_number++;
            }
        }
    }
    if (flags & JOY_RETURNPOV)
        info->pov = SDL_JoystickNumHats(device) > 0 ? HatAngle(SDL_JoystickGetHat(device, 0))
                                                     : JOY_POVCENTERED;
    return JOYERR_NOERROR;
}

int Plat_JoyGetDevCaps(int joy, PlatJoyCaps* caps)
{
    if (!caps)
        return JOYERR_PARMS;
    // Cleared before the device is looked up, so a failed query leaves zeros behind.
    std::memset(caps, 0, sizeof(*caps));
    SDL_Joystick* device = JoyDevice(joy);
    if (!device)
        return JOYERR_PARMS;
    const int buttons = SDL_JoystickNumButtons(device);
    caps->num_buttons = buttons < 0 ? 0 : (buttons > JOY_MAX_BUTTONS ? JOY_MAX_BUTTONS : buttons);
    const int axes = SDL_JoystickNumAxes(device);
    caps->num_axes = axes < 0 ? 0 : (axes > JOY_AXIS_COUNT ? JOY_AXIS_COUNT : axes);
    if (SDL_JoystickNumHats(device) > 0)
        caps->caps |= JOYCAPS_HASPOV;
    return JOYERR_NOERROR;
}

void Plat_JoyShutdown()
{
    if (!joy_started)
        return;
    // Handles are closed before the subsystem quits, and nulled so that a restart opens them
    // afresh.
    for (SDL_Joystick*& device : joy_devices) {
        if (device)
            SDL_JoystickClose(device);
        device = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joy_started = false;
}
