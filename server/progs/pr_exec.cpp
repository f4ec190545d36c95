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
// gathered per function at load (ExecFunction). Calls of small leaf functions, which can
// neither fail nor call, run without a frame (ChooseLeafCalls); a one-word store before such a
// call and the store of its return word after it run with the call (FuseLeafCalls).
#include "server/progs/pr_exec.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/mathlib.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/server_state.h"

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
// OPX_CHECKED on they are only slots of the handler table: the checked step, the pairs of
// statements that the fast copy runs as one (see FusePairs) and its calls of known functions.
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
    OPX_CALL_BUILTIN,  // CALLn of the built-in its operand held at load
    // ... and of the program function it held, by the way its locals are saved (blocks of 4,
    // of 8, word by word) and its arguments copied (1, 2 or 3 one-word parameters, or any).
    OPX_CALL_PROGRAM,
    // DONE and RETURN of a function of 0, 1, 2, 3, 4, 5 to 8 or more locals, then the same
    // for those whose operand is word 0 (each return word becomes word 0).
    OPX_RETURN = OPX_CALL_PROGRAM + 3 * 5,
    OPX_EXIT = OPX_RETURN + 2 * 7,  // the record after the last one: the entered function returned
    // Two float operations in a row (ADD_F, SUB_F, MUL_F, DIV: 4 x 4), then two vector ones
    // (ADD_V, SUB_V, MUL_VF: 3 x 3).
    OPX_FLOAT_PAIR,
    OPX_VECTOR_PAIR = OPX_FLOAT_PAIR + 4 * 4,
    // Calls of a small leaf function (ChooseLeafCalls), by the way its arguments are copied
    // as above, and the returns that end such a function, in the order of OPX_RETURN.
    OPX_CALL_LEAF = OPX_VECTOR_PAIR + 3 * 3,
    OPX_RETURN_LEAF = OPX_CALL_LEAF + 5,
    // Calls of a small leaf whose next statement stores the return word (STORE_F $return, x and
    // the other one-word stores): the leaf's return makes that store too (FuseLeafCalls).
    OPX_CALL_LEAF_STORE = OPX_RETURN_LEAF + 2 * 7,
    // A one-word store, then a call of a small leaf: both run from the store's record, for the
    // ten leaf calls above in their order.
    OPX_STORE_CALL_LEAF = OPX_CALL_LEAF_STORE + 5,
    OPX_HANDLER_COUNT = OPX_STORE_CALL_LEAF + 2 * 5,
};

struct ExecStatement;

// What a call needs of a function, gathered at load.
struct ExecFunction {
    ProgsFunction* function;  // its record: the profile count, the current function
    int32_t number;           // its index in the function table
    int32_t entry;            // program function: byte offset of its first record in a copy
    const ExecStatement* fast_entry;  // ... and that record in the fast copy
    int32_t* locals_at;       // its locals in the global block
    int32_t builtin;          // built-in number (first statement -k), or -1
    int32_t parm_start;
    int32_t locals;
    // Words a call saves: 4 or 8 for up to as many locals where the global block holds the
    // block (the words past the locals are saved too and never put back), else the locals.
    int32_t save_words;
    const int32_t* save_limit;  // the highest locals top at which save_words fit the stack
    int32_t arg_words;        // words of arguments, at most 8 x 3
    // A small leaf: the statements of its first straight run, which ends in its own DONE or
    // RETURN and holds nothing that can fail or call; 0 for any other function.
    int32_t leaf_run;
    int32_t* profile;         // &function->profile
    // The parameter word each argument word comes from, in the order they go to the locals.
    uint8_t arg_from[PROGS_MAX_PARMS * PROGS_MAX_PARM_SIZE];
};

// One statement of the interpreter's copy (32 bytes: an index is a shift).
struct ExecStatement {
    const void* handler;  // the code that runs it (the checked step in the checked copy)
    uint16_t a, b, c;     // operands: global word indexes, checked by the loader
    uint16_t op;          // the opcode or an OPX_ code: the checked step dispatches on it
    union {
        int32_t jump;     // IF, IFNOT, GOTO: the branch displacement in bytes of records
        int32_t index;    // every other statement: its own index, which frames and errors name
    };
    int32_t run;          // statements from this one to the end of its straight run; 0 in the
                          // checked copy, which counts every statement on its own
    union {
        // CALL: the function its operand held at load. Programs call through constant
        // globals, so the fast copy's handler is chosen for this function and checks only that
        // the operand still holds it; any other value takes the full look-up.
        const ExecFunction* callee;
        // DONE, RETURN: the function whose statements hold it, whose locals the fast copy's
        // handler puts back (checked against the running function).
        const ExecFunction* owner;
    };
};

