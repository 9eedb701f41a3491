#pragma once
// The date and time texts that the library's documents carry (check results,
// calibration and self-test records).

#include <ctime>
#include <string>

// Current local date "DD.MM.YYYY" and time "HH:MM:SS"; 0.
int GetDateTimeStrings(std::string& date, std::string& time);
// The same for a given local time.
int GetDateTimeStrings(const std::tm& local, std::string& date, std::string& time);
