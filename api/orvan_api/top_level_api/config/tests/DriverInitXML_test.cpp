/*
 * Runs ReadApiConfig and the two description readers on XML texts and checks what reaches the
 * configuration store, the log threshold, ApiConfigData, the board features and the enclosure
 * records. The configuration tests write a file into dataFolder, drop the cached document and
 * start a read; the description tests pass their text directly. The results are global state that
 * outlives one pass of a loop, so the loops set the values their cases depend on before each read.
 * The slot tests describe the enclosures before the boards, because the enclosure's slot count
 * decides which slots the boards can get.
 */
#include "DriverInitXML.h"

#include "ApiErrorCodes.h"

#include "../../../tests/unit_support/managers_env.h"

#include <string>

namespace {

std::string File(const std::string& configuration)
{
    return "<?xml version='1.0'?><vtpxi_api_config><Configuration>" + configuration +
           "</Configuration></vtpxi_api_config>";
}

std::string TwoBoards()
{
    // Both boards are numbered without a gap, so a case that applies the simulation ends with a
    // board count of 2.
    return "<SimulatedBoards><ID0><KEY BaseModel=\"1\"/></ID0><ID1><KEY BaseModel=\"2\"/></ID1></SimulatedBoards>";
}

class ConfigReaderTest : public ManagersTest {
protected:
    void WriteConfig(const std::string& configuration)
    {
        WriteFile(dataFolder / "vtpxi_api_config.xml", File(configuration));
        // The reset follows the write so that a document cached earlier is not read in place of
        // the new file.
        DocumentCache::ResetApiConfig();
    }
    std::string Store(const char* key) { return OrvanConfig::Instance().getString(key); }
};

class SimulatedDescriptionTest : public ManagersTest {
protected:
    BoardFeatures& Features(int board) { return *GetBoardFeatures(board); }
    EnclosureRecord& Enclosure(int index) { return OrvanEnclosureMgr::Instance().getEnclosure(index); }
};

} // namespace

TEST_F(ConfigReaderTest, SimulationModeOfTheFileAndTheStoreAfterwards)
{
    // SimulationMode is matched in any letter case, and an unknown name such as SIMMODE_FORCED
    // switches the simulation off. When both elements are present, SimulationMode wins over
    // Enabled. Enabled is matched with its case: "true" gives SIMMODE_NORMAL, while "True" gives
    // SIMMODE_OFF. With neither element the stored SIMMODE_NORMAL stays and the boards are
    // applied.
    const struct {
        const char* simulation;
        const char* storedMode;
        int boards;
    } cases[] = {
        {"<SimulationMode>simmode_force</SimulationMode>", "SIMMODE_FORCE", 2},
        {"<SimulationMode>SIMMODE_FORCED</SimulationMode>", "SIMMODE_OFF", 0},
        {"<SimulationMode>SIMMODE_NORMAL</SimulationMode>", "SIMMODE_NORMAL", 2},
        {"<SimulationMode>SIMMODE_OFF</SimulationMode><Enabled>force</Enabled>", "SIMMODE_OFF", 0},
        {"<Enabled>True</Enabled>", "SIMMODE_OFF", 0},
        {"<Enabled>force</Enabled>", "SIMMODE_FORCE", 2},
        {"<Enabled>false</Enabled>", "SIMMODE_OFF", 0},
        {"<Enabled>true</Enabled>", "SIMMODE_NORMAL", 2},
        {"", "SIMMODE_NORMAL", 2},
    };
    for (const auto& c : cases) {
        // With SIMMODE_NORMAL in the store the file's mode is taken over; another mode left by the
        // previous case would take precedence over the file.
        OrvanConfig::Instance().setValue(config_keys::SimulationMode, "SIMMODE_NORMAL");
        // No case describes 7 boards, so a 7 after the read shows that the descriptions were not
        // applied at all, not that an empty list was.
        BoardCount = 7;
        WriteConfig("<Simulation>" + std::string(c.simulation) + TwoBoards() + "</Simulation>");
        EXPECT_EQ(ReadApiConfig(), 0) << c.simulation;
        EXPECT_EQ(Store(config_keys::SimulationMode), c.storedMode) << c.simulation;
        // Without simulation nothing is applied and the count stays.
        EXPECT_EQ(BoardCount, c.boards == 0 ? 7 : c.boards) << c.simulation;
    }
}

