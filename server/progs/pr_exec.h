// Bytecode interpreter: runs one function of the loaded game program to completion. A loop over
// 8-byte statements whose operands are word indexes into the global block; program functions
// call each other through a call stack of saved statement positions and a stack of saved
// locals; built-in functions are called through pr_builtintable. Calls nest (a built-in may
// run a program function again). Run errors print the failing statement, the call stack and
// the message and end the game through Host_Error "Program error"; the call depth and the
// locals in use are both reset, so the next call starts clean.
// Operands were checked by the loader; entity values, field offsets, pointers and string
// offsets are values of the program and are checked here as they are used. The statements
// run from records decoded at load, each jumping straight to the next one's code; the
// per-statement bookkeeping (runaway count, profile, trace) is exact but kept off the
// straight runs (pr_exec.cpp tells how).
// Depends on: the loaded program (progs.h), its strings (pr_strings.h), the server state (the
// edicts, the level state), the host (Host_Error, `mod_turbo`), the console, the value texts
// of the edict module (statement printer).
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"
#include "server/progs/progs.h"

struct Edict;

constexpr int PR_MAX_STACK_DEPTH = 32;     // frames; a depth of 32 is "stack overflow"
constexpr int PR_LOCAL_STACK_SIZE = 2048;  // saved words
constexpr int PR_RUNAWAY_LIMIT = 1000000;  // one call runs at most PR_RUNAWAY_LIMIT - 1 statements
constexpr int PR_MAX_BUILTINS = 120;       // slots 0..119
constexpr int PR_OPCODE_COUNT = 66;        // opcodes 0..65
constexpr int PR_ERROR_TEXT_SIZE = 1024;

// Opcodes (the numbers are the file format).
enum ProgsOpcode : uint16_t {
    OP_DONE = 0, OP_MUL_F, OP_MUL_V, OP_MUL_FV, OP_MUL_VF, OP_DIV,
    OP_ADD_F, OP_ADD_V, OP_SUB_F, OP_SUB_V,
    OP_EQ_F, OP_EQ_V, OP_EQ_S, OP_EQ_E, OP_EQ_FNC,
    OP_NE_F, OP_NE_V, OP_NE_S, OP_NE_E, OP_NE_FNC,
    OP_LE, OP_GE, OP_LT, OP_GT,
    OP_LOAD_F, OP_LOAD_V, OP_LOAD_S, OP_LOAD_ENT, OP_LOAD_FLD, OP_LOAD_FNC,
    OP_ADDRESS,
    OP_STORE_F, OP_STORE_V, OP_STORE_S, OP_STORE_ENT, OP_STORE_FLD, OP_STORE_FNC,
    OP_STOREP_F, OP_STOREP_V, OP_STOREP_S, OP_STOREP_ENT, OP_STOREP_FLD, OP_STOREP_FNC,
    OP_RETURN,
    OP_NOT_F, OP_NOT_V, OP_NOT_S, OP_NOT_ENT, OP_NOT_FNC,
    OP_IF, OP_IFNOT,
    OP_CALL0, OP_CALL1, OP_CALL2, OP_CALL3, OP_CALL4, OP_CALL5, OP_CALL6, OP_CALL7, OP_CALL8,
    OP_STATE, OP_GOTO, OP_AND, OP_OR, OP_BITAND, OP_BITOR,
};

// The name the statement printer shows ("ADD_F"; the loads show as "INDIRECT"); null for an
// opcode of 66 or more.
const char* PR_OpcodeName(int op);

struct ProgsCallFrame {
    int statement;             // index to resume at
    ProgsFunction* function;   // null for the frame of a top-level call
};

extern ProgsCallFrame pr_call_stack[PR_MAX_STACK_DEPTH];
extern int pr_call_depth;
extern int32_t pr_local_stack[PR_LOCAL_STACK_SIZE];
extern int pr_locals_used;
extern ProgsFunction* pr_current_function;
extern int pr_current_statement;
// Parameters of the built-in call being made (for built-ins with variable arguments).
extern int pr_argument_count;
// Print every statement while set; cleared by every PR_ExecuteProgram.
extern int pr_trace_flag;

// A built-in reads its parameters from the parameter words and writes its result to the
// return words (the PR_Parm* and PR_Return* helpers below).
using BuiltinFunction = void (*)();
extern BuiltinFunction pr_builtintable[PR_MAX_BUILTINS];
// Puts fn into slot number (0 <= number < PR_MAX_BUILTINS; anything else is ignored). An empty
// slot is a run error when the program calls it.
void PR_RegisterBuiltin(int number, BuiltinFunction fn);
// Empties every slot.
void PR_ClearBuiltins();

// Runs function `function` (an index into the function table) and returns when it returns.
void PR_ExecuteProgram(int function);
// Function entry and exit: the statement index before the function's first statement, and the
// statement index to resume at.
int PR_PushCallFrame(ProgsFunction* function);
int PR_PopCallFrame();
// The run-time error: prints the statement, the stack and the message, resets the call stack
// and the locals, and ends the game (Host_Error "Program error"). Never returns.
[[noreturn]] void PR_ProgramError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void PR_PrintStatement(const ProgsStatement* statement);
void PR_PrintStackTrace();
// The console command "profile".
void PR_Profile_f();
// Empties the call stack and the locals stack (a new program, or after an error).
void PR_ResetExecution();
// Called by the loader once a program is decoded: builds the interpreter's own records of the
// statements (the code that runs each, its straight-run length, the pairs run as one; bad
// opcodes and bad branches marked, a stop after the last statement) and each function's call
// data, and empties the stacks. Call it again after changing pr_statements or pr_functions.
void PR_PrepareExecution(const ProgsHeader* header);

// --- Parameters and results of built-ins ----------------------------------------------------
// Parameter n (0..7) as each type; PR_ParmEdict and PR_ParmString check the value (run error
// when it is not an edict in use or not a string inside the engine's memory).
float PR_ParmFloat(int n);
int32_t PR_ParmInt(int n);
Vector3 PR_ParmVector(int n);
Edict* PR_ParmEdict(int n);
const char* PR_ParmString(int n);
void PR_ReturnFloat(float value);
void PR_ReturnInt(int32_t value);
void PR_ReturnVector(const Vector3& value);
void PR_ReturnEdict(const Edict* edict);
// A string offset (PR_StringOffset, PR_EngineString ...).
void PR_ReturnString(int32_t offset);

