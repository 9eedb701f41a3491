#pragma once
// SPDX-License-Identifier: MIT
// Bounded records of the accesses a simulated board was given.

#include <cstddef>
#include <utility>

namespace simpci {

// The simulated boards record the register writes and bus operations they
// were given, so that tests can read them back. A driver host keeps its
// boards for as long as it runs, and the data path writes on every
// transfer: each record keeps its newest entries only, dropping its older
// half when it reaches the bound.
inline constexpr std::size_t kAccessRecordBound = std::size_t{1} << 16;

template <class Record, class... Args>
void KeepAccess(Record& record, Args&&... args)
{
    if (record.size() >= kAccessRecordBound)
        record.erase(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
    record.emplace_back(std::forward<Args>(args)...);
}

} // namespace simpci
