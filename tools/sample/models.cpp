// The sample game's models and sprites, built from coloured parts (tools/kit/shapes.h):
//  - the player, a suited figure whose shirt and trousers use the two colour rows the engine
//    recolours per player, so each player of a match wears his own colours;
//  - the trundler, a squat four-legged machine with one glowing eye and two claws;
//  - the glimmer, a floating lantern with a glowing core and flapping fins;
//  - the three guns as the player holds them (in view, x ahead, y to the left, z up from the
//    eye) and the two that lie about to be picked up;
//  - missiles (a spike, a flare that trails smoke), the pickups and
//    the explosion sprite.
// Every model has its frames in the order the game program names them. No model skin uses the
// full-bright colours: the engine's full-bright pass over a model paints the rest of it black
// whenever blending is off at that moment, so bright ordinary shades stand in for glows.
#include "tools/sample/sample_content.h"

#include "tools/kit/alias.h"
#include "tools/kit/palette.h"
#include "tools/kit/shapes.h"
#include "tools/kit/sprite.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Trail and effect flags of the model header, as the client reads them.
constexpr int FLAG_SMOKE_TRAIL = 1;   // smoke trail and a light behind the missile
constexpr int FLAG_ROTATE = 8;        // turns about its up axis (pickups)

// The rows the engine swaps for a player's shirt and trousers colours.
constexpr int SHIRT_RAMP = KIT_RAMP_UMBER;  // indexes 16..31
constexpr int PANTS_RAMP = KIT_RAMP_TEAL;   // indexes 96..111

KitShapePart Box(float x0, float y0, float z0, float x1, float y1, float z1, int ramp, int brightness)
{
    return Kit_BoxPart(KitVec3{x0, y0, z0}, KitVec3{x1, y1, z1}, ramp, brightness);
}

// A part squeezed to a point: present in every pose of a model (the poses must hold the same
// parts) but invisible in the ones where it should not show, such as a muzzle flash.
KitShapePart Hidden(const KitShapePart& part)
{
    KitShapePart p = part;
    const KitVec3 c = part.corners[0];
    for (KitVec3& v : p.corners)
        v = c;
    return p;
}

KitShapePose Pose(const std::string& name, std::vector<KitShapePart> parts)
{
    return KitShapePose{name, std::move(parts)};
}

KitPakMember Model(const std::string& name, const std::vector<KitShapePose>& poses, int flags = 0)
{
    return KitPakMember{"progs/" + name, Kit_MakeAliasModel(Kit_ShapeAliasModel(poses, flags))};
}

// --- The player ------------------------------------------------------------------------------
// Box -16..16 x -16..16 x -24..32; feet at z -24, facing +x.

struct Limbs {
    float left_leg = 0, right_leg = 0;  // swing about y, degrees (positive: foot ahead)
    float left_arm = 0, right_arm = 0;
    float bob = 0;                      // body height offset
    bool aiming = false;                // gun arm raised level
    bool flash = false;
};

