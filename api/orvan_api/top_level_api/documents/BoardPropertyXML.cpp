/*
 * Builds two XML documents for a board from its identity record: the merged board listing, and the
 * property document made from a template. For a merge, the identity is turned into names, the
 * names into four nodes of the board listing, and these are merged in pairs, resolved, expanded
 * and resolved again. Results are kept under the merge mutex and shared by boards with equal
 * inputs. Generation reads the merged listing that the board object already holds and starts no
 * merge itself, so a merge result must have been given to the board first; until then it returns
 * null.
 */
#include "BoardPropertyXML.h"

#include "DocumentCache.h"
#include "FilePaths.h"
#include "PropertyXMLReaders.h"
#include "XMLBase.h"
#include "XMLImportResolver.h"
#include "XMLRead.h"
#include "buildinfo.h"
#include "logging.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "orvan_dev_enc.h"
#include "source_tag.h"
#include "step_timing.h"
#include "uni_convert.h"
#include "uni_kept.h"
#include "xml_merge_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

ORVAN_SOURCE_TAG();

namespace {

// Merges of board listings run one at a time.
std::mutex g_mergeMutex;

// Guards the uses of a board number as an index into BoardProps and for getBoardAt, so it has to
// be asked before either; valid numbers run from 0 to kBoardRecordCount - 1.
bool IsBoardNumber(int board) { return board >= 0 && board < kBoardRecordCount; }

// "<step> ----...<word>----..." at debug level.
void LogProgress(const char* function, const char* args, const char* step, const char* word)
{
    // Tested before the text is put together, so that a run without debug logging does not pay for
    // building it.
    if (!LogArgsWanted(LOG_LEVEL_DEBUG))
        return;
    std::string text;
    if (step && *step) {
        text = step;
        text += ' ';
    }
    text.append(57, '-');
    text += word;
    text.append(59, '-');
    ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, args, text.c_str());
}

