// Demos and time demos: recording every server message the client receives, with the view
// angles of that moment, into a ".dem" file below the game directory, and playing such a file
// back through the normal parser, paced by the messages' own server times or, in a time demo,
// one record per host frame with the frame rate reported at the end.
// A demo file is a text line with the forced CD track ("%i\n", -1 for none), then records
// until the end of the file: an int32 length, three float32 view angles (pitch, yaw, roll)
// and that many message bytes, little-endian, read and written field by field. A recording
// ends with a record holding the single byte svc_disconnect.
// Nothing in a demo file is trusted: a length beyond the message buffer, a view angle that is
// not a finite number or a record cut short ends the playback with a message, never an access
// outside a buffer. Demo names never leave the game directories.
// Depends on: the client records (client.h), the net layer (the connection and
// net_inmessage), the file system (search path, game directory), commands, cvars, the host
// (clock, frame counter, recoverable errors).
#pragma once

#include "client/client.h"

// Bytes before the message in every record: the length and three angles.
constexpr int DEMO_RECORD_HEADER = 16;
// The first line holds a track number: a longer line is not a demo header.
constexpr int DEMO_HEADER_LINE_MAX = 16;

// CL_GetMessage (declared in client.h) is defined here: during playback it reads the next
// record, otherwise it takes the next message from the connection and, while recording,
// appends it to the file.

// Holds the playback between messages while set; the host commands register it.
extern ConsoleVar demopause;

// Appends net_inmessage as a record with the client's current view angles.
void CL_RecordDemoMessage();
// Ends a playback: closes the file, clears the playback flag, leaves the client disconnected
// and reports a time demo that ran. 0 when nothing was playing, else 1.
int CL_EndDemoPlayback();
// Prints the frame count, the time and the frame rate of the time demo that just ended and
// queues "set fps_<profile> ...;OnTimedemoEnd".
void CL_ReportTimedemo();

// The console commands. They act only when typed locally.
void CL_RecordDemo_f();     // "record <demoname> [<map> [cd track]]"
void CL_StopRecording_f();  // "stop"
void CL_PlayDemoFile_f();   // "playdemo <demoname>"
void CL_RunTimedemo_f();    // "timedemo <demoname> [<profile>]"
