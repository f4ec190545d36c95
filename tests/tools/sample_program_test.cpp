// The sample game's program does what its source says: doors open when touched or used and
// close again, triggers open what they target once per wait, the player jumps once per press
// and appears at the start spot. The program is run here by a small stand-in interpreter (the
// opcodes as the file format defines them, a handful of built-ins recording what they are
// asked), so the test needs nothing of the server.
#include "tools/kit/bytes.h"
#include "tools/kit/progs_asm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Number 0 is the world, which leaves 1 to 15 for the tests. The storage is laid out once for this
// many and does not grow.
constexpr int kEntities = 16;

// Runs functions of an assembled program on a copy of its globals and a flat block of entity
// words. A test fills in entity fields, runs a function by name or through a field, and then reads
// the fields and the recorded sounds and prints. Globals, entities and records all carry over from
// one run to the next, so a test can play a sequence of events.
class MiniVm {
public:
    explicit MiniVm(const std::vector<uint8_t>& file) : f_(file)
    {
        KitReader r(f_);
        for (int32_t& w : h_)
            w = r.i32();
        // Globals are kept as raw words because the same block holds floats, string offsets,
        // entity offsets and function indexes. Each opcode decides how to read them.
        for (int i = 0; i < h_[KIT_PH_GLOBALS_COUNT]; ++i)
            g_.push_back(Kit_GetU32(f_, size_t(h_[KIT_PH_GLOBALS_OFS]) + size_t(i) * 4));
        fields_ = h_[KIT_PH_ENTITY_FIELDS];
        ent_.assign(size_t(kEntities) * fields_, 0);
        for (int i = 0; i < h_[KIT_PH_FIELDDEFS_COUNT]; ++i) {
            // A field definition is 8 bytes: a 16-bit number that is skipped here, the 16-bit word
            // of the field within an entity, and the offset of its name.
            KitReader d(f_, size_t(h_[KIT_PH_FIELDDEFS_OFS]) + size_t(i) * 8);
            d.u16();
            const int word = d.u16();
            field_[Str(d.i32())] = word;
        }
        // Index 0 means "no function", so it gets no name here.
        for (int i = 1; i < h_[KIT_PH_FUNCTIONS_COUNT]; ++i)
            function_[Str(Fn(i, 4))] = i;
    }

    // --- Values ---
    int Field(const std::string& name) const
    {
        // An unknown name fails the test but yields word 0, so that the run can go on without
        // leaving the entity block.
        auto it = field_.find(name);
        EXPECT_NE(it, field_.end()) << name;
        return it == field_.end() ? 0 : it->second;
    }
    // The program refers to an entity by its byte offset in the block. With 100 fields, entity 2
    // is 2 * 100 * 4 = 800; EntNumber turns that back into 2.
    int32_t Ent(int number) const { return number * fields_ * 4; }
    // The reference stays valid while the program runs, as the entity block is not resized after
    // construction. The component picks one word of a vector field.
    uint32_t& EntWord(int number, const std::string& field, int component = 0)
    {
        return ent_[size_t(number) * fields_ + Field(field) + component];
    }
    float EntFloat(int number, const std::string& field, int component = 0)
    {
        return AsFloat(EntWord(number, field, component));
    }
    void SetEntFloat(int number, const std::string& field, float v, int component = 0)
    {
        EntWord(number, field, component) = Bits(v);
    }
    void SetEntVector(int number, const std::string& field, float x, float y, float z)
    {
        SetEntFloat(number, field, x, 0), SetEntFloat(number, field, y, 1), SetEntFloat(number, field, z, 2);
    }
    std::string EntString(int number, const std::string& field) { return Str(int32_t(EntWord(number, field))); }
    // The field gets the offset of a newly stored text, since the program knows strings by offset
    // only.
    void SetEntString(int number, const std::string& field, const std::string& text)
    {
        EntWord(number, field) = uint32_t(MakeString(text));
    }
    std::string FunctionName(uint32_t index) { return index ? Str(Fn(int(index), 4)) : ""; }
    void SetGlobalFloat(int word, float v) { g_[word] = Bits(v); }

