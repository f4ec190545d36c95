// Bytecode interpreter (see pr_exec.h).
// The loop runs the interpreter's own copy of the statements: the same statements, except
// that a statement with an opcode above 65 or a branch outside the statements carries an
// internal code that raises its run error, and one more statement after the last raises
// "ran off the end of the statements". Operands were checked by the loader, so the loop
// indexes the global block directly; entity values, field offsets, pointers and string
// offsets are the program's values and are checked where they are used.
// The profile count of the running function is kept in a local and added to the function
// when the loop leaves it, which keeps the counting off the loop's critical path.
#include "server/progs/pr_exec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/mathlib.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/server.h"

ProgsCallFrame pr_call_stack[PR_MAX_STACK_DEPTH];
int pr_call_depth;
int32_t pr_local_stack[PR_LOCAL_STACK_SIZE];
int pr_locals_used;
ProgsFunction* pr_current_function;
int pr_current_statement;
int pr_argument_count;
int pr_trace_flag;
BuiltinFunction pr_builtintable[PR_MAX_BUILTINS];

namespace {

// Internal codes of the interpreter's statement copy.
enum : uint16_t {
    OPX_BAD_OPCODE = PR_OPCODE_COUNT,
    OPX_BAD_BRANCH,
    OPX_OFF_END,
};

const char* const opcode_names[PR_OPCODE_COUNT] = {
    "DONE", "MUL_F", "MUL_V", "MUL_FV", "MUL_VF", "DIV", "ADD_F", "ADD_V", "SUB_F", "SUB_V",
    "EQ_F", "EQ_V", "EQ_S", "EQ_E", "EQ_FNC", "NE_F", "NE_V", "NE_S", "NE_E", "NE_FNC",
    "LE", "GE", "LT", "GT",
    "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT", "INDIRECT",
    "ADDRESS",
    "STORE_F", "STORE_V", "STORE_S", "STORE_ENT", "STORE_FLD", "STORE_FNC",
    "STOREP_F", "STOREP_V", "STOREP_S", "STOREP_ENT", "STOREP_FLD", "STOREP_FNC",
    "RETURN", "NOT_F", "NOT_V", "NOT_S", "NOT_ENT", "NOT_FNC", "IF", "IFNOT",
    "CALL0", "CALL1", "CALL2", "CALL3", "CALL4", "CALL5", "CALL6", "CALL7", "CALL8",
    "STATE", "GOTO", "AND", "OR", "BITAND", "BITOR",
};

ProgsStatement* exec_code;       // statements_count + 1 entries
int exec_statement_count;
int exec_function_count;
int exec_entity_fields;          // the program's own field count
uint32_t exec_stride;            // pr_edictbytes
uint64_t exec_stride_reciprocal; // floor(2^64 / stride) + 1: exact division of 32-bit values

// offset / stride for any 32-bit offset, without a hardware division.
inline uint32_t EdictIndex(uint32_t offset)
{
    return uint32_t((static_cast<unsigned __int128>(offset) * exec_stride_reciprocal) >> 64);
}

uint8_t* EdictBase()
{
    return reinterpret_cast<uint8_t*>(server_state.edicts);
}

// Word `field` (words long) of entity value `entity`; run errors for a value that is not an
// edict in use or a field outside the program's fields.
ProgsWord* FieldAddress(int32_t entity, int32_t field, int words)
{
    const uint32_t offset = uint32_t(entity);
    const uint32_t number = EdictIndex(offset);
    if (number >= uint32_t(server_state.num_edicts) || number * exec_stride != offset)
        PR_ProgramError("bad entity value %i", entity);
    if (field < 0 || field > exec_entity_fields - words)
        PR_ProgramError("bad field offset %i", field);
    return reinterpret_cast<ProgsWord*>(EdictBase() + offset + EDICT_HEADER_SIZE) + field;
}

// The words a pointer designates: words inside one edict's program fields.
ProgsWord* PointerAddress(int32_t pointer, int words)
{
    const uint32_t offset = uint32_t(pointer);
    const uint32_t number = EdictIndex(offset);
    const uint32_t inside = offset - number * exec_stride;
    if (number >= uint32_t(server_state.num_edicts) || inside < uint32_t(EDICT_HEADER_SIZE) ||
        (inside - EDICT_HEADER_SIZE) % 4 ||
        (inside - EDICT_HEADER_SIZE) / 4 + uint32_t(words) > uint32_t(exec_entity_fields))
        PR_ProgramError("bad pointer %i", pointer);
    return reinterpret_cast<ProgsWord*>(EdictBase() + offset);
}

// Byte-wise comparison: 0 when equal, else the difference of the first differing bytes.
int CompareStrings(const char* a, const char* b)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return int(*p) - int(*q);
}

