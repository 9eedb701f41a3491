#include "E2PromXMLDataMgr.h"

#include "XMLBase.h"
#include "source_tag.h"

#include <vector>

ORVAN_SOURCE_TAG();

namespace {

constexpr char kSelfCal[] = "SelfCal";
constexpr char kBoardInfo[] = "BoardInfo";
constexpr char kBoardInfoSelfCal[] = "BoardInfo/SelfCal";

xpugi::shared_document Parse(const std::string& text)
{
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_string(text.c_str(), pugi::parse_default))
        return nullptr;
    return document;
}

std::vector<pugi::xml_node> RootSelfCals(const pugi::xml_node& root)
{
    std::vector<pugi::xml_node> nodes;
    for (const pugi::xpath_node& hit : xpugi::select_nodes(root, kSelfCal))
        nodes.push_back(hit.node());
    return nodes;
}

// Removes the root-level "SelfCal" elements and the first
// "BoardInfo/SelfCal"; false without a root.
bool Strip(const xpugi::shared_document& document)
{
    if (!document || !document->document_element())
        return false;
    pugi::xml_node root = document->document_element();
    for (pugi::xml_node node : RootSelfCals(root))
        root.remove_child(node);
    if (pugi::xml_node nested = SelectSingleNode(root, kBoardInfoSelfCal))
        nested.parent().remove_child(nested);
    return true;
}

void AppendChildrenOf(pugi::xml_node target, const pugi::xml_node& source)
{
    for (const pugi::xml_node& child : source.children())
        target.append_copy(child);
}

// The board document with the self-calibration data put in; empty when the
// board document has no root.
xpugi::shared_document Merge(const xpugi::shared_document& board, const xpugi::shared_document& selfCal, int version)
{
    if (!board || !board->document_element())
        return nullptr;
    xpugi::shared_document merged = xpugi::clone_shared_document(board);
    pugi::xml_node root = merged->document_element();
    const pugi::xml_node calRoot = selfCal ? selfCal->document_element() : pugi::xml_node();
    if (version == 2)
        Strip(merged);
    const pugi::xml_node calInfo = SelectSingleNode(calRoot, kBoardInfo);
    pugi::xml_node info = SelectSingleNode(root, kBoardInfo);
    if ((version == 2 || !SelectSingleNode(root, kBoardInfoSelfCal)) && info && calInfo)
        AppendChildrenOf(info, calInfo);
    if (version == 2 || !SelectSingleNode(root, kSelfCal))
        for (const pugi::xml_node& node : RootSelfCals(calRoot))
            root.append_copy(node);
    return merged;
}

// Moves the self-calibration data of a version-1 document into a document
// of its own. The new document always exists once the board document has a
// root: an image whose data sits only below "BoardInfo", or that carries
// none yet, still gets a self-calibration document, so that later writes of
// the board's content do not fail for want of one. Without root-level
// "SelfCal" elements the board document keeps its "BoardInfo/SelfCal" (the
// self-calibration document holds a copy): the board's property document
// reads the feature set from there.
bool Split(const xpugi::shared_document& board, xpugi::shared_document& selfCal)
{
    if (selfCal || !board || !board->document_element())
        return false;
    pugi::xml_node root = board->document_element();
    auto document = std::make_shared<pugi::xml_document>();
    pugi::xml_node calRoot = xpugi::append_copy_to_document(*document, root, false);
    if (!calRoot)
        return true;
    const std::vector<pugi::xml_node> rootSelfCals = RootSelfCals(root);
    for (pugi::xml_node node : rootSelfCals) {
        if (!calRoot.append_copy(node))
            return true;
        root.remove_child(node);
    }
    if (pugi::xml_node nested = SelectSingleNode(root, kBoardInfoSelfCal)) {
        pugi::xml_node info = calRoot.append_child(kBoardInfo);
        if (!info || !info.append_copy(nested))
            return false;
        if (!rootSelfCals.empty())
            nested.parent().remove_child(nested);
    }
    selfCal = document;
    return true;
}

} // namespace

// --- processors --------------------------------------------------------------------

bool E2PromXMLDataProcBase::Attach(std::shared_ptr<IfE2PromMgr> manager)
{
    if (m_manager || !manager)
        return false;
    m_manager = std::move(manager);
    return true;
}

bool E2PromXMLDataProcBase::SetBoardDocument(xpugi::shared_document document)
{
    m_board = std::move(document);
    return true;
}

bool E2PromXMLDataProcBase::SetSelfCalDocument(xpugi::shared_document document)
{
    m_selfCal = std::move(document);
    return true;
}

bool E2PromXMLDataProcBase_V1::Load()
{
    if (!m_manager || m_manager->GetRawStreamCount() != 1)
        return false;
    xpugi::shared_document board = Parse(m_manager->GetRawStream(0));
    if (!board || !Split(board, m_selfCal))
        return false;
    m_board = board;
    return true;
}

