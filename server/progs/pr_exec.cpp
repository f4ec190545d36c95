// Bytecode interpreter (see pr_exec.h).
// The loop runs the interpreter's own copy of the statements, decoded once at load: each
// record holds the address of the code that runs it (direct threading with computed goto:
// every handler ends by jumping straight to the next record's handler, so there is no central
// switch and each jump is predicted on its own), the operands as global word indexes (checked
// by the loader, so the loop indexes the global block directly) and the branch displacement.
// A statement with an opcode above 65 or a branch outside the statements gets an internal
// code that raises its run error, and one more record after the last raises "ran off the end
// of the statements". Entity values, field offsets, pointers and string offsets are the
// program's values and are checked where they are used.
//
// Bookkeeping is kept off the straight runs of statements. Each record also holds the length
// of its straight run (the statements up to and including the next branch, call, return or
// error); the runaway count is charged a whole run at once where a run starts, and the
// profile count of the running function is added up from the runaway count at calls, returns
// and errors. When fewer statements are left than a run holds, or the trace is on, the loop
// moves to a second copy of the records whose handlers all enter one checked step: it counts,
// records and prints one statement at a time, then runs the statement's own handler. So the
// limit of 999,999 statements per call, the statement a runaway error names, the profile
// counts and the trace are exactly those of a loop that checks every statement.
//
// The fast copy also runs two common pairs of statements as one handler (a field write, a
// comparison and its branch; FusePairs), and calls copy locals and arguments from data
// gathered per function at load (ExecFunction).
#include "server/progs/pr_exec.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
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

// Internal codes of the interpreter's statement copy, after the file's opcodes. From
// OPX_CHECKED on they are only slots of the handler table: the checked step, and the pairs of
// statements that the fast copy runs as one (see FusePairs).
enum : uint16_t {
    OPX_BAD_OPCODE = PR_OPCODE_COUNT,
    OPX_BAD_BRANCH,
    OPX_OFF_END,
    OPX_CHECKED,
    OPX_PUT_WORD,     // ADDRESS, STOREP_F .. STOREP_FNC
    OPX_PUT_VECTOR,   // ADDRESS, STOREP_V
    OPX_EQ_IF, OPX_EQ_IFNOT, OPX_NE_IF, OPX_NE_IFNOT,  // EQ_F, NE_F, then IF or IFNOT
    OPX_LE_IF, OPX_LE_IFNOT, OPX_GE_IF, OPX_GE_IFNOT,  // LE, GE ...
    OPX_LT_IF, OPX_LT_IFNOT, OPX_GT_IF, OPX_GT_IFNOT,  // LT, GT ...
    OPX_HANDLER_COUNT,
};

// One statement of the interpreter's copy.
struct ExecStatement {
    const void* handler;  // the code that runs it (the checked step in the checked copy)
    uint16_t a, b, c;     // operands: global word indexes, checked by the loader
    uint16_t op;          // the opcode or an OPX_ code: the checked step dispatches on it
    union {
        int32_t jump;     // IF, IFNOT, GOTO: the branch displacement
        int32_t index;    // every other statement: its own index, which frames and errors name
    };
    int32_t run;          // statements from this one to the end of its straight run; 0 in the
                          // checked copy, which counts every statement on its own
};

