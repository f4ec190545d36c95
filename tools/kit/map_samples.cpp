// Map compiler: the ready-made maps (tests, the sample game, benchmarks) and the small text
// form of a description.
#include "tools/kit/mapc.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Thickness of the shells around the rooms, and in MapC_RoomGrid also of the walls between them.
constexpr int WALL = 16;

// The ready-made maps' walls show "wall1".
MapBox Box(int x0, int y0, int z0, int x1, int y1, int z1, const char* texture = "wall1",
           int contents = MAPC_SOLID)
{
    return MapC_Box(x0, y0, z0, x1, y1, z1, texture, contents);
}

// Walls around the inside [lo, hi), and the floor and ceiling unless left out.
void AddShell(MapDescription& d, const int lo[3], const int hi[3], bool floor = true, bool ceiling = true)
{
    // Floor and ceiling reach WALL beyond the inside on every side, so they also close off the
    // undersides and tops of the walls. For MapC_BoxRoom the floor is -144..144 in x and y and
    // -16..0 in z.
    if (floor)
        d.boxes.push_back(Box(lo[0] - WALL, lo[1] - WALL, lo[2] - WALL, hi[0] + WALL, hi[1] + WALL, lo[2], "floor1"));
    if (ceiling)
        d.boxes.push_back(Box(lo[0] - WALL, lo[1] - WALL, hi[2], hi[0] + WALL, hi[1] + WALL, hi[2] + WALL, "ceil1"));
    // The two walls across x run WALL further at both ends and so fill the corners. The two across
    // y span just the inside, so the boxes meet without overlapping.
    d.boxes.push_back(Box(lo[0] - WALL, lo[1] - WALL, lo[2], lo[0], hi[1] + WALL, hi[2]));
    d.boxes.push_back(Box(hi[0], lo[1] - WALL, lo[2], hi[0] + WALL, hi[1] + WALL, hi[2]));
    d.boxes.push_back(Box(lo[0], lo[1] - WALL, lo[2], hi[0], lo[1], hi[2]));
    d.boxes.push_back(Box(lo[0], hi[1], lo[2], hi[0], hi[1] + WALL, hi[2]));
}

// The player stands on the floor: the origin is as far above it as the version's standing
// hull reaches down, plus one unit.
void AddStart(MapDescription& d, int x, int y, int floor_z)
{
    int mins[3], maxs[3];
    // This reads d.version, so the version must be set before a start is added. With a hull whose
    // mins z is -24, a floor at 0 puts the origin at 0 + 24 + 1 = 25.
    MapC_HullBox(d.version, 1, mins, maxs);
    MapEntity e;
    e.keys = {{"classname", "info_player_start"},
              {"origin", std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(floor_z - mins[2] + 1)},
              {"angle", "0"}};
    d.entities.push_back(e);
}

MapDescription Start(int version)
{
    MapDescription d;
    // The version is set before anything else, because AddStart takes the player's height from it.
    d.version = version;
    d.outside_texture = "wall1";
    return d;
}

// Rooms x -264..-8 and 8..264, y -128..128, z 0..192, split by the wall x -8..8.
MapDescription TwoRooms(int version, bool doorway)
{
    MapDescription d = Start(version);
    int lo[3] = {-264, -128, 0}, hi[3] = {264, 128, 192};
    AddShell(d, lo, hi);
    // Two side pieces and a lintel leave an opening of y -32..32, z 0..128. MapC_DoorRooms fits
    // its door to exactly these numbers, so change them together.
    if (doorway) {
        d.boxes.push_back(Box(-8, -128, 0, 8, -32, 192));
        d.boxes.push_back(Box(-8, 32, 0, 8, 128, 192));
        d.boxes.push_back(Box(-8, -32, 128, 8, 32, 192));
    } else {
        d.boxes.push_back(Box(-8, -128, 0, 8, 128, 192));
    }
    // -136 is the middle of the room on the low x side, halfway between -264 and -8.
    AddStart(d, -136, 0, 0);
    return d;
}

}  // namespace

MapBox MapC_Box(int x0, int y0, int z0, int x1, int y1, int z1, const std::string& texture, int contents)
{
    // The corners are stored as given and not sorted, so callers pass the lower value of each axis
    // first.
    MapBox b;
    b.mins[0] = x0;
    b.mins[1] = y0;
    b.mins[2] = z0;
    b.maxs[0] = x1;
    b.maxs[1] = y1;
    b.maxs[2] = z1;
    b.texture = texture;
    b.contents = contents;
    return b;
}

