// The statement loop's dispatch: every opcode by its number, with the values at its edges
// (division by zero, NaN, -0, the raw word that IF tests), run on the fast path and again with
// the trace on, which takes every statement through the checked step; the pairs the fast path
// runs as one (a field write, a comparison and its branch), also when a branch lands between
// them; branches to the first and the last statement and one past either end; bad entity,
// field and pointer values with the statement their error names; the runaway limit exact to
// the statement wherever in a straight run or a call it falls; profile counts; calls and
// returns of every shape of locals, parameters and return operand, calls through globals that
// changed since load, a call at the end of the locals stack.
#include "tests/server/progs_fixture.h"

#include "foundation/host_error.h"

#include <cmath>
#include <limits>

namespace {

void Builtin_TraceOn() { pr_trace_flag = 1; }
void Builtin_TraceOff() { pr_trace_flag = 0; }
void Builtin_ArgumentCount() { PR_ReturnFloat(float(pr_argument_count)); }
// The words of the locals stack in use when it ran.
int locals_seen = -1;
void Builtin_RecordLocals() { locals_seen = pr_locals_used; }
// Runs the function it is given, as an engine service that takes a callback does.
void Builtin_Callback() { PR_ExecuteProgram(PR_ParmInt(0)); }

const char* const PROGRAM_HEAD = R"(
.file "dispatch.kasm"
.global float r
.global float s
.global vector rv
.global float nan
.global float inf
.global vector nanv
.global float negzero = -0
.global entity e
.global float raw
.global string text
.global function fn
.builtin traceon 103
.builtin traceoff 105
.builtin argcount 106
.builtin callback 102
.builtin recordlocals 107
.field float counter
.field vector spot
.field string label
.field entity buddy
.field function hook
)";

class Dispatch : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        PR_RegisterBuiltin(102, Builtin_Callback);
        PR_RegisterBuiltin(103, Builtin_TraceOn);
        PR_RegisterBuiltin(105, Builtin_TraceOff);
        PR_RegisterBuiltin(106, Builtin_ArgumentCount);
        PR_RegisterBuiltin(107, Builtin_RecordLocals);
    }

    // Loads PROGRAM_HEAD and `functions`; self is edict 1; the NaN and infinity globals set.
    void LoadWith(const std::string& functions)
    {
        Load(std::string(PROGRAM_HEAD) + functions);
        pr_sysglobals->self = Entity(1);
        Global("nan")->f = std::numeric_limits<float>::quiet_NaN();
        Global("inf")->f = std::numeric_limits<float>::infinity();
        ProgsWord* nanv = Global("nanv");
        nanv[0].f = 1;
        nanv[1].f = std::numeric_limits<float>::quiet_NaN();
        nanv[2].f = 3;
    }

    // What the console printed from `from` on, one line per element.
    std::vector<std::string> LinesSince(size_t from) const
    {
        std::vector<std::string> lines;
        const std::string text = Log().substr(from);
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return lines;
    }

    static int32_t Profile(const char* name) { return pr_functions[Function(name)].profile; }
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// A float expectation: equal, both NaN, or either zero of the sign given (EXPECT_EQ treats
// -0 and 0 as equal, so the sign is checked apart).
void ExpectSame(float actual, float expected, const char* what)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
        return;
    }
    EXPECT_EQ(actual, expected) << what;
    EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << what << " sign";
}

struct OpcodeCase {
    const char* what;
    const char* body;  // statements of test(); results go to r, s and rv
    float r = 0;
    float s = 0;
    Vector3 rv{};
};

// Helper functions the cases call.
const char* const HELPERS = R"(
.function give_done()
    DONE '1 2 3'
.end
.function give_return()
    RETURN '4 5 6'
.end
.function sum8(float a, float b, float c, float d, float e1, float f, float g, float h)
.local float t
    MUL_F b, 10, t
    ADD_F a, t, t
    MUL_F c, 100, s
    ADD_F t, s, t
    MUL_F h, 1000, s
    ADD_F t, s, t
    RET t
.end
.function mixed(vector v, float k, vector w)
.local vector t
    MUL_VF v, k, t
    ADD_V t, w, t
    RET t
.end
)";

