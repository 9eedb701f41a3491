// The CAN-module plug-in in the host program: registered, listed, asked
// for its answers, and the simulated bus answering the host's own scan.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test has its own temporary folder with its own plug-in registry and runs the host as a
// separate process. The tests see its results through the exit code, the printed text and the
// files it leaves in that folder.
class KeldHostProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base is static so that it is read once, before TMPDIR is changed below.
        // temp_directory_path follows TMPDIR, so a later test would otherwise look inside the
        // previous test's folder, which TearDown has removed, and mkdtemp would fail.
        static const fs::path base = fs::temp_directory_path();
        std::string pattern = (base / "keld_host.XXXXXX").string();
        // mkdtemp replaces the six X characters in the string itself and creates the folder, so
        // pattern holds the real name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        registry_ = (folder_ / "r.xml").string();
        setenv("ORVAN_COMMON_DOCUMENTS", folder_.c_str(), 1);
        setenv("TMPDIR", folder_.c_str(), 1);
        setenv("ORVAN_PLUGIN_REGISTRY", registry_.c_str(), 1);
        // The last argument 0 keeps a platform the caller has already set, while the three
        // settings above always replace theirs. The processes started by Run inherit all four.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_EQ(Run(std::string(PLUGIN_REGISTER) + " " + KELD3_PLUGIN), 0) << output_;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail a test.
        fs::remove_all(folder_, ignored);
    }
    // Runs a shell command and returns its exit code, or -1 if it did not end normally, for
    // instance through a signal. Both output streams go to one file that the next run overwrites,
    // so output_ always belongs to the last command.
    int Run(const std::string& command)
    {
        const std::string log = (folder_ / "out.txt").string();
        const int status = std::system((command + " >" + log + " 2>&1").c_str());
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        output_ = text.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Host(const std::string& arguments) const
    {
        return std::string(VANTSOFT_HOST) + " --registry " + registry_ + " " + arguments;
    }

    // The data rate in Hz of a KELD3 module of the printed module lists
    // (its line begins with line): its generation-3 rate code.
    static int RateHz(const std::string& lists, const std::string& line)
    {
        // From the start of the module's line the search goes on to " rates " and the slash after
        // it, and the number behind the slash is read. With "rates 10/11" the code is 11, so the
        // result is 10. A line that is not found passes npos on and ends in -1.
        const size_t at = lists.find(line);
        const size_t rates = at == std::string::npos ? at : lists.find(" rates ", at);
        if (rates == std::string::npos)
            return -1;
        const size_t slash = lists.find('/', rates);
        const int code = std::atoi(lists.c_str() + slash + 1);
        // codes 8 to 14: 1, 2, 5, 10, 20, 50, 100 Hz
        static const std::map<int, int> hz = {{8, 1}, {9, 2}, {10, 5}, {11, 10}, {12, 20}, {13, 50}, {14, 100}};
        // A code outside the table also gives -1. The sample count built from it is then negative,
        // matches nothing in the output, and the calling test fails.
        return hz.count(code) ? hz.at(code) : -1;
    }

    fs::path folder_;
    std::string registry_;
    std::string output_;
};