TEST_F(ConfigReaderTest, BoardsInTheStoreKeepTheFileModeFromBeingRead)
{
    // The store describes one board and the file two, so a count of 1 shows which list was used.
    // Had SIMMODE_OFF been taken from the file, no board would have been applied.
    OrvanConfig::Instance().setValue(config_keys::SimulatedBoards, "<B><ID0><KEY/></ID0></B>");
    WriteConfig("<Simulation><SimulationMode>SIMMODE_OFF</SimulationMode>" + TwoBoards() + "</Simulation>");
    EXPECT_EQ(ReadApiConfig(), 0);
    EXPECT_EQ(Store(config_keys::SimulationMode), "SIMMODE_NORMAL");
    EXPECT_EQ(BoardCount, 1);
    EXPECT_STREQ(GetBoardFeatures(0)->identity.boardName, "Unknown Simulated");
}

TEST_F(ConfigReaderTest, ScalarSettingsOfTheFile)
{
    // AIScale is a percentage limited to 0..100: 150 gives 1.0, -5 gives 0.0 and 42.5 gives 0.425,
    // while an unreadable or absent value gives 0.8. The force flags accept "true" in any letter
    // case and with blanks around it, but not "yes". An absent result type ends at 0 and so does
    // "terse"; "Verbose" and "x" end at 1.
    const struct {
        const char* configuration;
        float aiScale;
        uint8_t forced;
        int verbose;
        const char* cachedMerge;
    } cases[] = {
        {"", 0.8f, 0, 0, "false"},
        {"<Simulation><SimulatedBoards><AIScale>150</AIScale></SimulatedBoards></Simulation>"
         "<ParamUpdate><ForceUpdateChannel>TRUE</ForceUpdateChannel>"
         "<ForceUpdateAcquisition>TRUE</ForceUpdateAcquisition></ParamUpdate>"
         "<Misc><ResultType>Verbose</ResultType><CacheMergeResult>TRUE</CacheMergeResult></Misc>",
         1.0f, 1, 1, "true"},
        {"<Simulation><SimulatedBoards><AIScale>-5</AIScale></SimulatedBoards></Simulation>"
         "<ParamUpdate><ForceUpdateChannel>true </ForceUpdateChannel>"
         "<ForceUpdateAcquisition> true</ForceUpdateAcquisition></ParamUpdate>"
         "<Misc><ResultType>terse</ResultType><CacheMergeResult>maybe</CacheMergeResult></Misc>",
         0.0f, 1, 0, "false"},
        {"<Simulation><SimulatedBoards><AIScale>abc</AIScale></SimulatedBoards></Simulation>"
         "<ParamUpdate><ForceUpdateChannel>yes</ForceUpdateChannel>"
         "<ForceUpdateAcquisition>yes</ForceUpdateAcquisition></ParamUpdate><Misc><ResultType>x</ResultType></Misc>",
         0.8f, 0, 1, "false"},
        {"<Simulation><SimulatedBoards><AIScale>42.5</AIScale></SimulatedBoards></Simulation>", 0.425f, 0, 0,
         "false"},
    };
    ApiConfigData& data = GetApiConfigData();
    for (const auto& c : cases) {
        // Values of the previous case must not survive into this one.
        data.forceUpdateChannel[2] = 1;
        data.resultTypeVerbose = 1;
        // Both documents get content before the read, so that an emptied document can be told from
        // one that had nothing in it.
        xpugi::set_text(data.virtualTargetDocuments[0]->append_child("A"), "x");
        xpugi::set_text(data.virtualTargetDocuments[1]->append_child("B"), "y");
        // The second case leaves "true" in the store; without this line the later cases, which
        // expect "false", would start from that value.
        OrvanConfig::Instance().setValue(config_keys::AllowCachedMergeResult, "false");
        WriteConfig(c.configuration);
        ASSERT_EQ(ReadApiConfig(), 0) << c.configuration;
        EXPECT_FLOAT_EQ(simulatedAIScale, c.aiScale) << c.configuration;
        // One element drives a whole array: ForceUpdateChannel sets or clears all four flags,
        // ForceUpdateAcquisition both of its own.
        for (uint8_t flag : data.forceUpdateChannel)
            EXPECT_EQ(flag, c.forced) << c.configuration;
        for (uint8_t flag : data.forceUpdateAcquisition)
            EXPECT_EQ(flag, c.forced) << c.configuration;
        EXPECT_EQ(data.resultTypeVerbose, c.verbose) << c.configuration;
        EXPECT_EQ(IsResultTypeVerbose(), c.verbose != 0);
        EXPECT_EQ(Store(config_keys::AllowCachedMergeResult), c.cachedMerge) << c.configuration;
        // The first virtual-target document is emptied, the second kept.
        EXPECT_FALSE(data.virtualTargetDocuments[0]->first_child());
        EXPECT_TRUE(data.virtualTargetDocuments[1]->first_child());
    }
    // The reads above kept the second document, so this call is what empties it.
    ResetVirtualTargetDocuments();
    for (const auto& document : data.virtualTargetDocuments)
        EXPECT_FALSE(document->first_child());
}