// The loop's own record of a frame it pushed: what the return needs (the caller's call data,
// the byte offset of the record it resumes at). The public frame (pr_call_stack) is written
// from it when something may read it (SyncState).
struct ExecFrame {
    const ExecFunction* caller;
    int32_t resume;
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

// The two copies of the statements, statements_count + 2 records each: the statements, the
// stop after the last one, and the exit record (OPX_EXIT) that a call's first frame resumes at.
ExecStatement* exec_fast;
ExecStatement* exec_checked;
ExecFunction* exec_functions;    // functions_count entries
ExecFrame exec_frames[PR_MAX_STACK_DEPTH];
int exec_statement_count;
int exec_function_count;
int exec_entity_fields;          // the program's own field count
uint32_t exec_last_word_field;   // the last field offset that has one word, and three
uint32_t exec_last_vector_field;
uint32_t exec_stride;            // pr_edictbytes
uint64_t exec_stride_reciprocal; // floor(2^64 / stride) + 1: exact division of 32-bit values
// The stride as 2^shift x an odd factor, and that factor's inverse modulo 2^32 (EdictNumber).
uint32_t exec_stride_inverse;
int exec_stride_shift;

// offset / stride for any 32-bit offset, without a hardware division.
inline uint32_t EdictIndex(uint32_t offset)
{
    return uint32_t((static_cast<unsigned __int128>(offset) * exec_stride_reciprocal) >> 64);
}

// The edict number of an entity value that is a whole number of strides. Any other value gives
// a number above UINT32_MAX / stride, which no edict count reaches (at most 2048 fields keep
// the stride below 16 KB, and MAX_EDICTS x 16 KB is far below 2^32): so one comparison with
// the edict count checks both that the value is an edict's and that the edict is in use.
inline uint32_t EdictNumber(uint32_t offset)
{
    return std::rotr(offset * exec_stride_inverse, exec_stride_shift);
}

inline bool IsEdictInUse(int32_t entity)
{
    return EdictNumber(uint32_t(entity)) < uint32_t(server_state.num_edicts);
}

uint8_t* EdictBase()
{
    return reinterpret_cast<uint8_t*>(server_state.edicts);
}

// Whether words `field` .. `field` + words - 1 of entity value `entity` exist: the entity is
// an edict in use and the words are program fields. The loop raises the run error itself
// (FieldError), after it has settled the profile count.
inline bool FieldExists(int32_t entity, int32_t field, int words)
{
    return IsEdictInUse(entity) &&
           uint32_t(field) <= (words == 1 ? exec_last_word_field : exec_last_vector_field);
}

// The pointer value of a field that FieldExists accepted (a byte offset from the first edict;
// below 2^32 as the edicts are), and the word a pointer designates.
inline uint32_t FieldPointer(int32_t entity, int32_t field)
{
    return uint32_t(entity) + uint32_t(EDICT_HEADER_SIZE) + 4 * uint32_t(field);
}

inline ProgsWord* PointedWord(uint32_t pointer)
{
    return reinterpret_cast<ProgsWord*>(EdictBase() + pointer);
}

[[noreturn]] void FieldError(int32_t entity, int32_t field)
{
    if (!IsEdictInUse(entity))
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

// Moves of 2 and 4 words, as one load and one store each.
inline void Copy2(int32_t* to, const int32_t* from)
{
    uint64_t x;
    memcpy(&x, from, sizeof x);
    memcpy(to, &x, sizeof x);
}

struct Words4 {
    int32_t w[4];
};

inline Words4 Load4(const int32_t* from)
{
    Words4 x;
    memcpy(&x, from, sizeof x);
    return x;
}

inline void Store4(int32_t* to, const Words4& x)
{
    memcpy(to, &x, sizeof x);
}

// Copies count words between the global block and the locals stack (which never overlap).
// Functions have a handful of locals: up to eight words it is two moves of blocks that
// overlap in the middle (written twice with the same words), chosen by two predictable
// comparisons; longer blocks move four words at a time and end with one such block.
inline void CopyWords(int32_t* to, const int32_t* from, int count)
{
    if (count >= 4) {
        if (count > 8) {
            for (int i = 0; i < count - 4; i += 4)
                Store4(to + i, Load4(from + i));
        } else {
            Store4(to, Load4(from));
        }
        Store4(to + count - 4, Load4(from + count - 4));
        return;
    }
    if (count >= 2) {
        Copy2(to, from);
        Copy2(to + count - 2, from + count - 2);
    } else if (count == 1) {
        to[0] = from[0];
    }
}

// The arguments of a call into the callee's locals, word by word in the order of its
// parameters (an argument word may lie past the locals the call saves: the loader allows it).
inline void CopyArguments(int32_t* locals, const ProgsWord* g, const ExecFunction& function)
{
    const uint8_t* from = function.arg_from;
    const int count = function.arg_words;
    for (int w = 0; w < count; ++w)
        locals[w] = g[from[w]].i;
}

// Function entry (PR_PushCallFrame) of function `number`: the frame, the caller's view of the
// locals saved, the arguments copied into the locals. The loop's own calls take the same
// steps inline and come here only when a check fails, for the error.
int PushFrame(int number)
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
        LocalsOverflow(function.function);
    int32_t* locals = &pr_globals[function.parm_start].i;
    CopyWords(pr_local_stack + used, locals, count);
    pr_locals_used = used + count;
    CopyArguments(locals, pr_globals, function);
    pr_current_function = function.function;
    return function.function->first_statement - 1;
}

// Function exit (PR_PopCallFrame): the caller's locals back, its function current again.
// `statement` is what an underflow error names.
int PopFrame(int statement)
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

// The loop's own calls check what PushFrame checks and come here when a check fails: this
// raises the error.
[[noreturn]] void RaiseEntryError(int number)
{
    PushFrame(number);
    SysWin_FatalError("PushFrame: the frame fitted");
}

// The loop keeps its call depth, locals in use and current function to itself, and its own
// frames (exec_frames); this writes them where built-ins, nested calls, errors and the
// unwinding read them: pr_call_depth, pr_locals_used, pr_current_function, and each public
// frame from `synced` up to `top`. Returns the new `synced`: the frames below it stay written
// until a return takes them.
ExecFrame* SyncState(ExecFrame* top, const int32_t* locals_top, const ExecFunction* current,
                     ExecFrame* synced)
{
    for (ExecFrame* frame = synced; frame < top; ++frame) {
        ProgsCallFrame& written = pr_call_stack[frame - exec_frames];
        written.statement = frame->resume / int32_t(sizeof(ExecStatement)) - 1;
        written.function = frame->caller->function;
    }
    pr_call_depth = int(top - exec_frames);
    pr_locals_used = int(locals_top - pr_local_stack);
    pr_current_function = current->function;
    return top;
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

// The place of an arithmetic operation in the pair handlers, or -1.
int FloatPairPlace(uint16_t op)
{
    return op == OP_ADD_F ? 0 : op == OP_SUB_F ? 1 : op == OP_MUL_F ? 2 : op == OP_DIV ? 3 : -1;
}

int VectorPairPlace(uint16_t op)
{
    return op == OP_ADD_V ? 0 : op == OP_SUB_V ? 1 : op == OP_MUL_VF ? 2 : -1;
}

// Pairs of statements that compilers emit for the commonest lines of a program, which the
// fast copy runs as one handler on the first record:
//  - a field write, ADDRESS (a pointer to the field into a temporary) then STOREP through that
//    temporary: the entity and the field are checked once for both;
//  - a test, a float comparison then IF or IFNOT on its result: the branch needs no second
//    dispatch or reload;
//  - an expression, two float operations or two vector ones in a row (a + b * c, (a + b) * k):
//    both run in turn, as two handlers would, with one dispatch.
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
        const int float_first = FloatPairPlace(first.op), float_second = FloatPairPlace(second.op);
        if (float_first >= 0 && float_second >= 0) {
            first.handler = handlers[OPX_FLOAT_PAIR + 4 * float_first + float_second];
            continue;
        }
        const int vector_first = VectorPairPlace(first.op);
        const int vector_second = VectorPairPlace(second.op);
        if (vector_first >= 0 && vector_second >= 0) {
            first.handler = handlers[OPX_VECTOR_PAIR + 3 * vector_first + vector_second];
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
// program function, and that it starts at a statement.
void PrepareFunctions(int globals_words)
{
    exec_functions = static_cast<ExecFunction*>(
        Hunk_AllocName(int64_t(exec_function_count) * int64_t(sizeof(ExecFunction)), "progs"));
    for (int i = 0; i < exec_function_count; ++i) {
        ProgsFunction& f = pr_functions[i];
        ExecFunction& x = exec_functions[i];
        x = ExecFunction{};
        x.function = &f;
        x.profile = &f.profile;
        x.number = i;
        x.parm_start = f.parm_start;
        x.locals = f.locals;
        if (f.first_statement < 0) {
            // Numbers past the table keep one value that is past it too.
            const uint32_t number = 0u - uint32_t(f.first_statement);
            x.builtin = number < uint32_t(PR_MAX_BUILTINS) ? int32_t(number) : PR_MAX_BUILTINS;
            continue;
        }
        x.builtin = -1;
        x.entry = f.first_statement * int32_t(sizeof(ExecStatement));
        x.fast_entry = exec_fast + f.first_statement;
        x.locals_at = &pr_globals[f.parm_start].i;
        x.save_words = f.locals;
        static const int blocks[] = {4, 8};
        for (const int block : blocks) {
            if (f.locals > 0 && f.locals <= block && f.parm_start + block <= globals_words) {
                x.save_words = block;
                break;
            }
        }
        // Past the stack's size, no top is low enough: the call takes the exact entry.
        x.save_limit = x.save_words <= PR_LOCAL_STACK_SIZE
                           ? pr_local_stack + (PR_LOCAL_STACK_SIZE - x.save_words)
                           : pr_local_stack - 1;
        for (int p = 0; p < f.numparms; ++p)
            for (int w = 0; w < f.parm_size[p]; ++w)
                x.arg_from[x.arg_words++] = uint8_t(PROGS_OFS_PARM0 + 3 * p + w);
    }
}

// A call through a global that holds a function at load gets the handler for that function.
void ChooseCallHandler(const void* const* handlers, ExecStatement& x)
{
    const int32_t called = pr_globals[x.a].i;
    if (called <= 0 || called >= exec_function_count)
        return;
    const ExecFunction& callee = exec_functions[called];
    x.callee = &callee;
    if (callee.builtin >= 0) {
        x.handler = handlers[OPX_CALL_BUILTIN];
        return;
    }
    const int save = callee.save_words == 4 ? 0 : callee.save_words == 8 ? 1 : 2;
    const ProgsFunction& f = *callee.function;
    int arguments = f.numparms <= 3 ? f.numparms : 4;
    for (int p = 0; p < f.numparms && arguments < 4; ++p)
        if (f.parm_size[p] != 1)
            arguments = 4;
    if (arguments < 0)
        arguments = 0;
    x.handler = handlers[OPX_CALL_PROGRAM + save * 5 + arguments];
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
                x.jump = (st.op == OP_GOTO ? st.a : st.b) * int32_t(sizeof(ExecStatement));
            else
                x.index = i;
        }
        run = EndsRun(x.op) ? 1 : run + 1;
        x.run = run;
        x.handler = handlers[x.op];
        if (x.op >= OP_CALL0 && x.op <= OP_CALL8)
            ChooseCallHandler(handlers, x);
        exec_checked[i] = x;
        exec_checked[i].run = 0;
        exec_checked[i].handler = handlers[OPX_CHECKED];
    }
    // Not a statement: the loop only leaves through it, in either copy.
    ExecStatement& exit = exec_fast[count + 1];
    exit = ExecStatement{};
    exit.op = OPX_EXIT;
    exit.index = count + 1;
    exit.handler = handlers[OPX_EXIT];
    exec_checked[count + 1] = exit;
}

// Each DONE and RETURN of the fast copy gets the handler that puts back the locals of the
// function whose statements hold it: the one that starts last at or before it.
void ChooseReturnHandlers(const void* const* handlers, int count)
{
    std::vector<const ExecFunction*> owners(size_t(count), nullptr);
    for (int i = 0; i < exec_function_count; ++i) {
        const ExecFunction& f = exec_functions[i];
        if (f.builtin < 0 && !owners[size_t(f.function->first_statement)])
            owners[size_t(f.function->first_statement)] = &f;
    }
    const ExecFunction* owner = nullptr;
    for (int i = 0; i < count; ++i) {
        if (owners[size_t(i)])
            owner = owners[size_t(i)];
        ExecStatement& x = exec_fast[i];
        if ((x.op != OP_DONE && x.op != OP_RETURN) || !owner)
            continue;
        x.owner = owner;
        const int shape = owner->locals <= 4 ? owner->locals : owner->locals <= 8 ? 5 : 6;
        x.handler = handlers[OPX_RETURN + (x.a == 0 ? 7 : 0) + shape];
    }
}

// Statements that cannot raise a run error, call, branch or end a run.
bool CannotFail(uint16_t op)
{
    return (op >= OP_MUL_F && op <= OP_NE_FNC && op != OP_EQ_S && op != OP_NE_S) ||
           (op >= OP_LE && op <= OP_GT) || (op >= OP_STORE_F && op <= OP_STORE_FNC) ||
           (op >= OP_NOT_F && op <= OP_NOT_FNC && op != OP_NOT_S) ||
           (op >= OP_AND && op <= OP_BITOR);
}

// The small leaves: functions of 1 to 4 locals saved as one block whose first straight run is
// the whole of what they run (statements that cannot fail, then a DONE or RETURN that is their
// own: no other function starts inside the run). A call of one runs without a frame of its
// own: nothing can read the frames, the locals stack or the current function until it returns,
// so the call saves the block without taking it and the return goes straight back to the
// caller. Their calls and their returns get the handlers of that path.
void ChooseLeafCalls(const void* const* handlers, int count)
{
    std::vector<bool> starts(size_t(count), false);
    for (int i = 0; i < exec_function_count; ++i)
        if (exec_functions[i].builtin < 0)
            starts[size_t(exec_functions[i].function->first_statement)] = true;
    for (int i = 0; i < exec_function_count; ++i) {
        ExecFunction& f = exec_functions[i];
        if (f.builtin >= 0 || f.save_words != 4 || f.locals < 1 || f.locals > 4)
            continue;
        const int first = f.function->first_statement;
        const int last = first + exec_fast[first].run - 1;
        const uint16_t end = exec_fast[last].op;
        bool leaf = last < count && (end == OP_DONE || end == OP_RETURN) &&
                    exec_fast[last].owner == &f;
        for (int k = first; leaf && k < last; ++k)
            leaf = CannotFail(exec_fast[k].op) && (k == first || !starts[size_t(k)]);
        if (!leaf)
            continue;
        f.leaf_run = exec_fast[first].run;
        ExecStatement& end_record = exec_fast[last];
        const int shape = f.locals;  // 1 .. 4: the shape of its own return handler
        end_record.handler = handlers[OPX_RETURN_LEAF + (end_record.a == 0 ? 7 : 0) + shape];
    }
    for (int i = 0; i < count; ++i) {
        ExecStatement& x = exec_fast[i];
        if (x.op < OP_CALL0 || x.op > OP_CALL8 || !x.callee || !x.callee->leaf_run)
            continue;
        for (int arguments = 0; arguments < 5; ++arguments)
            if (x.handler == handlers[OPX_CALL_PROGRAM + arguments])
                x.handler = handlers[OPX_CALL_LEAF + arguments];
    }
}

bool IsWordStore(uint16_t op)
{
    return op >= OP_STORE_F && op <= OP_STORE_FNC && op != OP_STORE_V;
}

// The value of a leaf call is handed from the caller's argument store to the parameter, the
// leaf's local, the return words and the caller's store of the return word, each statement
// with its own dispatch. Two of those dispatches go: a one-word store right before a leaf call
// runs from the store's record together with the call, and a leaf call followed by a one-word
// store of the return word lets the leaf's return make that store and resume after it. Where
// the leaf's locals hold the return word, whose restored value the store would read, the call
// keeps its usual resume. Only handlers change: a branch onto the call or onto the store, the
// checked copy and every error see the statements as they are.
void FuseLeafCalls(const void* const* handlers, int count)
{
    for (int i = 0; i + 1 < count; ++i) {
        ExecStatement& x = exec_fast[i];
        const ExecStatement& next = exec_fast[i + 1];
        if (x.op < OP_CALL0 || x.op > OP_CALL8 || !x.callee || !x.callee->leaf_run ||
            !IsWordStore(next.op) || next.a != PROGS_OFS_RETURN)
            continue;
        const ExecFunction& callee = *x.callee;
        if (callee.parm_start <= PROGS_OFS_RETURN && PROGS_OFS_RETURN < callee.parm_start + callee.locals)
            continue;
        for (int arguments = 0; arguments < 5; ++arguments)
            if (x.handler == handlers[OPX_CALL_LEAF + arguments])
                x.handler = handlers[OPX_CALL_LEAF_STORE + arguments];
    }
    for (int i = 0; i + 1 < count; ++i) {
        ExecStatement& x = exec_fast[i];
        if (!IsWordStore(x.op) || x.handler != handlers[x.op])
            continue;
        for (int arguments = 0; arguments < 5; ++arguments) {
            if (exec_fast[i + 1].handler == handlers[OPX_CALL_LEAF + arguments])
                x.handler = handlers[OPX_STORE_CALL_LEAF + arguments];
            if (exec_fast[i + 1].handler == handlers[OPX_CALL_LEAF_STORE + arguments])
                x.handler = handlers[OPX_STORE_CALL_LEAF + 5 + arguments];
        }
    }
}

} // namespace