TEST_F(KeldHostProgram, RegisteredListedAndAnswering)
{
    ASSERT_EQ(Run(Host("--list")), 0) << output_;
    EXPECT_NE(output_.find("KELD3_D\tKELD3_D\t{0E2F5509-2E22-46EC-A5A3-6D02E7626908}"), std::string::npos) << output_;
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --event 128 --interface-version --guid")), 0)
        << output_;
    EXPECT_NE(output_.find("event 128: Cannot start acquisition. Some used modules are missing.\n"), std::string::npos)
        << output_;
    EXPECT_NE(output_.find("interface version: 7\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("guid: {0E2F5509-2E22-46EC-A5A3-6D02E7626908}\n"), std::string::npos) << output_;
}

TEST_F(KeldHostProgram, TheSimulatedModulesAnswerTheHostsScan)
{
    ASSERT_EQ(Run(Host("--can-sim " KELD_DEMO_BUS " --can-send 1C000000:00 --trace-can")), 0) << output_;
    // The identifier is 1C000000 plus twice the serial number: 61B4A hexadecimal is 400202, or 2 *
    // 200101. The address has its low byte first, so 2C 01 is 012C hexadecimal, 300, and the last
    // byte 0D is the module code 13.
    for (const char* line : {"rx 1C061B4A 00 05 00 00 0D", "settings: serial 200101 address 5 module code 13",
                             "rx 1C061C14 00 07 00 00 0A", "settings: serial 200202 address 7 module code 10",
                             "rx 1C061CDE 00 2C 01 00 0C", "settings: serial 200303 address 300 module code 12"})
        EXPECT_NE(output_.find(line), std::string::npos) << line << "\n" << output_;
}

TEST_F(KeldHostProgram, BadCanArgumentsAreRefused)
{
    // In order: a frame without data, a frame without a simulated bus, half a byte of data, and a
    // bus file that does not exist.
    for (const char* arguments : {"--can-sim " KELD_DEMO_BUS " --can-send 1C000000", "--can-send 1C000000:00",
                                  "--can-sim " KELD_DEMO_BUS " --can-send 1C000000:0", "--can-sim /nonexistent.xml --can-send 0B:00"}) {
        // Exactly 1 is expected, so a host that crashes, for which Run returns -1 or another code,
        // does not pass as a refusal.
        EXPECT_EQ(Run(Host(arguments)), 1) << arguments << "\n" << output_;
        EXPECT_NE(output_.find("vantsoft_host: "), std::string::npos) << output_;
    }
}

TEST_F(KeldHostProgram, SetupPollsAndAcquisitionOverTheDemoBus)
{
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --setup-poll 30 --acquire 2")), 0) << output_;
    // Acquisition takes ten polls per second, so 2 s are 20 polls. The line also divides the
    // output: what comes before it is the setup, and searching the halves separately keeps a match
    // in one from hiding a gap in the other.
    const size_t acquisition = output_.find("acquisition: 20 polls\n");
    ASSERT_NE(acquisition, std::string::npos) << output_;
    const std::string setup = output_.substr(0, acquisition), acquired = output_.substr(acquisition);
    // sorted by address, with units from the selected ranges and palette colours
    const size_t a = setup.find("KELD3-V8 5\n"), b = setup.find("KELD2-TH8 7\n"), c = setup.find("KELD3-TH8 300\n");
    ASSERT_NE(a, std::string::npos) << setup;
    ASSERT_NE(b, std::string::npos) << setup;
    ASSERT_NE(c, std::string::npos) << setup;
    // The positions must rise with the addresses as numbers; sorted as text, 300 would come before
    // 5.
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(setup.find("Channel 0 unit=V colour=2E03BE"), std::string::npos) << setup;
    EXPECT_NE(setup.find("Channel 6 unit=mV colour=FF000002"), std::string::npos) << setup;
    // the simulator's constant sources through the range scaling, 2 s at
    // the rate the setup gave the modules
    const std::string v8 = "samples=" + std::to_string(2 * RateHz(setup, "assigned: 5 "));
    const std::string th8 = "samples=" + std::to_string(2 * RateHz(setup, "assigned: 300 "));
    EXPECT_NE(acquired.find("Channel 2 unit=V colour=026458 used=1 " + v8 + " first=2.5@"), std::string::npos)
        << acquired;
    EXPECT_NE(acquired.find("Channel 3 unit=V colour=BC4151 used=1 " + v8 + " first=-2.5@"), std::string::npos)
        << acquired;
    EXPECT_NE(acquired.find("[300] KELD3-TH8"), std::string::npos) << acquired;
    EXPECT_NE(acquired.find("Channel 2 unit=mV colour=FFFFFF used=1 " + th8 + " first=50@"), std::string::npos)
        << acquired;
}

TEST_F(KeldHostProgram, ASilentModuleBecomesAPlaceholderOnVirtualTime)
{
    // the demonstration bus with the module at address 7 silent after 1 s
    std::ifstream in(KELD_DEMO_BUS);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    const size_t at = xml.find("<module serial=\"200202\"");
    ASSERT_NE(at, std::string::npos);
    // The 7 is the length of "<module", so the new attribute goes right behind the element's name
    // and before serial.
    xml.insert(at + 7, " silent-after=\"1\"");
    const std::string file = (folder_ / "silent.xml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the host opens it.
    std::ofstream(file) << xml;
    // 1 s of answers, then four wake ticks without one: past the time-out of 500 kbit/s
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " + file + " --setup-poll 50 --acquire 1")), 0) << output_;
    const size_t acquisition = output_.find("acquisition: 10 polls\n");
    ASSERT_NE(acquisition, std::string::npos) << output_;
    const std::string setup = output_.substr(0, acquisition), acquired = output_.substr(acquisition);
    // The word "placeholder" stands between the type and " rates". For a present module " rates"
    // follows the type directly, so the patterns for the other two fail if the word appears there.
    EXPECT_NE(setup.find("assigned: 7 serial 200202 KELD2-TH8 placeholder rates"), std::string::npos) << setup;
    for (const char* other : {"assigned: 5 serial 200101 KELD3-V8 rates", "assigned: 300 serial 200303 KELD3-TH8 rates"})
        EXPECT_NE(setup.find(other), std::string::npos) << other << "\n" << setup;
    // the placeholder keeps its channels; the others keep delivering
    const size_t silent = acquired.find("[7] KELD2-TH8\n  Channel 0 unit=\u00B0C colour=020DD2 used=1 samples=0\n");
    EXPECT_NE(silent, std::string::npos) << acquired;
    // One second of acquisition, so here the expected count is the rate itself.
    const std::string v8 = "samples=" + std::to_string(RateHz(setup, "assigned: 5 "));
    const std::string th8 = "samples=" + std::to_string(RateHz(setup, "assigned: 300 "));
    EXPECT_NE(acquired.find("[5] KELD3-V8\n  Channel 0 unit=V colour=2E03BE used=1 " + v8 + " "), std::string::npos)
        << acquired;
    EXPECT_NE(acquired.find("[300] KELD3-TH8\n  Channel 0 unit=mV colour=AA027C used=1 " + th8 + " "),
              std::string::npos)
        << acquired;
    // without the silence no module is one
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --setup-poll 50")), 0) << output_;
    // The same bus without the inserted attribute is the counter-check: the placeholder above
    // comes from the silence and not from the number of polls.
    EXPECT_EQ(output_.find("placeholder"), std::string::npos) << output_;
    EXPECT_NE(output_.find("assigned: 7 serial 200202 KELD2-TH8 rates"), std::string::npos) << output_;
}

TEST_F(KeldHostProgram, SetupSavedAndLoadedAndTheDatabaseExported)
{
    const std::string setup = (folder_ / "s.xml").string(), dbc = (folder_ / "demo.dbc").string();
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --setup-poll 30 --save-setup " + setup +
                       " --export-dbc " + dbc)),
              0)
        << output_;
    std::ifstream in(setup);
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    size_t modules = 0;
    // Only opening tags match, because a closing tag has a slash after the bracket. Starting again
    // one character further finds each tag once.
    for (size_t at = xml.find("<KELD>"); at != std::string::npos; at = xml.find("<KELD>", at + 1))
        ++modules;
    EXPECT_EQ(modules, 3u) << xml;
    std::ifstream database(dbc, std::ios::binary);
    std::stringstream bytes;
    bytes << database.rdbuf();
    const std::string file = bytes.str();
    // rfind with position 0 can only match at the very start, so this asks whether the file begins
    // with that text.
    EXPECT_EQ(file.rfind("VERSION \"2.1.446.00\"\r\n", 0), 0u) << file;
    size_t messages = 0;
    // Requiring the line break before "BO_ " counts only message lines, not the same letters
    // within another line.
    for (size_t at = file.find("\r\nBO_ "); at != std::string::npos; at = file.find("\r\nBO_ ", at + 1))
        ++messages;
    EXPECT_EQ(messages, 6u) << file;

    // the channel names stored; a second session restores them first
    const size_t name = xml.find("<Unit>V</Unit>");
    ASSERT_NE(name, std::string::npos);
    xml.insert(name, "<Name>Druck</Name>");
    std::ofstream(setup) << xml;
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --setup-poll 30 --load-setup " + setup)), 0)
        << output_;
    const size_t loaded = output_.find("setup loaded: "), polled = output_.find("setup: 30 polls\n");
    ASSERT_NE(loaded, std::string::npos) << output_;
    ASSERT_NE(polled, std::string::npos) << output_;
    // The part before the polls shows what came from the file alone, the part after it what the
    // modules have added. The same module numbers in both show that the modules found were matched
    // to the loaded ones, not added beside them.
    const std::string before = output_.substr(loaded, polled - loaded), after = output_.substr(polled);
    // under the same keys, first without data, then with the modules' values
    EXPECT_NE(before.find("module 0: KELD3-V8 5\n  Druck unit=V colour=2E03BE used=0 samples=0\n"), std::string::npos)
        << before;
    EXPECT_NE(before.find("module 2: KELD3-TH8 300\n"), std::string::npos) << before;
    // The pattern ends after the digit 1 without a line break, so further digits may follow;
    // before the polls the count had to be exactly 0.
    EXPECT_NE(after.find("module 0: KELD3-V8 5\n  Druck unit=V colour=2E03BE used=0 samples=1"), std::string::npos)
        << after;
    EXPECT_NE(after.find("module 2: KELD3-TH8 300\n  Channel 0 unit=mV colour=AA027C used=0 samples=1"),
              std::string::npos)
        << after;
}

