// The interpreter: what each opcode leaves in the global block (with the edge cases that
// programs rely on), calls with locals and vector parameters, built-ins that run the program
// again, STATE, the profile, and the run errors with what they print and what they leave.
#include "tests/server/progs_fixture.h"

#include "foundation/host.h"
#include "foundation/host_error.h"

#include <cmath>
#include <limits>

namespace {

// Built-ins of the test programs.
void Builtin_EngineAbc() { PR_ReturnString(PR_EngineString("abc")); }
// Like the abc built-in, this hands a string back through PR_EngineString, so the program gets a
// value that the engine made rather than one from its own string table.
void Builtin_EngineEmpty() { PR_ReturnString(PR_EngineString("")); }
// Runs the function it is given, as an engine service that takes a callback does.
void Builtin_Callback() { PR_ExecuteProgram(PR_ParmInt(0)); }
// Raises the flag in the middle of a run, so the statements that follow the CALL are the ones
// expected in the trace.
void Builtin_TraceOn() { pr_trace_flag = 1; }
// An engine service that ends the game on its own.
void Builtin_HostError() { Host_Error("the service failed"); }

// These numbers have to match the .builtin lines of PROGRAM_HEAD. Number 120, declared there as
// beyond_table, gets no registration because an error case depends on calling it.
void RegisterTestBuiltins()
{
    PR_RegisterBuiltin(100, Builtin_EngineAbc);
    PR_RegisterBuiltin(101, Builtin_EngineEmpty);
    PR_RegisterBuiltin(102, Builtin_Callback);
    PR_RegisterBuiltin(103, Builtin_TraceOn);
    PR_RegisterBuiltin(104, Builtin_HostError);
}

// Shared declarations for the assembled programs. negzero compares equal to zero as a float
// although its raw word has the sign bit set, which separates opcodes that test the float from
// those that test the word. huge lies far outside the range of a 32-bit integer. unset and nothing
// are given no value, so they start as string offset 0 and function 0.
const char* const PROGRAM_HEAD = R"(
.file "exec.kasm"
.global float r
.global vector rv
.global float negzero = -0
.global float huge = 1e30
.global string unset
.global function nothing
.builtin engine_abc 100
.builtin engine_empty 101
.builtin callback 102
.builtin traceon 103
.builtin beyond_table 120
.builtin host_error 104
.field float counter
)";

class Exec : public ProgsTest {
protected:
    // Tests that loop over a table call this again by hand for each case, since gtest runs it only
    // once per test.
    void SetUp() override
    {
        ProgsTest::SetUp();
        RegisterTestBuiltins();
    }
    // Loads PROGRAM_HEAD, then `functions`; self is edict 1.
    void LoadWith(const std::string& functions)
    {
        Load(std::string(PROGRAM_HEAD) + functions);
        // pr_sysglobals refers to the globals of the loaded program, so self can be set only after
        // Load.
        pr_sysglobals->self = Entity(1);
    }
};

// Both r and rv are checked for every case. A case that names only one of them therefore also
// demands that the other is still zero.
struct OpcodeCase {
    const char* what;
    const char* body;  // the statements of test(); the result goes to r (and rv)
    float r = 0;
    Vector3 rv{};
};