// Puts every saved local back into the global block and empties both stacks, as if every
// active call had returned. Used when a run error or an abort ends the calls.
void UnwindAll()
{
    ProgsFunction* function = pr_current_function;
    while (pr_call_depth > 0 && function) {
        const int count = function->locals;
        if (count < 0 || pr_locals_used - count < 0)
            break;
        pr_locals_used -= count;
        for (int i = 0; i < count; ++i)
            pr_globals[function->parm_start + i].i = pr_local_stack[pr_locals_used + i];
        --pr_call_depth;
        function = pr_call_stack[pr_call_depth].function;
    }
    pr_call_depth = 0;
    pr_locals_used = 0;
    pr_current_function = nullptr;
}

// When anything leaves PR_ExecuteProgram by an abort (a built-in's Host_Error), the calls it
// was running are over: their locals and frames must not stay in use.
struct UnwindOnAbort {
    int exceptions = std::uncaught_exceptions();
    ~UnwindOnAbort()
    {
        if (std::uncaught_exceptions() > exceptions)
            UnwindAll();
    }
};

// What every run error prints: the statement, the call stack and the message.
void ReportRunError(const char* text)
{
    if (pr_header && pr_current_statement >= 0 && pr_current_statement < exec_statement_count)
        PR_PrintStatement(&pr_statements[pr_current_statement]);
    PR_PrintStackTrace();
    Console_Printf("%s\n", text);
}

// Ends the calls and the game after a run error was reported.
[[noreturn]] void EndRunError()
{
    UnwindAll();
    Host_Error("Program error");
}

// The locals of `function` do not fit. Its frame is already in, so the trace shows the
// function being entered on top of its caller; the frame holds no locals yet and is taken
// back before the calls unwind, which puts back every local saved so far.
[[noreturn]] void LocalsOverflow(ProgsFunction* function)
{
    ProgsFunction* caller = pr_current_function;
    pr_current_function = function;
    ReportRunError("PR_ExecuteProgram: locals stack overflow\n");
    pr_current_function = caller;
    --pr_call_depth;
    EndRunError();
}

float StateThinkDelay()
{
    if (!mod_turbo.value)
        return 0.1f;
    const float delay = 0.1f - mod_turbo.value / 20.0f;
    return delay > 0.0f ? delay : 0.0001f;
}

void RunState(float frame, int32_t think)
{
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    EntityFields* fields = ED_Fields(self);
    fields->nextthink = pr_sysglobals->time + StateThinkDelay();
    fields->frame = frame;
    fields->think = think;
}

void CallBuiltin(const ProgsFunction* function)
{
    const uint32_t number = 0u - uint32_t(function->first_statement);
    if (number >= uint32_t(PR_MAX_BUILTINS) || !pr_builtintable[number])
        PR_ProgramError("Bad builtin call number");
    pr_builtintable[number]();
}

} // namespace

const char* PR_OpcodeName(int op)
{
    return op >= 0 && op < PR_OPCODE_COUNT ? opcode_names[op] : nullptr;
}

void PR_RegisterBuiltin(int number, BuiltinFunction fn)
{
    if (number >= 0 && number < PR_MAX_BUILTINS)
        pr_builtintable[number] = fn;
}

void PR_ClearBuiltins()
{
    memset(pr_builtintable, 0, sizeof pr_builtintable);
}

void PR_ResetExecution()
{
    pr_call_depth = 0;
    pr_locals_used = 0;
    pr_current_function = nullptr;
    pr_current_statement = 0;
    pr_argument_count = 0;
    pr_trace_flag = 0;
}