    // --- Running ---
    void Run(const std::string& name, int self, int other = 0)
    {
        // A failed ASSERT leaves this method only; the test that called it goes on.
        auto it = function_.find(name);
        ASSERT_NE(it, function_.end()) << name;
        RunIndex(it->second, self, other);
    }
    void RunField(int self, const std::string& field, int other = 0)
    {
        // The index is copied before the run because the function may change the very field it was
        // started from, as a door's "think" does.
        const uint32_t f = EntWord(self, field);
        ASSERT_NE(f, 0u) << field << " of entity " << self;
        RunIndex(int(f), self, other);
    }

    // What the built-ins were asked.
    std::vector<std::string> sounds, prints;
    std::map<std::string, std::vector<float>> model_bounds;  // setmodel: name -> mins, maxs

private:
    // Copies the bits without converting the value, so 1.0f corresponds to the word 0x3F800000.
    // Bits is the reverse.
    static float AsFloat(uint32_t w)
    {
        float v;
        memcpy(&v, &w, 4);
        return v;
    }
    static uint32_t Bits(float v)
    {
        uint32_t w;
        memcpy(&w, &v, 4);
        return w;
    }
    // Field 0 is the first statement, or a negated built-in number; 1 and 2 give the local words,
    // 4 the name and 6 the number of parameters. The parameter sizes follow as single bytes from
    // byte 28.
    int32_t Fn(int index, int field) const
    {
        return Kit_GetI32(f_, size_t(h_[KIT_PH_FUNCTIONS_OFS]) + size_t(index) * 36 + size_t(field) * 4);
    }
    std::string Str(int32_t ofs) const
    {
        // Offsets at or past the end of the file's string block belong to texts the tests made.
        // One that was not handed out reads as empty.
        if (ofs >= h_[KIT_PH_STRINGS_SIZE]) {
            auto it = runtime_strings_.find(ofs);
            return it == runtime_strings_.end() ? "" : it->second;
        }
        std::string s;
        for (size_t i = size_t(h_[KIT_PH_STRINGS_OFS] + ofs); f_[i]; ++i)
            s += char(f_[i]);
        return s;
    }
    int32_t MakeString(const std::string& text)
    {
        // The offset is only a key into the map, so a text longer than 64 characters does not run
        // into the next. Entries are not removed, so the count gives a fresh key: with a block of
        // 1000 bytes they are 1000, 1064, 1128.
        const int32_t ofs = h_[KIT_PH_STRINGS_SIZE] + int32_t(runtime_strings_.size()) * 64;
        runtime_strings_[ofs] = text;
        return ofs;
    }
    float F(int w) const { return AsFloat(g_[w]); }
    void SetF(int w, float v) { g_[w] = Bits(v); }
    // Each parameter takes a slot of three words even when it is a single value, so Parm(2, 1) is
    // 7 words past the first.
    float Parm(int n, int c = 0) const { return F(KIT_PG_PARM0 + 3 * n + c); }
    int EntNumber(uint32_t value) const { return int(value) / (fields_ * 4); }
    // Pointers are byte offsets into the entity block, the same unit as Ent. The at() call throws
    // on an offset past the end.
    uint32_t& Pointer(uint32_t p) { return ent_.at(p / 4); }

    void SetVec(int number, const std::string& field, int from_word)
    {
        for (int c = 0; c < 3; ++c)
            EntWord(number, field, c) = g_[from_word + c];
    }