KitShapePose PlayerPose(const std::string& name, const Limbs& l)
{
    const KitVec3 hip_l{0, 5, -4 + l.bob}, hip_r{0, -5, -4 + l.bob};
    const KitVec3 shoulder_l{0, 11, 18 + l.bob}, shoulder_r{0, -11, 18 + l.bob};
    std::vector<KitShapePart> parts = {
        Kit_TurnedPart(Box(-3, 2, -24, 3, 8, -4 + l.bob, PANTS_RAMP, 8), 1, -l.left_leg, hip_l),
        Kit_TurnedPart(Box(-3, -8, -24, 3, -2, -4 + l.bob, PANTS_RAMP, 8), 1, -l.right_leg, hip_r),
        Box(-5, -9, -5 + l.bob, 5, 9, 19 + l.bob, SHIRT_RAMP, 9),                     // torso
        Box(-4, -4, 19 + l.bob, 5, 4, 29 + l.bob, KIT_RAMP_TAN, 10),                  // head
        Box(4, -3, 23 + l.bob, 6, 3, 26 + l.bob, KIT_RAMP_SKY, 14),                   // visor
        Kit_TurnedPart(Box(-2, 9, 3 + l.bob, 2, 13, 18 + l.bob, SHIRT_RAMP, 7), 1, -l.left_arm, shoulder_l),
    };
    // The gun arm: hanging with the gun pointing ahead, or raised to the shoulder.
    KitShapePart arm = Box(-2, -13, 3 + l.bob, 2, -9, 18 + l.bob, SHIRT_RAMP, 7);
    KitShapePart gun = Box(0, -14, 4 + l.bob, 16, -9, 9 + l.bob, KIT_RAMP_STEEL, 5);
    KitShapePart flash = Box(16, -13, 5 + l.bob, 20, -10, 8 + l.bob, KIT_RAMP_AMBER, 15);
    if (l.aiming) {
        arm = Kit_TurnedPart(arm, 1, -80, shoulder_r);
        gun = Kit_MovedPart(gun, KitVec3{4, 0, 10});
        flash = Kit_MovedPart(flash, KitVec3{4, 0, 10});
    } else {
        arm = Kit_TurnedPart(arm, 1, -l.right_arm, shoulder_r);
    }
    parts.push_back(arm);
    parts.push_back(gun);
    parts.push_back(l.flash ? flash : Hidden(flash));
    return Pose(name, parts);
}

std::vector<KitShapePose> PlayerPoses()
{
    std::vector<KitShapePose> poses;
    poses.push_back(PlayerPose("stand1", Limbs{}));
    Limbs breathe;
    breathe.bob = 0.6f;
    poses.push_back(PlayerPose("stand2", breathe));
    const float swing[4] = {25, 0, -25, 0};
    for (int i = 0; i < 4; ++i) {
        Limbs run;
        run.left_leg = swing[i];
        run.right_leg = -swing[i];
        run.left_arm = -swing[i];
        run.right_arm = swing[i];
        run.bob = (i % 2) ? 1.0f : 0.0f;
        poses.push_back(PlayerPose("run" + std::to_string(i + 1), run));
    }
    Limbs shoot;
    shoot.aiming = true;
    shoot.flash = true;
    poses.push_back(PlayerPose("shoot1", shoot));
    shoot.flash = false;
    poses.push_back(PlayerPose("shoot2", shoot));
    Limbs pain;
    pain.left_arm = pain.right_arm = -30;
    poses.push_back(Kit_TurnedPose(PlayerPose("pain1", pain), 1, -15, KitVec3{0, 0, -24}));
    // Dying: falling backwards onto the floor over five frames.
    for (int i = 0; i < 5; ++i) {
        Limbs fall;
        fall.left_arm = fall.right_arm = -20.0f * float(i);
        KitShapePose p = Kit_TurnedPose(PlayerPose("death" + std::to_string(i + 1), fall), 1, -22.0f * float(i + 1),
                                        KitVec3{-2, 0, -24});
        poses.push_back(Kit_MovedPose(p, KitVec3{0, 0, -1.5f * float(i)}));
    }
    return poses;
}

// --- The trundler ----------------------------------------------------------------------------
// Box -16..16 x -16..16 x -24..32, facing +x.

struct TrundlerStance {
    float front_legs = 0, back_legs = 0;  // swing, degrees
    float bob = 0;
    float claws = 0;                      // how far the claws reach out
    float tilt = 0;                       // leaning back (pain)
};