// The format must take exactly one unsigned value and give at most 15 characters; snprintf cuts
// longer text. The width pads but does not cut: "%05X" turns 0x2A into "0002A" and 0x123456 into
// "123456".
std::string Hex(const char* format, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The sub-type selected by path with the greatest version attribute not
// above version; a later sub-type of the same version replaces an earlier.
pugi::xml_node VersionSubType(const pugi::xml_node& board, const std::string& path, const char* attribute,
                              uint32_t version)
{
    // The map sorts the sub-types by version, so the answer is the entry just before the first one
    // above the wanted version. With versions 1, 3 and 5 and a wanted 4, upper_bound finds 5 and
    // the step back gives 3.
    std::map<uint32_t, pugi::xml_node> byVersion;
    for (const pugi::xpath_node& sub : board.select_nodes(path.c_str())) {
        // Starts at 0 for every sub-type, so that a version read from the one before cannot carry
        // over.
        uint32_t value = 0;
        uni::ParseUIntHexOrDec(xpugi::value_of(sub.node().attribute(attribute)), value, 0);
        byVersion[value] = sub.node();
    }
    auto above = byVersion.upper_bound(version);
    // True when the map is empty or its smallest version is already too high, such as a wanted 0
    // with versions 1, 3 and 5. Stepping back from begin() would be undefined, so the caller gets
    // an empty node instead.
    if (above == byVersion.begin())
        return pugi::xml_node();
    return std::prev(above)->second;
}

// The third field of the library's four-part version.
std::string ApiRevisionNumber()
{
    const char* text = orvan_version::GetBuildInformation().fullVersion;
    unsigned fields[4] = {};
    std::sscanf(text ? text : "", "%u.%u.%u.%u", &fields[0], &fields[1], &fields[2], &fields[3]);
    return std::to_string(fields[2]);
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    xpugi::set_text(parent.append_child(name), text);
}

// Copies the two revision elements where the listing has them; an empty listingRoot just yields no
// children. The rest are appended after what the merge brought in, so an element of the same name
// from the listing stays in front of the new one. Because the board's own numbers end up in the
// document, they have to be part of MergedListings::Key.
void AppendIdentity(pugi::xml_node merged, const pugi::xml_node& listingRoot, const BoardIdentity& identity)
{
    if (const pugi::xml_node version = listingRoot.child("XMLVersion"))
        merged.append_copy(version);
    if (const pugi::xml_node revision = listingRoot.child("BaseRevision"))
        merged.append_copy(revision);
    AppendText(merged, "APIVersion", ApiRevisionNumber());
    AppendText(merged, "BaseModel", Hex("%08X", static_cast<uint32_t>(identity.baseModelId)));
    AppendText(merged, "BaseVersion", Hex("%05X", static_cast<uint32_t>(identity.baseVersion)));
    AppendText(merged, "ConModel", Hex("%08X", static_cast<uint32_t>(identity.conModelId)));
    AppendText(merged, "ConVersion", Hex("%05X", static_cast<uint32_t>(identity.conVersion)));
}

// The merged listing's file, from the text printed of it (format_raw).
void WriteMergeResult(const std::string& text, int board)
{
    // Without a folder no file is written and the caller is not told; the merge result itself does
    // not depend on the file.
    std::string folder;
    if (GetSystemXMLFolder(folder) != ERR_NONE)
        return;
    const orvan::timing::StepTimer step(orvan::timing::kFileWrites);
    SaveGeneratedText(text, folder + "/Board" + std::to_string(board) + "_MergeResult.XML");
}

void AddApiContext(XMLImportResolver& resolver, OrvanBoard& board)
{
    // The context is the first child of the document element, not the element itself.
    // ApiContextKey has to read the same node, since its text stands for what the resolver could
    // see.
    if (const XmlDocumentPtr api = board.getApiXMLNode())
        resolver.addContext(api->document_element().first_child(), "__API");
}

// A missing document is no error here: it leaves a debug record, and the generation goes on
// without that context.
void AddDocumentContext(XMLImportResolver& resolver, const XmlDocumentPtr& document, const char* name,
                        const char* function, const char* args, const char* missing)
{
    if (document)
        resolver.addContext(document->document_element(), name);
    else
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, function, args, missing);
}

// Under the merge mutex: one copy of the board listing's "GlobalUsedListing"
// serves the merges one after the other (see XMLImportResolver::addContextCopy),
// instead of a copy of the whole element for each of their resolvers. A
// listing loaded or put in since the copy was made gets a copy of its own.
xpugi::shared_document MergeGlobalUsedCopy()
{
    // The weak pointer tells whether the copy still belongs to the current listing without keeping
    // an old listing alive. A plain address would not do, as a new document can be placed where a
    // freed one was.
    struct Kept {
        std::weak_ptr<pugi::xml_document> from;
        xpugi::shared_document copy;
    };
    static Kept* const kept = uni::KeptUntilUnload(new Kept);
    std::string source;
    const DocumentCache::DocumentPtr listing = LoadListingDocument(Listing::Board, source);
    if (!listing)
        return nullptr;
    // A listing without the element leaves the copy null, so the next call looks for it again and
    // the callers must accept a null result.
    if (!kept->copy || kept->from.lock() != listing) {
        kept->copy.reset();
        kept->from = listing;
        const pugi::xml_node element = listing->document_element().child("GlobalUsedListing");
        xpugi::shared_document copy = xpugi::create_document();
        if (element && copy->append_copy(element))
            kept->copy = std::move(copy);
    }
    return kept->copy;
}

