/*
 * Formats a local time as zero-padded date and time texts; the overload without a time reads the
 * clock and passes it on.
 */
#include "DateTimeStrings.h"

#include <cstdio>

int GetDateTimeStrings(const std::tm& local, std::string& date, std::string& time)
{
    char text[32];
    // tm_mon counts from 0 and tm_year from 1900: 0 and 125 print as 01 and 2025.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    date = text;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    time = text;
    return 0;
}

int GetDateTimeStrings(std::string& date, std::string& time)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return GetDateTimeStrings(local, date, time);
}
