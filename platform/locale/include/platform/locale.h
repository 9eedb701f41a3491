#pragma once
// The user's number settings as the plug-ins see them: the decimal
// separator that text meant for the user is written with. Settable, so a
// plug-in never changes the process's locale; by default the C library's
// current one (localeconv).

namespace platform::locale {

char decimalSeparator();
// Replaces the separator for this module ('\0': the C library's again).
void setDecimalSeparator(char separator);

}  // namespace platform::locale
