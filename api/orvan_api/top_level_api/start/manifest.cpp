/*
 * Gathers build data, the library's path, the attached process, the driver version and the logging
 * settings into one XML document and keeps it as a file in the log folder. The values come through
 * a table of callables, so the builder itself touches neither the device nor the configuration;
 * the default table connects it to the running library. The document is completed in memory before
 * the disk is touched, so a source that throws leaves an earlier file as it was. The driver
 * version depends on the shared simulation switch and board 0's record.
 */
#include "manifest.h"

#include "FilePaths.h"
#include "XMLBase.h"

#include "ApiConfig.h"
#include "ApiStrCommands.h"
#include "logger.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_dev_backend.h"
#include "orvan_dev_transport.h"
#include "orvan_pci_ioctl.h"
#include "source_tag.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

ORVAN_SOURCE_TAG();

namespace orvan_version {

namespace {

// An empty value leaves the element empty.
void AppendText(pugi::xml_node parent, const char* name, const std::string& value)
{
    // The element is appended before the value is looked at, so a reader finds it even when there
    // is nothing to report.
    pugi::xml_node element = parent.append_child(name);
    if (!value.empty())
        element.text().set(value.c_str());
}

// Collects what a document writes.
class TextWriter : public pugi::xml_writer {
public:
    // pugixml may deliver one document in several pieces, so each call appends.
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    std::string text;
};

// True when path is a regular file that holds exactly text.
bool FileHolds(const std::string& path, const std::string& text)
{
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as different even if its
    // target matches. The size test spares the read: for a text of 900 bytes, a file of 901 is
    // rejected unopened.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec)) ||
        std::filesystem::file_size(path, ec) != text.size() || ec)
        return false;
    std::ifstream file(path, std::ios::binary);
    std::string content(text.size(), '\0');
    // The peek catches a file that grew after its size was taken.
    return file.read(content.data(), static_cast<std::streamsize>(content.size())) &&
           file.peek() == std::ifstream::traits_type::eof() && content == text;
}

// Stores the document in the log-file folder: written beside and renamed,
// so that a reader never sees half a file. A file that already holds the
// same text is left as it is.
void StoreManifest(const pugi::xml_document& document)
{
    std::string folder;
    if (GetLogFilesFolder(folder) != 0)
        return;
    const std::string path = (std::filesystem::path(folder) / kManifestFileName).string();
    // Written as SaveXML writes it.
    TextWriter text;
    document.save(text, "\t", pugi::format_default, pugi::encoding_auto);
    // The comparison works only while the text above has the same indent, format and encoding as
    // SaveXML's output; if they differed, the file would be rewritten on every run.
    if (FileHolds(path, text.text))
        return;
    SaveXML(document, path);
}

} // namespace

std::optional<std::string> LibraryModuleFileName()
{
    char path[4096];
    // Failure gives no value rather than an empty one, and the manifest then has no DllPath
    // element at all.
    if (!GetApiModuleFileName(path, sizeof path))
        return std::nullopt;
    return std::string(path);
}

// Empty while simulating or for an invalid handle. When the driver refuses the request, the
// system's error text is returned in place of a version, so a non-empty answer is not always a
// version.
std::string GetSysDriverVersionOf(uint32_t handle)
{
    if (SimulationActive)
        return std::string();
    char error[256];
    if (!IsValidDeviceHandle(handle)) {
        std::fprintf(stderr, "Cannot open device #0: %s\n", PciFormatLastError(error, sizeof error));
        return std::string();
    }
    char text[128] = {};
    // Cleared so that an error left by some earlier call is not reported as this request's; if it
    // is still 0 afterwards, EIO supplies the text.
    errno = 0;
    if (PciGetDriverApiVersion(handle, text, sizeof text) != ApiSuccess) {
        // A request the driver refused leaves no system error: its failure
        // is the device's input/output error.
        const std::string message = std::strerror(errno != 0 ? errno : EIO);
        std::fprintf(stderr, "Cannot retrieve kernel version info from device #0: %s\n", message.c_str());
        return message;
    }
    return text;
}

