/*
 * Turns numbers into the user's notation and back; writing and reading share Separator(), so text
 * made here reads back under the same setting.
 */
#include "UserNumbers.h"

#include <cmath>

#include "CommonTools/FloatFormat.h"
#include "platform/locale.h"

namespace keld {

namespace {

QChar Separator()
{
    const char separator = platform::locale::decimalSeparator();
    // A zero character from the locale gives the point, keeping NUL out of the text.
    return QChar(separator ? separator : '.');
}

}  // namespace

QString UserNumber(double value, int digits, int exponentDigits)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    QString text = QString::fromStdString(FormatGeneral(value, digits, exponentDigits));
    text.replace('.', Separator());
    return text;
}

QString ChangeComma(const QString& text)
{
    QString changed = text;
    changed.replace('.', Separator());
    // With a comma as separator, "1.5" and "1,5" both end as "1,5".
    changed.replace(',', Separator());
    return changed;
}

bool ReadUserNumber(const QString& text, double& value)
{
    // the user's separator back to the point QString reads
    QString plain = ChangeComma(text.trimmed());
    plain.replace(Separator(), '.');
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    // Written only after both checks, so a failed read keeps the caller's number.
    value = number;
    return true;
}

}  // namespace keld