TEST_F(ConfigReaderTest, RawEEPROMAccessIsSwitchedOnlyByTrueOrFalse)
{
    // A stored "1" would read as true through getBool, but the same text in the file does not
    // switch the setting: the store still holds "false" afterwards.
    const std::pair<const char*, const char*> cases[] = {
        {"", "false"},
        {"<Misc><I2CRawEEPROMAccess>TRUE</I2CRawEEPROMAccess></Misc>", "true"},
        {"<Misc><I2CRawEEPROMAccess>1</I2CRawEEPROMAccess></Misc>", "false"},
    };
    for (const auto& [configuration, value] : cases) {
        OrvanConfig::Instance().setValue(config_keys::I2CRawEEPROMAccess, "false");
        WriteConfig(configuration);
        ASSERT_EQ(ReadApiConfig(), 0) << configuration;
        EXPECT_EQ(Store(config_keys::I2CRawEEPROMAccess), value) << configuration;
    }
}

TEST_F(ConfigReaderTest, LoggerKeysReachTheApiItems)
{
    WriteConfig("<Logger><LogLevel>LogDeveloperDebug</LogLevel></Logger>");
    EXPECT_EQ(ReadApiConfig(), 0);
    EXPECT_EQ(LogThreshold.load(), LOG_DEVELOPER_DEBUG);
    // The threshold follows the file at each read; the level set by the first read does not hold
    // back the second.
    WriteConfig("<Logger><LogLevel>LogOff</LogLevel></Logger>");
    EXPECT_EQ(ReadApiConfig(), 0);
    EXPECT_EQ(LogThreshold.load(), LOG_OFF);
}

TEST_F(ConfigReaderTest, TheFileIsReadAgainAtTheNextStartOnly)
{
    WriteConfig("<Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode>" + TwoBoards() + "</Simulation>");
    ASSERT_EQ(ReadApiConfig(), 0);
    EXPECT_EQ(BoardCount, 2);
    // The cache dropped the document: the changed file is what the next read sees.
    WriteFile(dataFolder / "vtpxi_api_config.xml",
              File("<Simulation><SimulationMode>SIMMODE_FORCE</SimulationMode><SimulatedBoards><ID0><KEY/></ID0>"
                   "</SimulatedBoards></Simulation>"));
    // The changed file was written without WriteConfig, so no explicit cache reset lies between
    // the two reads. A document still cached would give 2 boards again.
    ASSERT_EQ(ReadApiConfig(), 0);
    EXPECT_EQ(BoardCount, 1);
}

TEST_F(ConfigReaderTest, WithoutADocumentNothingIsApplied)
{
    // Without a cache instance there is no document to read. The lower-case mode must come back
    // exactly as stored, so even a rewrite to the upper-case name would be noticed.
    DocumentCache::ReleaseInstance();
    OrvanConfig::Instance().setValue(config_keys::SimulationMode, "simmode_force");
    EXPECT_EQ(ReadApiConfig(), -1);
    EXPECT_EQ(Store(config_keys::SimulationMode), "simmode_force");
    // ReadApiConfig returns -1 as long as there is no instance, so the cache is created again
    // before the test ends.
    DocumentCache::CreateInstance();
}

