// The one door to the regular-expression engine (libregexp, libunicode and cutils of QuickJS):
// compile a pattern into a record, run it over UTF-16 text, free what was made. Patterns and
// subjects come from pages and the network, so every road through the engine is bounded:
//  - compiling checks the thread's remaining stack, so a pattern nested too deeply is an illegal
//    pattern instead of a stack overflow;
//  - the engine's memory (the compiled program and the backtracking stack) grows only up to a
//    budget (`qjs_re_set_memory_limit`);
//  - each match attempt runs under a time limit (`qjs_re_set_time_limit`): a watchdog thread
//    signals a thread whose attempt overran and the attempt is abandoned inside this layer, which
//    frees what the engine held. The engine has no step hook, so this costs an attempt nothing
//    but two stores.
//
// Positions are UTF-16 code units of the subject as the script counts them. The subject and the
// pattern are given with their lengths: U+0000 is an ordinary character.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Flag bits, the engine's own values. The letter d has no bit.
enum {
    QJS_RE_GLOBAL = 1,
    QJS_RE_IGNORECASE = 2,
    QJS_RE_MULTILINE = 4,
    QJS_RE_DOTALL = 8,
    QJS_RE_UNICODE = 16,
    QJS_RE_STICKY = 32,
};

// `matched` of an attempt the bounds stopped (besides 1 match, 0 no match, -1 a failure).
enum {
    QJS_RE_FAILED = -1,
    QJS_RE_OUT_OF_TIME = -2,
    QJS_RE_OUT_OF_MEMORY = -3,
};

struct qjs_re_starts;

// A compiled pattern; never changed after creation, so threads may share it.
typedef struct qjs_re {
    uint8_t* bytecode; // the engine's program; owned
    int32_t bytecode_len;
    int32_t flags; // the caller's bits with the forced unicode bit; g and y stay here
    int32_t aux; // 16 at creation; nothing reads it
    int32_t capture_count; // groups including group 0
    char* pattern; // a NUL-terminated UTF-8 copy of the pattern (U+0000 kept as a 0 byte); owned
    // Where a match can begin, when the program says so (every match starts with one of a few
    // code units and none is empty): attempts skip the other positions with a plain scan and run
    // the program anchored at each candidate. Owned; nothing when every position must be tried.
    struct qjs_re_starts* starts;
} qjs_re;

#define QJS_RE_INLINE_GROUPS 16

// One attempt's outcome; the caller owns the record, `qjs_re_exec` fills it.
typedef struct qjs_re_exec_result {
    int32_t matched; // 1 match, 0 no match, negative a failure (see above)
    int32_t group_count; // entries of `ranges`; 0 unless matched is 1
    int32_t* ranges; // group_count pairs (start, end), (-1, -1) for a group that took no part
    int32_t next_last_index; // where a following search continues
    int32_t inline_ranges[2 * QJS_RE_INLINE_GROUPS]; // `ranges` for patterns with few groups
} qjs_re_exec_result;

// A new compiled pattern, or nothing with a newly allocated error text in *error_out (when given;
// the caller frees it). A backslash followed by u anywhere in the pattern turns on the unicode bit;
// only i, m, s and u reach the engine (mask 0x1E), so g and y never anchor the program.
qjs_re* qjs_re_create(const uint16_t* pattern, size_t length, int32_t flags, char** error_out);

// One attempt over `input` (UTF-16, `length` units, at most INT32_MAX) from `last_index` (raised to
// 0, lowered to `length`). Answers 0 when the result record says what happened, -1 when the call
// cannot run (no record, no text for a non-empty length, no memory for the capture table).
int qjs_re_exec(
    const qjs_re* re, const uint16_t* input, int32_t length, int32_t last_index, qjs_re_exec_result* result);

// The names of groups 1 ... capture_count - 1, each NUL-terminated UTF-8 and empty for a group
// without a name, one after the other; nothing when the pattern names no group.
const char* qjs_re_group_names(const qjs_re* re);

void qjs_re_free(qjs_re* re);
// Frees `ranges` (when not the inline table) and sets it to null.
void qjs_re_free_exec_result(qjs_re_exec_result* result);

// Bounds, process-wide. Time: milliseconds per attempt, 0 for none (default 3000). Memory: bytes
// the engine may hold for one compilation or one attempt (default 256 MiB).
void qjs_re_set_time_limit(int64_t milliseconds);
int64_t qjs_re_time_limit(void);
void qjs_re_set_memory_limit(size_t bytes);
size_t qjs_re_memory_limit(void);

#ifdef __cplusplus
}
#endif
