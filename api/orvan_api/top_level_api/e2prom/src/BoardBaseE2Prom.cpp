/*
 * Moves a board's base and self-calibration documents between the board object and its base
 * EEPROM. The board's manager handles the raw streams, and a short-lived
 * E2PromXMLDataMgrBaseE2Prom turns them into documents and back. A read goes from image to
 * unzipped streams to documents, and falls back to stream 0 plus default self-calibration data
 * when that fails. A write runs the other way, as a whole image or as stream 1 alone. After an
 * access the manager's header data and retry count are passed on to the board.
 */
#include "BoardBaseE2Prom.h"

#include "ApiErrorCodes.h"
#include "E2PromHeader.h"
#include "E2PromMgr.h"
#include "E2PromXMLDataMgr.h"
#include "XMLBase.h"
#include "default_e2promloader.h"
#include "logging.h"
#include "orvan_board_prop.h"
#include "orvan_board.h"
#include "orvan_i2c_chips_sim.h"
#include "orvan_system_sim.h"
#include "source_tag.h"
#include "uni_convert.h"

ORVAN_SOURCE_TAG();

std::shared_ptr<E2PromMgrBaseE2Prom> MakeBaseE2PromMgr(int board)
{
    auto manager = std::make_shared<E2PromMgrBaseE2Prom>();
    manager->Init(static_cast<uint32_t>(board), std::make_shared<E2PromAccess_24LCXX>());
    return manager;
}

namespace {

// Runs after failed accesses too, so the board's record follows what the manager holds now, not
// the last success.
void NoteImage(OrvanBoard& board, const E2PromMgrBaseE2Prom& manager)
{
    board.setBaseE2PromImageInfo(
        {manager.GetHeaderVersion(), manager.GetUsedBytes(), manager.GetE2PromSize(), manager.GetSerialNo()});
}

// Text that does not parse counts as 0, so an unreadable mask adds no bits in
// ApplyBoardFeatureList.
uint32_t ReadHex(const std::string& text)
{
    uint32_t value = 0;
    return uni::ParseUIntHexOrDec(text, value, 0) ? value : 0u;
}

enum class WriteKind { WholeImage, SelfCal };

// Having nothing to write counts as success: no document, safe defaults, or simulated content
// while the simulation is off, which keeps made-up data out of a real EEPROM.
int32_t Write(OrvanBoard& board, WriteKind kind)
{
    const E2PromXML& base = board.getBaseE2PromXML();
    if (!base.document || base.source == E2PROM_SOURCE_SAFE_DEFAULT)
        return ERR_NONE;
    if (base.source == E2PROM_SOURCE_SIMULATION && !SimulationActive)
        return ERR_NONE;
    const std::shared_ptr<E2PromMgrBaseE2Prom> manager = board.getBaseE2PromMgr();
    if (!manager)
        return ERR_INTERNAL_ERROR;

    E2PromXMLDataMgrBaseE2Prom content;
    // Taken before SelectVersion changes the manager's version: it decides below whether stream 1
    // can be written alone, and it is what a failed write goes back to.
    const uint8_t previousVersion = manager->GetHeaderVersion();
    bool ok = content.Init(manager) && content.SelectVersion(content.GetDefaultVersion()) &&
              content.SetBoardDocument(board.cloneBaseE2PromXML());
    // The copies handed over carry no "Source" element.
    if (ok && board.getSelfCalE2PromXML().document)
        ok = content.SetSelfCalDocument(board.cloneSelfCalE2PromXML());
    if (ok) {
        manager->SetSerialNo(xpugi::node_text(base.document->document_element().child("BoardInfo").child("SerialNumber")));
        // Only a version-2 image has a stream 1 to rewrite in place. With a previous version of 1,
        // a self-calibration write takes the other branch and writes the whole image in the
        // default version.
        if (kind == WriteKind::SelfCal && previousVersion == 2)
            ok = content.Store(1) && manager->ZipToRawStream(1) && manager->WriteE2PromStream(1);
        else
            ok = content.StoreAll() && manager->ZipToRawStreams() && manager->WriteE2Prom();
        // Retries are added whether or not the write succeeded, but not when preparing the
        // documents failed, since the EEPROM was not touched then.
        board.getE2PromAccessErrorStat().writeRetries += manager->GetRetryCount();
    }
    if (!ok) {
        // The header version goes back to what the image had.
        content.SelectVersion(previousVersion);
        NoteImage(board, *manager);
        return ERR_INTERNAL_ERROR;
    }
    NoteImage(board, *manager);
    return ERR_NONE;
}

} // namespace