TEST_F(SimulatedDescriptionTest, BoardFieldsOfADescription)
{
    ASSERT_EQ(ApplySimulatedBoards("<SimulatedBoards><ID0>"
                                   "<KEY BaseModel=\"0x3100\" BaseVersion=\"17\" ConModel=\"0xFFFFFFFF\" "
                                   "ConVersion=\"\" FeatureSet=\"0x2\"/>"
                                   "<EncNumber>3</EncNumber><SlotNumber>abc</SlotNumber>"
                                   "<CANDataFile>  frames.txt </CANDataFile><FWRevision>0x1F</FWRevision>"
                                   "<SerialNumber>0xABCDEF01</SerialNumber><ConSerialNumber>12</ConSerialNumber>"
                                   "<SimType>PreInit+Marker</SimType>"
                                   "<ChannelModules><AI0>KELD2</AI0><AI1/></ChannelModules></ID0>"
                                   "<ID1><SerialNumber>0x</SerialNumber><SimType>preinit</SimType></ID1>"
                                   "</SimulatedBoards>",
                                   false),
              0);
    EXPECT_EQ(BoardCount, 2);
    const BoardFeatures& first = Features(0);
    EXPECT_STREQ(first.identity.boardName, "Unknown Simulated");
    EXPECT_STREQ(first.simulationText, "Simulation");
    EXPECT_EQ(first.identity.baseModelId, 0x3100);
    EXPECT_EQ(first.identity.baseVersion, 17);
    // 0xFFFFFFFF sets all 32 bits, which reads as -1 in the signed field. The empty ConVersion
    // also ends at -1, the value that an absent BaseVersion has on the second board.
    EXPECT_EQ(first.identity.conModelId, -1);
    EXPECT_EQ(first.identity.conVersion, -1);
    EXPECT_EQ(first.identity.featureSet, 2);
    EXPECT_EQ(first.enclosureNumber, 3);
    // "abc" reads as 0, and 0 counts as a described slot that is kept. An absent SlotNumber gives
    // -1 instead, which asks for a slot to be assigned.
    EXPECT_EQ(first.slotNumber, 0);
    EXPECT_STREQ(first.canDataFile, "frames.txt");
    EXPECT_EQ(first.firmwareRevision, 0x1Fu);
    // 0xABCDEF01 is above 2147483647, so serial numbers need the full unsigned range. A lone "0x",
    // as on the second board, gives 0.
    EXPECT_EQ(first.identity.baseSerialNumber, 0xABCDEF01u);
    EXPECT_EQ(first.identity.conSerialNumber, 12u);
    // "PreInit+Marker" gives 2; "preinit" alone, in lower case on the second board, gives 1.
    EXPECT_EQ(first.simulationType, 2);
    ASSERT_EQ(first.channelModules.size(), 2u);
    EXPECT_EQ(first.channelModules.at("AI0"), "KELD2");
    // An empty module element keeps its key with an empty text, so a channel listed without a
    // module differs from one that is not listed.
    EXPECT_EQ(first.channelModules.at("AI1"), "");

    // Without KEY the board gets no name; absent fields take their defaults.
    const BoardFeatures& second = Features(1);
    EXPECT_STREQ(second.identity.boardName, "");
    EXPECT_EQ(second.identity.baseModelId, 0);
    EXPECT_EQ(second.identity.baseVersion, -1);
    EXPECT_EQ(second.enclosureNumber, -1);
    // The slot stays -1 even after the assignment, because the board names no enclosure (-1) whose
    // free slots could be searched.
    EXPECT_EQ(second.slotNumber, -1);
    EXPECT_EQ(second.identity.baseSerialNumber, 0u);
    EXPECT_EQ(second.simulationType, 1);

    // A long file name is cut to the field.
    const std::string longName(100, 'f');
    ASSERT_EQ(ApplySimulatedBoards("<B><ID5><CANDataFile>" + longName + "</CANDataFile></ID5></B>", true), 0);
    // Building a std::string from the field stops at a null, so the cut name must also be
    // terminated after its 63 characters.
    EXPECT_EQ(std::string(Features(5).canDataFile), longName.substr(0, 63));
    EXPECT_EQ(BoardCount, 2);
}