    void Builtin(int n)
    {
        // Worked out for every call but only meaningful when the first argument is an entity; the
        // other cases don't use it.
        const int e = EntNumber(g_[KIT_PG_PARM0]);
        switch (n) {
        case 1: {  // makevectors: forward of (pitch, yaw, roll) angles
            // Angles come in degrees. A yaw of 90 with no pitch gives a forward of about (0, 1,
            // 0), and a positive pitch points downward. Only the forward vector is set.
            const float pitch = Parm(0, 0) * float(M_PI) / 180, yaw = Parm(0, 1) * float(M_PI) / 180;
            SetF(KIT_PG_V_FORWARD, cosf(pitch) * cosf(yaw));
            SetF(KIT_PG_V_FORWARD + 1, cosf(pitch) * sinf(yaw));
            SetF(KIT_PG_V_FORWARD + 2, -sinf(pitch));
            break;
        }
        case 2: SetVec(e, "origin", KIT_PG_PARM0 + 3); break;
        case 3: {  // setmodel: the bounds the test gave for that model
            const std::string name = Str(int32_t(g_[KIT_PG_PARM0 + 3]));
            EntWord(e, "model") = g_[KIT_PG_PARM0 + 3];
            // Any value but 0 would do: it lets a test see whether the program clears the index
            // afterwards.
            SetEntFloat(e, "modelindex", 1);
            // An unlisted name gives an empty vector here, which the check below catches before
            // any bound is read.
            const std::vector<float>& b = model_bounds[name];
            ASSERT_EQ(b.size(), 6u) << "no bounds for model " << name;
            for (int c = 0; c < 3; ++c) {
                SetEntFloat(e, "mins", b[c], c);
                SetEntFloat(e, "maxs", b[3 + c], c);
                SetEntFloat(e, "size", b[3 + c] - b[c], c);
            }
            break;
        }
        case 4:
            SetVec(e, "mins", KIT_PG_PARM0 + 3);
            SetVec(e, "maxs", KIT_PG_PARM0 + 6);
            for (int c = 0; c < 3; ++c)
                SetEntFloat(e, "size", Parm(2, c) - Parm(1, c), c);
            break;
        // The third argument is the sample's name; the others are not recorded.
        case 8: sounds.push_back(Str(int32_t(g_[KIT_PG_PARM0 + 6]))); break;
        case 12:
            SetF(KIT_PG_RETURN, sqrtf(Parm(0, 0) * Parm(0, 0) + Parm(0, 1) * Parm(0, 1) + Parm(0, 2) * Parm(0, 2)));
            break;
        // The entity's words are kept, but both searches below pass over it from now on.
        case 15: free_[e] = true; break;
        case 18: {  // find(start, field, text)
            const int field = int(g_[KIT_PG_PARM0 + 3]);
            const std::string text = Str(int32_t(g_[KIT_PG_PARM0 + 6]));
            g_[KIT_PG_RETURN] = 0;
            // The search begins after the given entity, so the program can pass the last result to
            // get the next one, or the world to start. A result of 0, the world, means nothing was
            // found.
            for (int i = e + 1; i < kEntities; ++i) {
                if (!free_[i] && Str(int32_t(ent_[size_t(i) * fields_ + field])) == text) {
                    g_[KIT_PG_RETURN] = uint32_t(Ent(i));
                    break;
                }
            }
            break;
        }
        case 22: {  // findradius(origin, radius): the entities in use within it, through "chain"
            g_[KIT_PG_RETURN] = 0;
            // Counting down and putting each hit at the head leaves the chain in rising order. If
            // 2 and 5 are in range, 5 is linked to 0 first, then 2 to 5, and 2 is returned.
            for (int i = kEntities - 1; i > 0; --i) {
                if (free_[i])
                    continue;
                float d2 = 0;
                for (int k = 0; k < 3; ++k) {
                    const float d = EntFloat(i, "origin", k) - Parm(0, k);
                    d2 += d * d;
                }
                // Compares squares, which saves the root. An origin exactly on the radius counts
                // as inside.
                if (d2 > Parm(1) * Parm(1))
                    continue;
                EntWord(i, "chain") = g_[KIT_PG_RETURN];
                g_[KIT_PG_RETURN] = uint32_t(Ent(i));
            }
            break;
        }
        case 19: case 20: case 35: break;  // precaches and light styles: nothing to check here
        case 23: prints.push_back(Str(int32_t(g_[KIT_PG_PARM0])) + Str(int32_t(g_[KIT_PG_PARM0 + 3]))); break;
        case 43: SetF(KIT_PG_RETURN, fabsf(Parm(0))); break;
        // The prefix tells these apart from the prints above, which share the list. The first
        // argument is left out.
        case 73: prints.push_back("centre:" + Str(int32_t(g_[KIT_PG_PARM0 + 3]))); break;
        default: ADD_FAILURE() << "built-in " << n << " is not stood in for"; break;
        }
    }

