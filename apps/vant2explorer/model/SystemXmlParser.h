#pragma once
// Turns the XML documents a node's device API answers into model data: fills
// enclosure and board nodes, builds detail subtrees from property documents,
// rates EEPROM states, adds board information rows, summarises one board and
// its enclosure, reads the listing and information documents into records,
// and writes the simulation documents of the demo editor. It never talks to
// a node: the system model passes the answer texts in.

#include "ModelNode.h"
#include "ModelPickerItem.h"
#include "ReportItem.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace v2e {

// Results of the parser.
enum ParserResult : int {
    PARSER_OK = 0,
    PARSER_MISSING_INPUT = 6,        // a null node or an empty input
    PARSER_NO_OPTIONS = 103,         // a listing without "EnclosureOptions"
    PARSER_USER_DATA = 304,          // a "UserData" element never becomes a node
    PARSER_BAD_DOCUMENT = 1000,      // not well-formed, its element missing, or a number that does not convert
    PARSER_FILE_ERROR = 1001,
};

struct EnclosureListingEntry {
    int32_t typeCode = 0;
    std::string name;
    std::string key;
};

struct OptionKey {
    uint32_t value = 0;
    std::string text;
};

struct EnclosureOption {
    int32_t optionValue = 0;
    std::string tag;  // XPath below an enclosure's EnclosureInfo
    uint32_t defaultValue = 0;
    std::vector<OptionKey> keys;
};

struct EnclosureOptionTable {
    int32_t type = 0;
    std::string typeText;
    int32_t version = 0;
    std::string versionText;
    std::vector<EnclosureOption> options;
};

// Table type -> table version -> table.
using EnclosureOptionTables = std::map<int32_t, std::map<int32_t, EnclosureOptionTable>>;

struct BaseEepromEntry {
    std::string baseModel;
    std::string name;
    std::string baseVersion;
};

struct VersionInfo {
    std::string description;
    std::string fileName;
    std::string version;
    std::string comment;
};

class SystemXmlParser {
public:
    // The system model's parser refers to its option tables; a temporary
    // parser has none.
    explicit SystemXmlParser(EnclosureOptionTables* tables);
    SystemXmlParser();

    // Board and enclosure documents.
    int addEnclosureFromNode(RootNode* root, int index, const std::string& enclosureProperties,
                             const std::string& enclosureKey, bool simulated);
    int fillEnclosure(EnclosureNode* enclosure, int index, const std::string& enclosureProperties,
                      const std::string& enclosureKey, bool simulated);
    int readEnclosureOptionSettings(EnclosureNode* enclosure, const pugi::xml_node& enclosureInfo);
    const std::vector<EnclosureOption>* findOptionTable(int32_t type, int32_t version) const;
    int fillBoardSlot(SlotNode* slot, const std::string& boardProperties, const std::string& boardKey);
    static int eepromVerdict(const std::string& status, const std::string& headerStatus,
                             const std::string& autoBackupFile);
    int addConfigNode(SlotNode* slot, const std::string& configDocument);
    int addBoardInfoRow(const std::string& boardProperties, const std::string& baseSvnRevision,
                        const std::string& conSvnRevision, std::vector<BoardInfoRow>& boardTable);
    int buildSubtree(ModelNode* node, const pugi::xml_node& element);
    int addAttributeListNode(const pugi::xml_node& element, ModelNode* node);
    static int appendElement(pugi::xml_node parent, const std::string& name, const std::string& text,
                             pugi::xml_node& element);

    // Summary of one board's property document.
    bool readSummary(const std::string& boardProperties);
    bool readEnclosureSummary(const std::string& boardProperties);
    bool readBoardSummary(const std::string& boardProperties);
    int readSystemVersions(const std::string& versions);

