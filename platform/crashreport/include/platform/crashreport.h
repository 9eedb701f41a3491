#pragma once
// The crash reporter of the process: on a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), std::terminate or a failed allocation it
// writes a report folder and lets the program end as it would have.
//
// A report is the folder <report folder>/<UTC yyyyMMdd-HHmmss>-<pid>/ with
// crash.txt (program, version, reason, thread name, what was asked for),
// stacktrace.dump (boost::stacktrace::safe_dump_to) and a copy of each
// attached file that exists at crash time. No memory image is written, so
// none of the process's data lands in a report. Reports are only kept,
// never sent. With kStoreZipArchives each report also gets a ZIP archive
// beside it, <report>.zip, made at the next install (a crash handler must
// not allocate).
//
// The handlers are process-wide. Every call answers 0 on success.

#include <cstdint>

namespace platform::crashreport {

// Install flags.
inline constexpr uint32_t kAllHandlers = 0x1FFF;             // signals, terminate, allocation failure
inline constexpr uint32_t kDontSendReports = 0x8000;         // reports stay in the folder (always so here)
inline constexpr uint32_t kStoreZipArchives = 0x80000;       // a ZIP archive beside each report
inline constexpr uint32_t kInstallInNewThreads = 0x800000;   // always so: signal handlers are process-wide

struct InstallInfo {
    uint32_t size = sizeof(InstallInfo);  // the caller's idea of this record
    const char* applicationName = nullptr;
    const char* applicationVersion = nullptr;
    uint32_t flags = 0;
    uint32_t minidumpType = 0;   // recorded in crash.txt only
    // "%COMMON_DOCUMENTS%" at its start stands for the common documents folder.
    const char* reportFolder = nullptr;
};

// Installs (or, when installed, re-installs with the new record) the
// handlers. Non-zero when the record is unusable or the report folder
// cannot be made or written; LastErrorText then says why.
int Install(const InstallInfo* info);
// The text of the last failure into buffer (at most size bytes with the
// terminating zero); answers the length copied.
int LastErrorText(char* buffer, int size);
// Asks for a screenshot in every report: recorded in crash.txt, not taken
// (no screen is grabbed inside a crash handler).
int AddScreenshot(uint32_t flags, int quality);
// Attaches a file to every report, copied at crash time when it exists
// then. One entry per path: attaching a path again replaces its entry.
int AddFile(const char* path, const char* destinationName, const char* description, uint32_t flags);
// Restores the handlers that were there before and forgets the files.
int Uninstall();

} // namespace platform::crashreport