void PR_PrepareExecution(const ProgsHeader* header)
{
    PR_ResetExecution();
    exec_statement_count = header->statements_count;
    exec_function_count = header->functions_count;
    exec_entity_fields = header->entity_fields;
    exec_stride = uint32_t(pr_edictbytes);
    exec_stride_reciprocal = ~uint64_t(0) / exec_stride + 1;
    exec_code = static_cast<ProgsStatement*>(
        Hunk_AllocName(int64_t(exec_statement_count + 1) * int64_t(sizeof(ProgsStatement)), "progs"));
    for (int i = 0; i < exec_statement_count; ++i) {
        ProgsStatement st = pr_statements[i];
        if (st.op >= PR_OPCODE_COUNT) {
            st.op = OPX_BAD_OPCODE;
        } else if (st.op == OP_IF || st.op == OP_IFNOT || st.op == OP_GOTO) {
            const int target = i + (st.op == OP_GOTO ? st.a : st.b);
            if (target < 0 || target >= exec_statement_count)
                st.op = OPX_BAD_BRANCH;
        }
        exec_code[i] = st;
    }
    exec_code[exec_statement_count] = ProgsStatement{OPX_OFF_END, 0, 0, 0};
}

// --- Calls ------------------------------------------------------------------------------------

int PR_PushCallFrame(ProgsFunction* function)
{
    // Checked before the frame is written: the stack trace stores the current function at
    // the current depth, which must stay inside the stack.
    if (pr_call_depth >= PR_MAX_STACK_DEPTH - 1)
        PR_ProgramError("stack overflow");
    pr_call_stack[pr_call_depth].statement = pr_current_statement;
    pr_call_stack[pr_call_depth].function = pr_current_function;
    ++pr_call_depth;

    const int count = function->locals;
    if (pr_locals_used + count > PR_LOCAL_STACK_SIZE)
        LocalsOverflow(function);

    ProgsWord* locals = pr_globals + function->parm_start;
    for (int i = 0; i < count; ++i)
        pr_local_stack[pr_locals_used + i] = locals[i].i;
    pr_locals_used += count;

    ProgsWord* to = locals;
    for (int p = 0; p < function->numparms; ++p) {
        const ProgsWord* from = pr_globals + PROGS_OFS_PARM0 + 3 * p;
        for (int w = 0; w < function->parm_size[p]; ++w)
            *to++ = from[w];
    }
    pr_current_function = function;
    return function->first_statement - 1;
}

int PR_PopCallFrame()
{
    if (pr_call_depth <= 0)
        SysWin_FatalError("prog stack underflow");
    const int count = pr_current_function->locals;
    if (pr_locals_used - count < 0)
        PR_ProgramError("PR_ExecuteProgram: locals stack underflow\n");
    pr_locals_used -= count;
    ProgsWord* locals = pr_globals + pr_current_function->parm_start;
    for (int i = 0; i < count; ++i)
        locals[i].i = pr_local_stack[pr_locals_used + i];
    --pr_call_depth;
    pr_current_function = pr_call_stack[pr_call_depth].function;
    return pr_call_stack[pr_call_depth].statement;
}

// --- Errors and printing ----------------------------------------------------------------------

void PR_ProgramError(const char* fmt, ...)
{
    char text[PR_ERROR_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);

    ReportRunError(text);
    EndRunError();
}

namespace {

// A global's text, or the offset alone when it lies outside the block (the operands of a bad
// opcode were never checked).
const char* OperandText(int offset, bool with_value)
{
    if (!pr_header || offset < 0 || offset >= pr_header->globals_count) {
        static char text[32];
        snprintf(text, sizeof text, "%i(?]", offset);
        return text;
    }
    return with_value ? PR_GlobalText(offset) : PR_GlobalNameText(offset);
}

} // namespace

void PR_PrintStatement(const ProgsStatement* st)
{
    char line[512];
    int used = 0;
    auto append = [&](const char* fmt, auto... values) {
        if (used < int(sizeof line))
            used += snprintf(line + used, sizeof line - size_t(used), fmt, values...);
    };
    const char* name = PR_OpcodeName(st->op);
    if (name)
        append("%-10s", name);
    if (st->op == OP_IF || st->op == OP_IFNOT) {
        append("%sbranch %i", OperandText(st->a, true), int(st->b));
    } else if (st->op == OP_GOTO) {
        append("branch %i", int(st->a));
    } else if (st->op >= OP_STORE_F && st->op <= OP_STORE_FNC) {
        append("%s", OperandText(st->a, true));
        append("%s", OperandText(st->b, false));
    } else {
        if (st->a)
            append("%s", OperandText(st->a, true));
        if (st->b)
            append("%s", OperandText(st->b, true));
        if (st->c)
            append("%s", OperandText(st->c, false));
    }
    Console_Printf("%s\n", line);
}