    void RunIndex(int function, int self, int other)
    {
        // Set before entry, since the function may read them from its first statement on.
        g_[KIT_PG_SELF] = uint32_t(Ent(self));
        g_[KIT_PG_OTHER] = uint32_t(Ent(other));
        // What a return needs: the statement to go on at (-1 for the outermost call), the calling
        // function, and the words that the callee's locals covered before the call.
        struct Frame {
            int resume, function;
            std::vector<uint32_t> saved;
        };
        std::vector<Frame> stack;
        int current = function;
        // Locals live at fixed places among the globals, so a function called again while still
        // running would overwrite its own values. They are saved first, before the arguments are
        // copied over them. Arguments are packed on the way in: with sizes 1 and 3, the first goes
        // to start and the second to start + 1 through start + 3, though each came from its own
        // three-word slot.
        auto enter = [&](int fn, int resume) {
            const int start = Fn(fn, 1), locals = Fn(fn, 2);
            stack.push_back({resume, current, std::vector<uint32_t>(g_.begin() + start, g_.begin() + start + locals)});
            int word = start;
            KitReader sizes(f_, size_t(h_[KIT_PH_FUNCTIONS_OFS]) + size_t(fn) * 36 + 28);
            for (int p = 0; p < Fn(fn, 6); ++p) {
                const int size = sizes.u8();
                for (int k = 0; k < size; ++k)
                    g_[word++] = g_[KIT_PG_PARM0 + 3 * p + k];
            }
            // Changed only after the push, which has to record the caller.
            current = fn;
            return Fn(fn, 0);
        };
        int s = enter(function, -1);
        // The limit covers the whole run, calls included, so a program caught in a loop fails the
        // test and does not hang it.
        for (int steps = 0; steps < 100000; ++steps) {
            KitReader r(f_, size_t(h_[KIT_PH_STATEMENTS_OFS]) + size_t(s) * 8);
            const int op = r.u16();
            const int a = r.i16(), b = r.i16(), c = r.i16();
            // Advanced before the opcode runs, so a call can pass s as the place to resume.
            // Branches count from their own statement and therefore subtract 1: a distance of 5 at
            // statement 40 gives 41 + 4 = 45.
            ++s;
            switch (KitOp(op)) {
            case KitOp::DONE: case KitOp::RETURN: {
                // The result is copied out before the locals are restored, because a may itself be
                // a local.
                for (int k = 0; k < 3; ++k)
                    g_[KIT_PG_RETURN + k] = g_[a + k];
                Frame fr = stack.back();
                stack.pop_back();
                // Uses the returning function's local range, so it has to come before current goes
                // back to the caller.
                std::copy(fr.saved.begin(), fr.saved.end(), g_.begin() + Fn(current, 1));
                current = fr.function;
                if (fr.resume < 0)
                    return;
                s = fr.resume;
                break;
            }
            case KitOp::MUL_F: SetF(c, F(a) * F(b)); break;
            case KitOp::MUL_V: SetF(c, F(a) * F(b) + F(a + 1) * F(b + 1) + F(a + 2) * F(b + 2)); break;
            case KitOp::MUL_VF: for (int k = 0; k < 3; ++k) SetF(c + k, F(a + k) * F(b)); break;
            case KitOp::DIV: SetF(c, F(a) / F(b)); break;
            case KitOp::ADD_F: SetF(c, F(a) + F(b)); break;
            case KitOp::ADD_V: for (int k = 0; k < 3; ++k) SetF(c + k, F(a + k) + F(b + k)); break;
            case KitOp::SUB_F: SetF(c, F(a) - F(b)); break;
            case KitOp::SUB_V: for (int k = 0; k < 3; ++k) SetF(c + k, F(a + k) - F(b + k)); break;
            // Comparisons leave 1.0 or 0.0 in a float global, since the program has no separate
            // type for truth.
            case KitOp::EQ_F: SetF(c, F(a) == F(b)); break;
            case KitOp::EQ_V: SetF(c, F(a) == F(b) && F(a + 1) == F(b + 1) && F(a + 2) == F(b + 2)); break;
            // Strings are compared by text because equal texts may have different offsets, for
            // example one from the file and one set by a test.
            case KitOp::NE_S: SetF(c, Str(int32_t(g_[a])) != Str(int32_t(g_[b]))); break;
            case KitOp::EQ_S: SetF(c, Str(int32_t(g_[a])) == Str(int32_t(g_[b]))); break;
            case KitOp::EQ_E: SetF(c, g_[a] == g_[b]); break;
            case KitOp::LT: SetF(c, F(a) < F(b)); break;
            case KitOp::GT: SetF(c, F(a) > F(b)); break;
            case KitOp::GE: SetF(c, F(a) >= F(b)); break;
            case KitOp::LOAD_F: case KitOp::LOAD_S: case KitOp::LOAD_ENT: case KitOp::LOAD_FNC:
                // a holds the entity's byte offset and b the field's word number, hence the factor
                // of 4.
                g_[c] = Pointer(g_[a] + 4 * g_[b]);
                break;
            case KitOp::LOAD_V:
                for (int k = 0; k < 3; ++k)
                    g_[c + k] = Pointer(g_[a] + 4 * (g_[b] + k));
                break;
            // Leaves a pointer for a later STOREP. With 100 fields per entity, field 10 of entity
            // 2 is at 800 + 40 = 840, which Pointer turns into word 210.
            case KitOp::ADDRESS: g_[c] = g_[a] + 4 * g_[b]; break;
            case KitOp::STORE_F: case KitOp::STORE_S: case KitOp::STORE_ENT: case KitOp::STORE_FLD:
            case KitOp::STORE_FNC:
                g_[b] = g_[a];
                break;
            case KitOp::STORE_V: for (int k = 0; k < 3; ++k) g_[b + k] = g_[a + k]; break;
            case KitOp::STOREP_F: case KitOp::STOREP_S: case KitOp::STOREP_ENT: case KitOp::STOREP_FNC:
                Pointer(g_[b]) = g_[a];
                break;
            case KitOp::STOREP_V: for (int k = 0; k < 3; ++k) Pointer(g_[b] + 4 * k) = g_[a + k]; break;
            case KitOp::NOT_S: SetF(c, g_[a] == 0 || Str(int32_t(g_[a])).empty()); break;
            case KitOp::NOT_ENT: case KitOp::NOT_FNC: SetF(c, g_[a] == 0); break;
            // Tests the raw word, so the same opcode serves floats, entities and functions.
            case KitOp::IF: if (g_[a]) s += b - 1; break;
            case KitOp::IFNOT: if (!g_[a]) s += b - 1; break;
            case KitOp::GOTO: s += a - 1; break;
            // Flags are kept as floats and become integers just for the operation: 4608 & 512
            // gives 512.
            case KitOp::BITAND: SetF(c, float(int(F(a)) & int(F(b)))); break;
            case KitOp::BITOR: SetF(c, float(int(F(a)) | int(F(b)))); break;
            default:
                if (op >= int(KitOp::CALL0) && op <= int(KitOp::CALL8)) {
                    const int fn = int(g_[a]);
                    // Reports s - 1 because s already points past the call.
                    ASSERT_GT(fn, 0) << "call of no function at statement " << s - 1;
                    // A negative first statement is a built-in's number, so -2 runs built-in 2 at
                    // once, with no frame. Otherwise execution moves to the callee and s is kept
                    // as the place to return to.
                    if (Fn(fn, 0) < 0)
                        Builtin(-Fn(fn, 0));
                    else
                        s = enter(fn, s);
                    break;
                }
                FAIL() << "opcode " << Kit_OpName(KitOp(op)) << " is not stood in for";
            }
        }
        // Reached only when the step limit is used up; a normal end returns from within the loop.
        FAIL() << "the program ran away";
    }