// What a call needs of a function, gathered at load.
struct ExecFunction {
    int32_t first_statement;  // -k: built-in k
    int32_t parm_start;
    int32_t locals;
    int32_t arg_words;        // words of arguments, at most 8 x 3
    // The parameter word each argument word comes from, in the order they go to the locals.
    uint8_t arg_from[PROGS_MAX_PARMS * PROGS_MAX_PARM_SIZE];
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

// The two copies of the statements, statements_count + 1 records each.
ExecStatement* exec_fast;
ExecStatement* exec_checked;
ExecFunction* exec_functions;    // functions_count entries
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

// Word `field` (words long) of entity value `entity`; null for a value that is not an edict
// in use or a field outside the program's fields. The loop raises the run error itself
// (FieldError), after it has settled the profile count.
inline ProgsWord* FieldAddress(int32_t entity, int32_t field, int words)
{
    const uint32_t offset = uint32_t(entity);
    const uint32_t number = EdictIndex(offset);
    if (number >= uint32_t(server_state.num_edicts) || number * exec_stride != offset ||
        uint32_t(field) > uint32_t(exec_entity_fields - words))
        return nullptr;
    return reinterpret_cast<ProgsWord*>(EdictBase() + offset + EDICT_HEADER_SIZE) + field;
}

[[noreturn]] void FieldError(int32_t entity, int32_t field)
{
    const uint32_t offset = uint32_t(entity);
    const uint32_t number = EdictIndex(offset);
    if (number >= uint32_t(server_state.num_edicts) || number * exec_stride != offset)
        PR_ProgramError("bad entity value %i", entity);
    PR_ProgramError("bad field offset %i", field);
}

// The words a pointer designates: words inside one edict's program fields; null otherwise
// (the loop raises "bad pointer").
inline ProgsWord* PointerAddress(int32_t pointer, int words)
{
    const uint32_t offset = uint32_t(pointer);
    const uint32_t number = EdictIndex(offset);
    const uint32_t inside = offset - number * exec_stride;
    if (number >= uint32_t(server_state.num_edicts) || inside < uint32_t(EDICT_HEADER_SIZE) ||
        (inside - EDICT_HEADER_SIZE) % 4 ||
        (inside - EDICT_HEADER_SIZE) / 4 + uint32_t(words) > uint32_t(exec_entity_fields))
        return nullptr;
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

// False when self is not an edict (the loop raises the error).
bool RunState(float frame, int32_t think)
{
    if (!PR_IsEntityValue(pr_sysglobals->self))
        return false;
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    EntityFields* fields = ED_Fields(self);
    fields->nextthink = pr_sysglobals->time + StateThinkDelay();
    fields->frame = frame;
    fields->think = think;
    return true;
}

void CallBuiltin(const ProgsFunction* function)
{
    const uint32_t number = 0u - uint32_t(function->first_statement);
    if (number >= uint32_t(PR_MAX_BUILTINS) || !pr_builtintable[number])
        PR_ProgramError("Bad builtin call number");
    pr_builtintable[number]();
}

// Copies count words, first to last. Functions have a handful of locals: the common sizes
// are straight moves entered by one jump on the size, and only longer blocks loop.
inline void CopyWords(int32_t* to, const int32_t* from, int count)
{
    switch (count) {
    case 8: to[count - 8] = from[count - 8]; [[fallthrough]];
    case 7: to[count - 7] = from[count - 7]; [[fallthrough]];
    case 6: to[count - 6] = from[count - 6]; [[fallthrough]];
    case 5: to[count - 5] = from[count - 5]; [[fallthrough]];
    case 4: to[count - 4] = from[count - 4]; [[fallthrough]];
    case 3: to[count - 3] = from[count - 3]; [[fallthrough]];
    case 2: to[count - 2] = from[count - 2]; [[fallthrough]];
    case 1: to[count - 1] = from[count - 1]; [[fallthrough]];
    case 0: return;
    default:
        for (int i = 0; i < count; ++i)
            to[i] = from[i];
    }
}

// Function entry (PR_PushCallFrame) of function `number`: the frame, the caller's view of the
// locals saved, the arguments copied into the locals.
inline int PushFrame(int number)
{
    const ExecFunction& function = exec_functions[number];
    // Checked before the frame is written: the stack trace stores the current function at
    // the current depth, which must stay inside the stack.
    const int depth = pr_call_depth;
    if (depth >= PR_MAX_STACK_DEPTH - 1)
        PR_ProgramError("stack overflow");
    pr_call_stack[depth].statement = pr_current_statement;
    pr_call_stack[depth].function = pr_current_function;
    pr_call_depth = depth + 1;

    const int used = pr_locals_used;
    const int count = function.locals;
    if (used + count > PR_LOCAL_STACK_SIZE)
        LocalsOverflow(&pr_functions[number]);
    int32_t* locals = &pr_globals[function.parm_start].i;
    CopyWords(pr_local_stack + used, locals, count);
    pr_locals_used = used + count;

    const ProgsWord* g = pr_globals;
    for (int w = 0; w < function.arg_words; ++w)
        locals[w] = g[function.arg_from[w]].i;
    pr_current_function = &pr_functions[number];
    return function.first_statement - 1;
}

// Function exit (PR_PopCallFrame): the caller's locals back, its function current again.
// `statement` is what an underflow error names.
inline int PopFrame(int statement)
{
    const int depth = pr_call_depth - 1;
    if (depth < 0)
        SysWin_FatalError("prog stack underflow");
    const ProgsFunction* function = pr_current_function;
    const int count = function->locals;
    const int used = pr_locals_used - count;
    if (used < 0) {
        pr_current_statement = statement;
        PR_ProgramError("PR_ExecuteProgram: locals stack underflow\n");
    }
    pr_locals_used = used;
    CopyWords(&pr_globals[function->parm_start].i, pr_local_stack + used, count);
    pr_call_depth = depth;
    pr_current_function = pr_call_stack[depth].function;
    return pr_call_stack[depth].statement;
}

const void* const* RunStatements(ProgsFunction* entered);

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

namespace {

// The internal code of statement i: its opcode, or the code of its run error.
uint16_t DecodedOpcode(const ProgsStatement& st, int i, int count)
{
    if (st.op >= PR_OPCODE_COUNT)
        return OPX_BAD_OPCODE;
    if (st.op == OP_IF || st.op == OP_IFNOT || st.op == OP_GOTO) {
        const int target = i + (st.op == OP_GOTO ? st.a : st.b);
        if (target < 0 || target >= count)
            return OPX_BAD_BRANCH;
    }
    return st.op;
}

// Statements after which the next one to run is not the next record (or none runs): they end
// a straight run.
bool EndsRun(uint16_t op)
{
    return op == OP_DONE || op == OP_RETURN || op == OP_IF || op == OP_IFNOT || op == OP_GOTO ||
           (op >= OP_CALL0 && op <= OP_CALL8) || op >= OPX_BAD_OPCODE;
}

bool IsStorePointer(uint16_t op)
{
    return op >= OP_STOREP_F && op <= OP_STOREP_FNC;
}

// The comparison a fused comparison and branch starts with, and its two handler slots.
struct CompareBranch {
    uint16_t op, if_slot, ifnot_slot;
};
const CompareBranch compare_branches[] = {
    {OP_EQ_F, OPX_EQ_IF, OPX_EQ_IFNOT}, {OP_NE_F, OPX_NE_IF, OPX_NE_IFNOT},
    {OP_LE, OPX_LE_IF, OPX_LE_IFNOT},   {OP_GE, OPX_GE_IF, OPX_GE_IFNOT},
    {OP_LT, OPX_LT_IF, OPX_LT_IFNOT},   {OP_GT, OPX_GT_IF, OPX_GT_IFNOT},
};

// Pairs of statements that compilers emit for the commonest lines of a program, which the
// fast copy runs as one handler on the first record:
//  - a field write, ADDRESS (a pointer to the field into a temporary) then STOREP through that
//    temporary: the entity and the field are checked once for both;
//  - a test, a float comparison then IF or IFNOT on its result: the branch needs no second
//    dispatch or reload.
// Only the handler changes: both records stay as they are, so a branch to the second one, the
// checked copy and every error see the two statements.
void FusePairs(const void* const* handlers, int count)
{
    for (int i = 0; i + 1 < count; ++i) {
        ExecStatement& first = exec_fast[i];
        const ExecStatement& second = exec_fast[i + 1];
        if (first.op == OP_ADDRESS && IsStorePointer(second.op) && second.b == first.c) {
            first.handler = handlers[second.op == OP_STOREP_V ? OPX_PUT_VECTOR : OPX_PUT_WORD];
            continue;
        }
        if ((second.op != OP_IF && second.op != OP_IFNOT) || second.a != first.c)
            continue;
        for (const CompareBranch& pair : compare_branches)
            if (first.op == pair.op)
                first.handler = handlers[second.op == OP_IF ? pair.if_slot : pair.ifnot_slot];
    }
}

// The call data of every function. The loader checked the locals and parameters of every
// program function.
void PrepareFunctions()
{
    exec_functions = static_cast<ExecFunction*>(
        Hunk_AllocName(int64_t(exec_function_count) * int64_t(sizeof(ExecFunction)), "progs"));
    for (int i = 0; i < exec_function_count; ++i) {
        const ProgsFunction& f = pr_functions[i];
        ExecFunction& x = exec_functions[i];
        x = ExecFunction{};
        x.first_statement = f.first_statement;
        x.parm_start = f.parm_start;
        x.locals = f.locals;
        if (f.first_statement < 0)
            continue;
        for (int p = 0; p < f.numparms; ++p)
            for (int w = 0; w < f.parm_size[p]; ++w)
                x.arg_from[x.arg_words++] = uint8_t(PROGS_OFS_PARM0 + 3 * p + w);
    }
}

// Both copies of the statements, from the last one back, so that each record learns the
// length of the straight run it starts from the record after it.
void DecodeStatements(const void* const* handlers, int count)
{
    int run = 0;
    for (int i = count; i >= 0; --i) {
        ExecStatement& x = exec_fast[i];
        x = ExecStatement{};
        if (i == count) {
            x.op = OPX_OFF_END;
            x.index = i;
        } else {
            const ProgsStatement& st = pr_statements[i];
            x.op = DecodedOpcode(st, i, count);
            x.a = uint16_t(st.a);
            x.b = uint16_t(st.b);
            x.c = uint16_t(st.c);
            if (x.op == OP_IF || x.op == OP_IFNOT || x.op == OP_GOTO)
                x.jump = st.op == OP_GOTO ? st.a : st.b;
            else
                x.index = i;
        }
        run = EndsRun(x.op) ? 1 : run + 1;
        x.run = run;
        x.handler = handlers[x.op];
        exec_checked[i] = x;
        exec_checked[i].run = 0;
        exec_checked[i].handler = handlers[OPX_CHECKED];
    }
}

} // namespace

void PR_PrepareExecution(const ProgsHeader* header)
{
    PR_ResetExecution();
    exec_statement_count = header->statements_count;
    exec_function_count = header->functions_count;
    exec_entity_fields = header->entity_fields;
    exec_stride = uint32_t(pr_edictbytes);
    exec_stride_reciprocal = ~uint64_t(0) / exec_stride + 1;

    const int count = exec_statement_count;
    const int64_t bytes = int64_t(count + 1) * int64_t(sizeof(ExecStatement));
    exec_fast = static_cast<ExecStatement*>(Hunk_AllocName(bytes, "progs"));
    exec_checked = static_cast<ExecStatement*>(Hunk_AllocName(bytes, "progs"));
    const void* const* handlers = RunStatements(nullptr);
    DecodeStatements(handlers, count);
    FusePairs(handlers, count);
    PrepareFunctions();
}

// --- Calls ------------------------------------------------------------------------------------

int PR_PushCallFrame(ProgsFunction* function)
{
    return PushFrame(int(function - pr_functions));
}

int PR_PopCallFrame()
{
    return PopFrame(pr_current_statement);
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
    RunStatements(function);
}

namespace {

// Runs the program function `entered` until it returns to the depth it was called at. Called
// with null, it only hands out its table of handlers, which PR_PrepareExecution puts into the
// records: label addresses exist only inside their own function.
const void* const* RunStatements(ProgsFunction* entered)
{
    // The handlers in opcode order (the file's numbers), then the internal codes.
    static const void* const handlers[OPX_HANDLER_COUNT] = {
        &&op_done, &&op_mul_f, &&op_mul_v, &&op_mul_fv, &&op_mul_vf, &&op_div,     // 0-5
        &&op_add_f, &&op_add_v, &&op_sub_f, &&op_sub_v,                            // 6-9
        &&op_eq_f, &&op_eq_v, &&op_eq_s, &&op_eq_i, &&op_eq_i,                     // 10-14
        &&op_ne_f, &&op_ne_v, &&op_ne_s, &&op_ne_i, &&op_ne_i,                     // 15-19
        &&op_le, &&op_ge, &&op_lt, &&op_gt,                                        // 20-23
        &&op_load, &&op_load_v, &&op_load, &&op_load, &&op_load, &&op_load,        // 24-29
        &&op_address,                                                              // 30
        &&op_store, &&op_store_v, &&op_store, &&op_store, &&op_store, &&op_store,  // 31-36
        &&op_storep, &&op_storep_v, &&op_storep, &&op_storep, &&op_storep,         // 37-41
        &&op_storep, &&op_done,                                                    // 42-43
        &&op_not_f, &&op_not_v, &&op_not_s, &&op_not_i, &&op_not_i,               // 44-48
        &&op_if, &&op_ifnot,                                                       // 49-50
        &&op_call, &&op_call, &&op_call, &&op_call, &&op_call,                     // 51-55
        &&op_call, &&op_call, &&op_call, &&op_call,                                // 56-59
        &&op_state, &&op_goto, &&op_and, &&op_or, &&op_bitand, &&op_bitor,         // 60-65
        &&op_bad_opcode, &&op_bad_branch, &&op_off_end,                            // OPX_
        &&checked_step, &&op_put_word, &&op_put_vector,
        &&op_eq_f_if, &&op_eq_f_ifnot, &&op_ne_f_if, &&op_ne_f_ifnot,
        &&op_le_if, &&op_le_ifnot, &&op_ge_if, &&op_ge_ifnot,
        &&op_lt_if, &&op_lt_ifnot, &&op_gt_if, &&op_gt_ifnot,
    };
    if (!entered)
        return handlers;

    ProgsWord* const g = pr_globals;
    const int exit_depth = pr_call_depth;
    // Statements this call may still run: one call runs at most PR_RUNAWAY_LIMIT - 1.
    int left = PR_RUNAWAY_LIMIT - 1;
    // `left` when `current` was entered or resumed: the statements run since then are its
    // profile count. In the fast copy `left` is charged to the end of the current straight
    // run, so the count is exact at calls and returns, which end runs.
    int mark = left;
    ProgsFunction* current = entered;
    // The checked step's record of the statement that ran last, which the runaway error names
    // (after a branch, a call or a return it is not the one before).
    int last_run = pr_current_statement;
    const ExecStatement* base = exec_fast;  // the copy being run
    const ExecStatement* st;

#define A (g + st->a)
#define B (g + st->b)
#define C (g + st->c)
#define INDEX() int(st - base)
// A straight run goes on.
#define NEXT()                \
    do {                      \
        ++st;                 \
        goto *st->handler;    \
    } while (0)
// A straight run starts at `target` (after a branch, a call or a return): it is charged whole,
// unless fewer statements are left than it holds; then the rest of the call runs in the
// checked copy, which counts every statement and stops at the exact one.
#define CONTINUE_AT(target)                          \
    do {                                             \
        const ExecStatement* const from_ = st;       \
        st = (target);                               \
        if ((left -= st->run) < 0) [[unlikely]] {    \
            left += st->run;                         \
            last_run = int(from_ - base);            \
            st = exec_checked + (st - base);         \
            base = exec_checked;                     \
        }                                            \
        goto *st->handler;                           \
    } while (0)
// The statements run in `current` since the mark go to its profile count.
#define FLUSH_PROFILE() (current->profile += mark - left, mark = left)
// Before a run error raised at `st`: the statement index for the report, and the profile
// count without the rest of the run, which was charged but never runs.
#define STOP_HERE()                                                              \
    (pr_current_statement = st->index,                                           \
     current->profile += mark - left - (st->run ? st->run - 1 : 0), mark = left)

    PushFrame(int(entered - pr_functions));
    st = base + entered->first_statement;
    if (st->run > left) {
        st = exec_checked + (st - base);
        base = exec_checked;
    }
    left -= st->run;  // 0 in the checked copy
    goto *st->handler;

checked_step:
    // Only the checked copy comes here, once before each statement.
    if (left == 0) {
        pr_current_statement = last_run;
        FLUSH_PROFILE();
        PR_ProgramError("runaway loop error");
    }
    --left;
    last_run = INDEX();
    // Only built-ins turn the trace on or off, and the loop looks again after each.
    if (pr_trace_flag)
        PR_PrintStatement(&pr_statements[last_run < exec_statement_count ? last_run : 0]);
    goto *handlers[st->op];

op_add_f: C->f = A->f + B->f; NEXT();
op_add_v:
    C[0].f = A[0].f + B[0].f;
    C[1].f = A[1].f + B[1].f;
    C[2].f = A[2].f + B[2].f;
    NEXT();
op_sub_f: C->f = A->f - B->f; NEXT();
op_sub_v:
    C[0].f = A[0].f - B[0].f;
    C[1].f = A[1].f - B[1].f;
    C[2].f = A[2].f - B[2].f;
    NEXT();
op_mul_f: C->f = A->f * B->f; NEXT();
op_mul_v: C->f = A[0].f * B[0].f + A[1].f * B[1].f + A[2].f * B[2].f; NEXT();
op_mul_fv: {
    const float k = A->f;
    C[0].f = k * B[0].f;
    C[1].f = k * B[1].f;
    C[2].f = k * B[2].f;
    NEXT();
}
op_mul_vf: {
    const float k = B->f;
    C[0].f = k * A[0].f;
    C[1].f = k * A[1].f;
    C[2].f = k * A[2].f;
    NEXT();
}
op_div: C->f = A->f / B->f; NEXT();
op_bitand: C->f = float(Math_FloatToInt(A->f) & Math_FloatToInt(B->f)); NEXT();
op_bitor: C->f = float(Math_FloatToInt(A->f) | Math_FloatToInt(B->f)); NEXT();

op_ge: C->f = A->f >= B->f; NEXT();
op_le: C->f = A->f <= B->f; NEXT();
op_gt: C->f = A->f > B->f; NEXT();
op_lt: C->f = A->f < B->f; NEXT();
op_and: C->f = A->f && B->f; NEXT();
op_or: C->f = A->f || B->f; NEXT();

op_not_f: C->f = !A->f; NEXT();
op_not_v: C->f = !A[0].f && !A[1].f && !A[2].f; NEXT();
op_not_s: {
    const int32_t offset = A->i;
    if (!offset) {
        C->f = 1;
        NEXT();
    }
    const char* text = PR_GetStringOrNull(offset);
    if (!text) {
        STOP_HERE();
        PR_ProgramError("bad string offset %i", offset);
    }
    C->f = !*text;
    NEXT();
}
op_not_i: C->f = !A->i; NEXT();  // NOT_ENT, NOT_FNC

op_eq_f: C->f = A->f == B->f; NEXT();
op_eq_v: C->f = A[0].f == B[0].f && A[1].f == B[1].f && A[2].f == B[2].f; NEXT();
op_eq_i: C->f = A->i == B->i; NEXT();  // EQ_E, EQ_FNC
op_ne_f: C->f = A->f != B->f; NEXT();
op_ne_v: C->f = A[0].f != B[0].f || A[1].f != B[1].f || A[2].f != B[2].f; NEXT();
op_ne_i: C->f = A->i != B->i; NEXT();  // NE_E, NE_FNC
op_eq_s:
op_ne_s: {
    const char* first = PR_GetStringOrNull(A->i);
    const char* second = PR_GetStringOrNull(B->i);
    if (!first || !second) {
        STOP_HERE();
        PR_ProgramError("bad string offset %i", first ? B->i : A->i);
    }
    const int order = CompareStrings(first, second);
    C->f = st->op == OP_EQ_S ? float(!order) : float(order);
    NEXT();
}

op_store: B->i = A->i; NEXT();  // STORE_F, _S, _ENT, _FLD, _FNC
op_store_v:
    B[0].i = A[0].i;
    B[1].i = A[1].i;
    B[2].i = A[2].i;
    NEXT();
op_storep: {  // STOREP_F, _S, _ENT, _FLD, _FNC
    ProgsWord* to = PointerAddress(B->i, 1);
    if (!to) {
        STOP_HERE();
        PR_ProgramError("bad pointer %i", B->i);
    }
    to->i = A->i;
    NEXT();
}
op_storep_v: {
    ProgsWord* to = PointerAddress(B->i, 3);
    if (!to) {
        STOP_HERE();
        PR_ProgramError("bad pointer %i", B->i);
    }
    to[0].i = A[0].i;
    to[1].i = A[1].i;
    to[2].i = A[2].i;
    NEXT();
}

op_address: {
    const int32_t entity = A->i;
    if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE) {
        STOP_HERE();
        PR_ProgramError("assignment to world entity");
    }
    const ProgsWord* field = FieldAddress(entity, B->i, 1);
    if (!field) {
        STOP_HERE();
        FieldError(entity, B->i);
    }
    C->i = int32_t(reinterpret_cast<const uint8_t*>(field) - EdictBase());
    NEXT();
}
// ADDRESS and the STOREP after it (FusePairs). Any fault goes back to the single statements,
// which raise their errors at the statement they belong to.
op_put_word: {
    const int32_t entity = A->i;
    if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE)
        goto op_address;
    // A pointer to a field that exists designates a word STOREP accepts.
    ProgsWord* to = FieldAddress(entity, B->i, 1);
    if (!to)
        goto op_address;
    C->i = int32_t(reinterpret_cast<const uint8_t*>(to) - EdictBase());
    ++st;
    to->i = A->i;
    NEXT();
}
op_put_vector: {
    const int32_t entity = A->i;
    if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE)
        goto op_address;
    ProgsWord* to = FieldAddress(entity, B->i, 3);
    if (!to)
        goto op_address;
    C->i = int32_t(reinterpret_cast<const uint8_t*>(to) - EdictBase());
    ++st;
    to[0].i = A[0].i;
    to[1].i = A[1].i;
    to[2].i = A[2].i;
    NEXT();
}
op_load: {  // LOAD_F, _S, _ENT, _FLD, _FNC
    const ProgsWord* from = FieldAddress(A->i, B->i, 1);
    if (!from) {
        STOP_HERE();
        FieldError(A->i, B->i);
    }
    C->i = from->i;
    NEXT();
}
op_load_v: {
    const ProgsWord* from = FieldAddress(A->i, B->i, 3);
    if (!from) {
        STOP_HERE();
        FieldError(A->i, B->i);
    }
    C[0].i = from[0].i;
    C[1].i = from[1].i;
    C[2].i = from[2].i;
    NEXT();
}

op_state:
    if (!RunState(A->f, B->i)) {
        STOP_HERE();
        PR_ProgramError("bad entity value %i", pr_sysglobals->self);
    }
    NEXT();

// IF and IFNOT test the raw word, so a float -0.0 is true.
op_if:
    if (A->i)
        CONTINUE_AT(st + st->jump);
    CONTINUE_AT(st + 1);
op_ifnot:
    if (!A->i)
        CONTINUE_AT(st + st->jump);
    CONTINUE_AT(st + 1);
op_goto: CONTINUE_AT(st + st->jump);

// A float comparison and the IF or IFNOT after it that tests its result (FusePairs): the result
// is stored as the comparison stores it, and the branch follows it without reading it back.
#define COMPARE_AND_BRANCH(name, test)              \
    name##_if : {                                   \
        const bool result = (test);                 \
        C->f = result;                              \
        ++st;                                       \
        if (result)                                 \
            CONTINUE_AT(st + st->jump);             \
        CONTINUE_AT(st + 1);                        \
    }                                               \
    name##_ifnot : {                                \
        const bool result = (test);                 \
        C->f = result;                              \
        ++st;                                       \
        if (!result)                                \
            CONTINUE_AT(st + st->jump);             \
        CONTINUE_AT(st + 1);                        \
    }
    COMPARE_AND_BRANCH(op_eq_f, A->f == B->f)
    COMPARE_AND_BRANCH(op_ne_f, A->f != B->f)
    COMPARE_AND_BRANCH(op_le, A->f <= B->f)
    COMPARE_AND_BRANCH(op_ge, A->f >= B->f)
    COMPARE_AND_BRANCH(op_lt, A->f < B->f)
    COMPARE_AND_BRANCH(op_gt, A->f > B->f)