TEST_F(SimulatedDescriptionTest, BoardNumbersAndCounts)
{
    BoardCount = 9;
    // Empty text and an unclosed element both fail to parse. The count of 9 survives, so for
    // boards it starts again only after the text has parsed; the enclosure reader differs here.
    EXPECT_EQ(ApplySimulatedBoards("", false), ERROR_XML_PARSING_FAILED);
    EXPECT_EQ(ApplySimulatedBoards("<B><ID0>", false), ERROR_XML_PARSING_FAILED);
    EXPECT_EQ(BoardCount, 9);

    // -1 and 129 lie outside 0..128, 99999999999 does not fit an int, and "IDx" has no number.
    // "id3" shows that the prefix is matched with its case, and AIScale and Board4 do not begin
    // with it.
    ASSERT_EQ(ApplySimulatedBoards("<B><AIScale>80</AIScale><ID0><KEY/></ID0><ID2><KEY/></ID2>"
                                   "<IDDEMO><KEY/></IDDEMO><ID-1><KEY/></ID-1><ID129><KEY/></ID129>"
                                   "<ID99999999999><KEY/></ID99999999999><IDx><KEY/></IDx><id3><KEY/></id3>"
                                   "<Board4><KEY/></Board4><ID128><FWRevision>5</FWRevision></ID128></B>",
                                   false),
              0);
    // ID0, ID2, IDDEMO and ID128 are boards; the others are skipped.
    EXPECT_EQ(BoardCount, 4);
    EXPECT_STREQ(Features(0).identity.boardName, "Unknown Simulated");
    // The count says how many boards were described, not the highest number: board 1 lies below
    // the count of 4 but has no description.
    EXPECT_STREQ(Features(1).identity.boardName, "");
    EXPECT_STREQ(Features(2).identity.boardName, "Unknown Simulated");
    // IDDEMO and ID128 name the same record and are counted twice. The second has no KEY, yet the
    // name given by the first remains beside its firmware revision.
    EXPECT_STREQ(Features(128).identity.boardName, "Unknown Simulated");
    EXPECT_EQ(Features(128).firmwareRevision, 5u);
    EXPECT_STREQ(Features(3).identity.boardName, "");
    EXPECT_STREQ(Features(4).identity.boardName, "");

    // Appending leaves the count alone.
    ASSERT_EQ(ApplySimulatedBoards("<B><ID7><KEY/></ID7></B>", true), 0);
    EXPECT_EQ(BoardCount, 4);
    EXPECT_STREQ(Features(7).identity.boardName, "Unknown Simulated");
}