    std::vector<uint8_t> f_;
    int32_t h_[KIT_PROGS_HEADER_WORDS] = {};
    std::vector<uint32_t> g_;
    std::vector<uint32_t> ent_;
    int fields_ = 0;
    bool free_[kEntities] = {};
    std::map<std::string, int> field_;
    std::map<std::string, int> function_;
    std::map<int32_t, std::string> runtime_strings_;
};

// Assembles the source anew for each test, so no test sees globals or entities changed by another.
// Comparing the errors with "" puts their text into the failure message.
std::vector<uint8_t> SampleProgram()
{
    std::string errors;
    std::vector<uint8_t> bytes =
        Kit_AssembleProgsFile(std::string(KELVO_SOURCE_DIR) + "/tools/sample/sample.kasm", errors);
    EXPECT_EQ(errors, "");
    return bytes;
}

// Slots in the entity block, each below kEntities and none of them 0, which is the world.
constexpr int kPlayer = 1, kDoor = 2, kTrigger = 3, kSpot = 4;

// A door brush 8 x 64 x 128 sliding up ("angle" -1).
void SpawnDoor(MiniVm& vm, const char* targetname)
{
    // The bounds and the fields have to be in place before the spawn function runs at the end, as
    // it works out the door's movement from them.
    vm.model_bounds["*1"] = {4, -32, 0, 12, 32, 128};
    vm.SetEntString(kDoor, "model", "*1");
    vm.SetEntVector(kDoor, "angles", 0, -1, 0);
    vm.SetEntFloat(kDoor, "speed", 120);
    // Without a name the field stays unset, which is what gives the door its "touch" function.
    if (targetname)
        vm.SetEntString(kDoor, "targetname", targetname);
    vm.Run("func_door", kDoor);
}