// A saved setup edited by hand: module 5 holds the last key and module 7
// none. Loaded and saved again, it keeps its three modules, each with its
// eight channels; module 7 takes the lowest free key.
TEST_F(KeldHostProgram, AnEditedSetupKeepsEveryModuleThroughALoadAndASave)
{
    const std::string saved = (folder_ / "s.xml").string(), edited = (folder_ / "e.xml").string(),
                      again = (folder_ / "a.xml").string();
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --setup-poll 30 --save-setup " + saved)), 0)
        << output_;
    const auto read = [](const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The modules' elements of a setup: address, key ("" without one) and
    // the count of channel elements.
    struct Module {
        std::string address, key;
        int channels = 0;
    };
    const auto modules = [](const std::string& xml) {
        std::vector<Module> found;
        // Returns the text between the first tag of that name and the next bracket. For
        // "<CANAddress>5<" the tag is 10 + 2 = 12 characters long, so reading starts at the 5 and
        // ends before the bracket.
        const auto value = [](const std::string& element, const std::string& name) {
            const size_t at = element.find("<" + name + ">");
            if (at == std::string::npos)
                return std::string();
            const size_t from = at + name.size() + 2;
            return element.substr(from, element.find('<', from) - from);
        };
        for (size_t at = xml.find("<KELD>"); at != std::string::npos; at = xml.find("<KELD>", at + 1)) {
            // The element is cut out first, so that a value missing in one module is not taken
            // from the next.
            const std::string element = xml.substr(at, xml.find("</KELD>", at) - at);
            Module m{value(element, "CANAddress"), value(element, "UniqueChID")};
            for (size_t c = element.find("<Channel>"); c != std::string::npos; c = element.find("<Channel>", c + 1))
                ++m.channels;
            found.push_back(m);
        }
        return found;
    };
    std::string xml = read(saved);
    std::vector<Module> before = modules(xml);
    ASSERT_EQ(before.size(), 3u) << xml;
    ASSERT_EQ(before[0].address, "5");
    ASSERT_EQ(before[1].address, "7");
    // The key is part of the text to be replaced below, so an empty one would give a tag pair that
    // is not in the file.
    ASSERT_FALSE(before[0].key.empty());
    ASSERT_FALSE(before[1].key.empty());
    // Replaces the first occurrence only. The tags are included in the search, so a key such as 1
    // cannot match within a longer number.
    const auto replace = [&xml](const std::string& from, const std::string& to) {
        const size_t at = xml.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        xml.replace(at, from.size(), to);
    };
    // 2147483646 is one below the largest 32-bit signed value. A next key counted up from the
    // highest one in use would run out at once, which is the case this test is about.
    replace("<UniqueChID>" + before[0].key + "</UniqueChID>", "<UniqueChID>2147483646</UniqueChID>");
    replace("<UniqueChID>" + before[1].key + "</UniqueChID>", "");
    std::ofstream(edited) << xml;

    // Loaded and saved in one session without a --setup-poll step, so the modules written are
    // checked against the edited file.
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --load-setup " + edited + " --save-setup " +
                       again)),
              0)
        << output_;
    // Even with the last key taken, the module without one must get a key, so this message may not
    // appear.
    EXPECT_EQ(output_.find("no module key left"), std::string::npos) << output_;
    const std::vector<Module> after = modules(read(again));
    ASSERT_EQ(after.size(), 3u) << read(again);
    EXPECT_EQ(after[0].address, "5");
    EXPECT_EQ(after[0].key, "2147483646");
    EXPECT_EQ(after[1].address, "7");
    // 0 is the lowest key not held by the other two modules, which both keep theirs.
    EXPECT_EQ(after[1].key, "0");
    EXPECT_EQ(after[2].address, "300");
    EXPECT_EQ(after[2].key, before[2].key);
    for (const Module& m : after)
        EXPECT_EQ(m.channels, 8) << m.address;
}

TEST_F(KeldHostProgram, TheSetupFormInTheHostWindow)
{
    const std::string shot = (folder_ / "s.png").string();
    // The host ends by itself through --quit-after. Run waits for the process, so without it the
    // test would not return.
    ASSERT_EQ(Run(Host("--plugin KELD3_D --can-sim " KELD_DEMO_BUS " --show-setup --screenshot " + shot +
                       " --quit-after 3000")),
              0)
        << output_;
    EXPECT_NE(output_.find("setup shown\n"), std::string::npos) << output_;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << output_;
    // not blank, and the form's background fills its free area
    std::set<QRgb> colours;
    int background = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The mask removes the alpha byte, so an opaque FFD1D7E2 compares equal to D1D7E2.
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFFu;
            colours.insert(pixel);
            background += pixel == 0xD1D7E2u;
        }
    // A blank picture would have a single colour. The second bound is low, about 3 percent of a
    // form of 1222 x 578 pixels, so it does not depend on the exact layout.
    EXPECT_GT(colours.size(), 10u);
    EXPECT_GT(background, 20000);
}

}  // namespace
