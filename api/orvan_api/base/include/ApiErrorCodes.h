#pragma once
// Result codes of the device API and their texts: 0 success, positive an
// error, negative a warning.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

enum ApiErrorCodes : int32_t {
#define ORVAN_RESULT(name, value) name = (value),
#include "ApiErrorCodes.def"
#undef ORVAN_RESULT
};

// Number of named result codes.
extern const int kApiErrorCodeCount;

// Constant text of a result code, "ERROR_NOT_KNOWN" for a code without an
// entry. Never null; the pointer stays valid while the library is loaded.
const char* ErrorConstantToString(int32_t code);

inline bool IsError(int32_t code) { return code > 0; }
inline bool IsWarning(int32_t code) { return code < 0; }

// The rules by which a sequence of steps merges their result codes into a
// running result (earlier: the running result, later: the step's code).

// Later error wins; a later warning replaces only success.
int32_t CombineResults(int32_t earlier, int32_t later);

// First error wins; the first warning stands.
int32_t CombineResultsKeepFirstError(int32_t earlier, int32_t later);

// Errors stick: the first error wins; before it, every later warning
// replaces the running result.
int32_t CombineResultsErrorsStick(int32_t earlier, int32_t later);

// Every later code that is not 0 replaces the running result.
int32_t CombineResultsLastNonZero(int32_t earlier, int32_t later);

// Only a later error replaces the running result.
int32_t CombineResultsLaterError(int32_t earlier, int32_t later);

// Writes the list as "1;5;12;" into out (replacing its content); returns 0.
int32_t IntListToString(const std::vector<int32_t>& list, std::string& out);

// Parses a ';'-separated list of integers 0 <= value < limit into out.
// 0 on success; 100007 (out unchanged) for a bad piece; 100010 for no text.
int32_t StringToIntList(std::vector<int32_t>& out, int32_t limit, const char* text);

// Runs body and answers its result; any exception becomes ERR_INTERNAL_ERROR.
// Frames whose own bookkeeping (logging, tracing) must never throw out of the
// library use it.
template <class Body>
int32_t GuardedCall(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return ERR_INTERNAL_ERROR;
    }
}
