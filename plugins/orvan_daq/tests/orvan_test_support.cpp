#include "orvan_test_support.h"

#include "DaqLoggerLow.h"
#include "OrvanChassis.h"
#include "VantPxiNet_Load.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"

namespace orvan_test {

std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(ORVAN_DAQ_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Answer(const std::string& target, const std::string& item, const std::string& value, int result)
{
    return "<Answer target=\"" + target + "\" item=\"" + item + "\" value=\"" + Escape(value) + "\" result=\"" +
           std::to_string(result) + "\"/>";
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

void AddUsedBoard(orvan::TBoards& boards, std::vector<std::unique_ptr<orvan::TBoard>>& owned, int n,
                  const std::string& document)
{
    auto board = std::make_unique<orvan::TBoard>();
    board->Target = "BoardID" + std::to_string(n);
    board->BoardID = static_cast<uint8_t>(n);
    TXMLSetup doc(TXMLSetup::Lenient);
    doc.LoadFromString(document);
    ASSERT_TRUE(board->ReadProperties(doc));
    boards.Add(board.get());
    boards.AddUsed(board.get());
    owned.push_back(std::move(board));
}

void SelectMode(orvan::TAIProps& ai, const std::string& mode)
{
    for (int32_t i = 0; i < ai.ModeCount(); ++i)
        if (ai.Mode(i)->Name == mode)
            ai.SelectMode(i);
    ASSERT_EQ(ai.Mode(-1)->Name, mode);
}

namespace {

// The process's own temporary folder, read before the first case points
// TMPDIR into its private folder: every case makes its folder there, so
// cases run one after another in one process (not only under ctest).
const std::filesystem::path& BaseTemporaryFolder()
{
    static const std::filesystem::path base = std::filesystem::temp_directory_path();
    return base;
}

}  // namespace

void OrvanTest::SetUp()
{
    std::string pattern = (BaseTemporaryFolder() / "orvan_daq_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/docs");
    std::filesystem::create_directories(root_ + "/tmp");
    setenv("ORVAN_COMMON_DOCUMENTS", (root_ + "/docs").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    log_ = root_ + "/calls.log";
    setenv("ORVAN_NETAPI_LOG", log_.c_str(), 1);
    setenv("ORVAN_NETAPI_PATH", NETAPI_FAKE, 1);
    unsetenv("ORVAN_NETAPI_SCENARIO");
}

void OrvanTest::TearDown()
{
    unsetenv("ORVAN_NETAPI_SCENARIO");
    unsetenv("ORVAN_NETAPI_LOG");
    setenv("TMPDIR", BaseTemporaryFolder().c_str(), 1);
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

void OrvanTest::Scenario(const std::string& xml)
{
    static int count = 0;
    const std::string file = root_ + "/scenario" + std::to_string(++count) + ".xml";
    std::ofstream(file) << xml;
    setenv("ORVAN_NETAPI_SCENARIO", file.c_str(), 1);
}

std::string OrvanTest::ReadFile(const std::string& path) const
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> OrvanTest::Calls() const
{
    std::vector<std::vector<std::string>> calls;
    std::istringstream in(ReadFile(log_));
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        calls.push_back(fields);
    }
    return calls;
}

std::vector<std::vector<std::string>> OrvanTest::CallsOf(const std::string& name) const
{
    std::vector<std::vector<std::string>> out;
    for (auto& c : Calls())
        if (!c.empty() && c[0] == name)
            out.push_back(c);
    return out;
}

void LoggedOrvanTest::SetUp()
{
    OrvanTest::SetUp();
    orvan::TDaqLogger::SetFileName("DaqLog.txt");
    orvan::TDaqLogger::SetLogging(true);
}

void LoggedOrvanTest::TearDown()
{
    orvan::UnloadDeviceApi();
    orvan::TDaqLogger::Free();
    orvan::TDaqLogger::SetLogging(false);
    orvan::TDaqLogger::SetFileName("");
    OrvanTest::TearDown();
}

}  // namespace orvan_test