TEST_F(SimulatedDescriptionTest, SlotAssignment)
{
    // Six user slots make slots 2 to 7 available, since slot 1 is never given; a seventh board in
    // this enclosure gets none.
    ASSERT_EQ(ApplySimulatedEnclosures("<E><ID0><KEY UserSlotCnt=\"6\"/></ID0></E>", false), 0);
    // In the second case board 3 claims slot 2 as written and board 1 keeps 0. Board 0 may not
    // have slot 1 and gets 3, and board 2, which names no slot, gets 4. Described slots are
    // therefore marked for all boards before any free slot is given out; otherwise board 0 would
    // take slot 2 ahead of board 3.
    const struct {
        const char* boards;
        std::vector<int32_t> slots;
    } cases[] = {
        // A taken slot is given the first free one from 2.
        {"<ID0><EncNumber>0</EncNumber><SlotNumber>3</SlotNumber></ID0>"
         "<ID1><EncNumber>0</EncNumber><SlotNumber>3</SlotNumber></ID1>",
         {3, 2}},
        // Slot 1 is never given; 0 stays; absent means assign.
        {"<ID0><EncNumber>0</EncNumber><SlotNumber>1</SlotNumber></ID0>"
         "<ID1><EncNumber>0</EncNumber><SlotNumber>0</SlotNumber></ID1>"
         "<ID2><EncNumber>0</EncNumber></ID2><ID3><EncNumber>0</EncNumber><SlotNumber>2</SlotNumber></ID3>",
         {3, 0, 4, 2}},
        // A slot beyond the marks stays as written.
        {"<ID0><EncNumber>0</EncNumber><SlotNumber>40</SlotNumber></ID0>"
         "<ID1><EncNumber>0</EncNumber><SlotNumber>40</SlotNumber></ID1>",
         {40, 40}},
        // More boards than slots: the rest keep -1.
        {"<ID0><EncNumber>0</EncNumber></ID0><ID1><EncNumber>0</EncNumber></ID1><ID2><EncNumber>0</EncNumber></ID2>"
         "<ID3><EncNumber>0</EncNumber></ID3><ID4><EncNumber>0</EncNumber></ID4><ID5><EncNumber>0</EncNumber></ID5>"
         "<ID6><EncNumber>0</EncNumber></ID6>",
         {2, 3, 4, 5, 6, 7, -1}},
        // Enclosure numbers that name no enclosure record are no indexes:
        // such boards conflict only among themselves.
        {"<ID0><EncNumber>4000000000</EncNumber><SlotNumber>5</SlotNumber></ID0>"
         "<ID1><EncNumber>4000000000</EncNumber><SlotNumber>5</SlotNumber></ID1>"
         "<ID2><EncNumber>70</EncNumber></ID2>",
         {5, -1, -1}},
    };
    for (const auto& c : cases) {
        // A call without append must also forget the slot marks of the last pass: the first case
        // uses slots 3 and 2, and the second expects both to be free again.
        ASSERT_EQ(ApplySimulatedBoards(std::string("<B>") + c.boards + "</B>", false), 0) << c.boards;
        ASSERT_EQ(BoardCount, static_cast<int>(c.slots.size())) << c.boards;
        // In the last case board 0 keeps its written slot 5 and board 1 loses the conflict.
        // Outside the enclosure records no free slot is searched for, so boards 1 and 2 end at -1.
        for (size_t b = 0; b < c.slots.size(); ++b)
            EXPECT_EQ(Features(static_cast<int>(b)).slotNumber, c.slots[b]) << c.boards << " board " << b;
    }
    // The manager's shared record for indexes outside the list was never marked.
    EXPECT_FALSE(Enclosure(-1).isSlotUsed(5));
    EXPECT_FALSE(Enclosure(70).isSlotUsed(2));
}

TEST_F(SimulatedDescriptionTest, FreeSlotsUnderExtremeSlotCounts)
{
    // Two boards in enclosure 0 without slot numbers take the free slots
    // from 2 on, as many as the enclosure's user slot count allows.
    const struct {
        // A count of n offers slots 2 to n + 1, so 1 offers only slot 2, and zero or a negative
        // count offers none. For 2147483647 that sum does not fit an int32_t, yet the boards must
        // still get 2 and 3.
        const char* slotCount;
        std::vector<int32_t> slots;
    } cases[] = {
        {"2147483647", {2, 3}},
        {"-2147483648", {-1, -1}},
        {"1", {2, -1}},
        {"0", {-1, -1}},
    };
    const std::string boards = "<B><ID0><EncNumber>0</EncNumber></ID0><ID1><EncNumber>0</EncNumber></ID1></B>";
    for (const auto& c : cases) {
        // The enclosure is described first in each pass, because ApplySimulatedBoards assigns the
        // slots before it returns and works with the count found then.
        ASSERT_EQ(ApplySimulatedEnclosures(std::string("<E><ID0><KEY UserSlotCnt=\"") + c.slotCount +
                                               "\"/></ID0></E>",
                                           false),
                  0);
        ASSERT_EQ(ApplySimulatedBoards(boards, false), 0) << c.slotCount;
        for (size_t b = 0; b < c.slots.size(); ++b)
            EXPECT_EQ(Features(static_cast<int>(b)).slotNumber, c.slots[b]) << c.slotCount << " board " << b;
    }
}