const OpcodeCase opcode_cases[] = {
    // 0, 43: the three words at a go to the return words.
    {"DONE returns three words", "CALL0 give_done\nSTORE_V $return, rv", 0, 0, {1, 2, 3}},
    {"RETURN returns three words", "CALL0 give_return\nSTORE_V $return, rv", 0, 0, {4, 5, 6}},
    // 1-9: arithmetic.
    {"MUL_F", "MUL_F 2, -3, r", -6},
    {"MUL_V is the dot product", "MUL_V '1 2 3', '4 -5 6', r", 12},
    {"MUL_FV", "MUL_FV 2, '1 2 3', rv", 0, 0, {2, 4, 6}},
    {"MUL_VF", "MUL_VF '1 2 3', -1, rv", 0, 0, {-1, -2, -3}},
    {"DIV", "DIV 3, 4, r", 0.75f},
    {"DIV by zero is infinite", "DIV 1, 0, r\nDIV -1, 0, s", Inf, -Inf},
    {"DIV of zero by zero is NaN", "DIV 0, 0, r\nDIV 1, negzero, s", NaN, -Inf},
    {"ADD_F", "ADD_F 2, 3, r", 5},
    {"ADD_V", "ADD_V '1 2 3', '10 20 30', rv", 0, 0, {11, 22, 33}},
    {"SUB_F", "SUB_F 2, 3, r\nSUB_F negzero, 0, s", -1, -0.0f},
    {"SUB_V", "SUB_V '1 2 3', '10 20 30', rv", 0, 0, {-9, -18, -27}},
    // 10-19: equality.
    {"EQ_F", "EQ_F 2, 2, r\nEQ_F negzero, 0, s", 1, 1},
    {"EQ_F with NaN is 0, even against itself", "EQ_F nan, nan, r\nEQ_F nan, 1, s", 0, 0},
    {"EQ_V needs all three", "EQ_V '1 2 3', '1 2 3', r\nEQ_V '1 2 3', '1 2 4', s", 1, 0},
    {"EQ_V with a NaN component is 0", "EQ_V nanv, nanv, r", 0},
    {"EQ_S compares texts", "EQ_S \"abc\", \"abc\", r\nEQ_S \"abc\", \"abd\", s", 1, 0},
    {"EQ_E", "EQ_E self, self, r\nEQ_E self, world, s", 1, 0},
    {"EQ_FNC", "EQ_FNC fn, fn, r\nEQ_FNC fn, give_done, s", 1, 0},
    {"NE_F", "NE_F 2, 3, r\nNE_F 2, 2, s", 1, 0},
    {"NE_F with NaN is 1", "NE_F nan, nan, r\nNE_F 1, nan, s", 1, 1},
    {"NE_V needs one", "NE_V '1 2 3', '1 2 4', r\nNE_V '1 2 3', '1 2 3', s", 1, 0},
    {"NE_V with a NaN component is 1", "NE_V nanv, nanv, r", 1},
    {"NE_S is the byte difference", "NE_S \"abd\", \"abc\", r\nNE_S \"a\", \"a\", s", 1, 0},
    {"NE_E", "NE_E self, world, r\nNE_E self, self, s", 1, 0},
    {"NE_FNC", "NE_FNC fn, give_done, r\nNE_FNC fn, fn, s", 1, 0},
    // 20-23: order; NaN is never ordered, -0 equals 0.
    {"LE", "LE 2, 2, r\nLE 3, 2, s", 1, 0},
    {"GE", "GE 2, 2, r\nGE 1, 2, s", 1, 0},
    {"LT", "LT 1, 2, r\nLT 2, 2, s", 1, 0},
    {"GT", "GT 3, 2, r\nGT 2, 2, s", 1, 0},
    {"LE and GE with NaN are 0", "LE nan, 1, r\nGE 1, nan, s", 0, 0},
    {"LT and GT with NaN are 0", "LT nan, inf, r\nGT nan, -1, s", 0, 0},
    {"-0 is not below 0", "LT negzero, 0, r\nLE negzero, 0, s", 0, 1},
    // 24-29: field loads.
    {"LOAD_F", "PUT self, health, 42\nLOAD_F self, health, r", 42},
    {"LOAD_V", "PUT self, spot, '7 8 9'\nLOAD_V self, spot, rv", 0, 0, {7, 8, 9}},
    {"LOAD_S", "PUT self, label, \"hi\"\nLOAD_S self, label, text\nEQ_S text, \"hi\", r", 1},
    {"LOAD_ENT", "PUT self, buddy, self\nLOAD_ENT self, buddy, e\nEQ_E e, self, r", 1},
    {"LOAD_FLD copies the word", "PUT self, counter, 5\nLOAD_FLD self, counter, r", 5},
    {"LOAD_FNC", "PUT self, hook, give_done\nLOAD_FNC self, hook, fn\nEQ_FNC fn, give_done, r", 1},
    {"the last field of the program", "PUT self, hook, sum8\nLOAD_FNC self, hook, fn\n"
     "EQ_FNC fn, sum8, r", 1},
    // 30, 37-42: a field written through a pointer, as one pair and with a statement between.
    {"ADDRESS then STOREP_F", "ADDRESS self, health, e\nSTOREP_F 7, e\nGET self, health, r", 7},
    {"ADDRESS, another statement, STOREP_F",
     "ADDRESS self, health, e\nADD_F 1, 2, s\nSTOREP_F 8, e\nGET self, health, r", 8, 3},
    {"ADDRESS then STOREP through another pointer",
     "ADDRESS self, counter, raw\nADDRESS self, health, e\nSTOREP_F 7, raw\nGET self, counter, r\n"
     "GET self, health, s", 7, 0},
    {"ADDRESS stores the pointer it makes",
     "ADDRESS self, counter, e\nSTOREP_F 1, e\nADDRESS self, counter, raw\nEQ_E e, raw, r", 1},
    {"ADDRESS then STOREP_V", "ADDRESS self, spot, e\nSTOREP_V '4 5 6', e\nGET self, spot, rv",
     0, 0, {4, 5, 6}},
    {"STOREP_S", "ADDRESS self, label, e\nSTOREP_S \"yo\", e\nGET self, label, text\n"
     "EQ_S text, \"yo\", r", 1},
    {"STOREP_ENT", "ADDRESS self, buddy, e\nSTOREP_ENT self, e\nGET self, buddy, raw\n"
     "EQ_E raw, self, r", 1},
    {"STOREP_FLD", "ADDRESS self, counter, e\nSTOREP_FLD counter, e\nGET self, counter, raw\n"
     "EQ_E raw, counter, r", 1},
    {"STOREP_FNC", "ADDRESS self, hook, e\nSTOREP_FNC give_done, e\nGET self, hook, fn\n"
     "EQ_FNC fn, give_done, r", 1},
    {"STOREP through the pointer's own word", "ADDRESS self, counter, raw\nSTOREP_F raw, raw\n"
     "GET self, counter, text\nEQ_E text, raw, r", 1},
    // 31-36: stores between globals.
    {"STORE_F", "STORE_F 3, r", 3},
    {"STORE_V", "STORE_V '1 2 3', rv", 0, 0, {1, 2, 3}},
    {"STORE_V onto itself shifted by a word", "STORE_V '1 2 3', rv\nSTORE_V rv, rv_y", 0, 0,
     {1, 1, 1}},
    {"STORE_S", "STORE_S \"q\", text\nEQ_S text, \"q\", r", 1},
    {"STORE_ENT", "STORE_ENT self, e\nEQ_E e, self, r", 1},
    {"STORE_FLD", "STORE_FLD health, raw\nEQ_E raw, health, r", 1},
    {"STORE_FNC", "STORE_FNC give_done, fn\nEQ_FNC fn, give_done, r", 1},
    // 44-48: negations.
    {"NOT_F", "NOT_F 0, r\nNOT_F 2, s", 1, 0},
    {"NOT_F of -0 is 1, of NaN 0", "NOT_F negzero, r\nNOT_F nan, s", 1, 0},
    {"NOT_V", "NOT_V '0 0 0', r\nNOT_V '0 0 1', s", 1, 0},
    {"NOT_S", "NOT_S text, r\nNOT_S \"\", s", 1, 1},
    {"NOT_S of a text", "NOT_S \"x\", r", 0},
    {"NOT_ENT", "NOT_ENT world, r\nNOT_ENT self, s", 1, 0},
    {"NOT_FNC", "NOT_FNC fn, r\nNOT_FNC give_done, s", 1, 0},
    // 49, 50, 61: branches test the raw word.
    {"IF takes -0 and NaN", "IF negzero, one\nRET\none:\nSET 1, r\nIF nan, two\nRET\ntwo:\nSET 1, s",
     1, 1},
    {"IF does not take 0", "IF 0, out\nSET 1, r\nout:", 1},
    {"IFNOT takes 0 only", "IFNOT 0, one\nRET\none:\nSET 1, r\nIFNOT negzero, out\nSET 1, s\nout:",
     1, 1},
    {"GOTO forward and back", "GOTO ahead\nback:\nSET 2, s\nRET\nahead:\nSET 1, r\nGOTO back", 1, 2},
    // A comparison and the branch that tests it, stored and followed.
    {"LT then IF, taken", "LT 1, 2, s\nIF s, yes\nRET\nyes:\nSET 1, r", 1, 1},
    {"GT then IFNOT, taken", "GT 1, 2, s\nIFNOT s, no\nRET\nno:\nSET 1, r", 1, 0},
    {"EQ_F then IF on NaN, not taken", "EQ_F nan, nan, s\nIF s, out\nSET 1, r\nout:", 1, 0},
    {"NE_F then IFNOT on NaN, not taken", "NE_F nan, nan, s\nIFNOT s, out\nSET 1, r\nout:", 1, 1},
    {"LE then IF on another word", "SET 1, r\nLE 2, 1, s\nIF negzero, out\nSET 5, r\nout:", 1, 0},
    {"GE then IFNOT, a branch onto the IFNOT",
     "SET 0, s\nGOTO test\nback:\nGE 2, 1, s\ntest:\nIFNOT s, again\nSET 1, r\nRET\n"
     "again:\nGOTO back", 1, 1},
    {"a branch onto the STOREP of a pair",
     "SET 0, s\nADDRESS self, health, e\nGOTO store\nagain:\nADDRESS self, counter, e\nstore:\n"
     "STOREP_F 9, e\nADD_F s, 1, s\nLT s, 2, raw\nIF raw, again\nGET self, health, r\n"
     "GET self, counter, rv_x", 9, 2, {9, 0, 0}},
    // Two float operations in a row, entered at the second by a branch.
    {"a branch onto the second of two float operations",
     "SET 1, r\nSET 0, s\nGOTO second\nback:\nADD_F r, 1, r\nsecond:\nMUL_F r, 3, r\n"
     "ADD_F s, 1, s\nLT s, 2, raw\nIF raw, back", 12, 2},
    // 51-59: calls pass their argument count, and the arguments.
    {"CALL0", "CALL0 argcount\nSTORE_F $return, r", 0},
    {"CALL1", "CALL1 argcount\nSTORE_F $return, r", 1},
    {"CALL2", "CALL2 argcount\nSTORE_F $return, r", 2},
    {"CALL3", "CALL3 argcount\nSTORE_F $return, r", 3},
    {"CALL4", "CALL4 argcount\nSTORE_F $return, r", 4},
    {"CALL5", "CALL5 argcount\nSTORE_F $return, r", 5},
    {"CALL6", "CALL6 argcount\nSTORE_F $return, r", 6},
    {"CALL7", "CALL7 argcount\nSTORE_F $return, r", 7},
    {"CALL8 with eight arguments", "CALL sum8(1, 2, 3, 4, 5, 6, 7, 8) -> r\nCALL8 argcount\n"
     "STORE_F $return, s", 8321, 8},
    {"vector and float arguments", "CALL mixed('1 2 3', 2, '10 20 30') -> rv", 0, 0, {12, 24, 36}},
    // 60: STATE.
    {"STATE", "STATE 4, give_done\nGET self, frame, r\nGET self, think, fn\nEQ_FNC fn, give_done, s",
     4, 1},
    // 62-65: logic on floats and bits.
    {"AND", "AND 1, 2, r\nAND 1, 0, s", 1, 0},
    {"AND takes NaN as true and -0 as false", "AND nan, 1, r\nAND negzero, 1, s", 1, 0},
    {"OR", "OR 0, 0, r\nOR 0, 3, s", 0, 1},
    {"OR takes NaN as true", "OR nan, 0, r", 1},
    {"BITAND truncates", "BITAND 7.9, 2.5, r\nBITAND -1, 6, s", 2, 6},
    {"BITOR truncates", "BITOR 1.9, 4, r\nBITOR nan, 2, s", 5, 2},
};