void PR_PrepareExecution(const ProgsHeader* header)
{
    PR_ResetExecution();
    exec_statement_count = header->statements_count;
    exec_function_count = header->functions_count;
    exec_entity_fields = header->entity_fields;
    // The loader allows no fewer fields than the engine's own.
    exec_last_word_field = uint32_t(exec_entity_fields - 1);
    exec_last_vector_field = uint32_t(exec_entity_fields - 3);
    exec_stride = uint32_t(pr_edictbytes);
    exec_stride_reciprocal = ~uint64_t(0) / exec_stride + 1;
    exec_stride_shift = std::countr_zero(exec_stride);
    // Newton's iteration doubles the correct low bits of an odd number's inverse each step;
    // the number itself is right in its low three bits.
    const uint32_t odd = exec_stride >> exec_stride_shift;
    uint32_t inverse = odd;
    for (int i = 0; i < 4; ++i)
        inverse *= 2 - odd * inverse;
    exec_stride_inverse = inverse;

    const int count = exec_statement_count;
    const int64_t bytes = int64_t(count + 2) * int64_t(sizeof(ExecStatement));
    exec_fast = static_cast<ExecStatement*>(Hunk_AllocName(bytes, "progs"));
    exec_checked = static_cast<ExecStatement*>(Hunk_AllocName(bytes, "progs"));
    const void* const* handlers = RunStatements(nullptr);
    // The loader allocates two words past the global block.
    PrepareFunctions(header->globals_count + 2);
    DecodeStatements(handlers, count);
    FusePairs(handlers, count);
    ChooseReturnHandlers(handlers, count);
    ChooseLeafCalls(handlers, count);
    FuseLeafCalls(handlers, count);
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

// Handlers end in the same few instructions, which GCC would merge into shared tails; each must
// keep its own indirect jump, which the predictor learns for what follows that handler.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_HANDLER_TAILS __attribute__((optimize("no-crossjumping", "no-gcse")))
#else
#define KEEP_HANDLER_TAILS
#endif

// Runs the program function `entered` until it returns to the depth it was called at. Called
// with null, it only hands out its table of handlers, which PR_PrepareExecution puts into the
// records: label addresses exist only inside their own function.
KEEP_HANDLER_TAILS const void* const* RunStatements(ProgsFunction* entered)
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
        &&op_call_builtin,
        &&op_call_s4_a0, &&op_call_s4_a1, &&op_call_s4_a2, &&op_call_s4_a3, &&op_call_s4_an,
        &&op_call_s8_a0, &&op_call_s8_a1, &&op_call_s8_a2, &&op_call_s8_a3, &&op_call_s8_an,
        &&op_call_sn_a0, &&op_call_sn_a1, &&op_call_sn_a2, &&op_call_sn_a3, &&op_call_sn_an,
        &&op_return_0, &&op_return_1, &&op_return_2, &&op_return_3, &&op_return_4,
        &&op_return_8, &&op_return_n,
        &&op_return_z0, &&op_return_z1, &&op_return_z2, &&op_return_z3, &&op_return_z4,
        &&op_return_z8, &&op_return_zn,
        &&op_exit,
#define PAIR_LABELS(first, a, b, c, d) &&first##_##a, &&first##_##b, &&first##_##c, &&first##_##d,
#define FLOAT_PAIR_LABELS(first) PAIR_LABELS(first, add_f, sub_f, mul_f, div)
        FLOAT_PAIR_LABELS(pair_add_f) FLOAT_PAIR_LABELS(pair_sub_f)
        FLOAT_PAIR_LABELS(pair_mul_f) FLOAT_PAIR_LABELS(pair_div)
#undef FLOAT_PAIR_LABELS
#undef PAIR_LABELS
        &&pair_add_v_add_v, &&pair_add_v_sub_v, &&pair_add_v_mul_vf,
        &&pair_sub_v_add_v, &&pair_sub_v_sub_v, &&pair_sub_v_mul_vf,
        &&pair_mul_vf_add_v, &&pair_mul_vf_sub_v, &&pair_mul_vf_mul_vf,
        &&op_call_leaf_a0, &&op_call_leaf_a1, &&op_call_leaf_a2, &&op_call_leaf_a3,
        &&op_call_leaf_an,
        // Only 1 to 4 locals make a leaf: the other shapes hold the usual returns.
        &&op_return_0, &&op_return_leaf_1, &&op_return_leaf_2, &&op_return_leaf_3,
        &&op_return_leaf_4, &&op_return_8, &&op_return_n,
        &&op_return_z0, &&op_return_leaf_z1, &&op_return_leaf_z2, &&op_return_leaf_z3,
        &&op_return_leaf_z4, &&op_return_z8, &&op_return_zn,
        &&op_call_leaf_store_a0, &&op_call_leaf_store_a1, &&op_call_leaf_store_a2,
        &&op_call_leaf_store_a3, &&op_call_leaf_store_an,
        &&op_store_call_leaf_a0, &&op_store_call_leaf_a1, &&op_store_call_leaf_a2,
        &&op_store_call_leaf_a3, &&op_store_call_leaf_an,
        &&op_store_call_leaf_store_a0, &&op_store_call_leaf_store_a1,
        &&op_store_call_leaf_store_a2, &&op_store_call_leaf_store_a3,
        &&op_store_call_leaf_store_an,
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
    // The checked step's record of the statement that ran last, which the runaway error names
    // (after a branch, a call or a return it is not the one before).
    int last_run = pr_current_statement;
    const ExecStatement* base = exec_fast;  // the copy being run
    const ExecStatement* st;

    // Calls and returns keep the frames, the locals in use and the current function here
    // (SyncState). The frame of this call itself is public from the start.
    const int entered_number = int(entered - pr_functions);
    PushFrame(entered_number);
    const ExecFunction* current = &exec_functions[entered_number];
    // The entered function returns through a frame of the loop's own, below the public frame
    // the call took (PushFrame raised the error when the depth did not allow one), to the
    // exit record: returns need no test for the last one.
    ExecFrame* const exit_frame = &exec_frames[exit_depth];
    exit_frame->caller = current;
    exit_frame->resume = (exec_statement_count + 1) * int32_t(sizeof(ExecStatement));
    ExecFrame* const frame_limit = &exec_frames[PR_MAX_STACK_DEPTH - 1];
    ExecFrame* frame = exit_frame + 1;   // the next frame a call pushes
    ExecFrame* synced = frame;           // frames below it are written to pr_call_stack
    int32_t* locals_top = pr_local_stack + pr_locals_used;
    const int32_t* const locals_end = pr_local_stack + PR_LOCAL_STACK_SIZE;
    const ExecFunction* callee;  // of the call being made
    // The small leaf running without a frame (ChooseLeafCalls), or null, and the record its
    // return resumes at.
    const ExecFunction* leaf = nullptr;
    const ExecStatement* leaf_resume = nullptr;
    // Where the leaf's return stores its return word a second time: the target of the store
    // after the call that it makes (FuseLeafCalls), else a word of no use.
    int32_t leaf_spare = 0;
    int32_t* leaf_store = &leaf_spare;

#define A (g + st->a)
#define B (g + st->b)
#define C (g + st->c)
#define INDEX() int(st - base)
// The record `offset` bytes into the copy being run.
#define AT_OFFSET(offset) \
    reinterpret_cast<const ExecStatement*>(reinterpret_cast<const char*>(base) + (offset))
// The record a branch at `st` goes to.
#define BRANCH_TARGET() \
    reinterpret_cast<const ExecStatement*>(reinterpret_cast<const char*>(st) + st->jump)
// A straight run goes on.
#define NEXT()                \
    do {                      \
        ++st;                 \
        goto *st->handler;    \
    } while (0)
// A straight run starts at `target` (after a branch, a call or a return): it is charged whole
// when more statements are left than it holds; else the rest of the call runs in the checked
// copy (to_checked), which counts every statement and stops at the exact one. The fast copy so
// never leaves `left` at 0, and the first statement the checked copy counts always runs: its
// runaway error names a statement that the checked copy ran.
#define CONTINUE_AT(target)                                 \
    do {                                                    \
        st = (target);                                      \
        if (st->run >= left) [[unlikely]]                   \
            goto to_checked;                                \
        left -= st->run;                                    \
        goto *st->handler;                                  \
    } while (0)
// The statements run in `current` since the mark go to its profile count.
#define FLUSH_PROFILE() (current->function->profile += mark - left, mark = left)
// Before a run error raised at `st`: the statement index for the report, and the profile
// count without the rest of the run, which was charged but never runs.
#define STOP_HERE()                                                                        \
    (pr_current_statement = st->index,                                                     \
     current->function->profile += mark - left - (st->run ? st->run - 1 : 0), mark = left, \
     synced = SyncState(frame, locals_top, current, synced))
// A call's frame, after its callee's locals were saved.
#define PUSH_FRAME()                                                                       \
    (frame->caller = current,                                                              \
     frame->resume = int32_t(reinterpret_cast<const char*>(st + 1) -                       \
                             reinterpret_cast<const char*>(base)),                         \
     ++frame, locals_top += callee->locals)
// Before anything that may read the public state: a built-in, an error.
#define SYNC() (synced = SyncState(frame, locals_top, current, synced))

    st = AT_OFFSET(current->entry);
    if (st->run >= left)
        goto to_checked;
    left -= st->run;
    goto *st->handler;

to_checked:
    st = exec_checked + (st - base);
    base = exec_checked;
    goto *st->handler;

checked_step:
    // Only the checked copy comes here, once before each statement.
    if (left == 0) {
        pr_current_statement = last_run;
        FLUSH_PROFILE();
        SYNC();
        PR_ProgramError("runaway loop error");
    }
    --left;
    last_run = INDEX();
    // Only built-ins turn the trace on or off, and the loop looks again after each.
    if (pr_trace_flag)
        PR_PrintStatement(&pr_statements[last_run < exec_statement_count ? last_run : 0]);
    goto *handlers[st->op];

// The arithmetic of record r, which its own handler and the pair handlers below run.
#define RUN_ADD_F(r) (g[(r)->c].f = g[(r)->a].f + g[(r)->b].f)
#define RUN_SUB_F(r) (g[(r)->c].f = g[(r)->a].f - g[(r)->b].f)
#define RUN_MUL_F(r) (g[(r)->c].f = g[(r)->a].f * g[(r)->b].f)
#define RUN_DIV(r) (g[(r)->c].f = g[(r)->a].f / g[(r)->b].f)
#define RUN_ADD_V(r)                                        \
    (g[(r)->c].f = g[(r)->a].f + g[(r)->b].f,               \
     g[(r)->c + 1].f = g[(r)->a + 1].f + g[(r)->b + 1].f,   \
     g[(r)->c + 2].f = g[(r)->a + 2].f + g[(r)->b + 2].f)
#define RUN_SUB_V(r)                                        \
    (g[(r)->c].f = g[(r)->a].f - g[(r)->b].f,               \
     g[(r)->c + 1].f = g[(r)->a + 1].f - g[(r)->b + 1].f,   \
     g[(r)->c + 2].f = g[(r)->a + 2].f - g[(r)->b + 2].f)
#define RUN_MUL_VF(r)                                       \
    do {                                                    \
        const float k = g[(r)->b].f;                        \
        g[(r)->c].f = k * g[(r)->a].f;                      \
        g[(r)->c + 1].f = k * g[(r)->a + 1].f;              \
        g[(r)->c + 2].f = k * g[(r)->a + 2].f;              \
    } while (0)
op_add_f: RUN_ADD_F(st); NEXT();
op_add_v: RUN_ADD_V(st); NEXT();
op_sub_f: RUN_SUB_F(st); NEXT();
op_sub_v: RUN_SUB_V(st); NEXT();
op_mul_f: RUN_MUL_F(st); NEXT();
op_mul_v: C->f = A[0].f * B[0].f + A[1].f * B[1].f + A[2].f * B[2].f; NEXT();
op_mul_fv: {
    const float k = A->f;
    C[0].f = k * B[0].f;
    C[1].f = k * B[1].f;
    C[2].f = k * B[2].f;
    NEXT();
}
op_mul_vf: RUN_MUL_VF(st); NEXT();
op_div: RUN_DIV(st); NEXT();

// Two float or two vector operations in a row (FusePairs), each by its own handler's macro:
// the second reads what the first wrote.
#define PAIR(first, second, FIRST, SECOND)                  \
    pair_##first##_##second : {                             \
        FIRST(st);                                          \
        SECOND(st + 1);                                     \
        ++st;                                               \
        NEXT();                                             \
    }
