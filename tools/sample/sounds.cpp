// The sample game's sounds, generated: each is a few tones, glides and noise bursts put
// together, so that every event of the game has a voice of its own. The engine's fixed-name
// sounds (ricochets, the explosion, menus, ambience) come from the kit's standard set.
#include "tools/sample/sample_content.h"

#include "tools/kit/wav.h"

#include <string>
#include <vector>

namespace {

// Builds the game's sound effects in memory and hands them back as WAV pack members. Small
// wrappers fix the rate at 11025, so parts that are mixed or joined always agree on it. A table
// pairs each file name with a recipe made from those wrappers, and the last function encodes the
// table row by row. Nothing is kept between calls: the table is built afresh each time.
KitSound Tone(float frequency, float seconds, float volume = 0.5f) { return Kit_ToneSound(frequency, seconds, 11025, 1, volume); }
// The third argument is the decay here, but the volume in Tone, so the two calls are easy to
// confuse. Each burst in the table passes a seed of its own; give a new one an unused number, or
// two bursts start from the same seed.
KitSound Noise(float seconds, float volume, float decay, uint32_t seed)
{
    return Kit_NoiseSound(seconds, 11025, 1, volume, decay, seed);
}
KitSound Glide(float from, float to, float seconds, float volume = 0.5f, float decay = 1.0f)
{
    return Kit_SweepSound(from, to, seconds, 11025, volume, decay);
}
// Works on its own copy and returns it. The table applies it outermost, to the finished mix, so
// the loop fields are set on the very sound that gets encoded and not on one of its layers.
KitSound Looped(KitSound s)
{
    s.loop_start = 0;
    s.loop_length = -1;
    return s;
}

// The name is a bare pointer, not a copy, so it must outlive the row; the string literals in the
// table do.
struct Named {
    const char* name;  // under "sound/"
    KitSound sound;
};

std::vector<Named> Sounds()
{
    // Mixing lays parts over each other, while joining plays them in turn and adds their lengths:
    // the three notes of items/weapon.wav last 0.08 + 0.08 + 0.14 = 0.3 seconds. The looped rows
    // use tones of whole hertz for exactly one second, so 55 Hz completes 55 full cycles and ends
    // at the phase where it began; a fractional count would put a jump at the seam.
    return {
        // The player.
        {"player/hop.wav", Tone(330, 0.12f)},
        {"player/thud.wav", Noise(0.2f, 0.5f, 0.01f, 1)},
        {"player/pain.wav", Kit_MixSounds(Glide(420, 260, 0.25f, 0.4f), Noise(0.15f, 0.2f, 0.05f, 61))},
        {"player/death.wav", Kit_JoinSounds(Glide(400, 120, 0.6f, 0.5f), Noise(0.3f, 0.3f, 0.02f, 67))},
        {"player/burn.wav", Noise(0.3f, 0.4f, 0.3f, 71)},
        {"player/respawn.wav", Glide(200, 900, 0.35f, 0.4f)},
        // Weapons.
        {"weapons/tacker.wav", Kit_MixSounds(Noise(0.12f, 0.6f, 0.001f, 73), Tone(180, 0.06f, 0.3f))},
        {"weapons/spiker.wav", Kit_MixSounds(Noise(0.07f, 0.4f, 0.001f, 79), Glide(1200, 800, 0.07f, 0.3f))},
        {"weapons/flare.wav", Kit_MixSounds(Glide(150, 600, 0.45f, 0.4f), Noise(0.45f, 0.3f, 0.2f, 83))},
        {"weapons/empty.wav", Tone(1800, 0.03f, 0.3f)},
        {"weapons/switch.wav", Kit_JoinSounds(Tone(600, 0.04f, 0.3f), Tone(900, 0.04f, 0.3f))},
        // Pickups.
        {"items/weapon.wav", Kit_JoinSounds(Tone(440, 0.08f), Kit_JoinSounds(Tone(554, 0.08f), Tone(659, 0.14f)))},
        {"items/health.wav", Glide(300, 700, 0.3f, 0.4f)},
        {"items/armour.wav", Kit_JoinSounds(Tone(220, 0.1f), Tone(330, 0.2f))},
        {"items/ammo.wav", Kit_JoinSounds(Noise(0.05f, 0.4f, 0.01f, 89), Tone(520, 0.08f, 0.3f))},
        {"items/surge.wav", Kit_MixSounds(Glide(200, 1600, 0.8f, 0.35f), Glide(300, 2400, 0.8f, 0.2f))},
        {"items/surge_end.wav", Glide(1200, 200, 0.6f, 0.35f)},
        // The trundler.
        {"trundler/sight.wav", Kit_JoinSounds(Tone(90, 0.15f, 0.6f), Tone(70, 0.3f, 0.6f))},
        {"trundler/step.wav", Noise(0.06f, 0.3f, 0.001f, 97)},
        {"trundler/swing.wav", Glide(300, 120, 0.2f, 0.4f)},
        {"trundler/hit.wav", Kit_MixSounds(Noise(0.15f, 0.6f, 0.005f, 101), Tone(110, 0.15f, 0.4f))},
        {"trundler/pain.wav", Glide(160, 90, 0.3f, 0.5f)},
        {"trundler/death.wav", Kit_JoinSounds(Glide(140, 40, 0.8f, 0.6f), Noise(0.4f, 0.5f, 0.02f, 103))},
        // The glimmer.
        {"glimmer/sight.wav", Kit_MixSounds(Glide(900, 1400, 0.3f, 0.3f), Glide(1350, 2100, 0.3f, 0.2f))},
        {"glimmer/zap.wav", Kit_MixSounds(Noise(0.25f, 0.4f, 0.1f, 107), Glide(2200, 600, 0.25f, 0.3f))},
        {"glimmer/pain.wav", Glide(1500, 900, 0.2f, 0.4f)},
        {"glimmer/death.wav", Kit_JoinSounds(Glide(1400, 200, 0.7f, 0.4f), Noise(0.2f, 0.3f, 0.05f, 109))},
        // The map.
        {"doors/slide.wav", Tone(110, 0.6f)},
        {"doors/clunk.wav", Noise(0.15f, 0.5f, 0.01f, 2)},
        {"misc/chime.wav", Tone(1320, 0.4f)},
        {"misc/secret.wav", Kit_JoinSounds(Tone(784, 0.12f), Kit_JoinSounds(Tone(988, 0.12f), Tone(1175, 0.3f)))},
        {"misc/teleport.wav", Kit_MixSounds(Glide(100, 1500, 0.6f, 0.4f), Noise(0.6f, 0.2f, 0.5f, 113))},
        {"misc/exit.wav", Kit_JoinSounds(Tone(523, 0.2f), Tone(784, 0.5f))},
        {"buttons/press.wav", Kit_JoinSounds(Noise(0.04f, 0.5f, 0.001f, 127), Tone(700, 0.1f, 0.3f))},
        {"plats/move.wav", Looped(Kit_MixSounds(Tone(60, 1.0f, 0.35f), Noise(1.0f, 0.1f, 1.0f, 131)))},
        {"plats/stop.wav", Noise(0.2f, 0.5f, 0.01f, 137)},
        {"ambience/hum.wav", Looped(Kit_MixSounds(Tone(55, 1.0f, 0.25f), Tone(110, 1.0f, 0.1f)))},
        {"ambience/bubble.wav", Looped(Kit_MixSounds(Noise(1.0f, 0.12f, 1.0f, 139), Tone(80, 1.0f, 0.1f)))},
    };
}

}  // namespace

// Members come out in table order, with paths such as "sound/player/hop.wav". Names are not
// checked for duplicates, so two rows with one name would yield two members with the same path.
std::vector<KitPakMember> Sample_SoundFiles()
{
    std::vector<KitPakMember> files;
    // The loop keeps the temporary table alive until it ends, so the reference to each row stays
    // valid throughout.
    for (const Named& s : Sounds())
        files.push_back(KitPakMember{std::string("sound/") + s.name, Kit_MakeWav(s.sound)});
    return files;
}