// Every case, on the fast path and with the trace on from its first statement.
TEST_F(Dispatch, EveryOpcodeLeavesItsResultOnBothPaths)
{
    for (const bool traced : {false, true}) {
        for (const OpcodeCase& c : opcode_cases) {
            SCOPED_TRACE(std::string(c.what) + (traced ? " (traced)" : ""));
            SetUp();
            LoadWith(std::string(HELPERS) + ".function test()\n" +
                     (traced ? "CALL traceon()\n" : "") + c.body + "\n.end\n");
            Run("test");
            ExpectSame(Global("r")->f, c.r, "r");
            ExpectSame(Global("s")->f, c.s, "s");
            const ProgsWord* rv = Global("rv");
            ExpectSame(rv[0].f, c.rv.x, "rv x");
            ExpectSame(rv[1].f, c.rv.y, "rv y");
            ExpectSame(rv[2].f, c.rv.z, "rv z");
            EXPECT_EQ(pr_call_depth, 0);
            EXPECT_EQ(pr_locals_used, 0);
        }
    }
}

// --- Two arithmetic operations in a row ----------------------------------------------------

struct Arithmetic {
    const char* name;
    bool vector;
    float (*apply)(float, float);
};

const Arithmetic arithmetic[] = {
    {"ADD_F", false, [](float x, float y) { return x + y; }},
    {"SUB_F", false, [](float x, float y) { return x - y; }},
    {"MUL_F", false, [](float x, float y) { return x * y; }},
    {"DIV", false, [](float x, float y) { return x / y; }},
    {"ADD_V", true, [](float x, float y) { return x + y; }},
    {"SUB_V", true, [](float x, float y) { return x - y; }},
    {"MUL_VF", true, [](float x, float y) { return x * y; }},
};

// One vector statement on words of `w` (a, b, c their first words; MUL_VF takes a float at b),
// word by word as the interpreter runs it.
void ApplyVector(const Arithmetic& op, float* w, int a, int b, int c)
{
    const bool scalar = std::string(op.name) == "MUL_VF";
    const float k = w[b];
    for (int i = 0; i < 3; ++i)
        w[c + i] = scalar ? w[a + i] * k : op.apply(w[a + i], w[b + i]);
}

// Every pair of float operations and of vector operations in a row (which the fast path runs
// with one dispatch) against the same statements one at a time: the second reads what the
// first wrote, also where a vector result is read one word on, where the word-by-word order
// shows.
TEST_F(Dispatch, TwoArithmeticOperationsInARowRunAsTwoStatements)
{
    for (const bool traced : {false, true}) {
        for (const Arithmetic& first : arithmetic) {
            for (const Arithmetic& second : arithmetic) {
                if (first.vector != second.vector)
                    continue;
                SCOPED_TRACE(std::string(first.name) + " then " + second.name +
                             (traced ? " (traced)" : ""));
                SetUp();
                const std::string f = first.name, g = second.name;
                std::string body = traced ? "    CALL traceon()\n" : "";
                if (!first.vector) {
                    body += "    SET 1.5, r\n    " + f + " r, 2.5, r\n    " + g + " r, 0.75, s\n    " +
                            f + " s, r, raw\n    " + g + " 2, raw, rv_x\n";
                } else {
                    const std::string b1 = f == "MUL_VF" ? "1.5" : "q";
                    const std::string b2 = g == "MUL_VF" ? "-2" : "q";
                    body += "    STORE_F 7, nan\n    STORE_V '1 2 3', rv\n"
                            "    STORE_V '0.5 -2 4', q\n    " +
                            f + " rv, " + b1 + ", rv\n    " + g + " rv, " + b2 + ", rv_y\n";
                }
                LoadWith(".function test()\n.local vector q\n" + body + ".end\n");
                Run("test");
                if (!first.vector) {
                    const float r = first.apply(1.5f, 2.5f);
                    const float s = second.apply(r, 0.75f);
                    const float raw = first.apply(s, r);
                    ExpectSame(Global("r")->f, r, "r");
                    ExpectSame(Global("s")->f, s, "s");
                    ExpectSame(Global("raw")->f, raw, "raw");
                    ExpectSame(Global("rv")->f, second.apply(2, raw), "rv x");
                } else {
                    // rv x, y, z, the word after them (nan), q x, y, z, and the two floats.
                    float w[9] = {1, 2, 3, 7, 0.5f, -2, 4, 1.5f, -2};
                    ApplyVector(first, w, 0, first.name == std::string("MUL_VF") ? 7 : 4, 0);
                    ApplyVector(second, w, 0, second.name == std::string("MUL_VF") ? 8 : 4, 1);
                    const ProgsWord* rv = Global("rv");
                    for (int i = 0; i < 4; ++i)
                        ExpectSame(rv[i].f, w[i], ("word " + std::to_string(i)).c_str());
                }
                EXPECT_EQ(pr_call_depth, 0);
            }
        }
    }
}

// The trace prints exactly the statements that run while it is on, loop turns included, each
// once, whichever of them the fast path would have run as a pair.
TEST_F(Dispatch, TracePrintsEveryStatementRunWhileItIsOn)
{
    LoadWith(R"(
.function test()
    CALL traceon()
    SET 0, r
again:
    ADD_F r, 1, r
    LT r, 2, s
    IF s, again
    ADDRESS self, health, e
    STOREP_F r, e
    CALL traceoff()
    ADD_F r, 1, r
.end
)");
    const size_t before = Log().size();
    Run("test");
    std::vector<std::string> names;
    for (const std::string& line : LinesSince(before))
        names.push_back(line.substr(0, line.find(' ')));
    const std::vector<std::string> expected = {"STORE_F", "ADD_F", "LT",       "IF",     "ADD_F",
                                               "LT",      "IF",    "ADDRESS",  "STOREP_F", "CALL0"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Global("r")->f, 3);
    EXPECT_EQ(ED_Fields(EDICT_NUM(1))->health, 2);
}

