#pragma once
// Numbers as the user reads and types them in the setup pages: the
// general format with the decimal separator of the user's settings, and
// typed numbers whose "." or "," both stand for the decimal separator.

#include <QString>

namespace keld {

// The shortest text of at most digits significant digits (an exponent with
// at least exponentDigits digits when one is needed), with the user's
// decimal separator; "NAN", "INF" and "-INF" for the values without digits.
QString UserNumber(double value, int digits, int exponentDigits = 1);
// Every "." and "," of text as the user's decimal separator.
QString ChangeComma(const QString& text);
// The finite number a typed text stands for (blanks around it allowed);
// false, value untouched, for any other text.
bool ReadUserNumber(const QString& text, double& value);

}  // namespace keld