TEST_F(SimulatedDescriptionTest, EnclosureFieldsNumbersAndOptions)
{
    EncTypeOptions type;
    type.encType = 2;
    type.encVersion = 1;
    // The fields are the option's id, its element name, the value used when the XML does not name
    // the option, and the choices. Sync is given as "IRIG", which matches "Irig" in any letter
    // case and yields 2; Fan is absent and yields 7.
    type.optionDefs.push_back({3, "Sync", 1, {{1, "None"}, {2, "Irig"}}});
    type.optionDefs.push_back({4, "Fan", 7, {{7, "Auto"}, {8, "Max"}}});
    OrvanEnclosureMgr::Instance().setOptionCatalogue({type});

    // A failed parse sets the enclosure count to 0, whereas the board reader leaves its count as
    // it was.
    OrvanEnclosureMgr::Instance().setEnclosureCount(5);
    EXPECT_EQ(ApplySimulatedEnclosures("not xml", false), ERROR_XML_PARSING_FAILED);
    EXPECT_EQ(OrvanEnclosureMgr::Instance().getEnclosureCount(), 0);

    ASSERT_EQ(ApplySimulatedEnclosures(
                  "<E><ID0><KEY EncName=\"0x1FF\" UserSlotCnt=\"-2\" SlotNoOffset=\"x\"/>"
                  "<SerialNumber>0xFFFFFFFF</SerialNumber><UserData> 00AA </UserData>"
                  "<EncType>2</EncType><EncVersion>1</EncVersion><Sync>IRIG</Sync></ID0>"
                  "<ID3><SerialNumber>4294967295</SerialNumber><EncType>2</EncType></ID3>"
                  "<ID4><SerialNumber>FFFFFFFF</SerialNumber></ID4>"
                  "<IDdemo><KEY UserSlotCnt=\"4\"/></IDdemo><ID99><KEY UserSlotCnt=\"9\"/></ID99>"
                  "<ID-4><KEY UserSlotCnt=\"9\"/></ID-4><IDz/><Other/></E>",
                  false),
              0);
    // Numbers outside the records are counted but describe nothing.
    EXPECT_EQ(OrvanEnclosureMgr::Instance().getEnclosureCount(), 6);
    const EnclosureRecord& first = Enclosure(0);
    EXPECT_EQ(first.encName, 0x1FFu);
    // A negative slot count is stored as written, while the unreadable offset "x" becomes 0.
    EXPECT_EQ(first.userSlotCount, -2);
    EXPECT_EQ(first.slotNoOffset, 0);
    // A serial number with all 32 bits set is replaced by the enclosure's index plus one: 1 for
    // ID0, and 4 for ID3, which writes the same value in decimal.
    EXPECT_EQ(first.serialNumber, 1);
    EXPECT_EQ(first.userData, "00AA");
    // One word per option, as the option items set them.
    ASSERT_EQ(first.options.size(), 2u);
    EXPECT_EQ(first.options[0].id, 3);
    EXPECT_EQ(first.options[0].words, (std::vector<uint16_t>{2}));
    EXPECT_EQ(first.options[1].id, 4);
    EXPECT_EQ(first.options[1].words, (std::vector<uint16_t>{7}));

    const EnclosureRecord& fourth = Enclosure(3);
    EXPECT_EQ(fourth.serialNumber, 4);
    EXPECT_EQ(fourth.encType, 2);
    // Without EncVersion the version is -1. The catalogue entry for type 2 asks for version 1, so
    // it does not match and the enclosure gets no options.
    EXPECT_EQ(fourth.encVersion, -1);
    EXPECT_TRUE(fourth.options.empty());
    EXPECT_EQ(Enclosure(4).serialNumber, 0);  // hexadecimal only after "0x"
    // The demo name is accepted in lower case too and describes record 64.
    EXPECT_EQ(Enclosure(64).userSlotCount, 4);
    EXPECT_EQ(Enclosure(-4).userSlotCount, 0);

    // Appending keeps the count.
    ASSERT_EQ(ApplySimulatedEnclosures("<E><ID1><KEY UserSlotCnt=\"3\"/></ID1></E>", true), 0);
    EXPECT_EQ(OrvanEnclosureMgr::Instance().getEnclosureCount(), 6);
    EXPECT_EQ(Enclosure(1).userSlotCount, 3);
}