// Some results worked out: the dot product is 4 + 10 + 18 = 32; BITOR 3.7, 4 is 3 | 4 = 7; huge
// saturates at 2147483647, which rounds to 2147483648 as a float; NE_S gives 'c' - 'e' = 99 - 101
// = -2. Bodies that end in a label rely on the closing .end to supply the statement the label
// points at.
const OpcodeCase opcode_cases[] = {
    {"ADD_F", "ADD_F 2, 3, r", 5},
    {"SUB_F", "SUB_F 2, 3, r", -1},
    {"MUL_F", "MUL_F 2, 3, r", 6},
    {"DIV", "DIV 1, 4, r", 0.25f},
    {"MUL_V is the dot product", "MUL_V '1 2 3', '4 5 6', r", 32},
    {"MUL_FV", "MUL_FV 2, '1 2 3', rv", 0, {2, 4, 6}},
    {"MUL_VF", "MUL_VF '1 2 3', 3, rv", 0, {3, 6, 9}},
    {"ADD_V", "ADD_V '1 2 3', '10 20 30', rv", 0, {11, 22, 33}},
    {"SUB_V", "SUB_V '1 2 3', '10 20 30', rv", 0, {-9, -18, -27}},
    {"EQ_V needs all three", "EQ_V '1 2 3', '1 2 4', r", 0},
    {"NE_V needs one", "NE_V '1 2 3', '1 2 4', r", 1},
    {"LE on equal", "LE 2, 2, r", 1},
    {"LT on equal", "LT 2, 2, r", 0},
    {"GE", "GE 1, 2, r", 0},
    {"GT", "GT 3, 2, r", 1},
    {"AND", "AND 1, 0, r", 0},
    {"OR", "OR 0, 2, r", 1},
    {"AND treats -0 as zero", "AND negzero, 1, r", 0},
    {"BITAND truncates 3.7 to 3", "BITAND 3.7, 1, r", 1},
    {"BITOR truncates", "BITOR 3.7, 4, r", 7},
    {"BITOR of a huge value saturates", "BITOR huge, 0, r", 2147483648.0f},
    {"NOT_F of -0 is 1", "NOT_F negzero, r", 1},
    {"NOT_V", "NOT_V '0 0 0', r", 1},
    {"NOT_S of offset 0", "NOT_S unset, r", 1},
    {"NOT_S of an empty string elsewhere",
     "CALL engine_empty() -> unset\nNOT_S unset, r", 1},
    {"NOT_S of text", "NOT_S \"a\", r", 0},
    {"EQ_S compares contents, not offsets",
     "CALL engine_abc() -> unset\nEQ_S unset, \"abc\", r", 1},
    {"EQ_S of different text", "EQ_S \"abc\", \"abd\", r", 0},
    {"NE_S of equal text is 0", "CALL engine_abc() -> unset\nNE_S unset, \"abc\", r", 0},
    {"NE_S is the byte difference, not 1", "NE_S \"abc\", \"abe\", r", -2},
    {"EQ_E compares words", "EQ_E self, self, r", 1},
    {"NOT_FNC", "NOT_FNC nothing, r", 1},
    {"IF takes -0 as true (the raw word is not zero)",
     "SET 0, r\nIF negzero, yes\nRET\nyes:\nSET 1, r", 1},
    {"IFNOT does not branch on -0", "SET 0, r\nIFNOT negzero, no\nSET 1, r\nno:", 1},
    {"GOTO skips", "SET 1, r\nGOTO over\nSET 2, r\nover:", 1},
    {"a field written through ADDRESS and STOREP reads back",
     "PUT self, health, 42\nGET self, health, r", 42},
    {"a vector field round trip", "PUT self, origin, '1 2 3'\nGET self, origin, rv", 0, {1, 2, 3}},
    {"the program's own field", "PUT self, counter, 9\nGET self, counter, r", 9},
    {"a world field may be written while the level loads",
     "PUT world, health, 5\nGET world, health, r", 5},
};

TEST_F(Exec, OpcodesLeaveTheirResults)
{
    for (const OpcodeCase& c : opcode_cases) {
        SCOPED_TRACE(c.what);
        // A new setup and load per case keeps r, rv and the entity fields written by one case from
        // reaching the next.
        SetUp();
        LoadWith(std::string(".function test()\n") + c.body + "\n.end\n");
        Run("test");
        // Exact comparison is fine here because every expected value can be represented as a float
        // without rounding.
        EXPECT_EQ(Global("r")->f, c.r);
        const ProgsWord* rv = Global("rv");
        EXPECT_EQ(rv[0].f, c.rv.x);
        EXPECT_EQ(rv[1].f, c.rv.y);
        EXPECT_EQ(rv[2].f, c.rv.z);
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_locals_used, 0);
    }
}

TEST_F(Exec, RecursionRestoresEachCallersLocals)
{
    // fact(n) still needs its own n after the inner call returned.
    LoadWith(R"(
.function fact(float n)
.local float t
    LE n, 1, t
    IFNOT t, deeper
    RET 1
deeper:
    SUB_F n, 1, t
    CALL fact(t) -> t
    MUL_F n, t, t
    RET t
.end
.function test()
    CALL fact(6) -> r
.end
)");
    Run("test");
    // Each level multiplies its own n by the inner result, ending in 6 * 120 = 720. If the
    // callers' locals were not restored, n would stay at the 1 of the innermost call and the
    // product would be 1.
    EXPECT_EQ(Global("r")->f, 720);
    EXPECT_EQ(pr_locals_used, 0);
}