MapDescription MapC_BoxRoom(int version)
{
    MapDescription d = Start(version);
    int lo[3] = {-128, -128, 0}, hi[3] = {128, 128, 192};
    AddShell(d, lo, hi);
    // Just the height is set, so x and y keep the defaults of MapLight. None of the other
    // ready-made maps here adds a light.
    MapLight light;
    light.origin[2] = 160;
    light.intensity = 250;
    d.lights.push_back(light);
    AddStart(d, 0, 0, 0);
    return d;
}

MapDescription MapC_DoorwayRooms(int version) { return TwoRooms(version, true); }

// The shell and the start are the same as in MapC_DoorwayRooms, so the two maps differ in the
// dividing wall alone.
MapDescription MapC_WalledRooms(int version) { return TwoRooms(version, false); }

MapDescription MapC_DoorRooms(int version)
{
    MapDescription d = TwoRooms(version, true);
    MapEntity door;
    door.keys = {{"classname", "func_door"}, {"angle", "-1"}, {"speed", "100"}, {"wait", "3"}};
    // The door fills the opening left by TwoRooms. It belongs to the entity and not to d.boxes, so
    // it stays separate from the world's own boxes.
    door.brushes.push_back(Box(-8, -32, 0, 8, 32, 128, "door1"));
    d.entities.push_back(door);
    return d;
}

MapDescription MapC_Steps(int version)
{
    MapDescription d = Start(version);
    int lo[3] = {-256, -128, 0}, hi[3] = {256, 128, 192};
    AddShell(d, lo, hi);
    // Two steps, 18 and 19 high, lie side by side and together span the room, so neither can be
    // walked around. The start at y -64 is in line with the lower one.
    d.boxes.push_back(Box(0, -128, 0, 64, 0, 18, "step1"));
    d.boxes.push_back(Box(0, 0, 0, 64, 128, 19, "step1"));
    AddStart(d, -128, -64, 0);
    return d;
}

MapDescription MapC_Ledge(int version)
{
    MapDescription d = Start(version);
    int lo[3] = {-256, -128, 0}, hi[3] = {256, 128, 192};
    AddShell(d, lo, hi);
    // The ledge fills the room from x 64 to the far wall over its full depth. The player starts on
    // the low floor, 128 units from its face.
    d.boxes.push_back(Box(64, -128, 0, 256, 128, 64, "ledge1"));
    AddStart(d, -64, 0, 0);
    return d;
}

MapDescription MapC_WaterPool(int version)
{
    MapDescription d = Start(version);
    int lo[3] = {-256, -256, 0}, hi[3] = {256, 256, 192};
    // The shell's own floor is left out, since a slab at z -16..0 would cover the basin.
    AddShell(d, lo, hi, false, true);
    // The floor is 144 deep with the basin cut out of it; the water fills the basin.
    d.boxes.push_back(Box(-272, -272, -144, -64, 272, 0, "floor1"));
    d.boxes.push_back(Box(64, -272, -144, 272, 272, 0, "floor1"));
    // The two slabs before this take the full depth, and these two just fill in between x -64 and
    // 64, so the floor pieces do not overlap. All of them reach 272, which is 256 plus WALL, to
    // lie under the walls.
    d.boxes.push_back(Box(-64, -272, -144, 64, -64, 0, "floor1"));
    d.boxes.push_back(Box(-64, 64, -144, 64, 272, 0, "floor1"));
    d.boxes.push_back(Box(-64, -64, -144, 64, 64, -128, "floor1"));
    // The surface is at z 0, level with the floor around it. The solid bottom at -144..-128 keeps
    // the basin closed below.
    d.boxes.push_back(Box(-64, -64, -128, 64, 64, 0, "*water1", MAPC_WATER));
    AddStart(d, -160, 0, 0);
    return d;
}

MapDescription MapC_SkyCeiling(int version)
{
    MapDescription d = Start(version);
    int lo[3] = {-128, -128, 0}, hi[3] = {128, 128, 192};
    AddShell(d, lo, hi, true, false);
    // This takes the place of the ceiling the shell left out and has the same extent, WALL beyond
    // the inside on each side, so the room stays closed.
    d.boxes.push_back(Box(-144, -144, 192, 144, 144, 208, "sky1", MAPC_SKY));
    AddStart(d, 0, 0, 0);
    return d;
}