bool E2PromXMLDataProcBase_V1::Store(uint32_t index)
{
    if (!m_manager || index != 0 || !m_board || !m_selfCal)
        return false;
    const xpugi::shared_document merged = Merge(m_board, m_selfCal, 1);
    if (!merged)
        return false;
    m_manager->EraseRawStream(0);
    m_manager->EraseZippedStream(0);
    return m_manager->SetRawStream(0, xpugi::shared_document_to_string(merged, false));
}

bool E2PromXMLDataProcBase_V2::Load()
{
    if (!m_manager || m_manager->GetRawStreamCount() != 2)
        return false;
    xpugi::shared_document board = Parse(m_manager->GetRawStream(0));
    if (!board || !Strip(board))
        return false;
    m_board = board;
    m_selfCal = Parse(m_manager->GetRawStream(1));
    if (!m_selfCal)
        return false;
    m_board = Merge(m_board, m_selfCal, 2);
    return true;
}

bool E2PromXMLDataProcBase_V2::Store(uint32_t index)
{
    if (!m_manager || index > 1 || !m_board || !m_selfCal)
        return false;
    m_manager->EraseRawStream(index);
    m_manager->EraseZippedStream(index);
    if (index == 1)
        return m_manager->SetRawStream(1, xpugi::shared_document_to_string(m_selfCal, false));
    const xpugi::shared_document merged = Merge(m_board, m_selfCal, 2);
    if (!merged)
        return false;
    return m_manager->SetRawStream(0, xpugi::shared_document_to_string(merged, false));
}

// --- the data manager -------------------------------------------------------------

bool E2PromXMLDataMgrBaseE2Prom::Init(std::shared_ptr<IfE2PromMgr> manager)
{
    if (m_manager || !manager)
        return false;
    m_manager = std::move(manager);
    return true;
}

bool E2PromXMLDataMgrBaseE2Prom::SelectVersion(int version)
{
    if (!m_manager)
        return false;
    std::shared_ptr<IfE2PromXMLDataProc_Base> processor;
    if (version == 1)
        processor = std::make_shared<E2PromXMLDataProcBase_V1>();
    else if (version == 2)
        processor = std::make_shared<E2PromXMLDataProcBase_V2>();
    else
        return false;
    processor->Attach(m_manager);
    m_processor = std::move(processor);
    m_manager->SetHeaderVersion(static_cast<uint8_t>(version));
    return true;
}

bool E2PromXMLDataMgrBaseE2Prom::Load()
{
    if (!m_manager || m_processor)
        return false;
    return SelectVersion(m_manager->GetHeaderVersion()) && m_processor->Load();
}

bool E2PromXMLDataMgrBaseE2Prom::LoadBoardStreamWith(xpugi::shared_document selfCal)
{
    if (!m_manager || m_processor || m_manager->GetHeaderVersion() != 2 || m_manager->GetRawStreamCount() < 1)
        return false;
    xpugi::shared_document board = Parse(m_manager->GetRawStream(0));
    if (!board || !Strip(board))
        return false;
    if (!selfCal) {
        selfCal = std::make_shared<pugi::xml_document>();
        selfCal->append_child(board->document_element().name());
    }
    const xpugi::shared_document merged = Merge(board, selfCal, 2);
    return merged && SelectVersion(2) && m_processor->SetBoardDocument(merged) &&
           m_processor->SetSelfCalDocument(std::move(selfCal));
}

bool E2PromXMLDataMgrBaseE2Prom::Store(uint32_t index) { return m_processor && m_processor->Store(index); }

xpugi::shared_document E2PromXMLDataMgrBaseE2Prom::GetBoardDocument() const
{
    return m_processor ? m_processor->GetBoardDocument() : nullptr;
}

xpugi::shared_document E2PromXMLDataMgrBaseE2Prom::GetSelfCalDocument() const
{
    return m_processor ? m_processor->GetSelfCalDocument() : nullptr;
}

bool E2PromXMLDataMgrBaseE2Prom::EnsureProcessor()
{
    return m_processor || (m_manager && SelectVersion(m_manager->GetHeaderVersion()));
}

bool E2PromXMLDataMgrBaseE2Prom::SetBoardDocument(xpugi::shared_document document)
{
    return EnsureProcessor() && m_processor->SetBoardDocument(std::move(document));
}

bool E2PromXMLDataMgrBaseE2Prom::SetSelfCalDocument(xpugi::shared_document document)
{
    return EnsureProcessor() && m_processor->SetSelfCalDocument(std::move(document));
}

int E2PromXMLDataMgrBaseE2Prom::GetFormatVersion() const { return m_manager ? m_manager->GetHeaderVersion() : 0; }

bool E2PromXMLDataMgrBaseE2Prom::StoreAll()
{
    if (!m_processor)
        return false;
    for (uint32_t i = 0; i < m_processor->GetStreamCount(); ++i)
        if (!m_processor->Store(i))
            return false;
    return true;
}
