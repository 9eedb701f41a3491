#include "default_e2promloader.h"

#include "ApiErrorCodes.h"
#include "ApiSupport.h"
#include "XMLBase.h"
#include "XMLImportResolver.h"
#include "orvan_board.h"
#include "orvan_board_prop.h"
#include "source_tag.h"
#include "logging.h"
#include "uni_convert.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <cstring>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

// The listing's own resolution of a default entry: one normal pass with
// the entry's variables and the listing's shared section as contexts.
void ResolveWithListing(pugi::xml_node root, pugi::xml_node variables, pugi::xml_node globalUsed)
{
    XMLImportResolver resolver(0);
    if (variables)
        resolver.addContext(variables, "Variable");
    if (globalUsed)
        resolver.addContext(globalUsed, "GlobalUsedListing");
    resolver.resolve(root);
}

std::atomic<DefaultE2PromLoader::ImportResolver> g_resolver{&ResolveWithListing};

xpugi::shared_document BoardListing()
{
    std::string path;
    return LoadListingXML("BoardListing.xml", path);
}

// A listing version: hexadecimal after "0x"/"0X", decimal otherwise (so
// "0001A" is no version and "0x00012" is 18).
bool ReadVersion(const std::string& text, uint32_t& value)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return uni::ParseUIntHexOrDec(text, value, 0);
    return uni::ParseUInt(text, value, 0);
}

std::string Hex(uint32_t value, const char* format)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string ModelText(const BoardIdentity& identity) { return Hex(static_cast<uint32_t>(identity.baseModelId), "%08X"); }
std::string VersionText(const BoardIdentity& identity) { return Hex(static_cast<uint32_t>(identity.baseVersion), "%05X"); }

// The default content document of the board from the listing, its feature
// set put in for a simulated board when safe is false, split into the board
// and the self-calibration document: 0, or 220001 when it cannot be built.
int32_t BuildDefault(const pugi::xml_document* listing, const OrvanBoard& board, bool simulation, bool matchVersion,
                     bool safe, pugi::xml_document& base, pugi::xml_document& selfCal)
{
    pugi::xml_document content;
    if (!listing || !board.getBoardRecord() ||
        !DefaultE2PromLoader::SelectFrom(listing->document_element().child("BaseEEPromDefault"),
                                         ModelText(board.getBoardRecord()->identity),
                                         VersionText(board.getBoardRecord()->identity), matchVersion, content) ||
        !content.document_element())
        return ERROR_BASEEEPROM_FILE_NULL;
    const pugi::xml_node root = content.document_element();
    const int32_t featureSet = board.getBoardRecord() ? board.getBoardRecord()->identity.featureSet : -1;
    if (!safe && simulation && featureSet != -1) {
        if (pugi::xml_node node = root.select_node("BoardInfo/SelfCal/FeatureSet").node())
            node.text().set(Hex(static_cast<uint32_t>(featureSet), "%08X").c_str());
    }
    if (safe && !DefaultE2PromLoader::UseSafeFeatures(root))
        return ERROR_BASEEEPROM_FILE_NULL;
    if (!DefaultE2PromLoader::ResolveImportsWith(content, listing->document_element().child("GlobalUsedListing")))
        return ERROR_BASEEEPROM_FILE_NULL;
    if (!DefaultE2PromLoader::Split(content, base, selfCal))
        return ERROR_BASEEEPROM_FILE_NULL;
    return ERR_NONE;
}

} // namespace