KitShapePose TrundlerPose(const std::string& name, const TrundlerStance& s)
{
    const float b = s.bob;
    std::vector<KitShapePart> parts;
    const float corner[4][2] = {{9, 9}, {9, -9}, {-9, 9}, {-9, -9}};
    for (int i = 0; i < 4; ++i) {
        const float swing = i < 2 ? s.front_legs : s.back_legs;
        const float sign = (i % 2) ? 1.0f : -1.0f;  // opposite legs step opposite ways
        const KitVec3 hip{corner[i][0], corner[i][1], -6 + b};
        parts.push_back(Kit_TurnedPart(Box(corner[i][0] - 3, corner[i][1] - 3, -24, corner[i][0] + 3,
                                           corner[i][1] + 3, -6 + b, KIT_RAMP_STEEL, 4),
                                       1, sign * swing, hip));
    }
    parts.push_back(Box(-14, -14, -8 + b, 14, 14, 16 + b, KIT_RAMP_BRICK, 7));  // hull
    parts.push_back(Kit_TaperedPart(KitVec3{-9, -9, 16 + b}, KitVec3{9, 9, 26 + b}, 0.6f, KIT_RAMP_BRICK, 9));
    parts.push_back(Box(10, -3, 8 + b, 15, 3, 13 + b, KIT_RAMP_CRIMSON, 15));  // the eye
    for (float side : {1.0f, -1.0f}) {
        const float y0 = side > 0 ? 8 : -14, y1 = side > 0 ? 14 : -8;
        parts.push_back(Box(12, y0, -2 + b, 22 + s.claws, y1, 5 + b, KIT_RAMP_STEEL, 7));
    }
    KitShapePose pose = Pose(name, parts);
    if (s.tilt != 0)
        pose = Kit_TurnedPose(pose, 1, -s.tilt, KitVec3{0, 0, -24});
    return pose;
}

std::vector<KitShapePose> TrundlerPoses()
{
    std::vector<KitShapePose> poses;
    poses.push_back(TrundlerPose("stand1", TrundlerStance{}));
    TrundlerStance idle;
    idle.bob = -0.8f;
    poses.push_back(TrundlerPose("stand2", idle));
    const float swing[4] = {20, 0, -20, 0};
    for (int i = 0; i < 4; ++i) {
        TrundlerStance walk;
        walk.front_legs = swing[i];
        walk.back_legs = -swing[i];
        walk.bob = (i % 2) ? 1.2f : 0.0f;
        poses.push_back(TrundlerPose("walk" + std::to_string(i + 1), walk));
    }
    const float reach[3] = {-4, 10, 4};
    for (int i = 0; i < 3; ++i) {
        TrundlerStance attack;
        attack.claws = reach[i];
        poses.push_back(TrundlerPose("attack" + std::to_string(i + 1), attack));
    }
    TrundlerStance pain;
    pain.tilt = 12;
    poses.push_back(TrundlerPose("pain1", pain));
    pain.tilt = 6;
    poses.push_back(TrundlerPose("pain2", pain));
    // Dying: it topples onto its side and settles.
    for (int i = 0; i < 5; ++i) {
        KitShapePose p = Kit_TurnedPose(TrundlerPose("death" + std::to_string(i + 1), TrundlerStance{}), 0,
                                        18.0f * float(i + 1), KitVec3{0, 16, -24});
        poses.push_back(Kit_MovedPose(p, KitVec3{0, 0, -2.0f * float(i)}));
    }
    return poses;
}

// --- The glimmer -----------------------------------------------------------------------------
// Box -16..16 x -16..16 x -24..24; it hovers, so its parts float around the origin.

KitShapePose GlimmerPose(const std::string& name, float fin, float bob, float core)
{
    std::vector<KitShapePart> parts;
    parts.push_back(Box(-5 * core, -5 * core, -5 * core + bob, 5 * core, 5 * core, 5 * core + bob, KIT_RAMP_GREY, 15));
    const float bars[4][2] = {{7, 7}, {7, -7}, {-7, 7}, {-7, -7}};
    for (const auto& bar : bars)
        parts.push_back(Box(bar[0] - 1, bar[1] - 1, -8 + bob, bar[0] + 1, bar[1] + 1, 8 + bob, KIT_RAMP_STEEL, 6));
    parts.push_back(Kit_TaperedPart(KitVec3{-9, -9, 8 + bob}, KitVec3{9, 9, 14 + bob}, 0.4f, KIT_RAMP_VIOLET, 8));
    parts.push_back(Kit_TaperedPart(KitVec3{-9, -9, -14 + bob}, KitVec3{9, 9, -8 + bob}, 1.6f, KIT_RAMP_VIOLET, 6));
    for (float side : {1.0f, -1.0f}) {
        const float y0 = side > 0 ? 9 : -22, y1 = side > 0 ? 22 : -9;
        KitShapePart wing = Box(-6, y0, -1 + bob, 6, y1, 1 + bob, KIT_RAMP_PLUM, 9);
        parts.push_back(Kit_TurnedPart(wing, 0, side * fin, KitVec3{0, side * 9, bob}));
    }
    return Pose(name, parts);
}