TEST(SampleProgram, TouchedDoorOpensWaitsAndCloses)
{
    MiniVm vm(SampleProgram());
    vm.SetEntString(kPlayer, "classname", "player");
    SpawnDoor(vm, nullptr);
    EXPECT_EQ(vm.EntFloat(kDoor, "movedir", 2), 1.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "pos_open", 2), 120.0f);  // its height less the lip of 8
    // SpawnDoor sets no "wait", so this is the value the program fills in.
    EXPECT_EQ(vm.EntFloat(kDoor, "wait"), 3.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "movetype"), 7.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "solid"), 4.0f);

    // Something that is not a player does not open it.
    vm.SetEntString(kTrigger, "classname", "crate");
    // Uses the trigger's slot as a plain object, since this test has no trigger.
    vm.RunField(kDoor, "touch", kTrigger);
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), 0.0f);

    // The door's timing follows its own "ltime"; the global time is not set in this test.
    vm.SetEntFloat(kDoor, "ltime", 5);
    vm.RunField(kDoor, "touch", kPlayer);
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), 120.0f);
    EXPECT_FLOAT_EQ(vm.EntFloat(kDoor, "nextthink"), 6.0f);  // 120 units at 120 a second
    EXPECT_EQ(vm.EntFloat(kDoor, "state"), 1.0f);

    // Arrival: at the open place, still, and closing after the wait.
    vm.SetEntFloat(kDoor, "ltime", 6);
    vm.RunField(kDoor, "think");
    // Nothing moves entities here, so the door is at 120 because its "think" put it there, not
    // because it travelled.
    EXPECT_EQ(vm.EntFloat(kDoor, "origin", 2), 120.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), 0.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "state"), 2.0f);
    // Arrival at 6 plus the wait of 3.
    EXPECT_FLOAT_EQ(vm.EntFloat(kDoor, "nextthink"), 9.0f);
    EXPECT_EQ(vm.FunctionName(vm.EntWord(kDoor, "think")), "door_close");

    vm.SetEntFloat(kDoor, "ltime", 9);
    vm.RunField(kDoor, "think");
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), -120.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "state"), 3.0f);
    // Blocked half way down: it opens again.
    vm.SetEntFloat(kDoor, "origin", 60, 2);
    vm.RunField(kDoor, "blocked", kPlayer);
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), 120.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "state"), 1.0f);

    // One sound each for opening, arriving, closing and opening again; the crate's touch added
    // none.
    const std::vector<std::string> expected = {"doors/slide.wav", "doors/clunk.wav",
                                               "doors/slide.wav", "doors/slide.wav"};
    EXPECT_EQ(vm.sounds, expected);
}

TEST(SampleProgram, TriggerOpensTheDoorItTargetsOncePerWait)
{
    MiniVm vm(SampleProgram());
    vm.SetEntString(kPlayer, "classname", "player");
    SpawnDoor(vm, "gate");
    EXPECT_EQ(vm.EntWord(kDoor, "touch"), 0u);  // a named door opens only when used

    // The box runs from 224 to 264 in x, which gives the size of 40 checked below.
    vm.model_bounds["*2"] = {224, -48, 0, 264, 48, 64};
    vm.SetEntString(kTrigger, "model", "*2");
    vm.SetEntString(kTrigger, "target", "gate");
    vm.SetEntString(kTrigger, "message", "The gate opens.");
    vm.SetEntFloat(kTrigger, "wait", 4);
    vm.Run("trigger_multiple", kTrigger);
    EXPECT_EQ(vm.EntFloat(kTrigger, "solid"), 1.0f);
    EXPECT_EQ(vm.EntFloat(kTrigger, "modelindex"), 0.0f);  // invisible, box kept
    EXPECT_EQ(vm.EntFloat(kTrigger, "size", 0), 40.0f);

    // With a wait of 4, firing at 10 blocks the trigger until 14. The touches at 13 and 14.5 fall
    // on either side of that.
    vm.SetGlobalFloat(KIT_PG_TIME, 10);
    vm.RunField(kTrigger, "touch", kPlayer);
    EXPECT_EQ(vm.EntFloat(kDoor, "state"), 1.0f);
    EXPECT_EQ(vm.EntFloat(kDoor, "velocity", 2), 120.0f);
    // Has to stop the test if the list is empty, as prints[0] is read next.
    ASSERT_EQ(vm.prints.size(), 1u);
    EXPECT_EQ(vm.prints[0], "centre:The gate opens.");

    // Within the wait nothing happens; after it, it fires again.
    vm.SetGlobalFloat(KIT_PG_TIME, 13);
    vm.RunField(kTrigger, "touch", kPlayer);
    EXPECT_EQ(vm.prints.size(), 1u);
    vm.SetGlobalFloat(KIT_PG_TIME, 14.5f);
    vm.RunField(kTrigger, "touch", kPlayer);
    EXPECT_EQ(vm.prints.size(), 2u);
}