// An exact text of a node and its subtree (kinds, names, values,
// attributes, in order), to compare two contexts by what a resolver can
// read of them; "-" for an empty node.
void AppendNodeKey(std::string& key, const pugi::xml_node& node)
{
    // The node kinds of pugixml run from 0 to 8, so one digit holds them. The zero bytes end each
    // name and value, so that "ab" with "c" differs from "a" with "bc"; the closing bracket tells
    // a child from a following sibling. An element a with x="1" gives "2a", two zero bytes, "=x",
    // a zero byte, "1", a zero byte and ")".
    key += static_cast<char>('0' + static_cast<int>(node.type()));
    key += node.name();
    key += '\0';
    key += node.value();
    key += '\0';
    for (const pugi::xml_attribute attribute : node.attributes()) {
        key += '=';
        key += attribute.name();
        key += '\0';
        key += attribute.value();
        key += '\0';
    }
    for (const pugi::xml_node child : node.children())
        AppendNodeKey(key, child);
    key += ')';
}

std::string NodeKey(const pugi::xml_node& node)
{
    std::string key;
    if (node)
        AppendNodeKey(key, node);
    else
        key = "-";
    return key;
}

// Merged listings already made, under the merge mutex. A merge is a pure
// function of the listing (and its shared definitions), the listing
// entry's four nodes, the board's identity and, when the resolvers read
// them, the board's built-in variables and channel modules: a board whose
// inputs equal those of an earlier merge gets the document that merge made
// and its printed text, shared, instead of merging again. The boards of one
// model mostly read neither of the board's own contexts. The documents are
// shared read-only: a board's reset replaces a shared merged listing by an
// empty one of its own instead of emptying it (OrvanBoard::reset).
class MergedListings {
public:
    struct Key {
        // Addresses of the general node and the three sub-type nodes inside the listing document,
        // null where a sub-type was not found. They identify nodes only while that same document
        // lives, which is why entries are dropped as soon as the listing changes.
        const void* nodes[4] = {};
        uint32_t baseModel = 0;  // the model looked up (the fallback's for an unknown key)
        // In the order baseModelId, baseVersion, conModelId, conVersion, featureSet. The first can
        // differ from baseModel above: for an unknown board the fallback's model is looked up, but
        // the board's own number is written into the document.
        int64_t identity[5] = {};
        bool operator==(const Key& other) const
        {
            return std::equal(std::begin(nodes), std::end(nodes), std::begin(other.nodes)) &&
                   baseModel == other.baseModel &&
                   std::equal(std::begin(identity), std::end(identity), std::begin(other.identity));
        }
    };
    // The printed text is kept beside the document so that a board served from here can have its
    // result file written without printing the document again.
    struct Merged {
        xpugi::shared_document document;
        std::string text;
    };

    // The merged listing of the key for a board whose built-in variables and
    // channel modules give these texts (made on demand, only when an entry
    // of the key read them); null when none was made.
    template <typename ApiText, typename ModulesText>
    const Merged* find(const DocumentCache::DocumentPtr& listing, const xpugi::shared_document& globalUsed,
                       const Key& key, ApiText&& apiText, ModulesText&& modulesText)
    {
        // Has to come before the comparison, since the node addresses in older entries could match
        // nodes of a new listing by chance.
        forgetOtherListing(listing, globalUsed);
        // Filled at the first entry that needs them and used again for the later ones, so each
        // text is made at most once in a look-up.
        std::optional<std::string> api, modules;
        for (const Entry& entry : m_entries) {
            if (!(entry.key == key))
                continue;
            // An entry without this text came from a merge that did not read the context, so it
            // fits whatever the board's own variables are.
            if (entry.apiText) {
                if (!api)
                    api = apiText();
                if (*api != *entry.apiText)
                    continue;
            }
            if (entry.modulesText) {
                if (!modules)
                    modules = modulesText();
                if (*modules != *entry.modulesText)
                    continue;
            }
            // Points into m_entries, so it holds only until the next call that adds or drops
            // entries; the caller must copy what it needs before that, still under the merge
            // mutex.
            return &entry.merged;
        }
        return nullptr;
    }