std::vector<KitShapePose> GlimmerPoses()
{
    std::vector<KitShapePose> poses;
    const float fins[4] = {25, 5, -20, 5};
    for (int i = 0; i < 4; ++i)
        poses.push_back(GlimmerPose("hover" + std::to_string(i + 1), fins[i], (i % 2) ? 1.5f : 0.0f, 1.0f));
    poses.push_back(GlimmerPose("attack1", 30, 0, 1.5f));
    poses.push_back(GlimmerPose("attack2", -10, 0, 0.8f));
    poses.push_back(GlimmerPose("pain1", 40, -2, 0.6f));
    for (int i = 0; i < 4; ++i) {
        KitShapePose p = GlimmerPose("death" + std::to_string(i + 1), -30, 0, 0.8f - 0.18f * float(i));
        p = Kit_TurnedPose(p, 0, 25.0f * float(i + 1), KitVec3{0, 0, 0});
        poses.push_back(Kit_MovedPose(p, KitVec3{0, 0, -4.0f * float(i + 1)}));
    }
    return poses;
}

// --- Guns ------------------------------------------------------------------------------------
// Each gun is drawn in its own space (x along the barrel from the grip end, y to the left, z
// up, centred on the body), then placed for the view: held low on the right, about a hand's
// length ahead of the eye, pointing to the middle of the screen. Frame 0 is at rest, the
// following frames kick back and settle.

KitShapePose HeldInView(KitShapePose gun, KitVec3 at)
{
    return Kit_MovedPose(Kit_ScaledPose(gun, KitVec3{0.8f, 0.8f, 0.8f}, KitVec3{0, 0, 0}), at);
}

KitShapePose Recoiled(KitShapePose pose, float back, float up)
{
    pose = Kit_TurnedPose(pose, 1, -up * 3, KitVec3{4, 0, -4});
    return Kit_MovedPose(pose, KitVec3{-back, 0, up});
}

// A short riveting gun: a body, a square barrel, a grip and a bright sight.
KitShapePose TackerGun(bool flashing)
{
    const KitShapePart flash = Box(26, -2.5f, -2.5f, 30, 2.5f, 2.5f, KIT_RAMP_AMBER, 15);
    return Pose("", {Box(0, -3, -3, 12, 3, 3, KIT_RAMP_STEEL, 9), Box(12, -1.5f, -1.5f, 26, 1.5f, 1.5f, KIT_RAMP_GREY, 9),
                     Box(2, -2, -9, 6, 2, -3, KIT_RAMP_UMBER, 8), Box(8, -0.7f, 3, 10, 0.7f, 4, KIT_RAMP_MOSS, 15),
                     flashing ? flash : Hidden(flash)});
}

// A long gun with a drum that turns as it fires; two barrels.
KitShapePose SpikerGun(int turn)
{
    const KitShapePart drum = Kit_TurnedPart(Box(6, -4, -4, 14, 4, 4, KIT_RAMP_AMBER, 9), 0, 30.0f * float(turn),
                                             KitVec3{10, 0, 0});
    return Pose("", {Box(0, -3, -3, 8, 3, 3, KIT_RAMP_STEEL, 8), drum, Box(14, -2.5f, -1, 32, -0.5f, 1, KIT_RAMP_GREY, 10),
                     Box(14, 0.5f, -1, 32, 2.5f, 1, KIT_RAMP_GREY, 12), Box(2, -1.5f, -9, 6, 1.5f, -3, KIT_RAMP_UMBER, 8)});
}

