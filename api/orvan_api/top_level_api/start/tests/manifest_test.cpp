/*
 * Builds the version manifest from fixed sources, reads the XML back with pugixml and compares
 * elements, texts and order; further tests cover replacing the file, a source that throws, and the
 * sources the library uses by default. Two more groups check the formatting of the full version
 * number and the request for the kernel driver's version. That request goes to a recording
 * transport, which answers in place of a device and keeps a list of what was opened and asked.
 * Tests that change the simulation flag, the environment or the configuration save the earlier
 * state first and put it back.
 */
#include "manifest.h"

#include "../../../log/tests/log_test_folder.h"

#include "ApiConfig.h"
#include "ApiStrCalls.h"
#include "ApiStrCommands.h"
#include "logger.h"
#include "orvan_board_prop.h"
#include "orvan_build_info.h"
#include "../../../tests/unit_support/recording_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

using orvan_version::VersionManifestSources;

namespace {

// The second date, the "C" and the two-line comment appear in no expected row below, so a manifest
// that picked up a wrong field would not match.
const orvan_version::BuildInformation kBuild = {
    "2.5.48441.00", "48441", "2018-11-29 09:10", "2018-11-29 09:12", "", "C", "comment\nof two lines",
    "Nov 29 2018", "09:14:02", "Release", "builder", "someone",
};

// Sources with known answers; a test replaces single members to vary one thing. The struct holds
// only a pointer to kBuild, which works because kBuild lives as long as the program.
VersionManifestSources FixedSources()
{
    VersionManifestSources sources;
    sources.build = &kBuild;
    sources.dllPath = [] { return std::optional<std::string>("/opt/lib/libvtpxi_api.so"); };
    sources.attachedProcess = [] { return std::string("/usr/bin/client"); };
    sources.sysDriverVersion = [] { return std::string(); };
    // Echoes the item's name, so the text in the manifest shows which item was asked for: the
    // element LogFile has to read "answer of LogFileLocation".
    sources.apiItem = [](const std::string& item) { return "answer of " + item; };
    sources.simulatedMode = [] { return std::optional<std::string>("SIMMODE_FORCE"); };
    return sources;
}

// (name, text, has children) of every element below the node, in order.
std::vector<std::tuple<std::string, std::string, bool>> Children(pugi::xml_node node)
{
    // The third value separates cases that look alike by text. SysDriverVersion is ("", false), an
    // element with nothing in it, while DllConfiguration is ("", true): it has child elements but
    // no text of its own.
    std::vector<std::tuple<std::string, std::string, bool>> children;
    for (pugi::xml_node child : node.children())
        children.emplace_back(child.name(), child.text().get(), child.first_child() != nullptr);
    return children;
}

} // namespace

class ManifestTest : public LogFolderTest {
protected:
    // Parses the file afresh on each call, so a test sees what is on disk now. It uses EXPECT
    // because ASSERT needs a function that returns void; after a failed parse the tests' own
    // checks fail on the missing elements.
    pugi::xml_document Load()
    {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_file((logFolder / "API.DLL.Manifest.XML").c_str());
        EXPECT_TRUE(result) << result.description();
        return document;
    }
};

TEST_F(ManifestTest, ElementsInOrderWithTheirTexts)
{
    orvan_version::BuildVersionManifest(FixedSources());
    // The manifest must be the only file in the folder, so a temporary file left behind would fail
    // here.
    EXPECT_EQ(LogFiles(), std::vector<std::string>{"API.DLL.Manifest.XML"});
    pugi::xml_document document = Load();
    // With its default options pugixml drops an XML declaration, comments and text of white space
    // only, so this counts the root element alone.
    ASSERT_EQ(std::distance(document.children().begin(), document.children().end()), 1);
    const pugi::xml_node manifest = document.child("Manifest");
    using Row = std::tuple<std::string, std::string, bool>;
    const std::vector<Row> expected = {
        {"VersionFullVersion", "2.5.48441.00", true},
        {"VersionSVNRevision", "48441", true},
        {"VersionSVNDate", "2018-11-29 09:10", true},
        {"VersionIsClean", "", false},
        {"VersionBuildDate", "Nov 29 2018", true},
        {"VersionBuildTime", "09:14:02", true},
        {"VersionConfig", "Release", true},
        {"VersionBuildPC", "builder", true},
        {"VersionBuildUser", "someone", true},
        {"DllPath", "/opt/lib/libvtpxi_api.so", true},
        {"AttachedProcess", "/usr/bin/client", true},
        {"SysDriverVersion", "", false},
        {"DllConfiguration", "", true},
    };
    EXPECT_EQ(Children(manifest), expected);
    // Some elements have another name than the item they come from, such as CmdLogFile for
    // CmdLogFileLocation. SimulatedMode does not go through apiItem but has its own source.
    const std::vector<Row> configuration = {
        {"LogLevel", "answer of Loglevel", true},
        {"LogAppend", "answer of LogAppend", true},
        {"LogFile", "answer of LogFileLocation", true},
        {"CmdLogFile", "answer of CmdLogFileLocation", true},
        {"LogType", "answer of LogType", true},
        {"SimulatedMode", "SIMMODE_FORCE", true},
    };
    EXPECT_EQ(Children(manifest.child("DllConfiguration")), configuration);
}