#define FLOAT_PAIRS(first, FIRST)                           \
    PAIR(first, add_f, FIRST, RUN_ADD_F)                    \
    PAIR(first, sub_f, FIRST, RUN_SUB_F)                    \
    PAIR(first, mul_f, FIRST, RUN_MUL_F)                    \
    PAIR(first, div, FIRST, RUN_DIV)
#define VECTOR_PAIRS(first, FIRST)                          \
    PAIR(first, add_v, FIRST, RUN_ADD_V)                    \
    PAIR(first, sub_v, FIRST, RUN_SUB_V)                    \
    PAIR(first, mul_vf, FIRST, RUN_MUL_VF)
    FLOAT_PAIRS(add_f, RUN_ADD_F)
    FLOAT_PAIRS(sub_f, RUN_SUB_F)
    FLOAT_PAIRS(mul_f, RUN_MUL_F)
    FLOAT_PAIRS(div, RUN_DIV)
    VECTOR_PAIRS(add_v, RUN_ADD_V)
    VECTOR_PAIRS(sub_v, RUN_SUB_V)
    VECTOR_PAIRS(mul_vf, RUN_MUL_VF)
#undef FLOAT_PAIRS
#undef VECTOR_PAIRS
#undef PAIR
#undef RUN_ADD_F
#undef RUN_SUB_F
#undef RUN_MUL_F
#undef RUN_DIV
#undef RUN_ADD_V
#undef RUN_SUB_V
#undef RUN_MUL_VF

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

