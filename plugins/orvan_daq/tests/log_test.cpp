// The plug-in log file and the debug writer.

#include <filesystem>

#include "DaqLoggerLow.h"
#include "XMLSetupUnit.h"
#include "orvan_test_support.h"
#include "platform/host/harness.h"

using namespace orvan;
using orvan_test::OrvanTest;

namespace {

class Logs : public OrvanTest {
protected:
    void SetUp() override
    {
        OrvanTest::SetUp();
        TDaqLogger::SetFileName("DaqLog.txt");
        file_ = root_ + "/docs/Vantelis/Orvan/VS.Daq/DaqLog.txt";
    }
    void TearDown() override
    {
        TDaqLogger::Free();
        TDaqLogger::SetLogging(false);
        TDaqLogger::SetFileName("");
        SetLogTimeSource({});
        TDaqDbgWriter::Reset();
        OrvanTest::TearDown();
    }
    std::string file_;
};

TEST_F(Logs, OffWritesNothingAndOnCreatesThenAppends)
{
    TDaqLogger::Log("not written");
    EXPECT_FALSE(std::filesystem::exists(file_));
    TDaqLogger::SetLogging(true);
    TDaqLogger::Log("first");
    EXPECT_NE(ReadFile(file_).find(": first\n"), std::string::npos);
    TDaqLogger::Free();  // a later start of the plug-in
    TDaqLogger::Log("second");
    const std::string text = ReadFile(file_);
    EXPECT_NE(text.find(": first\n"), std::string::npos);
    EXPECT_NE(text.find(": second\n"), std::string::npos);
    EXPECT_LT(text.find("first"), text.find("second"));
    TDaqLogger::SetLogging(false);
    TDaqLogger::Log("off again");
    EXPECT_EQ(ReadFile(file_).find("off again"), std::string::npos);
}

TEST_F(Logs, LineBeginsWithTheLocalTime)
{
    SetLogTimeSource([] { return LogTime{2018, 3, 7, 14, 5, 9, 123}; });
    TDaqLogger::SetLogging(true);
    TDaqLogger::Log("text");
    EXPECT_EQ(ReadFile(file_), "7.3.2018 14:05:09.123: text\n");
    EXPECT_EQ(FormatLogTime(LogTime{2020, 12, 31, 1, 2, 3, 4}), "31.12.2020 01:02:03.004");
}

TEST_F(Logs, AnUnwritableFolderLosesTheLineWithoutRaising)
{
    std::filesystem::create_directories(root_ + "/docs/Vantelis/Orvan/VS.Daq/DaqLog.txt/blocked");
    TDaqLogger::SetLogging(true);
    EXPECT_NO_THROW(TDaqLogger::Log("lost"));
}

TEST_F(Logs, SaveXMLWritesOnlyWhenForcedOrLogging)
{
    TXMLSetup document(TXMLSetup::Lenient);
    document.CreateXmlDocument("SelfTest", 1);
    const std::string saved = root_ + "/docs/Vantelis/Orvan/VS.Daq/SelfTest.XML";
    TDaqLogger::SaveXML(document, "SelfTest.XML", false);
    EXPECT_FALSE(std::filesystem::exists(saved));
    TDaqLogger::SaveXML(document, "SelfTest.XML", true);
    EXPECT_NE(ReadFile(saved).find("SelfTest"), std::string::npos);
    std::filesystem::remove(saved);
    TDaqLogger::SetLogging(true);
    TDaqLogger::SaveXML(document, "SelfTest.XML", false);
    EXPECT_TRUE(std::filesystem::exists(saved));
}

TEST_F(Logs, DebugTextGoesOutAtMostOncePerSecond)
{
    platform::VirtualClock clock(50000);
    auto app = com::MakeObject<host::harness::HostApp>();
    TDaqDbgWriter::SetClock(&clock);
    TDaqDbgWriter::SetApp(app.Get());
    const auto sent = [&] {
        std::vector<std::string> texts;
        for (const auto& t : app->Texts())
            texts.push_back(t.text);
        return texts;
    };
    TDaqDbgWriter::Add("ignored while off");
    TDaqDbgWriter::Flush(true);
    EXPECT_TRUE(sent().empty());

    TDaqDbgWriter::SetDebug(true);
    TDaqDbgWriter::Add("b");
    TDaqDbgWriter::Insert("a");
    TDaqDbgWriter::Flush(false);
    EXPECT_EQ(sent(), std::vector<std::string>{"ab"});
    TDaqDbgWriter::Add("c");
    clock.Advance(500);
    TDaqDbgWriter::Flush(false);
    EXPECT_EQ(sent().size(), 1u) << "within one second";
    TDaqDbgWriter::Flush(true);
    EXPECT_EQ(sent(), (std::vector<std::string>{"ab", "abc"}));
    TDaqDbgWriter::Clear();
    TDaqDbgWriter::Add("ABC");
    clock.Advance(5000);
    TDaqDbgWriter::Flush(true);
    EXPECT_EQ(sent().size(), 2u) << "a text differing only in case is not sent again";
    TDaqDbgWriter::Add("d");
    TDaqDbgWriter::Flush(false);
    EXPECT_EQ(sent().back(), "ABCd");
}

}  // namespace