// The float k sits between two vectors, so copying a parameter with the wrong size would shift w
// or lose part of it. The first component is 1 * 2 + 100 = 102.
TEST_F(Exec, VectorParametersArriveWholeAndReturnAsVectors)
{
    LoadWith(R"(
.function scaled(vector v, float k, vector w)
.local vector t
    MUL_VF v, k, t
    ADD_V t, w, t
    RET t
.end
.function test()
    CALL scaled('1 2 3', 2, '100 200 300') -> rv
.end
)");
    Run("test");
    const ProgsWord* rv = Global("rv");
    EXPECT_EQ(rv[0].f, 102);
    EXPECT_EQ(rv[1].f, 204);
    EXPECT_EQ(rv[2].f, 306);
}

// callback starts a nested PR_ExecuteProgram while test() is still active. inner() leaves 7 and
// the addition after the CALL makes it 8, so a nested run that also ended its caller would leave r
// at 7.
TEST_F(Exec, BuiltinThatRunsTheProgramAgainReturnsToItsCaller)
{
    LoadWith(R"(
.function inner()
    SET 7, r
.end
.function test()
    CALL callback(inner)
    ADD_F r, 1, r
.end
)");
    Run("test");
    EXPECT_EQ(Global("r")->f, 8);
    EXPECT_EQ(pr_call_depth, 0);
}

struct StateCase {
    float turbo;
    float next_think;
};

TEST_F(Exec, StateSetsFrameThinkAndNextThinkByTurbo)
{
    // With time at 10 the expected delays are 0.1, 0.05 and 0.0001. Turbo 5 gives the same delay
    // as turbo 2, so values above 2 do not shorten it further.
    const StateCase cases[] = {{0, 10.1f}, {1, 10.05f}, {2, 10.0001f}, {5, 10.0001f}};
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.turbo);
        SetUp();
        LoadWith(".function think_fn()\n.end\n.function test()\nSTATE 5, think_fn\n.end\n");
        mod_turbo.value = c.turbo;
        pr_sysglobals->time = 10;
        Run("test");
        const EntityFields* self = ED_Fields(EDICT_NUM(1));
        // 10.1 and the like have no exact float form, hence the tolerant comparison. It allows 4
        // units in the last place, about 0.000004 near 10, which still tells 10.0001 from 10.
        EXPECT_FLOAT_EQ(self->nextthink, c.next_think);
        EXPECT_EQ(self->frame, 5);
        EXPECT_EQ(self->think, Function("think_fn"));
    }
}

TEST_F(Exec, ProfileListsBusiestFirstAndClearsEveryCount)
{
    LoadWith(R"(
.function busy()
    ADD_F r, 1, r
    ADD_F r, 1, r
    ADD_F r, 1, r
    ADD_F r, 1, r
.end
.function test()
    CALL busy()
.end
)");
    Run("test");
    const size_t before = Log().size();
    PR_Profile_f();
    // busy: four additions and DONE; test: the call and DONE.
    EXPECT_EQ(Log().substr(before), "      5 busy\n      2 test\n");
    PR_Profile_f();
    // The expected length counts the first listing only, so the second call must print nothing:
    // printing the profile has reset the counts.
    EXPECT_EQ(Log().size(), before + std::string("      5 busy\n      2 test\n").size());
}

// quiet() performs the same addition as test(), and nothing here resets the flag between the two
// runs. Empty output from the second run therefore shows that starting it turned tracing off.
TEST_F(Exec, TraceLastsUntilTheNextTopLevelCall)
{
    LoadWith(".function test()\nCALL traceon()\nADD_F 1, 2, r\n.end\n"
             ".function quiet()\nADD_F 1, 2, r\n.end\n");
    size_t before = Log().size();
    Run("test");
    std::string printed = Log().substr(before);
    EXPECT_NE(printed.find("ADD_F"), std::string::npos) << printed;
    EXPECT_NE(printed.find("DONE"), std::string::npos) << printed;
    before = Log().size();
    Run("quiet");
    EXPECT_EQ(Log().substr(before), "");
}