    // Keeps a merge's result; apiText and modulesText are empty unless the
    // merge's resolvers read that context.
    void keep(const DocumentCache::DocumentPtr& listing, const xpugi::shared_document& globalUsed, const Key& key,
              std::optional<std::string> apiText, std::optional<std::string> modulesText, Merged merged)
    {
        forgetOtherListing(listing, globalUsed);
        // At 64 entries the one added first goes, however often it has been used. Documents
        // already handed out live on through their shared pointers.
        if (m_entries.size() >= kMaxEntries)
            m_entries.erase(m_entries.begin());
        m_entries.push_back(Entry{key, std::move(apiText), std::move(modulesText), std::move(merged)});
    }

private:
    static constexpr size_t kMaxEntries = 64;
    struct Entry {
        Key key;
        std::optional<std::string> apiText;
        std::optional<std::string> modulesText;
        Merged merged;
    };

    void forgetOtherListing(const DocumentCache::DocumentPtr& listing, const xpugi::shared_document& globalUsed)
    {
        // A null shared-definitions pointer on both sides counts as equal, as for a listing
        // without that element. The expired() test covers the other pointer: a listing that is
        // gone, or was never set, locks to null and would otherwise pass for the same one as a
        // null argument.
        if (m_listing.lock() == listing && m_globalUsed.lock() == globalUsed && !m_listing.expired())
            return;
        m_entries.clear();
        m_listing = listing;
        m_globalUsed = globalUsed;
    }

    // Weak, so that the kept merges do not hold a replaced listing in memory.
    std::weak_ptr<pugi::xml_document> m_listing;
    std::weak_ptr<pugi::xml_document> m_globalUsed;
    std::vector<Entry> m_entries;
};

// The object has no lock of its own; callers must hold g_mergeMutex for as long as they use it or
// an entry found in it.
MergedListings& KeptMergedListings()
{
    static MergedListings* const kept = uni::KeptUntilUnload(new MergedListings);
    return *kept;
}

std::string ApiContextKey(OrvanBoard& board)
{
    const XmlDocumentPtr api = board.getApiXMLNode();
    return NodeKey(api ? api->document_element().first_child() : pugi::xml_node());
}