    int32_t getBoardId() const { return boardId; }
    std::string getBoardKey() const { return boardKey; }
    std::string getBoardName() const { return boardName; }
    std::string getBoardDocument() const { return boardDocument; }
    int32_t getEnclosureId() const { return enclosureId; }
    std::string getEnclosureName() const { return enclosureName; }
    std::string getEnclosureDocument() const { return enclosureDocument; }
    std::string getEnclosureKey() const { return enclosureKey; }
    int32_t getUserSlotCount() const { return userSlotCount; }
    std::string getApiVersion() const { return apiVersion; }
    std::string getDriverVersion() const { return driverVersion; }
    std::string getEnclosureVersion() const { return enclosureVersion; }
    int32_t getSlotIndex() const { return slotIndex; }

    // Listing, option, firmware, version and simulation documents.
    int readEnclosureListing(const std::string& listing, std::vector<EnclosureListingEntry>& entries);
    int readEnclosureOptions(const std::string& listing, EnclosureOptionTables& tables);
    int readFirmwareInfo(const std::string& firmwareCheck, std::string* installedVersion,
                         std::string* latestVersion, std::string* fileName);
    int readFirmwareFileList(const std::string& text, std::vector<std::string>& files);
    int readBaseEepromList(const std::string& text, std::vector<BaseEepromEntry>& entries);
    int readVersionList(const std::string& text, std::vector<VersionInfo>& versions);
    int makeSimulatedBoardDocument(const SlotNode* slot, std::string& document);
    int makeSimulatedEnclosureDocument(const EnclosureNode* enclosure, std::string& document);
    int makeSimulatedEnclosureDocumentFromKey(const std::string& keyText, const std::string& serialNumber,
                                              const std::string& userData, std::string* document);

    // Pick lists of the demo editor from the board and enclosure listings
    // ("KEY" children of the document element), each beside its filter list
    // ("All" first, then each Type, respectively UserSlotCnt text, once).
    // Items are added to what the pick list holds.
    int buildBoardPickerList(ModelPickerList* pickList, std::vector<std::string>* typeList,
                             const std::string& listing);
    int buildEnclosurePickerList(ModelPickerList* pickList, std::vector<std::string>* slotCountList,
                                 const std::string& listing);
    // The element alone in a document, as text with a version 1.0
    // declaration, without line breaks or indentation.
    static int elementToString(const pugi::xml_node& element, std::string& text);

    // Test result documents into report items below the root (one board),
    // and the files of results and report texts.
    int readTestResults(const std::string& results, const std::shared_ptr<ReportItem>& root);
    static std::string verdictText(const std::string& value);
    static int saveResults(const std::vector<std::string>& results, const std::string& path);
    static int saveText(const std::string& text, const std::string& path);
    static int writeResults(const std::vector<std::string>& results, std::ostream& out);

    // Property elements nested deeper than this below the element a subtree
    // starts from are dropped.
    static constexpr int kMaxSubtreeDepth = 64;

private:
    int buildSubtree(ModelNode* node, const pugi::xml_node& element, int depth);

    std::string enclosureDocument;
    std::string enclosureKey;
    std::string enclosureName;
    int32_t enclosureId = 0;
    int32_t userSlotCount = 0;
    int32_t slotIndex = 0;
    int32_t boardId = 0;
    std::string boardDocument;
    std::string boardName;
    std::string boardKey;
    std::string apiVersion;
    std::string enclosureVersion;
    std::string driverVersion;
    EnclosureOptionTables* optionTables = nullptr;  // not owned
    bool depthReported = false;
};

// The enclosure key the system model makes from an enclosure information
// element: a KEY element with EncName "UNKNOWN" holding copies of the
// element's Name, SubVersion, UserSlotCnt, SlotNoOffset, StarHubSlot and
// SystemInfo children.
std::string makeUnknownEnclosureKey(const pugi::xml_node& enclosureInfo);

// A hexadecimal code as the device API's simulation reader takes it: bare
// hexadecimal digits get the prefix "0x" (the reader would take them as
// decimal); any other text stays as it is.
std::string hexCodeForSimulation(const std::string& value);

} // namespace v2e