MapDescription MapC_RoomGrid(int rows, int columns, int version)
{
    MapDescription d = Start(version);
    // A count below 1 is raised to 1, so there is always a room to hold the start.
    if (rows < 1)
        rows = 1;
    if (columns < 1)
        columns = 1;
    // The pitch is one room and one wall, 144 units. The extra WALL in width and depth is the
    // closing wall: two columns give 2 * 144 + 16 = 304.
    const int pitch = 128 + WALL, height = 128, door = 40, door_top = 96;
    const int width = columns * pitch + WALL, depth = rows * pitch + WALL;
    d.boxes.push_back(Box(0, 0, -WALL, width, depth, 0, "floor1"));
    d.boxes.push_back(Box(0, 0, height, width, depth, height + WALL, "ceil1"));
    d.boxes.push_back(Box(0, 0, 0, WALL, depth, height));
    d.boxes.push_back(Box(width - WALL, 0, 0, width, depth, height));
    d.boxes.push_back(Box(0, 0, 0, width, WALL, height));
    d.boxes.push_back(Box(0, depth - WALL, 0, width, depth, height));
    // Each inner wall of a room has a doorway in one of three places, so that lines of
    // doorways rarely line up.
    auto doorway = [&](int r, int c) { return 8 + ((r * 3 + c * 5) % 3) * 36; };
    // Column 0 is skipped because the outer wall stands there, so a single column gets no inner
    // walls.
    for (int c = 1; c < columns; c++)
        for (int r = 0; r < rows; r++) {
            int x = c * pitch, y0 = r * pitch + WALL, y1 = y0 + 128;
            // The offset is 8, 44 or 80. Even at 80 the door ends at 120 of the room's 128 units,
            // so both side pieces are at least 8 wide. For r 0, c 1 the offset is 80, and the
            // opening runs from y 96 to 136.
            int d0 = y0 + doorway(r, c), d1 = d0 + door;
            d.boxes.push_back(Box(x, y0, 0, x + WALL, d0, height, "wall2"));
            d.boxes.push_back(Box(x, d1, 0, x + WALL, y1, height, "wall2"));
            d.boxes.push_back(Box(x, d0, door_top, x + WALL, d1, height, "wall2"));
        }
    for (int r = 1; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            // The same three pieces turned by a quarter: two sides and a lintel from door_top up.
            // The shifted arguments keep this pattern from simply copying the one above.
            int y = r * pitch, x0 = c * pitch + WALL, x1 = x0 + 128;
            int d0 = x0 + doorway(c + 1, r + 2), d1 = d0 + door;
            d.boxes.push_back(Box(x0, y, 0, d0, y + WALL, height));
            d.boxes.push_back(Box(d1, y, 0, x1, y + WALL, height));
            d.boxes.push_back(Box(d0, y, door_top, d1, y + WALL, height));
        }
    // The wall pieces span just the rooms, which leaves a square hole wherever four rooms meet.
    // These posts fill those holes.
    for (int r = 1; r < rows; r++)
        for (int c = 1; c < columns; c++)
            d.boxes.push_back(Box(c * pitch, r * pitch, 0, c * pitch + WALL, r * pitch + WALL, height));
    AddStart(d, WALL + 64, WALL + 64, 0);
    return d;
}

// --- text form ----------------------------------------------------------------------------

namespace {

struct Token {
    std::string text;
    // Tells a quoted word from a bare one, so that an entity can have a key spelled like a keyword
    // of the text form.
    bool quoted;
};

// Splits one line into words and returns false for an unclosed quote. Quotes have no escapes, and
// an empty pair gives an empty token. The line "origin" "0 0 25" # start gives two tokens, origin
// and 0 0 25.
bool SplitLine(const std::string& line, std::vector<Token>& tokens)
{
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // A carriage return counts as a blank, so text with Windows line ends reads the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            tokens.push_back({line.substr(i + 1, end - i - 1), true});
            i = end + 1;
        } else {
            // A bare word also ends at a quote or a '#', with no blank needed: wall1#note gives
            // wall1, and the rest is a comment.
            size_t end = line.find_first_of(" \t\r\"#", i);
            if (end == std::string::npos)
                end = line.size();
            tokens.push_back({line.substr(i, end - i), false});
            i = end;
        }
    }
    return true;
}

bool ToInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    // strtol sets errno on overflow but never clears it, so an old value would make a good number
    // fail.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // The whole text must be used up, so 12x is refused. The limit keeps the value within a 32-bit
    // int, and out is left alone on failure.
    if (errno != 0 || *end != '\0' || v < -1000000000L || v > 1000000000L)
        return false;
    out = int(v);
    return true;
}

bool ReadBox(const std::vector<Token>& t, size_t first, MapBox& box, bool with_light)
{
    if (t.size() < first + 6)
        return false;
    for (int k = 0; k < 6; k++)
        if (!ToInt(t[first + k].text, k < 3 ? box.mins[k] : box.maxs[k - 3]))
            return false;
    // The texture may be left out, in which case the box keeps what the caller put there. On
    // failure the box may be partly filled, and the callers drop it.
    if (t.size() > first + 6)
        box.texture = t[first + 6].text;
    if (t.size() > first + 7) {
        if (!with_light || !ToInt(t[first + 7].text, box.light))
            return false;
    }
    // Extra words are an error. With first 1, a world box has at most nine tokens and a brush,
    // which takes no light level, at most eight.
    return t.size() <= first + (with_light ? 8 : 7);
}

}  // namespace

