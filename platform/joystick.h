// Joystick: stands in for the Windows multimedia joystick services (device count, device
// capabilities and the extended position read) that the input layer polls.
// On Linux it is SDL's joystick API. Each device is opened on its first read and kept open;
// SDL's signed axes (-32768..32767) are shifted to the unsigned 0..65535 of the Windows
// record, the first hat becomes the point-of-view angle in hundredths of a degree.
// Cannot do here: the centred-return and dead-zone flags are accepted and ignored (SDL has no
// driver-side calibration), only the first hat is read, at most 32 buttons and the first six
// axes are reported, and a device plugged in after start-up is not seen.
#pragma once

#include <cstdint>

// Position record flags: which fields a read fills.
constexpr uint32_t JOY_RETURNX = 0x1;
constexpr uint32_t JOY_RETURNY = 0x2;
constexpr uint32_t JOY_RETURNZ = 0x4;
constexpr uint32_t JOY_RETURNR = 0x8;
constexpr uint32_t JOY_RETURNU = 0x10;
constexpr uint32_t JOY_RETURNV = 0x20;
constexpr uint32_t JOY_RETURNPOV = 0x40;
constexpr uint32_t JOY_RETURNBUTTONS = 0x80;
constexpr uint32_t JOY_RETURNCENTERED = 0x400;

// Point of view when the hat is centred.
constexpr uint32_t JOY_POVCENTERED = 0xFFFF;

// Capability bit: the device has a hat.
constexpr int JOYCAPS_HASPOV = 0x10;

// Result codes of the reads.
constexpr int JOYERR_NOERROR = 0;
constexpr int JOYERR_NODRIVER = 6;
constexpr int JOYERR_PARMS = 165;
constexpr int JOYERR_UNPLUGGED = 167;

// The size the position record declares, as the Windows record does.
constexpr uint32_t JOYINFO_RECORD_SIZE = 52;
constexpr int JOY_AXIS_COUNT = 6;    // X, Y, Z, R, U, V
constexpr int JOY_MAX_BUTTONS = 32;  // the button mask is 32 bits wide

struct PlatJoyInfo {
    uint32_t size;
    uint32_t flags;
    uint32_t pos[JOY_AXIS_COUNT];  // X, Y, Z, R, U, V, 0..65535
    uint32_t buttons;              // bit i = button i down
    uint32_t button_number;        // how many are down
    uint32_t pov;                  // hundredths of a degree, JOY_POVCENTERED when centred
};

struct PlatJoyCaps {
    int num_buttons;
    int num_axes;
    int caps;  // JOYCAPS_* bits
};

// How many joystick devices there may be (0: no joystick service).
int Plat_JoyNumDevs();
// Fills info (its size and flags set by the caller) for device joy; JOYERR_* result.
int Plat_JoyGetPosEx(int joy, PlatJoyInfo* info);
int Plat_JoyGetDevCaps(int joy, PlatJoyCaps* caps);
// Closes every device and SDL's joystick subsystem.
void Plat_JoyShutdown();