void PR_PrintStackTrace()
{
    if (pr_call_depth <= 0) {
        Console_Printf("<NO STACK>\n");
        return;
    }
    pr_call_stack[pr_call_depth].function = pr_current_function;
    for (int i = pr_call_depth; i >= 0; --i) {
        const ProgsFunction* function = pr_call_stack[i].function;
        if (!function) {
            Console_Printf("<NO FUNCTION>\n");
            continue;
        }
        const char* file = PR_GetStringOrNull(function->file);
        const char* name = PR_GetStringOrNull(function->name);
        Console_Printf("%12s : %s\n", file ? file : "?", name ? name : "?");
    }
}

void PR_Profile_f()
{
    if (!pr_header)
        return;
    const int count = pr_header->functions_count;
    int printed = 0;
    for (;;) {
        ProgsFunction* best = nullptr;
        int32_t most = 0;
        for (int i = 0; i < count; ++i) {
            if (pr_functions[i].profile > most) {
                most = pr_functions[i].profile;
                best = &pr_functions[i];
            }
        }
        if (!best)
            break;
        if (printed < count - 1) {
            const char* name = PR_GetStringOrNull(best->name);
            Console_Printf("%7i %s\n", best->profile, name ? name : "?");
        }
        ++printed;
        best->profile = 0;
    }
}

// --- The statement loop -----------------------------------------------------------------------