TEST(SampleProgram, PlayerJumpsOncePerPressFromTheGround)
{
    MiniVm vm(SampleProgram());
    const float on_ground = 512;
    // Each row sets the flags, button and velocity afresh, so it doesn't depend on the row before.
    // 512 is the ground flag and 4096 notes that the button is still held; both together make
    // 4608.
    struct Step {
        float flags_before;
        float button;
        float expected_vz;
        float expected_flags;
    } steps[] = {
        {on_ground, 1, 270, 4096},        // press on the ground: jump, ground left, held noted
        {on_ground + 4096, 1, 0, on_ground + 4096},  // still held after landing: no second jump
        {on_ground + 4096, 0, 0, on_ground},         // released: may jump again
        {0, 1, 0, 0},                                // pressed in the air: nothing
    };
    for (const Step& st : steps) {
        vm.SetEntFloat(kPlayer, "flags", st.flags_before);
        vm.SetEntFloat(kPlayer, "button2", st.button);
        vm.SetEntFloat(kPlayer, "waterlevel", 0);
        vm.SetEntVector(kPlayer, "velocity", 0, 0, 0);
        vm.Run("PlayerPreThink", kPlayer);
        EXPECT_EQ(vm.EntFloat(kPlayer, "velocity", 2), st.expected_vz) << st.flags_before;
        EXPECT_EQ(vm.EntFloat(kPlayer, "flags"), st.expected_flags) << st.flags_before;
    }
    // The list runs over all four steps, so a single entry shows that only the first one jumped.
    EXPECT_EQ(vm.sounds, std::vector<std::string>{"player/hop.wav"});
    // Deep in water the button swims upward.
    vm.SetEntFloat(kPlayer, "waterlevel", 3);
    vm.SetEntFloat(kPlayer, "button2", 1);
    // The last step left the velocity at 0, so the upward speed comes from this run alone.
    vm.Run("PlayerPreThink", kPlayer);
    EXPECT_EQ(vm.EntFloat(kPlayer, "velocity", 2), 200.0f);
}

TEST(SampleProgram, PlayerAppearsAtTheStartSpot)
{
    MiniVm vm(SampleProgram());
    vm.model_bounds["progs/player.mdl"] = {-16, -16, -24, 16, 16, 32};
    vm.SetEntString(kSpot, "classname", "info_player_start");
    vm.SetEntVector(kSpot, "origin", -200, -64, 24);
    vm.SetEntVector(kSpot, "angles", 0, 90, 0);
    vm.Run("PutClientInServer", kPlayer);
    EXPECT_EQ(vm.EntString(kPlayer, "classname"), "player");
    EXPECT_EQ(vm.EntFloat(kPlayer, "origin", 0), -200.0f);
    // The spot's height of 24 plus 1, which the program adds.
    EXPECT_EQ(vm.EntFloat(kPlayer, "origin", 2), 25.0f);
    EXPECT_EQ(vm.EntFloat(kPlayer, "angles", 1), 90.0f);
    EXPECT_EQ(vm.EntFloat(kPlayer, "health"), 100.0f);
    EXPECT_EQ(vm.EntFloat(kPlayer, "movetype"), 3.0f);
    EXPECT_EQ(vm.EntFloat(kPlayer, "mins", 2), -24.0f);
    EXPECT_EQ(vm.EntString(kPlayer, "model"), "progs/player.mdl");
}

}  // namespace
