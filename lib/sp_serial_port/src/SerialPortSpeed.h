#pragma once
// Rates without a POSIX speed constant, set through the kernel's termios2
// (its own translation unit: its header clashes with <termios.h>).

namespace sp::detail {

// Sets input and output speed of fd to rate baud; 0 or an errno value.
int setCustomSpeed(int fd, int rate);
// The output speed of fd in baud, or -1 (errno set).
int readSpeed(int fd);

} // namespace sp::detail