void PR_ExecuteProgram(int function_index)
{
    if (!pr_header || function_index <= 0 || function_index >= exec_function_count) {
        if (pr_sysglobals && pr_sysglobals->self && PR_IsEntityValue(pr_sysglobals->self))
            ED_PrintFields(PROG_TO_EDICT(pr_sysglobals->self));
        UnwindAll();
        Host_Error("PR_ExecuteProgram: NULL function");
    }
    UnwindOnAbort guard;
    ProgsFunction* function = &pr_functions[function_index];
    pr_trace_flag = 0;
    if (function->first_statement < 0) {
        // A built-in named directly: it runs like a call from the program.
        pr_argument_count = 0;
        CallBuiltin(function);
        return;
    }

    const int exit_depth = pr_call_depth;
    int s = PR_PushCallFrame(function);
    ProgsWord* const g = pr_globals;
    const ProgsStatement* const code = exec_code;
    ProgsFunction* current = function;
    int runaway = PR_RUNAWAY_LIMIT;
    int profile_mark = runaway;  // runaway when `current` was entered or resumed
    int tracing = pr_trace_flag;
    // The statement that ran last, which the runaway error shows: after a branch, a call or a
    // return it is not the one before `s`.
    int last_run = pr_current_statement;

#define OPA (g + st->a)
#define OPB (g + st->b)
#define OPC (g + st->c)
// The statements run in `current` since the mark go to its profile count.
#define FLUSH_PROFILE() (current->profile += profile_mark - runaway, profile_mark = runaway)
// Errors and calls read the statement index; plain arithmetic does not need it stored.
#define SYNC() (pr_current_statement = s)

    for (;;) {
        ++s;
        const ProgsStatement* const st = code + s;
        if (--runaway == 0) {
            pr_current_statement = last_run;
            current->profile += profile_mark - runaway - 1;  // this statement never ran
            PR_ProgramError("runaway loop error");
        }
        last_run = s;
        if (tracing)
            PR_PrintStatement(&pr_statements[s < exec_statement_count ? s : 0]);

        switch (st->op) {
        case OP_ADD_F: OPC->f = OPA->f + OPB->f; break;
        case OP_ADD_V:
            OPC[0].f = OPA[0].f + OPB[0].f;
            OPC[1].f = OPA[1].f + OPB[1].f;
            OPC[2].f = OPA[2].f + OPB[2].f;
            break;
        case OP_SUB_F: OPC->f = OPA->f - OPB->f; break;
        case OP_SUB_V:
            OPC[0].f = OPA[0].f - OPB[0].f;
            OPC[1].f = OPA[1].f - OPB[1].f;
            OPC[2].f = OPA[2].f - OPB[2].f;
            break;
        case OP_MUL_F: OPC->f = OPA->f * OPB->f; break;
        case OP_MUL_V: OPC->f = OPA[0].f * OPB[0].f + OPA[1].f * OPB[1].f + OPA[2].f * OPB[2].f; break;
        case OP_MUL_FV: {
            const float k = OPA->f;
            OPC[0].f = k * OPB[0].f;
            OPC[1].f = k * OPB[1].f;
            OPC[2].f = k * OPB[2].f;
            break;
        }
        case OP_MUL_VF: {
            const float k = OPB->f;
            OPC[0].f = k * OPA[0].f;
            OPC[1].f = k * OPA[1].f;
            OPC[2].f = k * OPA[2].f;
            break;
        }
        case OP_DIV: OPC->f = OPA->f / OPB->f; break;
        case OP_BITAND: OPC->f = float(Math_FloatToInt(OPA->f) & Math_FloatToInt(OPB->f)); break;
        case OP_BITOR: OPC->f = float(Math_FloatToInt(OPA->f) | Math_FloatToInt(OPB->f)); break;

        case OP_GE: OPC->f = OPA->f >= OPB->f; break;
        case OP_LE: OPC->f = OPA->f <= OPB->f; break;
        case OP_GT: OPC->f = OPA->f > OPB->f; break;
        case OP_LT: OPC->f = OPA->f < OPB->f; break;
        case OP_AND: OPC->f = OPA->f && OPB->f; break;
        case OP_OR: OPC->f = OPA->f || OPB->f; break;

        case OP_NOT_F: OPC->f = !OPA->f; break;
        case OP_NOT_V: OPC->f = !OPA[0].f && !OPA[1].f && !OPA[2].f; break;
        case OP_NOT_S: SYNC(); OPC->f = !OPA->i || !*PR_GetString(OPA->i); break;
        case OP_NOT_ENT: case OP_NOT_FNC: OPC->f = !OPA->i; break;

        case OP_EQ_F: OPC->f = OPA->f == OPB->f; break;
        case OP_EQ_V:
            OPC->f = OPA[0].f == OPB[0].f && OPA[1].f == OPB[1].f && OPA[2].f == OPB[2].f;
            break;
        case OP_EQ_S: SYNC(); OPC->f = !CompareStrings(PR_GetString(OPA->i), PR_GetString(OPB->i)); break;
        case OP_EQ_E: case OP_EQ_FNC: OPC->f = OPA->i == OPB->i; break;
        case OP_NE_F: OPC->f = OPA->f != OPB->f; break;
        case OP_NE_V:
            OPC->f = OPA[0].f != OPB[0].f || OPA[1].f != OPB[1].f || OPA[2].f != OPB[2].f;
            break;
        case OP_NE_S: SYNC(); OPC->f = float(CompareStrings(PR_GetString(OPA->i), PR_GetString(OPB->i))); break;
        case OP_NE_E: case OP_NE_FNC: OPC->f = OPA->i != OPB->i; break;

        case OP_STORE_F: case OP_STORE_S: case OP_STORE_ENT: case OP_STORE_FLD: case OP_STORE_FNC:
            OPB->i = OPA->i;
            break;
        case OP_STORE_V:
            OPB[0].i = OPA[0].i;
            OPB[1].i = OPA[1].i;
            OPB[2].i = OPA[2].i;
            break;
        case OP_STOREP_F: case OP_STOREP_S: case OP_STOREP_ENT: case OP_STOREP_FLD: case OP_STOREP_FNC:
            SYNC();
            PointerAddress(OPB->i, 1)->i = OPA->i;
            break;
        case OP_STOREP_V: {
            SYNC();
            ProgsWord* to = PointerAddress(OPB->i, 3);
            to[0].i = OPA[0].i;
            to[1].i = OPA[1].i;
            to[2].i = OPA[2].i;
            break;
        }

        case OP_ADDRESS: {
            SYNC();
            const int32_t entity = OPA->i;
            if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE) {
                FLUSH_PROFILE();
                PR_ProgramError("assignment to world entity");
            }
            const ProgsWord* field = FieldAddress(entity, OPB->i, 1);
            OPC->i = int32_t(reinterpret_cast<const uint8_t*>(field) - EdictBase());
            break;
        }
        case OP_LOAD_F: case OP_LOAD_S: case OP_LOAD_ENT: case OP_LOAD_FLD: case OP_LOAD_FNC:
            SYNC();
            OPC->i = FieldAddress(OPA->i, OPB->i, 1)->i;
            break;
        case OP_LOAD_V: {
            SYNC();
            const ProgsWord* from = FieldAddress(OPA->i, OPB->i, 3);
            OPC[0].i = from[0].i;
            OPC[1].i = from[1].i;
            OPC[2].i = from[2].i;
            break;
        }

        case OP_IFNOT:
            if (!OPA->i)
                s += st->b - 1;
            break;
        case OP_IF:
            if (OPA->i)
                s += st->b - 1;
            break;
        case OP_GOTO: s += st->a - 1; break;

        case OP_CALL0: case OP_CALL1: case OP_CALL2: case OP_CALL3: case OP_CALL4:
        case OP_CALL5: case OP_CALL6: case OP_CALL7: case OP_CALL8: {
            SYNC();
            pr_argument_count = st->op - OP_CALL0;
            const int32_t called = OPA->i;
            if (called == 0) {
                FLUSH_PROFILE();
                PR_ProgramError("NULL function");
            }
            if (called < 0 || called >= exec_function_count) {
                FLUSH_PROFILE();
                PR_ProgramError("bad function number %i", called);
            }
            ProgsFunction* callee = &pr_functions[called];
            FLUSH_PROFILE();
            if (callee->first_statement < 0) {
                CallBuiltin(callee);
                tracing = pr_trace_flag;
                break;
            }
            s = PR_PushCallFrame(callee);
            current = callee;
            break;
        }

        case OP_DONE: case OP_RETURN:
            g[PROGS_OFS_RETURN + 0].i = OPA[0].i;
            g[PROGS_OFS_RETURN + 1].i = OPA[1].i;
            g[PROGS_OFS_RETURN + 2].i = OPA[2].i;
            FLUSH_PROFILE();
            SYNC();
            s = PR_PopCallFrame();
            if (pr_call_depth == exit_depth) {
                // Back in the caller's statement (a built-in's CALL when this call nested).
                SYNC();
                return;
            }
            current = pr_current_function;
            break;

        case OP_STATE: SYNC(); RunState(OPA->f, OPB->i); break;

        case OPX_BAD_BRANCH:
            SYNC();
            FLUSH_PROFILE();
            PR_ProgramError("branch outside the statements");
        case OPX_OFF_END:
            SYNC();
            FLUSH_PROFILE();
            PR_ProgramError("ran off the end of the statements");
        default:
            SYNC();
            FLUSH_PROFILE();
            PR_ProgramError("Bad opcode %i", pr_statements[s].op);
        }
    }
