/*
 * Answers with the separator set for this module, otherwise with the C library's, read afresh on
 * each call.
 */
#include "platform/locale.h"

#include <atomic>
#include <clocale>

namespace platform::locale {

namespace {
std::atomic<char> chosen{'\0'};
}

char decimalSeparator()
{
    if (const char set = chosen.load())
        return set;
    const std::lconv* conventions = std::localeconv();
    // Takes just the first byte of the string, and '.' when there is none.
    return conventions && conventions->decimal_point && conventions->decimal_point[0] ? conventions->decimal_point[0]
                                                                                      : '.';
}

void setDecimalSeparator(char separator) { chosen.store(separator); }

}  // namespace platform::locale