// Moves of one word and of three (a vector) between program words.
#define MOVE_1(to, from) ((to)[0].i = (from)[0].i)
#define MOVE_3(to, from) \
    ((to)[0].i = (from)[0].i, (to)[1].i = (from)[1].i, (to)[2].i = (from)[2].i)
op_store: MOVE_1(B, A); NEXT();  // STORE_F, _S, _ENT, _FLD, _FNC
op_store_v: MOVE_3(B, A); NEXT();
// STOREP_F, _S, _ENT, _FLD, _FNC, and STOREP_V.
#define STORE_POINTER(name, words, MOVE)                  \
    name : {                                              \
        ProgsWord* to = PointerAddress(B->i, words);      \
        if (!to) {                                        \
            STOP_HERE();                                  \
            PR_ProgramError("bad pointer %i", B->i);      \
        }                                                 \
        MOVE(to, A);                                      \
        NEXT();                                           \
    }
    STORE_POINTER(op_storep, 1, MOVE_1)
    STORE_POINTER(op_storep_v, 3, MOVE_3)
#undef STORE_POINTER

op_address: {
    const int32_t entity = A->i;
    if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE) {
        STOP_HERE();
        PR_ProgramError("assignment to world entity");
    }
    if (!FieldExists(entity, B->i, 1)) {
        STOP_HERE();
        FieldError(entity, B->i);
    }
    C->i = int32_t(FieldPointer(entity, B->i));
    NEXT();
}
// ADDRESS and the STOREP after it (FusePairs), of a word and of a vector. Any fault goes back
// to the single statements, which raise their errors at the statement they belong to. A
// pointer to a field that exists designates words STOREP accepts.
#define PUT_FIELD(name, words, MOVE)                                      \
    name : {                                                              \
        const int32_t entity = A->i;                                      \
        if (entity == 0 && server_state.state == SERVER_STATE_ACTIVE)     \
            goto op_address;                                              \
        const int32_t field = B->i;                                       \
        if (!FieldExists(entity, field, words))                           \
            goto op_address;                                              \
        const uint32_t pointer = FieldPointer(entity, field);             \
        C->i = int32_t(pointer);                                          \
        ProgsWord* to = PointedWord(pointer);                             \
        ++st;                                                             \
        MOVE(to, A);                                                      \
        NEXT();                                                           \
    }
    PUT_FIELD(op_put_word, 1, MOVE_1)
    PUT_FIELD(op_put_vector, 3, MOVE_3)