// --- Branch targets ---------------------------------------------------------------------------

// Statement 0 is the DONE every program starts with; the program's last statement is the DONE
// that closes its last function. Both are targets; one before the first or one past the last
// is not.
TEST_F(Dispatch, BranchesReachTheFirstAndLastStatementAndNoFurther)
{
    struct Case {
        const char* what;
        KitOp op;
        int target;  // 0 the first statement, 1 the last, -1 one before the first, 2 one past
        const char* error;  // null: runs
    };
    const Case cases[] = {
        {"GOTO the first statement", KitOp::GOTO, 0, nullptr},
        {"IF to the first statement", KitOp::IF, 0, nullptr},
        {"IFNOT to the last statement", KitOp::IFNOT, 1, nullptr},
        {"GOTO the last statement", KitOp::GOTO, 1, nullptr},
        {"GOTO before the first statement", KitOp::GOTO, -1, "branch outside the statements"},
        {"IF past the last statement", KitOp::IF, 2, "branch outside the statements"},
        {"IFNOT past the last statement", KitOp::IFNOT, 2, "branch outside the statements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        KitProgs p;
        p.SetSourceFile("dispatch.kasm");
        KitOperand r = p.Global(KitType::Float, "r");
        const KitOperand one = p.Float(1), two = p.Float(2), zero = p.Float(0);
        p.BeginFunction("test", {});
        p.Store(one, r);
        const int branch = p.StatementCount();
        const int last = branch + 2;  // the branch, the store it skips, the closing DONE
        const int target = c.target == 0 ? 0 : c.target == 1 ? last : c.target < 0 ? -1 : last + 1;
        const int jump = target - branch;
        const KitOperand condition = c.op == KitOp::IFNOT ? zero : one;
        if (c.op == KitOp::GOTO)
            p.EmitRaw(KitOp::GOTO, jump);
        else
            p.EmitRaw(c.op, condition.word, jump);
        p.Store(two, r);
        p.EndFunction();
        ASSERT_EQ(p.StatementCount(), last + 1);
        LoadBytes(p.Build());
        const size_t before = Log().size();
        if (!c.error) {
            Run("test");
            // Either target ends the function: the store after the branch never runs.
            EXPECT_EQ(Global("r")->f, 1);
            EXPECT_EQ(pr_call_depth, 0);
            continue;
        }
        EXPECT_THROW(Run("test"), HostAbort);
        EXPECT_NE(Log().find(c.error, before), std::string::npos) << Log().substr(before);
        EXPECT_EQ(Global("r")->f, 1);
    }
}

// --- Run errors from the program's values -----------------------------------------------------

// The value at fault is put into `raw` after loading, so the cases can name offsets that
// depend on the edict size.
struct BadValue {
    int32_t edict1;  // the entity value of edict 1: also the edict size
    int32_t fields;  // the program's field count
    int32_t fields_end;  // the offset just past edict 1's program fields
};

struct BadValueCase {
    const char* what;
    const char* body;  // reads the bad value from `raw`
    int32_t (*value)(const BadValue& v);
    const char* first;  // the statement the report starts with
    const char* message;
};

const BadValueCase bad_value_cases[] = {
    {"LOAD_F of an entity between two edicts", "LOAD_F raw, health, r",
     [](const BadValue& v) { return v.edict1 + 4; }, "INDIRECT", "bad entity value"},
    {"LOAD_V of a negative entity", "LOAD_V raw, origin, rv",
     [](const BadValue& v) { return -v.edict1; }, "INDIRECT", "bad entity value"},
    {"LOAD_F of the first edict not in use", "LOAD_F raw, health, r",
     [](const BadValue& v) { return v.edict1 * 4; }, "INDIRECT", "bad entity value"},
    {"LOAD_F of a negative field", "LOAD_F self, raw, r",
     [](const BadValue&) { return -1; }, "INDIRECT", "bad field offset"},
    {"LOAD_F of the word after the fields", "LOAD_F self, raw, r",
     [](const BadValue& v) { return v.fields; }, "INDIRECT", "bad field offset"},
    {"LOAD_V of a vector across the end", "LOAD_V self, raw, rv",
     [](const BadValue& v) { return v.fields - 2; }, "INDIRECT", "bad field offset"},
    {"ADDRESS of a bad entity, then STOREP", "ADDRESS raw, health, e\nSTOREP_F 1, e",
     [](const BadValue& v) { return v.edict1 + 4; }, "ADDRESS", "bad entity value"},
    {"ADDRESS past the fields, then STOREP", "ADDRESS self, raw, e\nSTOREP_F 1, e",
     [](const BadValue& v) { return v.fields; }, "ADDRESS", "bad field offset"},
    {"ADDRESS of the last word, then STOREP_V", "ADDRESS self, raw, e\nSTOREP_V '1 2 3', e",
     [](const BadValue& v) { return v.fields - 1; }, "STOREP_V", "bad pointer"},
    {"STOREP_F into an edict's header", "STOREP_F 1, raw",
     [](const BadValue& v) { return v.edict1 + 4; }, "STOREP_F", "bad pointer"},
    {"STOREP_F off a word boundary", "STOREP_F 1, raw",
     [](const BadValue& v) { return v.edict1 + EDICT_HEADER_SIZE + 2; }, "STOREP_F",
     "bad pointer"},
    {"STOREP_F just past the fields", "STOREP_F 1, raw",
     [](const BadValue& v) { return v.fields_end; }, "STOREP_F", "bad pointer"},
    {"STOREP_V across the end of the fields", "STOREP_V '1 2 3', raw",
     [](const BadValue& v) { return v.fields_end - 8; }, "STOREP_V", "bad pointer"},
    {"NOT_S of a string outside every block", "NOT_S raw, r",
     [](const BadValue&) { return int32_t(1) << 30; }, "NOT_S", "bad string offset"},
    {"EQ_S of a string outside every block", "EQ_S \"a\", raw, r",
     [](const BadValue&) { return int32_t(1) << 30; }, "EQ_S", "bad string offset"},
    {"STATE with self no edict", "STORE_ENT raw, self\nSTATE 1, fn",
     [](const BadValue& v) { return v.edict1 + 4; }, "STATE", "bad entity value"},
};

TEST_F(Dispatch, BadEntityFieldAndPointerValuesAreRunErrorsAtTheirStatement)
{
    for (const BadValueCase& c : bad_value_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadWith(std::string(".function test()\nSET 1, s\n") + c.body + "\nSET 2, s\n.end\n");
        BadValue v;
        v.edict1 = Entity(1);
        v.fields = pr_header->entity_fields;
        v.fields_end = v.edict1 + EDICT_HEADER_SIZE + 4 * v.fields;
        Global("raw")->i = c.value(v);
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const std::vector<std::string> lines = LinesSince(before);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string(c.first) + " ", 0), 0u) << lines[0];
        EXPECT_NE(Log().find(c.message, before), std::string::npos) << Log().substr(before);
        // The statement after the faulty one never ran.
        EXPECT_EQ(Global("s")->f, 1);
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_locals_used, 0);
    }
}

// --- The runaway limit ----------------------------------------------------------------------------