// A fat launching tube with a glowing ring at its mouth.
KitShapePose FlarerGun(bool firing)
{
    return Pose("", {Box(0, -4, -4, 28, 4, 4, KIT_RAMP_MOSS, 9), Box(28, -3.5f, -3.5f, 30, 3.5f, 3.5f, KIT_RAMP_AMBER, firing ? 15 : 11),
                     Box(4, -1.5f, -11, 8, 1.5f, -4, KIT_RAMP_UMBER, 8), Box(10, -1, 4, 18, 1, 5.5f, KIT_RAMP_STEEL, 11)});
}

const KitVec3 TACKER_AT{22, -8, -11};
const KitVec3 SPIKER_AT{20, -8, -11};
const KitVec3 FLARER_AT{18, -9, -12};

std::vector<KitShapePose> TackerPoses()
{
    std::vector<KitShapePose> poses = {HeldInView(TackerGun(false), TACKER_AT),
                                       Recoiled(HeldInView(TackerGun(true), TACKER_AT), 4, 1.5f),
                                       Recoiled(HeldInView(TackerGun(false), TACKER_AT), 2, 0.8f),
                                       Recoiled(HeldInView(TackerGun(false), TACKER_AT), 0.8f, 0.3f)};
    const char* names[4] = {"idle", "fire1", "fire2", "fire3"};
    for (int i = 0; i < 4; ++i)
        poses[size_t(i)].name = names[i];
    return poses;
}

std::vector<KitShapePose> SpikerPoses()
{
    std::vector<KitShapePose> poses;
    for (int i = 0; i < 4; ++i) {
        KitShapePose p = HeldInView(SpikerGun(i), SPIKER_AT);
        p.name = i == 0 ? "idle" : "fire" + std::to_string(i);
        poses.push_back(i == 0 ? p : Recoiled(p, i == 1 ? 2.0f : 1.0f, 0.5f));
    }
    return poses;
}

std::vector<KitShapePose> FlarerPoses()
{
    const float kick[5] = {0, 6, 4, 2, 0.7f};
    std::vector<KitShapePose> poses;
    for (int i = 0; i < 5; ++i) {
        KitShapePose p = Recoiled(HeldInView(FlarerGun(i == 1), FLARER_AT), kick[i], kick[i] * 0.3f);
        p.name = i == 0 ? "idle" : "fire" + std::to_string(i);
        poses.push_back(p);
    }
    return poses;
}

// The gun as it lies about to be picked up: enlarged, floating above the item box's bottom.
std::vector<KitShapePose> GroundGun(KitShapePose gun, float length)
{
    gun = Kit_MovedPose(gun, KitVec3{-length / 2, 0, 0});
    gun = Kit_ScaledPose(gun, KitVec3{1.4f, 1.4f, 1.4f}, KitVec3{0, 0, 0});
    gun = Kit_MovedPose(gun, KitVec3{0, 0, 16});
    gun.name = "still";
    return {gun};
}

// --- Things lying about ------------------------------------------------------------------------

// A pickup floats a little above its origin (the item box's bottom), one frame.
std::vector<KitShapePose> One(std::vector<KitShapePart> parts) { return {Pose("still", std::move(parts))}; }

std::vector<KitShapePose> Crate(int ramp, int band_ramp)
{
    return One({Box(-10, -8, 0, 10, 8, 14, ramp, 8), Box(-10.5f, -8.5f, 5, 10.5f, 8.5f, 9, band_ramp, 11)});
}

std::vector<KitShapePose> Medkit()
{
    return One({Box(-9, -9, 0, 9, 9, 10, KIT_RAMP_GREY, 13), Box(-6, -1.5f, 10, 6, 1.5f, 11, KIT_RAMP_CRIMSON, 6),
                Box(-1.5f, -6, 10, 1.5f, 6, 11, KIT_RAMP_CRIMSON, 6)});
}

std::vector<KitShapePose> Vest()
{
    return One({Kit_TaperedPart(KitVec3{-3, -12, 0}, KitVec3{3, 12, 22}, 0.8f, KIT_RAMP_PINE, 6),
                Box(-4, -4, 6, 4, 4, 16, KIT_RAMP_GREY, 14)});
}