#undef PUT_FIELD
// LOAD_F, _S, _ENT, _FLD, _FNC, and LOAD_V.
#define LOAD_FIELD(name, words, MOVE)                                     \
    name : {                                                              \
        if (!FieldExists(A->i, B->i, words)) {                            \
            STOP_HERE();                                                  \
            FieldError(A->i, B->i);                                       \
        }                                                                 \
        const ProgsWord* from = PointedWord(FieldPointer(A->i, B->i));    \
        MOVE(C, from);                                                    \
        NEXT();                                                           \
    }
    LOAD_FIELD(op_load, 1, MOVE_1)
    LOAD_FIELD(op_load_v, 3, MOVE_3)
#undef LOAD_FIELD
#undef MOVE_1
#undef MOVE_3

op_state:
    if (!RunState(A->f, B->i)) {
        STOP_HERE();
        PR_ProgramError("bad entity value %i", pr_sysglobals->self);
    }
    NEXT();

// IF and IFNOT test the raw word, so a float -0.0 is true.
op_if:
    if (A->i)
        CONTINUE_AT(BRANCH_TARGET());
    CONTINUE_AT(st + 1);
op_ifnot:
    if (!A->i)
        CONTINUE_AT(BRANCH_TARGET());
    CONTINUE_AT(st + 1);
op_goto: CONTINUE_AT(BRANCH_TARGET());

// A float comparison and the IF or IFNOT after it that tests its result (FusePairs): the result
// is stored as the comparison stores it, and the branch follows it without reading it back.
// Each way stores its own constant result.
#define COMPARE_AND_BRANCH(name, test)                \
    name##_if : {                                     \
        if (test) {                                   \
            C->f = 1.0f;                              \
            ++st;                                     \
            CONTINUE_AT(BRANCH_TARGET());             \
        }                                             \
        C->f = 0.0f;                                  \
        ++st;                                         \
        CONTINUE_AT(st + 1);                          \
    }                                                 \
    name##_ifnot : {                                  \
        if (test) {                                   \
            C->f = 1.0f;                              \
            ++st;                                     \
            CONTINUE_AT(st + 1);                      \
        }                                             \
        C->f = 0.0f;                                  \
        ++st;                                         \
        CONTINUE_AT(BRANCH_TARGET());                 \
    }
    COMPARE_AND_BRANCH(op_eq_f, A->f == B->f)
    COMPARE_AND_BRANCH(op_ne_f, A->f != B->f)
    COMPARE_AND_BRANCH(op_le, A->f <= B->f)
    COMPARE_AND_BRANCH(op_ge, A->f >= B->f)
    COMPARE_AND_BRANCH(op_lt, A->f < B->f)
    COMPARE_AND_BRANCH(op_gt, A->f > B->f)
#undef COMPARE_AND_BRANCH

// CALL0 .. CALL8. A program function is entered with the steps of PushFrame, which runs
// instead when the stack or the locals would overflow, to raise the error. Only calls of
// built-ins set pr_current_statement and pr_argument_count: built-ins and their errors are
// what read them (every error inside a callee sets its own statement, and a frame keeps the
// index of its call).
op_call: {
    FLUSH_PROFILE();
    const int32_t called = A->i;
    if (uint32_t(called) - 1 >= uint32_t(exec_function_count) - 1) [[unlikely]] {
        SYNC();
        pr_current_statement = st->index;
        pr_argument_count = st->op - OP_CALL0;
        if (called == 0)
            PR_ProgramError("NULL function");
        PR_ProgramError("bad function number %i", called);
    }
    callee = &exec_functions[called];
    if (callee->builtin >= 0)
        goto call_builtin;
    goto call_program;
}
// The call of the built-in or program function the operand held at load.
op_call_builtin:
    callee = st->callee;
    if (A->i != callee->number) [[unlikely]]
        goto op_call;
    FLUSH_PROFILE();
call_builtin: {
    SYNC();
    pr_current_statement = st->index;
    pr_argument_count = st->op - OP_CALL0;
    const int number = callee->builtin;
    if (number >= PR_MAX_BUILTINS || !pr_builtintable[number])
        PR_ProgramError("Bad builtin call number");
    pr_builtintable[number]();
    // A nested call leaves the public state as it found it; the built-in may have turned the
    // trace on or off, which selects the copy to go on in.
    const ExecStatement* copy = pr_trace_flag ? exec_checked : exec_fast;
    st = copy + (st - base);
    base = copy;
    CONTINUE_AT(st + 1);
}
// Entry of a program function with every check and the locals word by word.
call_program: {
    int32_t* const locals = &g[callee->parm_start].i;
    if (frame >= frame_limit || locals_top + callee->locals > locals_end) [[unlikely]] {
        SYNC();
        pr_current_statement = st->index;
        RaiseEntryError(callee->number);
    }
    CopyWords(locals_top, locals, callee->locals);
    PUSH_FRAME();
    CopyArguments(locals, g, *callee);
    current = callee;
    CONTINUE_AT(AT_OFFSET(callee->entry));
}

// The calls of a program function that the operand held at load: one handler for each way of
// saving its locals and of copying its arguments (ChooseCallHandler). Near the end of the
// locals stack, where a whole block may not fit, the entry above runs. Only fast records hold
// these handlers, so they enter the callee at its fast record.
#define CALL_PROGRAM(name, SAVE, ARGUMENTS)                                               \
    name : {                                                                              \
        callee = st->callee;                                                              \
        if (A->i != callee->number) [[unlikely]]                                          \
            goto op_call;                                                                 \
        FLUSH_PROFILE();                                                                  \
        if (frame >= frame_limit || locals_top > callee->save_limit) [[unlikely]]         \
            goto call_program;                                                            \
        int32_t* const locals = callee->locals_at;                                        \
        SAVE;                                                                             \
        PUSH_FRAME();                                                                     \
        ARGUMENTS;                                                                        \
        current = callee;                                                                 \
        CONTINUE_AT(callee->fast_entry);                                                  \
    }
