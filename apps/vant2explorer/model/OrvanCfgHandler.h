#pragma once
// The explorer's copy of the device API's configuration file
// "vtpxi_api_config.xml": loaded and checked, replaced by the built-in
// default when it is missing or does not pass, its logger settings read and
// written, its simulation section moved between the document, demo-system
// files and model trees, and saved.

#include "ModelNode.h"
#include "OrvanCfgCheck.h"

#include <pugixml.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

// The device API's logger settings as the logging dialog edits them.
struct ApiLoggerSettings {
    std::string cmdLogFile;
    std::string logLevel;
    std::string logType;
    std::string logAppend;
    std::vector<std::string> logLevels;
    std::vector<std::string> logTypes;
    std::vector<std::string> logAppends;
};

namespace v2e {

class SystemXmlParser;

class OrvanCfgHandler {
public:
    OrvanCfgHandler();

    // Loads the file with its comments; a file that is missing, not
    // well-formed or fails the check gives way to the built-in default under
    // the same path. False only when the default itself does not parse.
    bool load(const std::string& path);
    // Writes the document with one tab per level. The first save over a
    // file that was given up at load keeps that file as "<name>.bak".
    bool save(const std::string& path);
    // The "<name>.bak" the last save kept a given-up file as; empty when it
    // kept none.
    const std::string& keptBackup() const { return lastKeptBackup; }
    bool readLoggerSettings(ApiLoggerSettings* settings) const;
    bool writeLoggerSettings(ApiLoggerSettings* settings);

    // The simulation section: its two lists from a demo-system file, to a
    // demo-system file or text, from a system tree, and into a demo tree.
    bool importSimulationFile(const std::string& path);
    bool exportSimulation(const std::string& path, std::string* text) const;
    // False when an entry's EncNumber or SlotNumber is not a number.
    bool storeSimulatedSystem(const RootNode* root);
    bool buildSimulatedEnclosures(RootNode* root, SystemXmlParser* parser) const;
    bool buildSimulatedBoards(RootNode* root) const;

    void writeEnclosureEntry(pugi::xml_node entry, const EnclosureNode* enclosure) const;
    void writeBoardEntry(pugi::xml_node entry, const SlotNode* slot, int enclosureIndex, int boardIndex) const;
    bool writeChannelModules(pugi::xml_node entry, const SlotNode* slot) const;
    // Removes the first entry of the enclosure and slot; false when there is
    // none. A number that does not convert sets malformed (when given).
    bool removeBoardEntry(pugi::xml_node boards, int enclosureIndex, int slotNumber, bool* malformed = nullptr) const;
    void pruneEntries(pugi::xml_node list, const std::set<std::string>& keep) const;
    void renumberEntries(pugi::xml_node list) const;

    const std::string& configurationPath() const { return path; }
    pugi::xml_document& configuration() { return document; }
    const pugi::xml_document& configuration() const { return document; }
    bool check() { return cfgCheck->check(document); }

    // The built-in default configuration.
    static const char* defaultConfiguration();

private:
    std::string path;
    pugi::xml_document document;
    std::shared_ptr<OrvanCfgCheck> cfgCheck;
    std::string givenUpFile;  // a file replaced by the default at load, until saved over
    std::string lastKeptBackup;
};

} // namespace v2e
