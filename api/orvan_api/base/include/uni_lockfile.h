#pragma once
// Exclusive-access lock file: a file that the holding process keeps open
// and locked, holding the holder's process id as one line ("%10d\n").
// Another process, and another lock object of the same process, is refused
// while it is held.

#include "uni_noncopyable.h"

#include <memory>
#include <string>

namespace uni {

class LockFile : public NonCopyable {
public:
    // Tries to take the lock "_<name>.lock_file" in folder (joined with "/"
    // unless folder already ends in one; an empty folder means the current
    // directory). Never fails: ask IsLocked whether the lock was taken.
    static std::shared_ptr<LockFile> Create(const std::string& folder, const std::string& name);

    // True while this object holds the lock.
    virtual bool IsLocked() const = 0;

    // True when the file already held content when the lock was taken: an
    // earlier holder ended without releasing it. Meaningful while locked.
    virtual bool WasStale() const = 0;

    // Gives the lock up and removes the file; nothing when not held.
    virtual void Release() = 0;

    // Destruction does not release: a held lock stays held (its file stays
    // open) until Release or the end of the process.
    virtual ~LockFile() = default;
};

} // namespace uni
