// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "sound/cdaudio.h"
#include "sound/music.h"
#include "sound/sound.h"