// The caller holds g_mergeMutex. Returns null for a number out of range or a board without a
// usable listing entry. The document returned may be shared with other boards, so it must not be
// changed.
xpugi::shared_document MergeLocked(int nBoardNo, const LogArgBuffer& args)
{
    static const char* const kFunction = "ProcessBoardListing_Merge";
    // The manager is needed whatever the number; its board only for a valid one.
    OrvanBoardMgr& manager = OrvanBoardMgr::Instance();
    LogProgress(kFunction, args.c_str(), "", "Start Merge");
    if (!IsBoardNumber(nBoardNo)) {
        if (LogArgsWanted(LOG_LEVEL_ERROR)) {
            std::string text = "Invalid BoardNumber ";
            text += args.c_str();
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, args.c_str(), text.c_str());
        }
        return nullptr;
    }
    OrvanBoard* board = manager.getBoardAt(nBoardNo);
    // The root is tested too, because a reset can leave an empty document in place; such a board
    // is merged anew.
    if (const XmlDocumentPtr held = board->GetBoardListingResult(); held && held->document_element())
        return held;

    // The merge step lasts from the key look-up to the identity elements.
    std::optional<orvan::timing::StepTimer> mergeStep(std::in_place, orvan::timing::kMerge);
    const BoardIdentity& identity = BoardProps[nBoardNo].identity;
    _sBoardNameParts parts;
    std::string displayName;
    uint32_t baseModel = static_cast<uint32_t>(identity.baseModelId);
    LogProgress(kFunction, args.c_str(), "Key2Name", "Start");
    if (!Key2Name(&parts, displayName, baseModel, static_cast<uint32_t>(identity.baseVersion),
                  static_cast<uint32_t>(identity.conModelId), static_cast<uint32_t>(identity.featureSet))) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, args.c_str(),
                       "Unable to Locate Key2Name - Trying to obtain Unknown Info as minimum");
        // The model is replaced together with the names, because BoardFromName matches family,
        // type and model at once. The identity stays untouched, so the merged document still
        // carries the board's real numbers.
        const board_model::Row& unknown = board_model::Unknown();
        parts = _sBoardNameParts(unknown.family, unknown.type, "", unknown.name);
        baseModel = static_cast<uint32_t>(unknown.baseModelId);
    }

    LogProgress(kFunction, args.c_str(), "BoardFromName", "Start");
    pugi::xml_node general, baseSub, conSub, conVersionSub;
    if (!BoardFromName(general, baseSub, conSub, conVersionSub, &parts, static_cast<uint32_t>(identity.baseVersion),
                       static_cast<uint32_t>(identity.conVersion), baseModel,
                       static_cast<uint32_t>(identity.featureSet))) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, args.c_str(), "Unable to find BoardDetails for given Board");
        return nullptr;
    }

    std::string source;
    const DocumentCache::DocumentPtr listingDocument = LoadListingDocument(Listing::Board, source);
    const xpugi::shared_document globalUsed = MergeGlobalUsedCopy();
    MergedListings::Key key;
    // Built after the fallback above, so that boards which end at the same listing entry with the
    // same identity share a key.
    key.nodes[0] = general.internal_object();
    key.nodes[1] = baseSub.internal_object();
    key.nodes[2] = conSub.internal_object();
    key.nodes[3] = conVersionSub.internal_object();
    key.baseModel = baseModel;
    key.identity[0] = identity.baseModelId;
    key.identity[1] = identity.baseVersion;
    key.identity[2] = identity.conModelId;
    key.identity[3] = identity.conVersion;
    key.identity[4] = identity.featureSet;
    // An earlier merge's result serves only while no log record can be
    // written: the steps it stands for would write theirs.
    if (listingDocument && !LogRecordWanted(LOG_LEVEL_ALWAYS)) {
        const MergedListings::Merged* earlier = KeptMergedListings().find(
            listingDocument, globalUsed, key, [&] { return ApiContextKey(*board); },
            [&] { return NodeKey(board->getModularChannelConfig()); });
        if (earlier) {
            // The built-in variables are made as the merge would have made them.
            board->getApiXMLNode();
            // Ends the merge time here, so that the file write below is counted only as its own
            // step.
            mergeStep.reset();
            // The file carries the board number in its name, so each board needs its own write
            // even when the document is shared.
            WriteMergeResult(earlier->text, nBoardNo);
            return earlier->document;
        }
    }

    // The general part is joined with the base sub-type and the two other sub-types with each
    // other; the third merge then joins both results. The last two sub-types may be empty nodes,
    // since BoardFromName succeeds without them.
    LogProgress(kFunction, args.c_str(), "Merge1", "Start");
    const xpugi::shared_document m1 = mergeGeneralWithSubType(general, baseSub);
    LogProgress(kFunction, args.c_str(), "Merge2", "Start");
    const xpugi::shared_document m2 = mergeGeneralWithSubType(conSub, conVersionSub);
    LogProgress(kFunction, args.c_str(), "Merge3", "Start");
    xpugi::shared_document merged = mergeGeneralWithSubType(m1->document_element(), m2->document_element());
    pugi::xml_node root = merged->document_element();
    pugi::xml_document* listing = getBoardListingXML();
    const pugi::xml_node listingRoot = listing ? listing->document_element() : pugi::xml_node();
    // Done before the resolvers run and before the text is printed, so the identity elements are
    // part of the tree in both passes and in the result file.
    AppendIdentity(root, listingRoot, identity);
    mergeStep.reset();

    // Left empty unless a resolver read the context in question. Setting one without need would
    // only narrow the reuse to boards with equal text; leaving one out after a read would hand a
    // board values of another.
    std::optional<std::string> apiText, modulesText;
    LogProgress(kFunction, args.c_str(), "ReplaceAllVariables", "Start");
    {
        const orvan::timing::StepTimer step(orvan::timing::kResolvePass0);
        XMLImportResolver resolver(0);
        resolver.addContext(root.child("Variable"), "Variable");
        resolver.addContextCopy(globalUsed, "GlobalUsedListing");
        AddApiContext(resolver, *board);
        resolver.resolve(root);
        // Can be asked only after resolve(), which is what reads the contexts.
        if (resolver.consulted("__API"))
            apiText = ApiContextKey(*board);
    }
    LogProgress(kFunction, args.c_str(), "ExpandBlockCnt", "Start");
    {
        const orvan::timing::StepTimer step(orvan::timing::kBlockExpansion);
        expandBlocks(root);
    }
    {
        // A new resolver works on the tree as expandBlocks left it, and takes the Variable node
        // from it afresh. This pass offers the channel modules in place of the built-in variables,
        // so its reads are recorded separately.
        const orvan::timing::StepTimer step(orvan::timing::kResolvePass1);
        XMLImportResolver resolver(1);
        resolver.addContext(root.child("Variable"), "Variable");
        resolver.addContextCopy(globalUsed, "GlobalUsedListing");
        resolver.addContext(board->getModularChannelConfig(), "ChannelConfig");
        resolver.resolve(root);
        if (resolver.consulted("ChannelConfig"))
            modulesText = NodeKey(board->getModularChannelConfig());
    }
    std::string text = GeneratedXMLText(*merged, pugi::format_raw);
    // Must come before the text is moved into the kept entry below, after which it is no longer
    // there to write.
    WriteMergeResult(text, nBoardNo);
    // Without a listing document there is nothing to tie the node addresses of the key to, so the
    // result is not kept. Otherwise it is kept even when logging ruled out the look-up above.
    if (listingDocument)
        KeptMergedListings().keep(listingDocument, globalUsed, key, std::move(apiText), std::move(modulesText),
                                  MergedListings::Merged{merged, std::move(text)});
    LogProgress(kFunction, args.c_str(), "", "Merge End");
    return merged;
}

} // namespace