// 999,999 statements run, wherever the last of them falls: in a straight run of the loop, on
// its branch, or inside a function the loop calls. The counters the statements bump tell how
// many of each ran; the profile counts add up to the limit; the report names the statement
// that ran last.
TEST_F(Dispatch, RunawayStopsAtTheExactStatementWhereverItFalls)
{
    constexpr int64_t LIMIT = PR_RUNAWAY_LIMIT - 1;
    // Loop of test(): CALL0 bump, ADD_F s, GOTO; bump(): ADD_F r, DONE. Five statements a turn,
    // after `lead` statements before the loop.
    for (int lead = 0; lead < 5; ++lead) {
        SCOPED_TRACE(lead);
        SetUp();
        std::string body;
        for (int i = 0; i < lead; ++i)
            body += "SET 0, rv_x\n";
        LoadWith(".function bump()\nADD_F r, 1, r\n.end\n.function test()\n" + body +
                 "loop:\nCALL0 bump\nADD_F s, 1, s\nGOTO loop\n.end\n");
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const int64_t in_loop = LIMIT - lead;
        const int64_t turns = in_loop / 5, rest = in_loop % 5;
        EXPECT_EQ(Global("r")->f, float(turns + (rest >= 2)));
        EXPECT_EQ(Global("s")->f, float(turns + (rest >= 4)));
        const int64_t in_bump = 2 * turns + (rest >= 2) + (rest >= 3);
        EXPECT_EQ(Profile("bump"), in_bump);
        EXPECT_EQ(Profile("test"), LIMIT - in_bump);
        // The last statement: CALL0, bump's ADD_F, bump's DONE, test's ADD_F, GOTO.
        const char* const last_names[5] = {"GOTO", "CALL0", "ADD_F", "DONE", "ADD_F"};
        const std::vector<std::string> lines = LinesSince(before);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string(last_names[rest]) + " ", 0), 0u) << lines[0];
        // After the CALL0 and bump's addition the stack shows bump over test.
        const bool in_callee = rest == 1 || rest == 2;
        EXPECT_EQ(Log().find("dispatch.kasm : bump\n", before) != std::string::npos, in_callee);
        EXPECT_NE(Log().find("runaway loop error\n", before), std::string::npos);
    }
}

// Every straight run is charged whole where it starts: a run longer than what is left must
// still stop after exactly the last statement allowed, and a shorter one must not stop early.
TEST_F(Dispatch, RunawayInsideALongStraightRun)
{
    constexpr int LIMIT = PR_RUNAWAY_LIMIT - 1;
    // Turns of 1500 additions and a GOTO: the limit falls after the 333rd addition of a turn.
    std::string body = "loop:\n";
    for (int i = 0; i < 1500; ++i)
        body += "ADD_F r, 1, r\n";
    body += "GOTO loop\n";
    LoadWith(".function test()\n" + body + ".end\n");
    EXPECT_THROW(Run("test"), HostAbort);
    const int turns = LIMIT / 1501;
    ASSERT_EQ(LIMIT % 1501, 333);
    EXPECT_EQ(Global("r")->f, float(turns * 1500 + 333));
    EXPECT_EQ(Profile("test"), LIMIT);
}

// A call from a built-in has a limit of its own, and the caller's count goes on after it.
TEST_F(Dispatch, NestedCallsFromBuiltinsCountOnTheirOwn)
{
    // inner() runs 600,002 statements; test() runs it twice through the built-in and then
    // loops until its own limit.
    LoadWith(R"(
.function inner()
    SET 0, s
again:
    ADD_F s, 1, s
    LT s, 200000, raw
    IF raw, again
.end
.function test()
    CALL callback(inner)
    CALL callback(inner)
loop:
    ADD_F r, 1, r
    GOTO loop
.end
)");
    EXPECT_THROW(Run("test"), HostAbort);
    EXPECT_EQ(Global("s")->f, 200000);
    EXPECT_EQ(Profile("inner"), 2 * 600002);
    // test: two calls of two statements each (the argument and CALL1), then the loop.
    const int before_loop = 4;
    EXPECT_EQ(Profile("test"), PR_RUNAWAY_LIMIT - 1);
    EXPECT_EQ(Global("r")->f, float((PR_RUNAWAY_LIMIT - 1 - before_loop + 1) / 2));
}

// --- Calls and returns ----------------------------------------------------------------------------

// A function of the shape given: its parameters ('f' a float, 'v' a vector), `extra` float
// locals after them, and what it returns. It sums its arguments with weights into r, overwrites
// every word of its locals, and returns r (or nothing: RET of word 0).
struct CallShape {
    const char* what;
    const char* params;
    int extra;
    bool plain;
};

const CallShape call_shapes[] = {
    {"no parameters, no locals", "", 0, false},
    {"one float", "f", 0, false},
    {"two floats", "ff", 0, false},
    {"three floats", "fff", 0, false},
    {"four floats", "ffff", 0, false},
    {"a vector", "v", 0, false},
    {"one float and three locals", "f", 3, false},
    {"two floats and three locals", "ff", 3, false},
    {"a float, a vector, a float and three locals", "fvf", 3, false},
    {"three floats and six locals", "fff", 6, false},
    {"eight floats and four locals", "ffffffff", 4, false},
    {"no value, no locals", "", 0, true},
    {"no value, one float", "f", 0, true},
    {"no value, two locals", "", 2, true},
    {"no value, three floats", "fff", 0, true},
    {"no value, two floats and two locals", "ff", 2, true},
    {"no value, a vector and three locals", "v", 3, true},
    {"no value, nine locals", "", 9, true},
};

// The callee and a test() that calls it with arguments 1, 2, ... ('n n+1 n+2' for a vector),
// and the sum the callee computes from them.
std::string ShapeProgram(const CallShape& c, float& sum)
{
    std::string params, body = "    SET 0, r\n", wipe, args;
    sum = 0;
    int weight = 1;
    for (int i = 0; c.params[i]; ++i) {
        const std::string name = "p" + std::to_string(i);
        const std::string comma = i ? ", " : "";
        const int first = i + 1;
        if (c.params[i] == 'v') {
            params += comma + "vector " + name;
            args += comma + "'" + std::to_string(first) + " " + std::to_string(first + 1) + " " +
                    std::to_string(first + 2) + "'";
            body += "    MUL_V " + name + ", '" + std::to_string(weight) + " " +
                    std::to_string(2 * weight) + " " + std::to_string(3 * weight) + "', raw\n";
            sum += float(weight * (first + 2 * (first + 1) + 3 * (first + 2)));
            wipe += "    STORE_V '-1 -1 -1', " + name + "\n";
        } else {
            params += comma + "float " + name;
            args += comma + std::to_string(first);
            body += "    MUL_F " + name + ", " + std::to_string(weight) + ", raw\n";
            sum += float(weight * first);
            wipe += "    SET -1, " + name + "\n";
        }
        body += "    ADD_F r, raw, r\n";
        weight *= 10;
    }
    std::string locals;
    for (int i = 0; i < c.extra; ++i) {
        locals += ".local float x" + std::to_string(i) + "\n";
        wipe += "    SET -1, x" + std::to_string(i) + "\n";
    }
    return ".function callee(" + params + ")\n" + locals + body + wipe +
           (c.plain ? "    RET\n" : "    RET r\n") + ".end\n.function test()\n    CALL callee(" +
           args + ") -> s\n.end\n";
}

// Every way the fast path enters and leaves a function (chosen at load by its locals, its
// parameters and its return operand) against the checked path: the arguments arrive, the
// value comes back (from word 0 each return word is word 0), and the caller's view of every
// word of the callee's locals is back as it was.
TEST_F(Dispatch, CallsAndReturnsOfEveryShapeKeepTheCallersLocals)
{
    for (const bool traced : {false, true}) {
        for (const CallShape& c : call_shapes) {
            SCOPED_TRACE(std::string(c.what) + (traced ? " (traced)" : ""));
            SetUp();
            float sum = 0;
            std::string program = ShapeProgram(c, sum);
            if (traced)
                program.insert(program.find(".function test()\n") + 17, "    CALL traceon()\n");
            LoadWith(program);
            const ProgsFunction& callee = pr_functions[Function("callee")];
            for (int i = 0; i < callee.locals; ++i)
                pr_globals[callee.parm_start + i].f = float(1000 + i);
            pr_globals[0].f = 7;
            Run("test");
            EXPECT_EQ(Global("r")->f, sum);
            EXPECT_EQ(Global("s")->f, c.plain ? 7 : sum);
            for (int i = 0; i < callee.locals; ++i)
                EXPECT_EQ(pr_globals[callee.parm_start + i].f, float(1000 + i)) << "local word " << i;
            EXPECT_EQ(pr_call_depth, 0);
            EXPECT_EQ(pr_locals_used, 0);
        }
    }
}

