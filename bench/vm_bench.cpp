// Interpreter speed: statements per second of the game-program VM on a loop that mixes float
// arithmetic, vector operations, comparisons, branches, entity field loads and stores and a
// call with a local, next to the same work written as a plain C++ loop. Compare the two
// "turns_per_second" counters for the ratio; "statements_per_second" is the VM's figure.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include "foundation/host.h"
#include "foundation/zone.h"
#include "server/progs/pr_exec.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "tools/kit/progs_asm.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One turn of the loop is 19 statements, 21 when the energy wraps (once in 1001 turns): the
// "statements_per_turn" counter reads 19.002.
const char* const BENCH_PROGRAM = R"(
.global float acc
.global vector pos
.field float energy
.function helper(float x)
.local float t
    MUL_F x, 0.5, t
    RET t
.end
.function bench(float turns)
.local float i
.local float c
.local float e
.local vector v
    SET 0, i
loop:
    ADD_F acc, 1.5, acc
    MUL_F acc, 0.999, acc
    ADD_V pos, '1 2 3', v
    MUL_VF v, 0.5, pos
    MUL_V v, pos, e
    GET self, energy, e
    ADD_F e, 1, e
    PUT self, energy, e
    GT e, 1000, c
    IFNOT c, keep
    PUT self, energy, 0
keep:
    CALL helper(e) -> e
    ADD_F i, 1, i
    LT i, turns, c
    IF c, loop
.end
)";

// Turns per call: each call stays well below the runaway limit.
constexpr int TURNS_PER_CALL = 40000;

struct VmSetup {
    std::vector<uint8_t> memory = std::vector<uint8_t>(32 << 20);
    int bench_function = 0;

    VmSetup()
    {
        Memory_Init(memory.data(), int64_t(memory.size()));
        host_startup.membase = memory.data();
        host_startup.memsize = int(memory.size());
        std::string errors;
        std::vector<uint8_t> bytes = Kit_AssembleProgs(BENCH_PROGRAM, errors);
        if (bytes.empty()) {
            fprintf(stderr, "%s", errors.c_str());
            exit(1);
        }
        uint8_t* data = static_cast<uint8_t*>(Hunk_AllocName(int64_t(bytes.size()) + 1, "progfile"));
        memcpy(data, bytes.data(), bytes.size());
        PR_LoadProgsFromMemory(data, int(bytes.size()));
        server_state.max_edicts = MAX_EDICTS;
        server_state.edicts = static_cast<Edict*>(
            Hunk_AllocName(int64_t(MAX_EDICTS) * pr_edictbytes, "edicts"));
        server_state.num_edicts = 2;
        server_state.state = SERVER_STATE_ACTIVE;
        pr_sysglobals->self = EDICT_TO_PROG(EDICT_NUM(1));
        bench_function = ED_FunctionIndexByName("bench");
    }
};

VmSetup& Vm()
{
    static VmSetup setup;
    return setup;
}

int64_t TakeStatementCount()
{
    int64_t total = 0;
    for (int i = 0; i < pr_header->functions_count; ++i) {
        total += pr_functions[i].profile;
        pr_functions[i].profile = 0;
    }
    return total;
}

void BM_VmLoop(benchmark::State& state)
{
    VmSetup& vm = Vm();
    TakeStatementCount();
    int64_t turns = 0;
    for (auto _ : state) {
        pr_globals[PROGS_OFS_PARM0].f = float(TURNS_PER_CALL);
        PR_ExecuteProgram(vm.bench_function);
        turns += TURNS_PER_CALL;
    }
    const int64_t statements = TakeStatementCount();
    state.SetItemsProcessed(statements);
    state.counters["statements_per_second"] = benchmark::Counter(double(statements), benchmark::Counter::kIsRate);
    state.counters["turns_per_second"] = benchmark::Counter(double(turns), benchmark::Counter::kIsRate);
    state.counters["statements_per_turn"] = turns ? double(statements) / double(turns) : 0;
}
BENCHMARK(BM_VmLoop)->Unit(benchmark::kMillisecond);

// The same work in C++: globals and the entity field in memory, the helper not inlined.
struct NativeState {
    float acc;
    float pos[3];
    float energy;
};

__attribute__((noinline)) float NativeHelper(float x)
{
    return x * 0.5f;
}

__attribute__((noinline)) void NativeLoop(NativeState* s, int turns)
{
    for (float i = 0; i < float(turns); i += 1) {
        s->acc = s->acc + 1.5f;
        s->acc = s->acc * 0.999f;
        float v[3] = {s->pos[0] + 1, s->pos[1] + 2, s->pos[2] + 3};
        s->pos[0] = v[0] * 0.5f;
        s->pos[1] = v[1] * 0.5f;
        s->pos[2] = v[2] * 0.5f;
        // The program stores the dot product in a local it overwrites at once; here it is
        // kept, or the compiler would drop the three multiplies the interpreter does.
        float e = v[0] * s->pos[0] + v[1] * s->pos[1] + v[2] * s->pos[2];
        benchmark::DoNotOptimize(e);
        e = s->energy;
        e = e + 1;
        s->energy = e;
        if (e > 1000)
            s->energy = 0;
        e = NativeHelper(e);
        benchmark::DoNotOptimize(e);
    }
}

void BM_NativeLoop(benchmark::State& state)
{
    NativeState s{};
    int64_t turns = 0;
    for (auto _ : state) {
        NativeLoop(&s, TURNS_PER_CALL);
        benchmark::DoNotOptimize(s);
        turns += TURNS_PER_CALL;
    }
    state.counters["turns_per_second"] = benchmark::Counter(double(turns), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NativeLoop)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