#define SAVE_4 Store4(locals_top, Load4(locals))
#define SAVE_8 (Store4(locals_top, Load4(locals)), Store4(locals_top + 4, Load4(locals + 4)))
#define SAVE_N CopyWords(locals_top, locals, callee->locals)
#define ARGS_0 (void)0
#define ARGS_1 (locals[0] = g[PROGS_OFS_PARM0].i)
#define ARGS_2 (ARGS_1, locals[1] = g[PROGS_OFS_PARM0 + 3].i)
#define ARGS_3 (ARGS_2, locals[2] = g[PROGS_OFS_PARM0 + 6].i)
#define ARGS_N CopyArguments(locals, g, *callee)
    CALL_PROGRAM(op_call_s4_a0, SAVE_4, ARGS_0)
    CALL_PROGRAM(op_call_s4_a1, SAVE_4, ARGS_1)
    CALL_PROGRAM(op_call_s4_a2, SAVE_4, ARGS_2)
    CALL_PROGRAM(op_call_s4_a3, SAVE_4, ARGS_3)
    CALL_PROGRAM(op_call_s4_an, SAVE_4, ARGS_N)
    CALL_PROGRAM(op_call_s8_a0, SAVE_8, ARGS_0)
    CALL_PROGRAM(op_call_s8_a1, SAVE_8, ARGS_1)
    CALL_PROGRAM(op_call_s8_a2, SAVE_8, ARGS_2)
    CALL_PROGRAM(op_call_s8_a3, SAVE_8, ARGS_3)
    CALL_PROGRAM(op_call_s8_an, SAVE_8, ARGS_N)
    CALL_PROGRAM(op_call_sn_a0, SAVE_N, ARGS_0)
    CALL_PROGRAM(op_call_sn_a1, SAVE_N, ARGS_1)
    CALL_PROGRAM(op_call_sn_a2, SAVE_N, ARGS_2)
    CALL_PROGRAM(op_call_sn_a3, SAVE_N, ARGS_3)
    CALL_PROGRAM(op_call_sn_an, SAVE_N, ARGS_N)
#undef CALL_PROGRAM

// The calls of a small leaf (ChooseLeafCalls). Its run and the caller's run after the call are
// charged at once, so neither the entry nor the return looks at the runaway count: when they do
// not both fit, or the stack or the locals would overflow, the full entry runs (the leaf's own
// return handler then sees no leaf running and takes the usual path). The locals block is
// saved where the full entry saves it, at the top of the locals stack, which is not taken: the
// leaf calls nothing that could use it. The caller's profile count goes on; the return takes
// the leaf's statements out of it.
#define CALL_LEAF(name, full, ARGUMENTS, STORE, RESUME)                                    \
    name : {                                                                              \
        callee = st->callee;                                                              \
        if (A->i != callee->number) [[unlikely]]                                          \
            goto op_call;                                                                 \
        const int charge = callee->leaf_run + st[1].run;                                  \
        if (frame >= frame_limit || locals_top > callee->save_limit || charge >= left)    \
            [[unlikely]]                                                                  \
            goto full;                                                                    \
        left -= charge;                                                                   \
        int32_t* const locals = callee->locals_at;                                        \
        Store4(locals_top, Load4(locals));                                                \
        ARGUMENTS;                                                                        \
        leaf = callee;                                                                    \
        leaf_store = (STORE);                                                             \
        leaf_resume = st + (RESUME);                                                      \
        st = callee->fast_entry;                                                          \
        goto *st->handler;                                                                \
    }
#define SPARE &leaf_spare
#define STORE_AFTER &g[st[1].b].i
    CALL_LEAF(op_call_leaf_a0, op_call_s4_a0, ARGS_0, SPARE, 1)
    CALL_LEAF(op_call_leaf_a1, op_call_s4_a1, ARGS_1, SPARE, 1)
    CALL_LEAF(op_call_leaf_a2, op_call_s4_a2, ARGS_2, SPARE, 1)
    CALL_LEAF(op_call_leaf_a3, op_call_s4_a3, ARGS_3, SPARE, 1)
    CALL_LEAF(op_call_leaf_an, op_call_s4_an, ARGS_N, SPARE, 1)
    CALL_LEAF(op_call_leaf_store_a0, op_call_s4_a0, ARGS_0, STORE_AFTER, 2)
    CALL_LEAF(op_call_leaf_store_a1, op_call_s4_a1, ARGS_1, STORE_AFTER, 2)
    CALL_LEAF(op_call_leaf_store_a2, op_call_s4_a2, ARGS_2, STORE_AFTER, 2)
    CALL_LEAF(op_call_leaf_store_a3, op_call_s4_a3, ARGS_3, STORE_AFTER, 2)
    CALL_LEAF(op_call_leaf_store_an, op_call_s4_an, ARGS_N, STORE_AFTER, 2)
#undef SPARE
#undef STORE_AFTER
#undef CALL_LEAF
// A one-word store and the leaf call after it (FuseLeafCalls): the store, then the call's own
// handler on the call's record.
#define STORE_CALL_LEAF(name, call)                           \
    name:                                                     \
    B->i = A->i;                                              \
    ++st;                                                     \
    goto call;
    STORE_CALL_LEAF(op_store_call_leaf_a0, op_call_leaf_a0)
    STORE_CALL_LEAF(op_store_call_leaf_a1, op_call_leaf_a1)
    STORE_CALL_LEAF(op_store_call_leaf_a2, op_call_leaf_a2)
    STORE_CALL_LEAF(op_store_call_leaf_a3, op_call_leaf_a3)
    STORE_CALL_LEAF(op_store_call_leaf_an, op_call_leaf_an)
    STORE_CALL_LEAF(op_store_call_leaf_store_a0, op_call_leaf_store_a0)
    STORE_CALL_LEAF(op_store_call_leaf_store_a1, op_call_leaf_store_a1)
    STORE_CALL_LEAF(op_store_call_leaf_store_a2, op_call_leaf_store_a2)
    STORE_CALL_LEAF(op_store_call_leaf_store_a3, op_call_leaf_store_a3)
    STORE_CALL_LEAF(op_store_call_leaf_store_an, op_call_leaf_store_an)
#undef STORE_CALL_LEAF
#undef SAVE_4
#undef SAVE_8
#undef SAVE_N
#undef ARGS_0
#undef ARGS_1
#undef ARGS_2
#undef ARGS_3
#undef ARGS_N

// DONE, RETURN: the steps of PopFrame. Its underflow check cannot fail here: every frame of
// this loop took its function's locals when it was pushed.
#define RETURN_VALUE()                                  \
    (g[PROGS_OFS_RETURN + 0].i = A[0].i,                \
     g[PROGS_OFS_RETURN + 1].i = A[1].i,                \
     g[PROGS_OFS_RETURN + 2].i = A[2].i)
#define TO_CALLER()                                     \
    do {                                                \
        --frame;                                        \
        if (synced > frame)                             \
            synced = frame;                             \
        current = frame->caller;                        \
        CONTINUE_AT(AT_OFFSET(frame->resume));          \
    } while (0)