// The fast path calls through a global the function it held at load; once the global holds
// another program function or a built-in (or a built-in's global a program function), that
// one runs.
TEST_F(Dispatch, ACallThroughAGlobalThatChangedRunsWhatItHoldsNow)
{
    LoadWith(R"(
.global function fn2
.function one()
    ADD_F r, 1, r
.end
.function two()
    ADD_F r, 10, r
.end
.function test()
    SET 0, s
again:
    CALL0 fn
    STORE_FNC two, fn
    ADD_F s, 1, s
    LT s, 2, raw
    IF raw, again
    STORE_FNC argcount, fn
    CALL2 fn
    STORE_F $return, rv_x
    CALL0 fn2
    STORE_F $return, rv_y
    STORE_FNC one, fn2
    CALL0 fn2
.end
)");
    // The records are built again for the values the globals hold now.
    Global("fn")->i = Function("one");
    Global("fn2")->i = Function("argcount");
    PR_PrepareExecution(pr_header);
    Run("test");
    EXPECT_EQ(Global("r")->f, 12);
    EXPECT_EQ(Global("rv")[0].f, 2);
    EXPECT_EQ(Global("rv")[1].f, 0);
}

// Where a whole block of a callee's locals would pass the end of the locals stack but its
// locals fit, the call saves them word by word and runs; the locals come back all the way up.
TEST_F(Dispatch, ACallAtTheEndOfTheLocalsStackSavesExactly)
{
    // deep() takes 81 words a level; 25 levels and test()'s 20 words leave 3 words free, and
    // small() takes 2 (its calls save 4 words where the stack has room).
    std::string program = ".function small(float x)\n.local float t\n    MUL_F x, 3, t\n"
                          "    CALL recordlocals()\n    RET t\n.end\n"
                          ".function deep(float n)\n";
    for (int i = 0; i < 80; ++i)
        program += ".local float d" + std::to_string(i) + "\n";
    program += "    SET 5, d79\n    IF n, deeper\n    CALL small(5) -> r\n    RET\ndeeper:\n"
               "    SUB_F n, 1, raw\n    CALL deep(raw)\n    ADD_F s, d79, s\n.end\n"
               ".function test()\n";
    for (int i = 0; i < 20; ++i)
        program += ".local float w" + std::to_string(i) + "\n";
    program += "    SET 0, s\n    CALL deep(24)\n.end\n";
    LoadWith(program);
    const ProgsFunction& deep = pr_functions[Function("deep")];
    ASSERT_EQ(deep.locals, 81);
    ASSERT_EQ(pr_functions[Function("test")].locals, 20);
    for (int i = 0; i < deep.locals; ++i)
        pr_globals[deep.parm_start + i].f = float(-i);
    locals_seen = -1;
    Run("test");
    EXPECT_EQ(locals_seen, PR_LOCAL_STACK_SIZE - 1);
    EXPECT_EQ(Global("r")->f, 15);
    // Every level but the last saw its own d79 again after its inner call.
    EXPECT_EQ(Global("s")->f, 24 * 5);
    for (int i = 0; i < deep.locals; ++i)
        EXPECT_EQ(pr_globals[deep.parm_start + i].f, float(-i)) << "local word " << i;
    EXPECT_EQ(pr_locals_used, 0);
}

// A small leaf (a few locals, one straight run of statements that cannot fail, then its
// return) is entered without a frame of its own; everything that can be seen must be what a
// full call gives: the runaway limit wherever it falls, the profile counts, the stack and the
// statement of a stack overflow, the locals through recursion, the trace, and a call at the end
// of the locals stack.
TEST_F(Dispatch, SmallLeafCalleesKeepEveryCountAndError)
{
    constexpr int64_t LIMIT = PR_RUNAWAY_LIMIT - 1;
    // Loop of test(): the argument, CALL1 bump, ADD_F s, GOTO; bump(x): ADD_F r, DONE. Six
    // statements a turn, after `lead` statements before the loop.
    for (int lead = 0; lead < 6; ++lead) {
        SCOPED_TRACE(lead);
        SetUp();
        std::string body;
        for (int i = 0; i < lead; ++i)
            body += "SET 0, rv_x\n";
        LoadWith(".function bump(float x)\nADD_F r, x, r\n.end\n.function test()\n" + body +
                 "loop:\nCALL bump(1)\nADD_F s, 1, s\nGOTO loop\n.end\n");
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const int64_t in_loop = LIMIT - lead;
        const int64_t turns = in_loop / 6, rest = in_loop % 6;
        EXPECT_EQ(Global("r")->f, float(turns + (rest >= 3)));
        EXPECT_EQ(Global("s")->f, float(turns + (rest >= 5)));
        const int64_t in_bump = 2 * turns + (rest >= 3) + (rest >= 4);
        EXPECT_EQ(Profile("bump"), in_bump);
        EXPECT_EQ(Profile("test"), LIMIT - in_bump);
        const char* const last_names[6] = {"GOTO", "STORE_F", "CALL1", "ADD_F", "DONE", "ADD_F"};
        const std::vector<std::string> lines = LinesSince(before);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string(last_names[rest]) + " ", 0), 0u) << lines[0];
        const bool in_callee = rest == 2 || rest == 3;
        EXPECT_EQ(Log().find("dispatch.kasm : bump\n", before) != std::string::npos, in_callee);
        EXPECT_EQ(pr_locals_used, 0);
    }

    // Endless recursion that calls a leaf first at every level: the leaf's call at the last
    // depth is the stack overflow, as a full call's would be.
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "overflow (traced)" : "overflow");
        SetUp();
        LoadWith(std::string(".function leaf(float x)\n.local float t\nMUL_F x, 2, t\nADD_F r, t, r\n"
                             "RET t\n.end\n.function down()\nCALL leaf(1) -> s\nCALL0 down\n.end\n"
                             ".function test()\n") +
                 (traced ? "CALL traceon()\n" : "") + "CALL0 down\n.end\n");
        const ProgsFunction& leaf = pr_functions[Function("leaf")];
        pr_globals[leaf.parm_start].f = 7;
        pr_globals[leaf.parm_start + 1].f = 8;
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const size_t error = Log().find("stack overflow\n", before);
        ASSERT_NE(error, std::string::npos);
        // The report: the statement, then the stack (the leaf is not on it).
        const size_t report = Log().rfind("CALL1", error);
        ASSERT_NE(report, std::string::npos);
        ASSERT_GE(report, before);
        EXPECT_EQ(Log().find("dispatch.kasm : leaf\n", report), std::string::npos);
        // Levels 2 .. 30 of the stack each called the leaf once (test is level 1).
        const int calls = PR_MAX_STACK_DEPTH - 3;
        EXPECT_EQ(Global("r")->f, float(2 * calls));
        EXPECT_EQ(Profile("leaf"), 3 * calls);
        EXPECT_EQ(pr_globals[leaf.parm_start].f, 7);
        EXPECT_EQ(pr_globals[leaf.parm_start + 1].f, 8);
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_locals_used, 0);
    }

    // Recursion through a leaf: each level finds its own parameter again after the leaf's call
    // and its inner level; the trace shows the leaf's statements.
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "recursion (traced)" : "recursion");
        SetUp();
        LoadWith(std::string(".function leaf(float x)\n.local float t\nMUL_F x, 10, t\nSET -1, x\n"
                             "RET t\n.end\n.function rec(float n)\n.local float k\n"
                             "CALL leaf(n) -> k\nIFNOT n, bottom\nSUB_F n, 1, raw\nCALL rec(raw)\n"
                             "bottom:\nADD_F r, n, r\nADD_F s, k, s\n.end\n.function test()\n") +
                 (traced ? "CALL traceon()\n" : "") + "SET 0, r\nSET 0, s\nCALL rec(3)\n.end\n");
        const ProgsFunction& leaf = pr_functions[Function("leaf")];
        pr_globals[leaf.parm_start].f = 5;
        pr_globals[leaf.parm_start + 1].f = 6;
        const size_t before = Log().size();
        Run("test");
        EXPECT_EQ(Global("r")->f, 3 + 2 + 1 + 0);
        EXPECT_EQ(Global("s")->f, 30 + 20 + 10 + 0);
        EXPECT_EQ(pr_globals[leaf.parm_start].f, 5);
        EXPECT_EQ(pr_globals[leaf.parm_start + 1].f, 6);
        EXPECT_EQ(Profile("leaf"), 4 * 3);
        EXPECT_EQ(Profile("rec"), 3 * 10 + 7);
        int leaf_lines = 0;
        for (const std::string& line : LinesSince(before))
            leaf_lines += line.rfind("MUL_F", 0) == 0 || line.rfind("RETURN", 0) == 0;
        EXPECT_EQ(leaf_lines, traced ? 4 * 2 : 0);
        EXPECT_EQ(pr_locals_used, 0);
    }

    // A small callee that can fail is not entered without a frame: its error names its
    // statement and shows it over its caller. Run on its own, a leaf returns as any function.
    {
        SetUp();
        LoadWith(".function bad(float x)\nADD_F r, x, r\nLOAD_F #4, health, r\n.end\n"
                 ".function leaf(float x)\n.local float t\nMUL_F x, 3, t\nRET t\n.end\n"
                 ".function test()\nCALL leaf(2) -> s\nCALL bad(1)\n.end\n");
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const std::vector<std::string> lines = LinesSince(before);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("INDIRECT ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "dispatch.kasm : bad") << lines[1];
        EXPECT_EQ(Profile("bad"), 2);
        EXPECT_EQ(Profile("leaf"), 2);
        EXPECT_EQ(Profile("test"), 5);
        EXPECT_EQ(Global("s")->f, 6);
        EXPECT_EQ(Global("r")->f, 1);
        Global("s")->f = 0;
        pr_globals[PROGS_OFS_PARM0].f = 4;
        Run("leaf");
        EXPECT_EQ(pr_globals[PROGS_OFS_RETURN].f, 12);
        EXPECT_EQ(Profile("leaf"), 4);
        EXPECT_EQ(pr_locals_used, 0);
    }
}