// Returns 1 once the board entry and its General node are found, even if no sub-type fits, and 0
// otherwise. On 0 the four nodes are left as they were; on 1 a sub-type without a match is left so
// too. Callers should therefore pass empty nodes and test them afterwards.
int BoardFromName(pugi::xml_node& general, pugi::xml_node& baseSubType, pugi::xml_node& conSubType,
                  pugi::xml_node& conVersionSubType, PBOARDNAMEPARTS parts, uint32_t baseVersion,
                  uint32_t conVersion, uint32_t baseModel, uint32_t featureSet)
{
    static const char* const kFunction = "BoardFromName";
    pugi::xml_document* listing = getBoardListingXML();
    if (!listing) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "Unable to Open boardListing.XML");
        return 0;
    }
    const pugi::xml_node entries = SelectSingleNode(listing->document_element(), "Listing");
    if (!entries) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "Listing Node not found");
        return 0;
    }
    // Stands in for a null parts pointer, so that the search runs with empty names.
    _sBoardNameParts none;
    const _sBoardNameParts& name = parts ? *parts : none;
    // The names come from the listing's own Key2Name table; they are passed
    // as XPath variables so that no text of theirs changes the expression.
    pugi::xpath_variable_set variables;
    variables.set("family", name.sFamilyName.c_str());
    variables.set("type", name.sType.c_str());
    // Compared as text, so the listing has to give the model as eight upper-case hex digits:
    // 0x1A2B is looked up as "00001A2B".
    variables.set("model", Hex("%08X", baseModel).c_str());
    const pugi::xml_node board =
        entries
            .select_node(pugi::xpath_query("Board[@FamilyName = $family and @BoardName = $type and @BaseModel = $model]",
                                           &variables))
            .node();
    if (!board) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "Board not found within Listing Node");
        if (LogArgsWanted(LOG_LEVEL_ERROR)) {
            static const char* const kDeclaration =
                "int __cdecl BoardFromName(class pugi::xml_node &,class pugi::xml_node &,class pugi::xml_node &,"
                "class pugi::xml_node &,struct _sBoardNameParts *,unsigned int,unsigned int,unsigned int,unsigned int)";
            const std::pair<const char*, const std::string*> fields[] = {
                {" std::string pBoardNameParts->sFamilyName = '%s',", &name.sFamilyName},
                {" std::string pBoardNameParts->sType = '%s',", &name.sType},
                {" std::string pBoardNameParts->sConnector = '%s',", &name.sConnector}};
            for (const auto& [format, value] : fields) {
                LogArgBuffer text;
                text.AppendFormat(format, value->c_str());
                ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kDeclaration, "", text.c_str());
            }
        }
        return 0;
    }
    const pugi::xml_node generalNode = board.child("General");
    if (!generalNode) {
        ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, "", "GeneralNode Node not found");
        return 0;
    }
    std::string basePath = "SubType[@BaseVersion!='']";
    std::string conPath = "SubType[@ConVersion!='']";
    // The value with all bits set means that the feature set does not matter. Any other value must
    // match as eight hex digits, so 0x10 admits only sub-types with FeatureSet '00000010'. Both
    // paths leave out sub-types whose version attribute is absent or empty.
    if (featureSet != 0xFFFFFFFFu) {
        const std::string set = Hex("%.8X", featureSet);
        basePath = "SubType[@BaseVersion != '' and @FeatureSet='" + set + "']";
        conPath = "SubType[@ConVersion != '' and @FeatureSet='" + set + "']";
    }
    general = generalNode;
    if (const pugi::xml_node sub = VersionSubType(board, basePath, "BaseVersion", baseVersion))
        baseSubType = sub;
    // This look-up goes by the connector text alone; neither the version nor the feature set
    // narrows it, unlike the two around it.
    XmlAttributeList variant{{"ConBv", name.sConnector}};
    if (const pugi::xml_node sub = FindChildNode(board, "SubType", &variant))
        conSubType = sub;
    if (const pugi::xml_node sub = VersionSubType(board, conPath, "ConVersion", conVersion))
        conVersionSubType = sub;
    return 1;
}