std::vector<KitShapePose> Surge()
{
    // Two pyramids point to point: a glowing blue diamond.
    return One({Kit_TaperedPart(KitVec3{-8, -8, 16}, KitVec3{8, 8, 30}, 0.05f, KIT_RAMP_SKY, 15),
                Kit_TurnedPart(Kit_TaperedPart(KitVec3{-8, -8, 2}, KitVec3{8, 8, 16}, 0.05f, KIT_RAMP_SKY, 12), 0, 180,
                               KitVec3{0, 0, 16})});
}

std::vector<KitShapePose> Missile(float length, float width, int ramp, int brightness, int tip_ramp, int tip_brightness)
{
    return One({Box(-length, -width, -width, 0, width, width, ramp, brightness),
                Kit_TaperedPart(KitVec3{0, -width, -width}, KitVec3{length * 0.4f, width, width}, 0.2f, tip_ramp,
                                tip_brightness)});
}

// Missiles point along +x: the program turns them to their flight direction. The tip parts
// are tapered along z, so the tips are turned to face +x.
std::vector<KitShapePose> Pointed(std::vector<KitShapePose> poses)
{
    for (KitShapePose& p : poses)
        p.parts[1] = Kit_TurnedPart(p.parts[1], 1, 90, KitVec3{0, 0, 0});
    return poses;
}

// --- The explosion sprite ----------------------------------------------------------------------

KitSprite BlastSprite()
{
    KitSprite sprite;
    constexpr int size = 64, frames = 6;
    for (int f = 0; f < frames; ++f) {
        KitPicture pic = Kit_SolidPicture(size, size, KIT_TRANSPARENT_INDEX);
        const float radius = 10.0f + 4.0f * float(f), thickness = 12.0f - 1.5f * float(f);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
                const float d = std::sqrt(dx * dx + dy * dy);
                const float wobble = 2.0f * std::sin(std::atan2(dy, dx) * 5 + float(f));
                const float into = radius + wobble - d;  // inside the fireball by this much
                if (into < 0)
                    continue;
                const bool ring = into < thickness || f < 2;
                const int b = std::clamp(int(15 - f * 1.5f - (ring ? 0 : 6) - d / 8), 0, 15);
                if (b > 2)
                    pic.pixels[size_t(y) * size + size_t(x)] = uint8_t(Kit_RampColour(KIT_RAMP_FIRE, b));
            }
        KitSpriteFrame frame;
        frame.images.push_back(Kit_SpriteImage(pic));
        sprite.frames.push_back(frame);
    }
    return sprite;
}

}  // namespace

std::vector<KitPakMember> Sample_ModelFiles()
{
    std::vector<KitPakMember> files = {
        Model("player.mdl", PlayerPoses()),
        Model("trundler.mdl", TrundlerPoses()),
        Model("glimmer.mdl", GlimmerPoses()),
        Model("v_tacker.mdl", TackerPoses()),
        Model("v_spiker.mdl", SpikerPoses()),
        Model("v_flarer.mdl", FlarerPoses()),
        Model("g_spiker.mdl", GroundGun(SpikerGun(0), 32), FLAG_ROTATE),
        Model("g_flarer.mdl", GroundGun(FlarerGun(false), 30), FLAG_ROTATE),
        Model("spike.mdl", Pointed(Missile(10, 1, KIT_RAMP_STEEL, 10, KIT_RAMP_GREY, 14))),
        Model("flare.mdl", Pointed(Missile(12, 3, KIT_RAMP_MOSS, 8, KIT_RAMP_AMBER, 15)), FLAG_SMOKE_TRAIL),
        Model("medkit.mdl", Medkit()),
        Model("vest.mdl", Vest(), FLAG_ROTATE),
        Model("rivets.mdl", Crate(KIT_RAMP_AMBER, KIT_RAMP_UMBER)),
        Model("spikes.mdl", Crate(KIT_RAMP_STEEL, KIT_RAMP_AMBER)),
        Model("flares.mdl", Crate(KIT_RAMP_MOSS, KIT_RAMP_AMBER)),
        Model("surge.mdl", Surge(), FLAG_ROTATE),
    };
    files.push_back(KitPakMember{"progs/s_blast.spr", Kit_MakeSprite(BlastSprite())});
    return files;
}