// The two optional sources behave differently without a value: DllPath disappears from the
// manifest, while SimulatedMode stays as an empty element.
TEST_F(ManifestTest, MissingModulePathAndUnsetModeAndARebuildReplacesTheFile)
{
    orvan_version::BuildVersionManifest(FixedSources());
    VersionManifestSources sources = FixedSources();
    sources.dllPath = [] { return std::optional<std::string>(); };
    sources.simulatedMode = [] { return std::optional<std::string>(); };
    // A changed process name tells the second manifest from the first, so the checks cannot pass
    // on the earlier file.
    sources.attachedProcess = [] { return std::string("/usr/bin/other"); };
    orvan_version::BuildVersionManifest(sources);
    pugi::xml_document document = Load();
    const pugi::xml_node manifest = document.child("Manifest");
    EXPECT_FALSE(manifest.child("DllPath"));
    // The neighbour check proves that nothing, not even an empty element, stands where DllPath
    // would be.
    EXPECT_EQ(std::string(manifest.child("VersionBuildUser").next_sibling().name()), "AttachedProcess");
    EXPECT_STREQ(manifest.child("AttachedProcess").text().get(), "/usr/bin/other");
    const pugi::xml_node mode = manifest.child("DllConfiguration").child("SimulatedMode");
    ASSERT_TRUE(mode);
    EXPECT_FALSE(mode.first_child());
    EXPECT_EQ(LogFiles(), std::vector<std::string>{"API.DLL.Manifest.XML"});
}