xpugi::shared_document ProcessBoardListing_Merge(int nBoardNo)
{
    // Held for the whole merge including the file write. The mutex is not recursive, so code that
    // runs inside a merge must not call this function on the same thread.
    std::lock_guard<std::mutex> lock(g_mergeMutex);
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_ERROR))
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
    return MergeLocked(nBoardNo, args);
}

// Returns a document of the caller's own, or null when the number, the merged listing, the
// template or the board listing is lacking. The result is not stored in the board here, and the
// merge mutex is not taken.
xpugi::shared_document GenerateBoardPropertyXML(int nBoardNo, uint32_t dwDesiredVersion)
{
    static const char* const kFunction = "GenerateBoardPropertyXML";
    const orvan::timing::StepTimer step(orvan::timing::kGeneration);
    LogArgBuffer args;
    if (LogArgsWanted(LOG_LEVEL_DEBUG)) {
        args.AppendFormat(" int nBoardNo = %d,", nBoardNo);
        args.AppendFormat(" uint32 dwDesiredVersion = 0x%.8X,", dwDesiredVersion);
    }
    auto document = std::make_shared<pugi::xml_document>();
    LogProgress(kFunction, args.c_str(), "", "Start");
    if (!IsBoardNumber(nBoardNo)) {
        if (LogArgsWanted(LOG_LEVEL_ERROR)) {
            LogArgBuffer text;
            text.AppendFormat("Invalid BoardNumber  int nBoardNo = %d,", nBoardNo);
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, args.c_str(), text.c_str());
        }
        return nullptr;
    }
    OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(nBoardNo);
    const BOARD_PROP& record = BoardProps[nBoardNo];
    const XmlDocumentPtr merged = board->GetBoardListingResult();
    if (!merged || !merged->document_element())
        return nullptr;
    // Properties the board already holds spare the generation: 0xFFFFFFFF accepts them whatever
    // their version, another value only if it equals the root's Default attribute.
    if (const XmlDocumentPtr held = board->getPropertiesXML(); held && held->document_element()) {
        if (dwDesiredVersion == 0xFFFFFFFFu)
            return CopyXMLDocument(*held);
        unsigned long version = 0;
        const char* text = held->document_element().attribute("Default").value();
        char* end = nullptr;
        version = std::strtoul(text, &end, 10);
        // The end pointer tells "no digits" from a real 0: an empty attribute also gives 0, but
        // must not count as version 0. Text after the digits is ignored, so "12abc" is taken as
        // 12.
        if (end != text && version == dwDesiredVersion)
            return CopyXMLDocument(*held);
    }
    const pugi::xml_node templateNode = GetBoardPropertyTemplate(dwDesiredVersion);
    if (!templateNode)
        return nullptr;
    // Resolving changes the tree, so it works on a copy and the template stays as it is for the
    // next board.
    const pugi::xml_node root = document->append_copy(templateNode);

    XMLImportResolver resolver(0);
    resolver.addContext(root.child("Variable"), "Variable");
    pugi::xml_document* listing = getBoardListingXML();
    if (!listing) {
        ORVAN_LOG_ONCE(LOG_LEVEL_DEBUG, kFunction, args.c_str(), "0 == getBoardListingXML()");
        return nullptr;
    }
    resolver.addContext(listing->document_element().child("GlobalUsedListing"), "GlobalUsedListing");
    AddApiContext(resolver, *board);
    resolver.addContext(merged->document_element(), "XMLMergeResult");
    AddDocumentContext(resolver, board->getBaseE2PromXML().document, "XMLBaseEEProm", kFunction, args.c_str(),
                       "0 == pBrd.GetBaseEEPROMXML()");
    AddDocumentContext(resolver, board->getConE2PromXML().document, "XMLConEEProm", kFunction, args.c_str(),
                       "0 == pBrd.GetConEEPROMXML()");

    // As an unsigned value a negative number becomes very large, -1 for example 4294967295, so the
    // single comparison with 64 rules out both ends.
    const uint32_t chassis = static_cast<uint32_t>(record.enclosure);
    // Exists() is asked first, so that Instance() is called only when there already is a manager.
    // A number out of range or a missing manager just means no enclosure context; an invalid
    // enclosure is logged, and the generation still goes on.
    if (chassis <= 64 && OrvanEnclosureMgr::Exists()) {
        OrvanEnclosureMgr& enclosures = OrvanEnclosureMgr::Instance();
        if (enclosures.isValidEnclosure(static_cast<int>(chassis))) {
            if (const auto property = enclosures.getEnclosureInfoXML(static_cast<int>(chassis)))
                resolver.addContext(property->document_element(), "XMLEnclosureProperty");
        } else if (LogArgsWanted(LOG_LEVEL_ERROR)) {
            LogArgBuffer text;
            text.AppendFormat("No enclosure for given id int pBrdRaw->SystemInfo.ChassisNo = %d,", record.enclosure);
            ORVAN_LOG_ONCE(LOG_LEVEL_ERROR, kFunction, args.c_str(), text.c_str());
        }
    }
    // Comes last, because the contexts have to be in place before the references to them are
    // replaced.
    resolver.resolve(root);
    LogProgress(kFunction, args.c_str(), "", "End");
    return document;
}
