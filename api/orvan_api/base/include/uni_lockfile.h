#pragma once
// Exclusive-access lock file: a file that the holding process keeps open
// and locked, holding the holder's process id as one line ("%10d\n").
// Another process, and another lock object of the same process, is refused
// while it is held. Only the users who may use its folder can open the file:
// its owner, and the folder's group where the group may write the folder
// (mode 0600 or 0660); a file left behind by an earlier holder is taken
// over, and replaced by one of that access when it has wider access and is
// another user's, or when a process that only reads it keeps it locked.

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

    // Why the lock was not taken when no holder keeps it: the file that
    // could not be made, opened or replaced, with its path and the system's
    // reason. Empty when the lock is held or another process holds it.
    virtual std::string Problem() const = 0;

    // Gives the lock up and removes the file; nothing when not held.
    virtual void Release() = 0;

    // Destruction does not release: a held lock stays held (its file stays
    // open) until Release or the end of the process.
    virtual ~LockFile() = default;
};

} // namespace uni