bool MapC_ParseText(const std::string& text, MapDescription& desc, std::string* error)
{
    // The result starts from the defaults, so nothing the caller had in desc survives. After a
    // failure it holds what was read before the bad line.
    desc = MapDescription();
    std::vector<Token> t;
    // Points at the entity being read, or is null outside one. It stays valid because no entity is
    // added to the vector while one is open.
    MapEntity* entity = nullptr;
    int line_number = 0;
    size_t pos = 0;
    auto fail = [&](const char* why) {
        if (error)
            *error = "line " + std::to_string(line_number) + ": " + why;
        return false;
    };
    // The test includes text.size(), so empty text still counts as one line, and so does the empty
    // piece after a final newline.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        line_number++;
        if (!SplitLine(line, t))
            return fail("unclosed quote");
        if (t.empty())
            continue;
        const std::string& word = t[0].text;
        if (entity) {
            // Quoting makes the difference here: a bare end on its own closes the entity, while a
            // quoted "brush" with a value is stored as an ordinary key.
            if (!t[0].quoted && word == "end" && t.size() == 1) {
                entity = nullptr;
            } else if (!t[0].quoted && word == "brush") {
                MapBox box;
                if (!ReadBox(t, 1, box, false))
                    return fail("brush wants six whole numbers and a texture");
                entity->brushes.push_back(box);
            } else if (t.size() == 2) {
                entity->keys.push_back({t[0].text, t[1].text});
            } else {
                return fail("an entity line is a key and a value, a brush or end");
            }
            continue;
        }
        int value = 0;
        // A wrong word count or a bad number makes the condition false, so the line falls through
        // to the last branch and is reported as an unknown line.
        if (word == "version" && t.size() == 2 && ToInt(t[1].text, value)) {
            desc.version = value;
        } else if (word == "ambient" && t.size() == 2 && ToInt(t[1].text, value)) {
            desc.ambient_light = value;
        } else if (word == "wad" && t.size() == 2) {
            desc.wad = t[1].text;
        } else if (word == "outside" && t.size() == 2) {
            desc.outside_texture = t[1].text;
        } else if (word == "world" && t.size() == 3) {
            desc.worldspawn.push_back({t[1].text, t[2].text});
        } else if (word == "entity" && t.size() == 1) {
            desc.entities.emplace_back();
            entity = &desc.entities.back();
        } else if (word == "light") {
            MapLight light;
            // Counting the word itself, five tokens give position and intensity, eight add the
            // colour, and nine the style.
            if (t.size() != 5 && t.size() != 8 && t.size() != 9)
                return fail("light wants x y z intensity [r g b [style]]");
            for (int k = 0; k < 3; k++)
                if (!ToInt(t[1 + k].text, light.origin[k]))
                    return fail("light position is not a whole number");
            if (!ToInt(t[4].text, light.intensity))
                return fail("light intensity is not a whole number");
            // The size test is part of the loop condition, so a line of five tokens skips the loop
            // and keeps the default colour.
            for (int k = 0; t.size() >= 8 && k < 3; k++) {
                if (!ToInt(t[5 + k].text, value) || value < 0 || value > 255)
                    return fail("light colour wants 0..255");
                light.colour[k] = uint8_t(value);
            }
            if (t.size() == 9 && (!ToInt(t[8].text, light.style) || light.style < 0 || light.style > 63))
                return fail("light style wants 0..63");
            desc.lights.push_back(light);
        } else {
            static const struct {
                const char* word;
                int contents;
                const char* texture;
            } kinds[] = {{"box", MAPC_SOLID, "wall1"}, {"water", MAPC_WATER, "*water1"},
                         {"slime", MAPC_SLIME, "*slime1"}, {"lava", MAPC_LAVA, "*lava1"},
                         {"sky", MAPC_SKY, "sky1"}};
            bool known = false;
            for (const auto& kind : kinds) {
                if (word != kind.word)
                    continue;
                MapBox box;
                // Contents and texture are filled in before ReadBox, which replaces the texture if
                // the line names one.
                box.contents = kind.contents;
                box.texture = kind.texture;
                if (!ReadBox(t, 1, box, true))
                    return fail("a box wants six whole numbers, then a texture and a light level");
                desc.boxes.push_back(box);
                known = true;
            }
            if (!known)
                return fail("unknown line");
        }
    }
    if (entity)
        return fail("entity without end");
    return true;
}