op_done: {
    RETURN_VALUE();
    FLUSH_PROFILE();
    const int count = current->locals;
    locals_top -= count;
    CopyWords(&g[current->parm_start].i, locals_top, count);
    TO_CALLER();
}
// Keeps three words loaded one by one: a value is mostly the one word its statement just
// wrote, and a wider load that spans that store waits until the store reaches the cache
// instead of taking the value from it (measured: a fifth of the benchmark's turn went there
// when the compiler merged the first two loads).
#define OWN_LOADS(x, y, z) asm("" : "+r"(x), "+r"(y), "+r"(z))
// The returns of a function of a known number of locals (ChooseReturnHandlers), when that
// function is the one running.
// Their values: from an operand other than word 0 all three words are read before any is
// written (which is the word-by-word copy: only word 0 would be read after it was written), so
// no read waits behind a write; from word 0 the word-by-word copy leaves word 0 in all three.
#define RETURN_OWN(name, VALUE, RESTORE)                      \
    name : {                                                  \
        if (current != st->owner) [[unlikely]]                \
            goto op_done;                                     \
        VALUE;                                                \
        FLUSH_PROFILE();                                      \
        int32_t* const locals = current->locals_at;           \
        RESTORE;                                              \
        TO_CALLER();                                          \
    }
// The three words of the return value, loaded (x, y, z) and stored.
#define LOAD_VALUE                                            \
    int32_t x = A[0].i, y = A[1].i, z = A[2].i;               \
    OWN_LOADS(x, y, z)
#define LOAD_ZERO int32_t x = g[0].i, y = x, z = x
#define STORE_VALUE                                           \
    (g[PROGS_OFS_RETURN + 0].i = x, g[PROGS_OFS_RETURN + 1].i = y, g[PROGS_OFS_RETURN + 2].i = z)
#define VALUE_BLOCK                                           \
    do {                                                      \
        LOAD_VALUE;                                           \
        STORE_VALUE;                                          \
    } while (0)
#define VALUE_ZERO                                            \
    (g[PROGS_OFS_RETURN + 0].i = g[PROGS_OFS_RETURN + 1].i = g[PROGS_OFS_RETURN + 2].i = g[0].i)
// The saved block at the locals top back into locals, for 1 to 4 locals; the returns of a
// frame take the block off the stack first.
#define PUT_BACK_1 (locals[0] = locals_top[0])
#define PUT_BACK_2 Copy2(locals, locals_top)
#define PUT_BACK_3 (Copy2(locals, locals_top), locals[2] = locals_top[2])
#define PUT_BACK_4 Store4(locals, Load4(locals_top))
#define RESTORE_0 (void)locals
#define RESTORE_1 (locals_top -= 1, PUT_BACK_1)
#define RESTORE_2 (locals_top -= 2, PUT_BACK_2)
#define RESTORE_3 (locals_top -= 3, PUT_BACK_3)
#define RESTORE_4 (locals_top -= 4, PUT_BACK_4)
#define RESTORE_8                                                                   \
    (locals_top -= current->locals, Store4(locals, Load4(locals_top)),              \
     Store4(locals + current->locals - 4, Load4(locals_top + current->locals - 4)))
#define RESTORE_N (locals_top -= current->locals, CopyWords(locals, locals_top, current->locals))
    RETURN_OWN(op_return_0, VALUE_BLOCK, RESTORE_0)
    RETURN_OWN(op_return_1, VALUE_BLOCK, RESTORE_1)
    RETURN_OWN(op_return_2, VALUE_BLOCK, RESTORE_2)
    RETURN_OWN(op_return_3, VALUE_BLOCK, RESTORE_3)
    RETURN_OWN(op_return_4, VALUE_BLOCK, RESTORE_4)
    RETURN_OWN(op_return_8, VALUE_BLOCK, RESTORE_8)
    RETURN_OWN(op_return_n, VALUE_BLOCK, RESTORE_N)
    RETURN_OWN(op_return_z0, VALUE_ZERO, RESTORE_0)
    RETURN_OWN(op_return_z1, VALUE_ZERO, RESTORE_1)
    RETURN_OWN(op_return_z2, VALUE_ZERO, RESTORE_2)
    RETURN_OWN(op_return_z3, VALUE_ZERO, RESTORE_3)
    RETURN_OWN(op_return_z4, VALUE_ZERO, RESTORE_4)
    RETURN_OWN(op_return_z8, VALUE_ZERO, RESTORE_8)
    RETURN_OWN(op_return_zn, VALUE_ZERO, RESTORE_N)

// The return that ends a small leaf: after a call without a frame it puts back the leaf's
// locals from the block the call saved, makes the caller's store of the return word when the
// call resumes after it (the leaf's locals do not hold that word: what it reads is the value
// just written), moves the leaf's statements to its profile count and resumes the caller,
// whose run is charged already; else it is the leaf's usual return.
#define RETURN_LEAF(name, own, VALUE, RESTORE)                \
    name : {                                                  \
        if (!leaf) [[unlikely]]                               \
            goto own;                                         \
        VALUE;                                                \
        STORE_VALUE;                                          \
        int32_t* const locals = leaf->locals_at;              \
        RESTORE;                                              \
        *leaf_store = x;                                      \
        const int run = leaf->leaf_run;                       \
        *leaf->profile += run;                                \
        mark -= run;                                          \
        leaf = nullptr;                                       \
        st = leaf_resume;                                     \
        goto *st->handler;                                    \
    }
    RETURN_LEAF(op_return_leaf_1, op_return_1, LOAD_VALUE, PUT_BACK_1)
    RETURN_LEAF(op_return_leaf_2, op_return_2, LOAD_VALUE, PUT_BACK_2)
    RETURN_LEAF(op_return_leaf_3, op_return_3, LOAD_VALUE, PUT_BACK_3)
    RETURN_LEAF(op_return_leaf_4, op_return_4, LOAD_VALUE, PUT_BACK_4)
    RETURN_LEAF(op_return_leaf_z1, op_return_z1, LOAD_ZERO, PUT_BACK_1)
    RETURN_LEAF(op_return_leaf_z2, op_return_z2, LOAD_ZERO, PUT_BACK_2)
    RETURN_LEAF(op_return_leaf_z3, op_return_z3, LOAD_ZERO, PUT_BACK_3)
    RETURN_LEAF(op_return_leaf_z4, op_return_z4, LOAD_ZERO, PUT_BACK_4)
#undef RETURN_LEAF
#undef LOAD_VALUE
#undef LOAD_ZERO
#undef STORE_VALUE
#undef PUT_BACK_1
#undef PUT_BACK_2
#undef PUT_BACK_3
#undef PUT_BACK_4
#undef RETURN_OWN
#undef VALUE_BLOCK
#undef VALUE_ZERO
#undef OWN_LOADS
#undef RESTORE_0
#undef RESTORE_1
#undef RESTORE_2
#undef RESTORE_3
#undef RESTORE_4
#undef RESTORE_8
#undef RESTORE_N
#undef RETURN_VALUE
#undef TO_CALLER

op_exit:
    // The entered function has returned: back in the caller's statement (a built-in's CALL
    // when this call nested).
    pr_call_depth = exit_depth;
    pr_locals_used = int(locals_top - pr_local_stack);
    pr_current_function = pr_call_stack[exit_depth].function;
    pr_current_statement = pr_call_stack[exit_depth].statement;
    return nullptr;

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
#undef AT_OFFSET
#undef BRANCH_TARGET
#undef NEXT
#undef CONTINUE_AT
#undef FLUSH_PROFILE
#undef STOP_HERE
#undef SYNC
#undef PUSH_FRAME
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
