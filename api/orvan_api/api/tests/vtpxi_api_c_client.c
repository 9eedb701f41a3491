/*
 * The public header as a C client uses it: it compiles as ISO C11 without
 * extensions (the build treats every diagnostic as an error), its constants
 * are constant expressions, its text inputs take const strings, and the
 * library answers with the codes the constants name. The library is not
 * started.
 */
#include "vtpxi_api.h"

#include <stdio.h>
#include <string.h>

_Static_assert(VTPXI_CMD_OPEN_BOARD == 1 && VTPXI_CMD_BUFFER_FREE_NO_SAMPLE == 39 &&
                   VTPXI_CMD_BOARD_SLOT_NO == 61472,
               "command ids");
_Static_assert(VTPXI_ERR_NONE == 0 && VTPXI_ERR_BOARD_NOT_OPEN == 261 &&
                   VTPXI_WARNING_LAST_CONFIG_NOT_FOUND == -400000 && VTPXI_ERROR_BUFFER_TOO_SMALL == 230001,
               "result codes");
_Static_assert(VTPXI_API_VERSION ==
                   VTPXI_API_VERSION_MAJOR * 10000 + VTPXI_API_VERSION_MINOR * 100 + VTPXI_API_VERSION_PATCH,
               "combined version");
#if VTPXI_API_VERSION_MAJOR < 1
#error "the version macros are usable by the preprocessor"
#endif

static int failures = 0;

static void expect_code(const char* what, int got, int expected)
{
    if (got != expected) {
        fprintf(stderr, "%s: %d, expected %d\n", what, got, expected);
        ++failures;
    }
}

/* The text of a code starts with the name of its constant without "VTPXI_". */
static void expect_text(int code, const char* name)
{
    const char* text = VantErrorConstantToString(code);
    const size_t length = strlen(name);
    if (!text || strncmp(text, name, length) != 0 || text[length] != ' ') {
        fprintf(stderr, "text of %d: %s, expected %s (...)\n", code, text ? text : "(null)", name);
        ++failures;
    }
}

int main(void)
{
    const char* const target = "no/such/target";
    const char* const item = "anything";
    const char* const value = "1";
    char buffer[16] = "";
    int length = -1;
    int out = 4711;

    expect_text(VTPXI_ERR_NONE, "ERR_NONE");
    expect_text(VTPXI_ERR_BOARD_NOT_OPEN, "ERR_BOARD_NOT_OPEN");
    expect_text(VTPXI_WARNING_LAST_CONFIG_NOT_FOUND, "WARNING_LAST_CONFIG_NOT_FOUND");
    expect_text(VTPXI_ERROR_I32_CALLED_INSTEAD_I64, "ERROR_I32_CALLED_INSTEAD_I64");

    /* Not started: no boards. */
    expect_code("reset", VantSetParam_i32(0, VTPXI_CMD_RESET_BOARD, 0), VTPXI_ERR_BOARD_NOT_FOUND);
    expect_code("available samples", VantGetParam_i32(0, VTPXI_CMD_BUFFER_AVAIL_NO_SAMPLE, &out),
                VTPXI_ERR_BOARD_NOT_FOUND);
    expect_code("output untouched", out, 4711);

    /* Const texts in, the caller's buffer out. */
    expect_code("set str", VantSetParamStruct_str(target, item, value), VTPXI_ERR_TARGET_UNKNOWN);
    expect_code("set xml", VantSetParamXML_str(target, item, value) > 0, 1);
    expect_code("get xml", VantGetParamXML_str(target, item, buffer, 0), VTPXI_ERROR_BUFFER_TOO_SMALL);
    expect_code("get str", VantGetParamStruct_str(target, item, buffer, sizeof buffer), VTPXI_ERR_TARGET_UNKNOWN);
    expect_code("get len", VantGetParamStruct_strLEN(target, item, &length), VTPXI_ERR_TARGET_UNKNOWN);
    expect_code("length of a refused answer", length, 0);

    expect_code("deinit", VantDriverDeInit(), VTPXI_ERR_NONE);
    return failures == 0 ? 0 : 1;
}