// --- Run errors ---------------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    const char* functions;  // must define test()
    const char* message;    // the line printed before "Host_Error: Program error"
    int level_state;
};

// The world write fails only because its level_state is 1; opcode_cases makes the same kind of
// write successfully while the level loads. The recursive test() has no locals, so it exhausts the
// call stack and not the locals stack. For the entity past the edicts in use, only the start of
// the message is given, as the number depends on how many edicts there are.
const ErrorCase error_cases[] = {
    {"an endless loop", ".function test()\nloop:\nGOTO loop\n.end\n", "runaway loop error", 0},
    {"endless recursion", ".function test()\nCALL test()\n.end\n", "stack overflow", 0},
    {"a function value of 0", ".function test()\nCALL0 nothing\n.end\n", "NULL function", 0},
    {"a built-in number past the table", ".function test()\nCALL beyond_table()\n.end\n",
     "Bad builtin call number", 0},
    {"a world field written while the level runs", ".function test()\nPUT world, health, 1\n.end\n",
     "assignment to world entity", 1},
    {"an entity value that is no edict", ".function test()\nGET #12345, health, r\n.end\n",
     "bad entity value 12345", 0},
    {"an entity past the edicts in use",
     ".function test()\n.local entity e\nGET world, chain, e\nGET e, health, r\n.end\n",
     "bad entity value", 0},
    {"an error inside a program run by a built-in",
     ".function inner()\nCALL0 nothing\n.end\n.function test()\nCALL callback(inner)\n.end\n",
     "NULL function", 0},
};

TEST_F(Exec, RunErrorsPrintStatementStackAndMessageThenEndTheGame)
{
    for (const ErrorCase& c : error_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadWith(std::string(c.functions) + ".function after()\nSET 3, r\n.end\n");
        // Set after loading, so that every program loads under the same state and only the run
        // sees the level as running.
        server_state.state = c.level_state;
        // Edict 2's chain points one past the edicts in use.
        ED_Fields(EDICT_NUM(0))->chain = Entity(server_state.num_edicts);
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const std::string printed = Log().substr(before);
        const size_t trace = printed.find("exec.kasm : test\n");
        const size_t message = printed.find(std::string(c.message));
        const size_t end = printed.find("Host_Error: Program error\n");
        ASSERT_NE(trace, std::string::npos) << printed;
        ASSERT_NE(message, std::string::npos) << printed;
        ASSERT_NE(end, std::string::npos) << printed;
        EXPECT_GT(trace, 0u) << "the statement comes first: " << printed;
        EXPECT_LT(trace, message) << printed;
        EXPECT_LT(message, end) << printed;
        // The exception leaves the interpreter without passing through the normal function
        // returns, so the error path itself has to bring both counters back to zero. In the
        // callback case that covers two nested runs.
        EXPECT_EQ(pr_call_depth, 0);
        EXPECT_EQ(pr_locals_used, 0);
        // The next call runs normally.
        Run("after");
        EXPECT_EQ(Global("r")->f, 3);
    }
}

// Here the abort starts inside a built-in and not in the interpreter's own error handling, yet the
// same cleanup is expected, including the saved locals of the functions that were active.
TEST_F(Exec, AGameEndedByABuiltinLeavesNoCallsOrLocalsInUse)
{
    LoadWith(R"(
.function inner(float x)
.local float t
    SET x, t
    CALL host_error()
.end
.function test()
    CALL inner(5)
.end
.function after()
    SET 3, r
.end
)");
    const int inner = Function("inner");
    // parm_start is the global offset of the function's first local word, here the parameter x,
    // which holds 5 while inner() runs. Comparing the raw word before and after shows that the
    // saved value was put back.
    const int32_t local_before = pr_globals[pr_functions[inner].parm_start].i;
    EXPECT_THROW(Run("test"), HostAbort);
    EXPECT_EQ(pr_call_depth, 0);
    EXPECT_EQ(pr_locals_used, 0);
    EXPECT_EQ(pr_globals[pr_functions[inner].parm_start].i, local_before);
    Run("after");
    EXPECT_EQ(Global("r")->f, 3);
}