// A build that gives the text already on disk leaves the file as it is;
// any other file in its place is replaced by a complete new one.
TEST_F(ManifestTest, TheFileIsReplacedOnlyWhenItsTextDiffers)
{
    namespace fs = std::filesystem;
    const fs::path file = logFolder / "API.DLL.Manifest.XML";
    orvan_version::BuildVersionManifest(FixedSources());
    const std::string text = Read(file);
    ASSERT_FALSE(text.empty());
    std::string changed = text;
    // Flips the lowest bit of one byte in the middle. The length stays the same, so only a
    // comparison of the contents can find the difference.
    changed[changed.size() / 2] ^= 1;

    const struct {
        const char* name;
        std::string onDisk;
        bool asLink;
        bool replaced;
    } cases[] = {
        {"the same text", text, false, false},
        {"one byte differs", changed, false, true},
        {"a longer file", text + " ", false, true},
        {"a shorter file", text.substr(0, text.size() - 1), false, true},
        {"an empty file", "", false, true},
        {"a link to the same text", text, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a manifest, so the file or link made next is a new one.
        fs::remove(file);
        // The link's target lies outside the log folder, otherwise the listing of that folder
        // below would contain it.
        const fs::path target = root / "linked.xml";
        // The stream is a temporary object, closed at the end of this statement, so the text is on
        // disk before the manifest is built.
        std::ofstream(c.asLink ? target : file, std::ios::binary) << c.onDisk;
        if (c.asLink)
            fs::create_symlink(target, file);
        struct stat before {};
        // lstat looks at the link itself. With stat the link case would report the inode of its
        // target, and the check for a regular file would say nothing about the link.
        ASSERT_EQ(lstat(file.c_str(), &before), 0);

        orvan_version::BuildVersionManifest(FixedSources());

        struct stat after {};
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        // Writing into the existing file would keep its inode number. A different number therefore
        // shows that a new file took over the name, and the same number that the old file was
        // kept.
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_EQ(Read(file), text);
        if (c.asLink) {
            EXPECT_EQ(Read(target), c.onDisk) << "the link's target is not written";
        }
        EXPECT_EQ(LogFiles(), std::vector<std::string>{"API.DLL.Manifest.XML"});
        // Only the link case creates a target; for the others there is nothing to remove, which
        // fs::remove does not treat as an error.
        fs::remove(target);
    }
}

TEST_F(ManifestTest, AFailureWhileBuildingKeepsTheEarlierFileAndWritesOneErrorRecord)
{
    // The log has to be running before the failing build, or there would be no dev.log to read the
    // error record from.
    LogStartup();
    LogSetDevLogFile("dev.log");
    orvan_version::BuildVersionManifest(FixedSources());
    const std::string before = Read(logFolder / "API.DLL.Manifest.XML");
    VersionManifestSources failing = FixedSources();
    // The exception comes from one source while another already gives a changed answer. If any
    // part of the new manifest reached the disk, the comparison with the earlier text would fail.
    failing.apiItem = [](const std::string&) -> std::string { throw std::runtime_error("no answer"); };
    failing.attachedProcess = [] { return std::string("/usr/bin/other"); };
    orvan_version::BuildVersionManifest(failing);
    // Shut down before reading, so that the record is in the file by then.
    LogShutdown();
    EXPECT_EQ(Read(logFolder / "API.DLL.Manifest.XML"), before);
    const std::string log = Read(logFolder / "dev.log");
    // The record carries the fixed text "Unknown Error"; the exception's own "no answer" is not
    // expected in it.
    EXPECT_THAT(log, ::testing::HasSubstr("*E* VersionManifest():\n" + std::string(75, ' ') + "Unknown Error\r\n"));
}

TEST_F(ManifestTest, WhatTheLibraryRunsWith)
{
    // Simulated boards: no driver version and nothing on standard error,
    // also with a device 0 present.
    const std::filesystem::path devices = root / "dev";
    std::filesystem::create_directories(devices);
    std::ofstream(devices / "orvan0") << "";
    setenv("ORVAN_DEVICE_DIR", devices.c_str(), 1);
    const bool simulated = SimulationActive;
    SimulationActive = true;
    // Remembered because Obtain on the next line creates the instance if there is none. Only an
    // instance that this test brought into being is released again.
    const bool configExisted = OrvanConfig::Exists();
    OrvanConfig::Obtain().setValue(config_keys::SimulationMode, "SIMMODE_FORCE");

    // Standard error is captured around the build alone, so the check for silence covers nothing
    // but the default sources.
    testing::internal::CaptureStderr();
    orvan_version::BuildVersionManifest();
    const std::string errors = testing::internal::GetCapturedStderr();
    // The flag and the environment are put back before the first ASSERT, which could leave the
    // test early.
    SimulationActive = simulated;
    unsetenv("ORVAN_DEVICE_DIR");
    if (!configExisted)
        OrvanConfig::ReleaseInstance();

    EXPECT_EQ(errors, "");
    pugi::xml_document document = Load();
    const pugi::xml_node manifest = document.child("Manifest");
    const orvan_version::BuildInformation& build = orvan_version::GetBuildInformation();
    EXPECT_STREQ(manifest.child("VersionFullVersion").text().get(), build.fullVersion);
    EXPECT_STREQ(manifest.child("VersionSVNRevision").text().get(), build.revision);
    EXPECT_STREQ(manifest.child("VersionConfig").text().get(), build.configuration);
    // Linked into this program, the library's module file is the program's.
    EXPECT_EQ(manifest.child("DllPath").text().get(), orvan_log::ProcessExecutablePath());
    EXPECT_EQ(manifest.child("AttachedProcess").text().get(), orvan_log::ProcessExecutablePath());
    // The element must exist and be empty: under simulation the driver version is written as an
    // empty text, not left out.
    ASSERT_TRUE(manifest.child("SysDriverVersion"));
    EXPECT_FALSE(manifest.child("SysDriverVersion").first_child());
    const pugi::xml_node configuration = manifest.child("DllConfiguration");
    // The same items are asked again through the string interface. No log setting changes in
    // between, so the answers must equal what the manifest recorded.
    for (const auto& [element, item] : std::vector<std::pair<const char*, const char*>>{
             {"LogLevel", "Loglevel"}, {"LogType", "LogType"}, {"CmdLogFile", "CmdLogFileLocation"}}) {
        std::string answer;
        InternalGetParamStruct_str("Driver/Api", item, answer);
        EXPECT_EQ(configuration.child(element).text().get(), answer) << element;
    }
    EXPECT_STREQ(configuration.child("SimulatedMode").text().get(), "SIMMODE_FORCE");
}

TEST(BuildInformationTest, FullVersionHasFourNumbersAndTwoLastDigits)
{
    const struct {
        const char* version;
        const char* full;
    } cases[] = {
        {"1.0.0", "1.0.0.00"}, {"2.5.48441.0", "2.5.48441.00"}, {"3.1.2.17", "3.1.2.17"}, {"4", "4.0.0.00"},
        {"", "0.0.0.00"},      {"1.x.3", "1.0.3.00"},
    };
    for (const auto& c : cases) {
        char out[48];
        orvan_version::FormatFullVersion(c.version, out, sizeof out);
        EXPECT_STREQ(out, c.full) << c.version;
    }
    const orvan_version::BuildInformation& build = orvan_version::GetBuildInformation();
    char full[48];
    // The library's own full version has to be the formatted form of ORVAN_VERSION, so both go
    // through the same function.
    orvan_version::FormatFullVersion(ORVAN_VERSION, full, sizeof full);
    EXPECT_STREQ(build.fullVersion, full);
    EXPECT_STREQ(build.revision, ORVAN_GIT_REVISION);
    EXPECT_STREQ(build.buildDate, __DATE__);
    // The mark is a single character, which the version texts put between square brackets.
    EXPECT_EQ(std::strlen(build.stateMark), 1u);
}

// The driver's version text comes from its version request over the
// transport, on device 0 opened for the purpose and closed again.
TEST(SysDriverVersionTest, TheDriverIsAskedThroughTheTransport)
{
    // One way the request can go, with the text to be returned and the end of what appears on
    // standard error. Without a device 0 no request is made, so that case needs no reply.
    const struct Case {
        const char* name;
        bool opens;
        // The driver's answer: false fails the request like a refused system call.
        std::function<bool(uint32_t, orvan_ioctl_packet&)> reply;
        const char* version;
        const char* stderrText;
    } cases[] = {
        {"answered",
         true,
         [](uint32_t, orvan_ioctl_packet& packet) {
             std::strcpy(packet.data.string.text, "1.0.77.00");
             packet.status = ApiSuccess;
             return true;
         },
         "1.0.77.00", ""},
        {"refused by the driver", true,
         [](uint32_t, orvan_ioctl_packet& packet) {
             // Here the call itself succeeds and the refusal is only in the packet's status. The
             // expected text is the same as for a call that fails.
             packet.status = ApiFailed;
             return true;
         },
         "Input/output error", "Cannot retrieve kernel version info from device #0: Input/output error\n"},
        {"request fails", true, [](uint32_t, orvan_ioctl_packet&) { return false; }, "Input/output error",
         "Cannot retrieve kernel version info from device #0: Input/output error\n"},
        {"no device 0", false, nullptr, "", ""},
    };
    const bool simulated = SimulationActive;
    // The driver is asked only while simulation is off; the earlier flag is restored at the end of
    // the test.
    SimulationActive = false;
    for (const Case& c : cases) {
        // A new transport for each case, made before the refusal and the reply are set on it.
        RecordingTransport transport(1);
        if (!c.opens)
            RecordingTransport::RefuseOpen(0);
        RecordingTransport::Reply(c.reply);
        testing::internal::CaptureStderr();
        const std::string version = orvan_version::GetSysDriverVersion();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(version, c.version) << c.name;
        // A failed request also has its "ioctl ..." line before this one.
        if (*c.stderrText)
            EXPECT_THAT(errors, testing::EndsWith(c.stderrText)) << c.name;
        else
            EXPECT_EQ(errors, "") << c.name;
        // Checked for the failing requests too: the handle must not stay open when the driver
        // gives no version.
        EXPECT_TRUE(RecordingTransport::OpenHandles().empty()) << c.name << ": device 0 is closed again";
        if (c.opens) {
            ASSERT_EQ(RecordingTransport::Requests().size(), 1u) << c.name;
            // Exactly one request with the version code, so neither a retry nor another query goes
            // unnoticed.
            EXPECT_EQ(RecordingTransport::Requests()[0].code, uint32_t{ORVAN_GET_VERSION_INFO_API_VERSION}) << c.name;
        } else {
            EXPECT_TRUE(RecordingTransport::Requests().empty()) << c.name;
        }
    }
    // With simulation on, the empty version alone would not show that the driver was left alone,
    // so the test also checks that no device was opened.
    SimulationActive = true;
    RecordingTransport transport(1);
    EXPECT_EQ(orvan_version::GetSysDriverVersion(), "") << "simulated boards ask no driver";
    EXPECT_TRUE(RecordingTransport::Opened().empty());
    SimulationActive = simulated;
}