#undef OPA
#undef OPB
#undef OPC
#undef FLUSH_PROFILE
#undef SYNC
}

// --- Parameters and results of built-ins --------------------------------------------------------

namespace {
ProgsWord* Parm(int n)
{
    return pr_globals + PROGS_OFS_PARM0 + 3 * n;
}
} // namespace

float PR_ParmFloat(int n) { return Parm(n)->f; }
int32_t PR_ParmInt(int n) { return Parm(n)->i; }
Vector3 PR_ParmVector(int n)
{
    const ProgsWord* p = Parm(n);
    return Vector3{p[0].f, p[1].f, p[2].f};
}
Edict* PR_ParmEdict(int n) { return PROG_TO_EDICT(Parm(n)->i); }
const char* PR_ParmString(int n) { return PR_GetString(Parm(n)->i); }

void PR_ReturnFloat(float value) { pr_globals[PROGS_OFS_RETURN].f = value; }
void PR_ReturnInt(int32_t value) { pr_globals[PROGS_OFS_RETURN].i = value; }
void PR_ReturnVector(const Vector3& value)
{
    pr_globals[PROGS_OFS_RETURN + 0].f = value.x;
    pr_globals[PROGS_OFS_RETURN + 1].f = value.y;
    pr_globals[PROGS_OFS_RETURN + 2].f = value.z;
}
void PR_ReturnEdict(const Edict* edict) { pr_globals[PROGS_OFS_RETURN].i = EDICT_TO_PROG(edict); }
void PR_ReturnString(int32_t offset) { pr_globals[PROGS_OFS_RETURN].i = offset; }