// Additions are the odd-numbered statements, so (999,999 + 1) / 2 = 500,000 of them run. A float
// counts whole numbers exactly up to 16,777,216, so r is a reliable counter here.
TEST_F(Exec, RunawayStopsAfter999999Statements)
{
    LoadWith(".function test()\nloop:\nADD_F r, 1, r\nGOTO loop\n.end\n");
    EXPECT_THROW(Run("test"), HostAbort);
    // Each turn of the loop is two statements; the 999,999th statement is an addition.
    EXPECT_EQ(Global("r")->f, 500000);
}

// The runaway error shows the last statement that ran, not the one it stopped before, also
// when that was a branch or a call.
TEST_F(Exec, RunawayShowsTheLastStatementThatRan)
{
    // The loop lengths decide which statement is number 999,999. A loop of two ends on its first
    // statement, as the number is odd. A loop of three ends on its last, as 999,999 = 3 * 333,333.
    // With two statements in front, 999,997 = 3 * 333,332 + 1 remain, which is the first of the
    // loop.
    const struct {
        const char* what;
        const char* body;
        const char* last;  // its opcode name as printed
    } cases[] = {
        {"an addition", "loop:\nADD_F r, 1, r\nGOTO loop\n", "ADD_F"},
        {"a branch", "loop:\nADD_F r, 1, r\nADD_F r, 1, r\nGOTO loop\n", "GOTO"},
        // Two statements before a loop of three: the 999,999th statement is the call.
        {"a call", "SET 1, r\nSET 2, r\nloop:\nCALL engine_abc()\nADD_F r, 1, r\nGOTO loop\n", "CALL0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LoadWith(std::string(".function test()\n") + c.body + ".end\n");
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        const std::string printed = Log().substr(before);
        const std::string first_line = printed.substr(0, printed.find('\n'));
        // rfind with position 0 matches only at the start of the line. The added space keeps a
        // longer opcode name with the same beginning from passing.
        EXPECT_EQ(first_line.rfind(std::string(c.last) + " ", 0), 0u) << printed;
        EXPECT_NE(printed.find("runaway loop error\n"), std::string::npos) << printed;
    }
}

TEST_F(Exec, StackOverflowTraceStaysInsideTheStack)
{
    LoadWith(".function test()\nCALL test()\n.end\n");
    const size_t before = Log().size();
    EXPECT_THROW(Run("test"), HostAbort);
    const std::string printed = Log().substr(before);
    // At most 31 frames are active: 31 lines of test and the top-level frame.
    size_t lines = 0;
    // Each search resumes one character after the previous match, so every trace line is counted
    // once.
    for (size_t at = printed.find("exec.kasm : test\n"); at != std::string::npos;
         at = printed.find("exec.kasm : test\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 31u);
    EXPECT_NE(printed.find("<NO FUNCTION>\n"), std::string::npos);
}

TEST_F(Exec, LocalsOverflowIsARunErrorAndLocalsComeBack)
{
    // 1200 words of locals: the second nested call no longer fits the 2048-word stack.
    KitProgs p;
    // The program is built directly with the kit because it needs 399 vector locals. Together with
    // the float they take 1 + 399 * 3 = 1198 words, so one call fits in 2048 words and two, at
    // 2396, do not.
    p.SetSourceFile("exec.kasm");
    // Declared before its body begins so that the body has an operand to call itself with.
    KitOperand self_fn = p.DeclareFunction("test");
    p.BeginFunction("test", {});
    KitOperand first = p.Local(KitType::Float);
    for (int i = 0; i < 399; ++i)
        p.Local(KitType::Vector);
    // Changes the first local away from 0, otherwise the check at the end could not tell a
    // restored local from one that was never touched.
    p.Store(p.Float(1), first);
    p.Call(self_fn, {});
    p.EndFunction();
    LoadBytes(p.Build());
    const size_t before = Log().size();
    EXPECT_THROW(Run("test"), HostAbort);
    EXPECT_NE(Log().find("PR_ExecuteProgram: locals stack overflow\n", before), std::string::npos);
    EXPECT_EQ(pr_locals_used, 0);
    // The outermost call's locals hold what they held before it.
    EXPECT_EQ(pr_globals[pr_functions[Function("test")].parm_start].f, 0);
}

// The frame of the function being entered is in before its locals are found not to fit: the
// trace shows that function on top of its caller, and every saved local comes back.
TEST_F(Exec, LocalsOverflowTraceShowsTheFunctionBeingEntered)
{
    KitProgs p;
    p.SetSourceFile("exec.kasm");
    KitOperand big = p.DeclareFunction("big");
    // Both functions get the same 1198 words of locals, so test() fits alone and entering big()
    // from it overflows. Only test() makes a call, which keeps recursion out of the expected
    // trace.
    for (const char* name : {"big", "test"}) {
        p.BeginFunction(name, {});
        KitOperand first = p.Local(KitType::Float);
        for (int i = 0; i < 399; ++i)
            p.Local(KitType::Vector);
        p.Store(p.Float(1), first);
        if (std::string(name) == "test")
            p.Call(big, {});
        p.EndFunction();
    }
    LoadBytes(p.Build());
    const size_t before = Log().size();
    EXPECT_THROW(Run("test"), HostAbort);
    const std::string printed = Log().substr(before);
    // The statement printed first is the CALL0 in test(), the last one that ran, although the
    // stack below it already has big() on top.
    EXPECT_EQ(printed.rfind("CALL0 ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\n   exec.kasm : big\n   exec.kasm : test\n<NO FUNCTION>\n"
                           "PR_ExecuteProgram: locals stack overflow\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(pr_call_depth, 0);
    EXPECT_EQ(pr_locals_used, 0);
    EXPECT_EQ(pr_globals[pr_functions[Function("test")].parm_start].f, 0);
}

TEST_F(Exec, BrokenStatementsAreRunErrors)
{
    struct Broken {
        const char* what;
        KitOp op;
        int32_t a, b;
        const char* message;
    };
    // Branch operands are distances from the branching statement, so 1000 either way leaves a
    // program of only a few statements. The 1 in the IF row is a placeholder that the loop
    // replaces.
    const Broken cases[] = {
        {"an opcode past the table", static_cast<KitOp>(70), 0, 0, "Bad opcode 70"},
        {"a GOTO before the first statement", KitOp::GOTO, -1000, 0, "branch outside the statements"},
        {"an IF past the last statement", KitOp::IF, 1, 1000, "branch outside the statements"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        KitProgs p;
        p.Global(KitType::Float, "r");
        p.Float(1);
        p.BeginFunction("test", {});
        p.EmitRaw(KitOp::STORE_F, p.Float(1).word, p.Named("r").word);
        // The first operand of IF is the global offset of its condition, known only once the kit
        // has placed the constant. Using the constant 1 makes the condition true, so the bad
        // branch is really taken.
        p.EmitRaw(c.op, c.op == KitOp::IF ? p.Float(1).word : c.a, c.b);
        p.EndFunction();
        LoadBytes(p.Build());
        const size_t before = Log().size();
        EXPECT_THROW(Run("test"), HostAbort);
        EXPECT_NE(Log().find(c.message, before), std::string::npos) << Log().substr(before);
    }
}

TEST_F(Exec, RunningOffTheLastStatementIsARunError)
{
    // test() is the program's last function; its closing DONE becomes an addition, so nothing
    // after it stops the function.
    LoadWith(".function test()\nADD_F r, 1, r\n.end\n");
    ProgsStatement& last = pr_statements[pr_header->statements_count - 1];
    // The patch below relies on the closing DONE being the very last statement, so the test stops
    // here if the assembler lays the program out differently.
    ASSERT_EQ(last.op, OP_DONE);
    last = pr_statements[pr_header->statements_count - 2];
    // The statements were altered after loading, so execution is prepared again before they are
    // run.
    PR_PrepareExecution(pr_header);
    EXPECT_THROW(Run("test"), HostAbort);
    EXPECT_NE(Log().find("ran off the end of the statements"), std::string::npos) << Log();
}

TEST_F(Exec, NullFunctionAtTheTopIsAHostError)
{
    LoadWith(".function test()\n.end\n");
    // Covers the null function, a negative number and the first number past the function table.
    // The call is made directly because these are numbers, not names that could be looked up.
    for (int bad : {0, -1, pr_header->functions_count}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PR_ExecuteProgram(bad), HostAbort);
        EXPECT_NE(Log().find("Host_Error: PR_ExecuteProgram: NULL function"), std::string::npos);
    }
}

} // namespace