// The board's documents are replaced only on ERR_NONE and on WARNING_BASE_EEPROM_READ; the error
// returns leave them as they were.
int32_t ReadBoardBaseE2Prom(OrvanBoard& board)
{
    const std::shared_ptr<E2PromMgrBaseE2Prom> manager = board.getBaseE2PromMgr();
    if (!manager)
        return ERR_INTERNAL_ERROR;
    const bool read = manager->ReadE2Prom();
    board.getE2PromAccessErrorStat().readRetries += manager->GetRetryCount();
    NoteImage(board, *manager);
    if (!read)
        return ERROR_E2PROM_I2C_ERROR;
    // Unzipping stops at the first damaged stream and keeps those before it.
    const bool unzipped = manager->UnzipRawStreams();
    E2PromXMLDataMgrBaseE2Prom content;
    if (unzipped && content.Init(manager) && content.Load() && content.GetBoardDocument() &&
        content.GetSelfCalDocument()) {
        board.setBaseE2PromXML(content.GetBoardDocument(), E2PROM_SOURCE_E2PROM);
        board.setSelfCalE2PromXML(content.GetSelfCalDocument(), E2PROM_SOURCE_E2PROM);
        return ERR_NONE;
    }
    // A version-2 image keeps the self-calibration data in a stream of its
    // own, rewritten in place by every self-calibration write: when only that
    // stream is damaged (a write cut short), the board document of stream 0
    // stands and the self-calibration document takes its defaults.
    E2PromXMLDataMgrBaseE2Prom boardStream;
    // A second data manager starts again from the manager's streams, so nothing a failed Load left
    // in the first one is mixed in.
    if (!boardStream.Init(manager) ||
        !boardStream.LoadBoardStreamWith(DefaultE2PromLoader::DefaultSelfCal(board, SimulationActive)))
        return ERR_INTERNAL_ERROR;
    board.setBaseE2PromXML(boardStream.GetBoardDocument(), E2PROM_SOURCE_E2PROM);
    board.setSelfCalE2PromXML(boardStream.GetSelfCalDocument(), E2PROM_SOURCE_DEFAULT);
    LogArgBuffer args;
    if (LogArgsWanted(LOG_DEVELOPER_DEBUG))
        args.AppendFormat(" int nBoardNo = %d,", board.getBoardIndex());
    ORVAN_LOG_ONCE(LOG_LEVEL_WARNING, "ReadBoardBaseE2Prom", args.c_str(),
                   "Self-calibration stream of the base EEPROM damaged: the self-calibration defaults are used");
    return WARNING_BASE_EEPROM_READ;
}

// Peeks at the simulated chip's cells without a bus transfer and compares only the tag; a single
// differing byte means there is no image.
bool SimulatedBaseE2PromHoldsImage(int board)
{
    if (!orvan_api_sim::OrvanSystemSim::Exists())
        return false;
    const auto eeprom = std::dynamic_pointer_cast<I2CDevice_24LCXX>(
        orvan_api_sim::OrvanSystemSim::Instance().getI2CDevice(board, E2PromMgrBaseE2Prom::kClockSource >> 16,
                                                     E2PromMgrBaseE2Prom::kDeviceAddress));
    if (!eeprom)
        return false;
    for (uint32_t i = 0; i < e2prom_format::kTagLength; ++i)
        if (eeprom->peek(i) != static_cast<uint8_t>(e2prom_format::kTag[i]))
            return false;
    return true;
}

int32_t WriteBoardBaseE2Prom(OrvanBoard& board) { return Write(board, WriteKind::WholeImage); }

int32_t WriteBoardBaseE2PromSelfCal(OrvanBoard& board) { return Write(board, WriteKind::SelfCal); }

// True when the board's FeatureSet has no bit outside the combined masks of the listed feature
// items. Masks 0x1 and 0x4 combine to 0x5: a FeatureSet of 0x4 passes, 0x6 fails because of bit
// 0x2. Without a base document, or with no mask set, there is nothing to compare and the result is
// true.
bool ApplyBoardFeatureList(const OrvanBoard& board)
{
    const XmlDocumentPtr base = board.getBaseE2PromXML().document;
    if (!base)
        return true;
    uint32_t masks = 0;
    const XmlDocumentPtr properties = board.getPropertiesXML();
    if (properties && properties->document_element())
        for (const pugi::xpath_node& item :
             xpugi::select_nodes(properties->document_element(), "BoardInfo/FeatureList/FeatureItem"))
            masks |= ReadHex(item.node().attribute("Mask").value());
    if (masks == 0)
        return true;
    const uint32_t features =
        ReadHex(xpugi::node_text(base->document_element().child("BoardInfo").child("SelfCal").child("FeatureSet")));
    return (features & ~masks) == 0;
}