#undef COMPARE_AND_BRANCH

op_call: {  // CALL0 .. CALL8
    // The index is what the callee's frame resumes at and what a built-in's error names.
    pr_current_statement = st->index;
    pr_argument_count = st->op - OP_CALL0;
    FLUSH_PROFILE();
    const int32_t called = A->i;
    if (uint32_t(called) - 1 >= uint32_t(exec_function_count) - 1) {
        if (called == 0)
            PR_ProgramError("NULL function");
        PR_ProgramError("bad function number %i", called);
    }
    const int first = exec_functions[called].first_statement;
    if (first < 0) {
        CallBuiltin(&pr_functions[called]);
        // A built-in may have turned the trace on or off: it selects the copy to go on in.
        const ExecStatement* copy = pr_trace_flag ? exec_checked : exec_fast;
        st = copy + (st - base);
        base = copy;
        CONTINUE_AT(st + 1);
    }
    PushFrame(called);
    current = pr_current_function;
    CONTINUE_AT(base + first);
}

op_done: {  // DONE, RETURN
    g[PROGS_OFS_RETURN + 0].i = A[0].i;
    g[PROGS_OFS_RETURN + 1].i = A[1].i;
    g[PROGS_OFS_RETURN + 2].i = A[2].i;
    FLUSH_PROFILE();
    const int resume = PopFrame(st->index);
    if (pr_call_depth == exit_depth) {
        // Back in the caller's statement (a built-in's CALL when this call nested).
        pr_current_statement = resume;
        return nullptr;
    }
    current = pr_current_function;
    CONTINUE_AT(base + resume + 1);
}

op_bad_branch:
    STOP_HERE();
    PR_ProgramError("branch outside the statements");
op_off_end:
    STOP_HERE();
    PR_ProgramError("ran off the end of the statements");
op_bad_opcode:
    STOP_HERE();
    PR_ProgramError("Bad opcode %i", pr_statements[INDEX()].op);

#undef A
#undef B
#undef C
#undef INDEX
#undef NEXT
#undef CONTINUE_AT
#undef FLUSH_PROFILE
#undef STOP_HERE
}

} // namespace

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