// A one-word store right before a leaf call runs with the call, and a leaf call followed by
// a store of the return word has the leaf's return make that store: the runaway limit still
// names each of the statements wherever it falls, the counts and values are a full call's.
TEST_F(Dispatch, StoresAroundALeafCallKeepEveryCountAndError)
{
    constexpr int64_t LIMIT = PR_RUNAWAY_LIMIT - 1;
    // Loop of test(): STORE_F r to the parameter, CALL1 half, (half: MUL_F, RETURN), STORE_F
    // the return word to s, ADD_F r, GOTO: seven statements a turn after `lead` statements.
    for (int lead = 0; lead < 7; ++lead) {
        SCOPED_TRACE(lead);
        SetUp();
        std::string body;
        for (int i = 0; i < lead; ++i)
            body += "SET 0, rv_x\n";
        LoadWith(".function half(float x)\n.local float t\nMUL_F x, 0.5, t\nRET t\n.end\n"
                 ".function test()\n" + body +
                 "SET 0, r\nSET -1, s\nloop:\nCALL half(r) -> s\nADD_F r, 1, r\nGOTO loop\n.end\n");
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const int64_t in_loop = LIMIT - lead - 2;
        const int64_t turns = in_loop / 7, rest = in_loop % 7;
        EXPECT_EQ(Global("r")->f, float(turns + (rest >= 6)));
        EXPECT_EQ(Global("s")->f, rest >= 5 ? 0.5f * float(turns) : 0.5f * float(turns - 1));
        const int64_t in_half = 2 * turns + (rest >= 3) + (rest >= 4);
        EXPECT_EQ(Profile("half"), in_half);
        EXPECT_EQ(Profile("test"), LIMIT - in_half);
        const char* const last_names[7] = {"GOTO", "STORE_F", "CALL1", "MUL_F",
                                           "RETURN", "STORE_F", "ADD_F"};
        const std::vector<std::string> lines = LinesSince(before);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(std::string(last_names[rest]) + " ", 0), 0u) << lines[0];
        const bool in_callee = rest == 2 || rest == 3;
        EXPECT_EQ(Log().find("dispatch.kasm : half\n", before) != std::string::npos, in_callee);
        EXPECT_EQ(pr_locals_used, 0);
    }
}

// Branches onto the call after its argument store and onto the store after the call run the
// statement they land on alone; a DONE leaf hands word 0 on; each stored value and count is
// the same with the trace on, which runs every statement on its own and prints each one.
TEST_F(Dispatch, StoresAroundALeafCallTakeBranchesOntoEitherStatement)
{
    const char* const LEAVES =
        ".function half(float x)\n.local float t\nMUL_F x, 0.5, t\nRET t\n.end\n"
        ".function bump(float x)\nADD_F raw, x, raw\n.end\n";
    struct Case {
        const char* what;
        const char* body;  // of test(); leaves r, s and rv_x
        float r, s, rv_x;
        int statements;    // in test() and the leaves
    };
    const Case cases[] = {
        {"the whole pair", "SET 10, r\nCALL half(r) -> s\nCALL half(s) -> rv_x\n", 10, 5, 2.5f,
         1 + 2 * 5},
        {"a branch onto the call",
         "SET 10, r\nSET 6, $parm0\nGOTO oncall\nSTORE_F r, $parm0\noncall:\nCALL1 half\n"
         "STORE_F $return, s\n",
         10, 3, 0, 4 + 2 + 1},
        {"a branch onto the store after the call",
         "SET 10, r\nSET 7, $return\nGOTO onstore\nSTORE_F r, $parm0\nCALL1 half\nonstore:\n"
         "STORE_F $return, s\nCALL half(s) -> rv_x\n",
         10, 7, 3.5f, 3 + 1 + 5},
        {"a branch back onto each",
         "SET 0, r\nSET 2, $parm0\nGOTO oncall\nagain:\nSTORE_F r, $parm0\noncall:\nCALL1 half\n"
         "onstore:\nSTORE_F $return, s\nADD_F r, 4, r\nLT r, 9, rv_y\nIF rv_y, again\n"
         "SET 5, $return\nEQ_F rv_z, 0, rv_z\nIF rv_z, onstore\nSTORE_F s, rv_x\n",
         16, 5, 5, 3 + 3 * 8 - 1 + 3 + 4 + 4},
        {"a DONE leaf hands word 0 on", "SET 4, $return\nCALL bump(3) -> s\nSET 1, r\n", 1, 0, 0,
         1 + 5 + 1},
    };
    for (const Case& c : cases) {
        for (const bool traced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (traced ? " (traced)" : ""));
            SetUp();
            LoadWith(std::string(LEAVES) + ".function test()\n" + (traced ? "CALL traceon()\n" : "") +
                     c.body + ".end\n");
            const size_t before = Log().size();
            Run("test");
            EXPECT_EQ(Global("r")->f, c.r);
            EXPECT_EQ(Global("s")->f, c.s);
            EXPECT_EQ(Global("rv")[0].f, c.rv_x);
            const int total = Profile("test") + Profile("half") + Profile("bump");
            EXPECT_EQ(total, c.statements + 1 + (traced ? 1 : 0));
            // The trace prints every statement after the one that turned it on.
            EXPECT_EQ(int(LinesSince(before).size()), traced ? total - 1 : 0);
            EXPECT_EQ(pr_locals_used, 0);
        }
    }
}

