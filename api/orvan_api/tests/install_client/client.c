/*
 * A client of the installed device API in plain C: it includes the public
 * header, links libvtpxi_api and checks a few answers of the library, so a
 * header that does not compile as C, a missing export or a library that is
 * not found makes it fail. The install test builds it twice, once with
 * find_package(vtpxi_api) and once with pkg-config.
 */
#include <vtpxi_api.h>

#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect_text(const char* what, const char* text, const char* expected)
{
    if (text == NULL || strcmp(text, expected) != 0) {
        fprintf(stderr, "%s: got \"%s\", expected \"%s\"\n", what, text ? text : "(null)", expected);
        ++failures;
    } else {
        printf("%s: %s\n", what, text);
    }
}

int main(void)
{
    expect_text("code 0", VantErrorConstantToString(0), "ERR_NONE (0)");
    expect_text("code 261", VantErrorConstantToString(261), "ERR_BOARD_NOT_OPEN (0x0105)");
    expect_text("code 12345", VantErrorConstantToString(12345), "ERROR_NOT_KNOWN");

    /* A numeric read without a value pointer is refused, before the driver
     * is started. */
    expect_text("VantGetParam_i32 without a pointer", VantErrorConstantToString(VantGetParam_i32(0, 0, NULL)),
                "ERR_PARAM_INVALID (100007)");
    return failures == 0 ? 0 : 1;
}