std::string GetSysDriverVersion()
{
    // Tested here as well, before a device could be opened below.
    if (SimulationActive)
        return std::string();
    // Board 0's own handle when it is open; device 0 opened for the purpose
    // otherwise.
    if (BoardCount > 0 && BoardProps[0].open && DevActiveBackend().usesDeviceFiles &&
        IsValidDeviceHandle(BoardProps[0].handle))
        return GetSysDriverVersionOf(BoardProps[0].handle);
    const uint32_t handle = PciOpenDevice(0);
    if (!IsValidDeviceHandle(handle))
        return std::string();
    std::string text = GetSysDriverVersionOf(handle);
    // Only the handle opened here is closed; board 0's own handle, used above, stays open for its
    // owner.
    PciCloseDevice(handle);
    return text;
}

VersionManifestSources DefaultManifestSources()
{
    VersionManifestSources sources;
    sources.build = &GetBuildInformation();
    sources.dllPath = [] { return LibraryModuleFileName(); };
    sources.attachedProcess = [] { return orvan_log::ProcessExecutablePath(); };
    sources.sysDriverVersion = [] { return GetSysDriverVersion(); };
    sources.apiItem = [](const std::string& item) {
        std::string answer;
        // The result code is not examined: an item that leaves the answer untouched yields an
        // empty element.
        nested::GetParamStruct_str("Driver/Api", item, answer);
        return answer;
    };
    sources.simulatedMode = []() -> std::optional<std::string> {
        // A missing store and a missing entry both give no value, which ends as an empty
        // SimulatedMode element.
        if (!OrvanConfig::Exists())
            return std::nullopt;
        const OrvanConfig::Entry* entry = OrvanConfig::Instance().find(config_keys::SimulationMode);
        if (!entry)
            return std::nullopt;
        return entry->value;
    };
    return sources;
}

void BuildVersionManifest()
{
    BuildVersionManifest(DefaultManifestSources());
}

// Each callable may be unset: its element is then written empty, except DllPath, which is left
// out. A null build pointer falls back to the library's own build information.
void BuildVersionManifest(const VersionManifestSources& sources)
{
    pugi::xml_document document;
    try {
        const BuildInformation& build = sources.build ? *sources.build : GetBuildInformation();
        pugi::xml_node manifest = document.append_child("Manifest");
        AppendText(manifest, "VersionFullVersion", build.fullVersion);
        AppendText(manifest, "VersionSVNRevision", build.revision);
        AppendText(manifest, "VersionSVNDate", build.revisionDate);
        AppendText(manifest, "VersionIsClean", build.localChanges);
        AppendText(manifest, "VersionBuildDate", build.buildDate);
        AppendText(manifest, "VersionBuildTime", build.buildTime);
        AppendText(manifest, "VersionConfig", build.configuration);
        AppendText(manifest, "VersionBuildPC", build.buildHost);
        AppendText(manifest, "VersionBuildUser", build.buildUser);
        if (sources.dllPath) {
            if (const std::optional<std::string> path = sources.dllPath())
                AppendText(manifest, "DllPath", *path);
        }
        AppendText(manifest, "AttachedProcess", sources.attachedProcess ? sources.attachedProcess() : "");
        AppendText(manifest, "SysDriverVersion", sources.sysDriverVersion ? sources.sysDriverVersion() : "");
        pugi::xml_node configuration = manifest.append_child("DllConfiguration");
        const struct {
            const char* element;
            const char* item;
        } items[] = {
            {"LogLevel", "Loglevel"},
            {"LogAppend", "LogAppend"},
            {"LogFile", "LogFileLocation"},
            {"CmdLogFile", "CmdLogFileLocation"},
            {"LogType", "LogType"},
        };
        // Element and item names differ, so both are listed: LogFile, for example, takes its text
        // from the item LogFileLocation.
        for (const auto& entry : items)
            AppendText(configuration, entry.element, sources.apiItem ? sources.apiItem(entry.item) : "");
        const std::optional<std::string> mode = sources.simulatedMode ? sources.simulatedMode() : std::nullopt;
        AppendText(configuration, "SimulatedMode", mode.value_or(""));
    } catch (...) {
        // A partly built document is dropped here and never stored.
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "VersionManifest", "", "Unknown Error");
        return;
    }
    try {
        StoreManifest(document);
    } catch (...) {
        // A file that cannot be written is not reported.
    }
}

} // namespace orvan_version