// A leaf whose locals hold the return word puts that word back before the caller's store
// reads it: the store after the call takes the restored word, as the statements one by one do.
TEST_F(Dispatch, AStoreAfterALeafReadsTheReturnWordItsLocalsPutBack)
{
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "fast");
        SetUp();
        LoadWith(std::string(".function half(float x)\n.local float t\nMUL_F x, 0.5, t\nRET t\n.end\n"
                             ".function test()\n") +
                 (traced ? "CALL traceon()\n" : "") + "SET 9, $return\nCALL half(r) -> s\n.end\n");
        pr_functions[Function("half")].parm_start = PROGS_OFS_RETURN;
        PR_PrepareExecution(pr_header);
        Global("r")->f = 10;
        Run("test");
        EXPECT_EQ(Global("s")->f, 9);
        EXPECT_EQ(Profile("half"), 2);
        EXPECT_EQ(pr_locals_used, 0);
    }
}

// Where a leaf's block of locals would pass the end of the locals stack, its call is a full
// one that saves word by word; the locals come back all the way up.
TEST_F(Dispatch, ALeafCallAtTheEndOfTheLocalsStackSavesExactly)
{
    // deep() takes 81 words a level; 25 levels and test()'s 20 words leave 3 words free, and
    // small() takes 2 (a block of 4 does not fit).
    std::string program = ".function small(float x)\n.local float t\n    MUL_F x, 3, t\n"
                          "    RET t\n.end\n"
                          ".function deep(float n)\n";
    for (int i = 0; i < 80; ++i)
        program += ".local float d" + std::to_string(i) + "\n";
    program += "    SET 5, d79\n    IF n, deeper\n    CALL small(5) -> r\n    RET\ndeeper:\n"
               "    SUB_F n, 1, raw\n    CALL deep(raw)\n    ADD_F s, d79, s\n.end\n"
               ".function test()\n";
    for (int i = 0; i < 20; ++i)
        program += ".local float w" + std::to_string(i) + "\n";
    program += "    SET 0, s\n    CALL deep(24)\n.end\n";
    LoadWith(program);
    const ProgsFunction& small = pr_functions[Function("small")];
    pr_globals[small.parm_start].f = 41;
    pr_globals[small.parm_start + 1].f = 42;
    Run("test");
    EXPECT_EQ(Global("r")->f, 15);
    EXPECT_EQ(Global("s")->f, 24 * 5);
    EXPECT_EQ(pr_globals[small.parm_start].f, 41);
    EXPECT_EQ(pr_globals[small.parm_start + 1].f, 42);
    EXPECT_EQ(Profile("small"), 2);
    EXPECT_EQ(pr_locals_used, 0);
}

// DONE and RETURN copy the three words at their operand to the return words one after the
// other, so an operand that overlaps the return words reads what the copy already wrote.
TEST_F(Dispatch, ReturnWordsAreCopiedOneAfterTheOther)
{
    for (const bool traced : {false, true}) {
        for (const KitOp op : {KitOp::DONE, KitOp::RETURN}) {
            for (int operand = 0; operand <= 4; ++operand) {
                SCOPED_TRACE(std::to_string(int(op)) + " of word " + std::to_string(operand) +
                             (traced ? " (traced)" : ""));
                SetUp();
                LoadWith(std::string(".function give()\n    RET r\n.end\n.function test()\n") +
                         (traced ? "    CALL traceon()\n" : "") +
                         "    CALL0 give\n    STORE_V $return, rv\n.end\n");
                ProgsStatement& ret = pr_statements[pr_functions[Function("give")].first_statement];
                ret.op = uint16_t(op);
                ret.a = int16_t(operand);
                PR_PrepareExecution(pr_header);
                float words[8];
                for (int i = 0; i < 8; ++i)
                    words[i] = pr_globals[i].f = float(100 + i);
                for (int i = 0; i < 3; ++i)
                    words[1 + i] = words[operand + i];
                Run("test");
                const ProgsWord* rv = Global("rv");
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(rv[i].f, words[1 + i]) << "return word " << i;
            }
        }
    }
}


// --- Profile counts -------------------------------------------------------------------------------

// The count of each function is the statements run while it was current, whatever way it
// left them: a return, a built-in, a nested call, a run error in the middle of a run.
TEST_F(Dispatch, ProfileCountsTheStatementsRunInEachFunction)
{
    struct Case {
        const char* what;
        const char* functions;  // defines test(), and may define inner()
        bool fails;
        int test_count;
        int inner_count;
    };
    const Case cases[] = {
        {"a straight function", ".function test()\nSET 1, r\nSET 2, r\n.end\n", false, 3, 0},
        {"a loop", ".function test()\nSET 0, r\nagain:\nADD_F r, 1, r\nLT r, 3, s\nIF s, again\n.end\n",
         false, 1 + 3 * 3 + 1, 0},
        {"a call", ".function inner()\nSET 1, r\n.end\n.function test()\nCALL0 inner\nSET 2, s\n.end\n",
         false, 3, 2},
        {"a built-in", ".function test()\nCALL0 argcount\nCALL0 argcount\n.end\n", false, 3, 0},
        {"a nested call through a built-in",
         ".function inner()\nSET 1, r\nSET 1, s\n.end\n.function test()\nCALL callback(inner)\n.end\n",
         false, 3, 3},
        {"an error in the middle of a run",
         ".function test()\nSET 1, r\nSET 2, r\nLOAD_F #4, health, r\nSET 3, r\nSET 4, r\n.end\n", true,
         3, 0},
        {"an error in the first statement of a field write",
         ".function test()\nSET 1, r\nADDRESS #4, health, e\nSTOREP_F 1, e\nSET 2, r\n.end\n", true, 2,
         0},
        {"an error in the second statement of a field write",
         ".function test()\nSET 1, r\nADDRESS self, hook, e\nSTOREP_V '1 2 3', e\nSET 2, r\n.end\n",
         true, 3, 0},
        {"an error in a callee",
         ".function inner()\nSET 1, r\nCALL0 fn\nSET 2, r\n.end\n.function test()\nCALL0 inner\n.end\n",
         true, 1, 2},
    };
    for (const bool traced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (traced ? " (traced)" : ""));
            SetUp();
            std::string functions = c.functions;
            if (traced) {
                const size_t at = functions.find(".function test()\n") + 17;
                functions.insert(at, "CALL traceon()\n");
            }
            LoadWith(functions);
            if (c.fails)
                EXPECT_THROW(Run("test"), HostAbort);
            else
                Run("test");
            EXPECT_EQ(Profile("test"), c.test_count + (traced ? 1 : 0));
            if (c.inner_count) {
                EXPECT_EQ(Profile("inner"), c.inner_count);
            }
        }
    }
}

} // namespace