// The board's documents are set only when every step succeeded.
int32_t DefaultE2PromLoader::LoadFrom(const pugi::xml_document* listing, OrvanBoard& board, bool simulation,
                                      bool matchVersion, bool safe)
{
    if (board.getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    auto base = std::make_shared<pugi::xml_document>();
    auto selfCal = std::make_shared<pugi::xml_document>();
    const int32_t built = BuildDefault(listing, board, simulation, matchVersion, safe, *base, *selfCal);
    if (built != ERR_NONE)
        return built;
    const int32_t source = safe ? E2PROM_SOURCE_SAFE_DEFAULT
                                : (simulation ? E2PROM_SOURCE_SIMULATION : E2PROM_SOURCE_DEFAULT);
    board.setBaseE2PromXML(base, source);
    board.setSelfCalE2PromXML(selfCal, source);
    return ERR_NONE;
}

void DefaultE2PromLoader::SetImportResolver(ImportResolver resolver)
{
    g_resolver = resolver ? resolver : &ResolveWithListing;
}

bool DefaultE2PromLoader::FindDefault(const OrvanBoard& board, bool matchVersion, pugi::xml_node destination)
{
    if (!board.getBoardRecord())
        return false;
    const BoardIdentity& identity = board.getBoardRecord()->identity;
    return SelectBaseEEPromDefault(ModelText(identity), VersionText(identity), matchVersion, destination);
}

int32_t DefaultE2PromLoader::LoadDefault(OrvanBoard& board, bool simulation, bool matchVersion)
{
    if (board.getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    const xpugi::shared_document listing = BoardListing();
    return LoadFrom(listing.get(), board, simulation, matchVersion, false);
}

xpugi::shared_document DefaultE2PromLoader::DefaultSelfCal(const OrvanBoard& board, bool simulation)
{
    const xpugi::shared_document listing = BoardListing();
    pugi::xml_document base;
    auto selfCal = std::make_shared<pugi::xml_document>();
    if (BuildDefault(listing.get(), board, simulation, false, false, base, *selfCal) != ERR_NONE)
        return nullptr;
    return selfCal;
}

int32_t DefaultE2PromLoader::LoadSafeDefaults(OrvanBoard& board)
{
    if (board.getBaseE2PromXML().document)
        return ERR_INTERNAL_ERROR;
    const xpugi::shared_document listing = BoardListing();
    return LoadFrom(listing.get(), board, false, false, true);
}

bool DefaultE2PromLoader::SelectBaseEEPromDefault(const std::string& model, const std::string& version,
                                                  bool matchVersion, pugi::xml_node destination)
{
    const xpugi::shared_document listing = BoardListing();
    if (!listing)
        return false;
    return SelectFrom(listing->document_element().child("BaseEEPromDefault"), model, version, matchVersion,
                      destination);
}

bool DefaultE2PromLoader::SelectFrom(const pugi::xml_node& section, const std::string& model,
                                     const std::string& version, bool matchVersion, pugi::xml_node destination)
{
    if (!destination)
        return false;
    uint32_t wanted = 0;
    if (!section || !ReadVersion(version, wanted))
        return false;
    // The model text goes into the query quoted: one holding a quote selects nothing.
    if (model.find('\'') != std::string::npos)
        return false;
    pugi::xml_node chosen;
    pugi::xml_node best;
    uint32_t bestVersion = 0;
    for (const pugi::xpath_node& entry :
         xpugi::select_nodes(section, "./BaseEEPROM[BoardInfo/BaseModel='" + model + "']")) {
        const pugi::xml_node node = entry.node().child("BoardInfo").child("BaseVersion");
        uint32_t value = 0;
        if (!node || !ReadVersion(xpugi::node_text(node), value))
            continue;
        if (value == wanted) {
            chosen = entry.node();
            break;
        }
        if (!matchVersion && value > bestVersion) {
            best = entry.node();
            bestVersion = value;
        }
    }
    if (!chosen)
        chosen = best;
    if (!chosen)
        return false;
    return static_cast<bool>(destination.append_copy(chosen));
}

bool DefaultE2PromLoader::UseSafeFeatures(pugi::xml_node root)
{
    pugi::xml_node features = root.child("BoardFeatures");
    const pugi::xml_node import = features.child("ImportFrom");
    if (!import)
        return false;
    pugi::xml_node moved = features.append_copy(import);
    features.remove_child(import);
    pugi::xml_attribute src = moved.attribute("src");
    if (!src)
        src = moved.append_attribute("src");
    return src.set_value("GlobalUsedListing:BoardFeatures/AllSafe");
}

bool DefaultE2PromLoader::ResolveImports(pugi::xml_document& document)
{
    const xpugi::shared_document listing = BoardListing();
    return ResolveImportsWith(document,
                              listing ? listing->document_element().child("GlobalUsedListing") : pugi::xml_node());
}

bool DefaultE2PromLoader::ResolveImportsWith(pugi::xml_document& document, const pugi::xml_node& globalUsed)
{
    const pugi::xml_node root = document.document_element();
    if (!root)
        return false;
    try {
        g_resolver.load()(root, root.child("Variable"), globalUsed);
    } catch (const std::exception& error) {
        // A circular or exploding import of the listing: no default.
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, "DefaultE2PromLoader::ResolveImports", "", error.what());
        return false;
    }
    // An import the listing cannot satisfy leaves the entry unusable.
    return !root.select_node(".//ImportFrom");
}

bool DefaultE2PromLoader::Split(const pugi::xml_document& content, pugi::xml_document& board,
                                pugi::xml_document& selfCal)
{
    const pugi::xml_node root = content.document_element();
    if (!root)
        return false;
    board.reset();
    selfCal.reset();
    const auto fail = [&] {
        board.reset();
        selfCal.reset();
        return false;
    };
    pugi::xml_node target = selfCal.append_child(root.name());
    for (const pugi::xml_attribute attribute : root.attributes())
        target.append_copy(attribute);
    for (const pugi::xml_node node : root.children("SelfCal"))
        if (!target.append_copy(node))
            return fail();
    if (root.child("SelfCal"))
        if (const pugi::xml_node node = root.child("BoardInfo").child("SelfCal"))
            if (!target.append_child("BoardInfo").append_copy(node))
                return fail();
    // The board's document is the content without the root's "SelfCal"
    // elements, copied without them rather than copied whole and pruned:
    // the pruned nodes would keep their memory for as long as the board
    // holds the document.
    for (const pugi::xml_node node : content.children()) {
        if (node != root) {
            board.append_copy(node);
            continue;
        }
        pugi::xml_node copy = board.append_child(root.name());
        for (const pugi::xml_attribute attribute : root.attributes())
            copy.append_copy(attribute);
        for (const pugi::xml_node child : root.children())
            if (child.type() != pugi::node_element || std::strcmp(child.name(), "SelfCal") != 0)
                copy.append_copy(child);
    }
    return true;
}
