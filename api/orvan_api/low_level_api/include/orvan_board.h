#pragma once
// One board object: attached to one record of the per-board table, it holds
// the board's documents, its features record and its back ends.

#include "Board.h"
#include "RTcan.h"
#include "RTuart.h"
#include "orvan_board_backends.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_hw_check_entry.h"
#include "orvan_hw_check_results.h"
#include "scandescriptor.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using XmlDocumentPtr = std::shared_ptr<pugi::xml_document>;

// The image manager of a board's base EEPROM; the EEPROM layer above
// defines it and installs the factory that makes one for a board.
class E2PromMgrBaseE2Prom;
// The data of a smart sensor adapter on an analog input.
class IfZNXData;
namespace gps {
class IfGPSHWAccess;
}

// What the board reports of its base-EEPROM image: taken from the image
// manager after each read or write.
struct BaseE2PromImageInfo {
    uint32_t headerVersion = 0;
    uint32_t usedBytes = 0;
    uint32_t size = 0;
    std::string headerSerial;
};

// Retries of the base-EEPROM accesses, summed over the board's life.
struct E2PromAccessErrorStat {
    uint64_t readRetries = 0;
    uint64_t writeRetries = 0;
};

// One frame of a simulated board's CAN data.
struct SimulatedCanFrame {
    uint32_t identifier = 0;
    double timestamp = 0.0;
    uint8_t length = 0;      // 0..8
    uint8_t data[8] = {};    // bytes beyond length are 0
};

// What is known of a board before its documents are built: for simulated
// boards everything the configuration describes.
struct BoardFeatures {
    BoardFeatures();

    BoardIdentity identity;              // name, serial numbers, model and version codes, feature set
    uint32_t firmwareRevision = 0;
    char simulationText[32] = {};        // "Simulation" for simulated boards
    uint32_t featureWords[5] = {};
    int32_t slotNumber = 0;
    int32_t enclosureNumber = 0;
    char canDataFile[64] = {};           // simulated CAN data file name
    bool canDataLoaded = false;
    std::vector<SimulatedCanFrame> simulatedCanFrames;
    int32_t simulationType = 0;          // 0, 1 "preinit", 2 "preinit+marker"
    std::map<std::string, std::string> channelModules;
    // A fault of the simulated board's front end that a configuration can
    // ask for ("ShortedInputFault" Channel, Fraction): that analog input's
    // shorted input reads the fraction of its range in every range; -1: the
    // board is healthy.
    int32_t shortedInputFaultChannel = -1;
    double shortedInputFaultFraction = 0.0;
    // The channel counts of the board's "BoardFeatures", features 78 to 83
    // (analog inputs, counters, digital inputs, CAN, board counters, analog
    // references); the board-feature readers write them.
    uint32_t channelFeatures[6] = {};
};

// The feature number of channelFeatures[0].
constexpr int kFirstChannelFeature = 78;

// Where an EEPROM document came from.
enum E2PromSource : int32_t {
    E2PROM_SOURCE_NONE = 0,
    E2PROM_SOURCE_SAFE_DEFAULT = 1,
    E2PROM_SOURCE_DEFAULT = 2,
    E2PROM_SOURCE_SIMULATION = 3,
    E2PROM_SOURCE_E2PROM = 4,
};

struct E2PromXML {
    XmlDocumentPtr document;   // empty when the board holds none
    int32_t source = E2PROM_SOURCE_NONE;

    // Shares the document (changed in place: its "Source" elements are
    // replaced by one naming the source) and keeps the source.
    void set(XmlDocumentPtr xml, int32_t tag);
    // A deep copy without "Source" elements; null when empty.
    XmlDocumentPtr clone() const;
    // "SafeDefault", "Default", "Simulation", "E2PROM", else "UNKNOWN".
    static const char* sourceText(int32_t tag);
};

using ScanDescriptorPtr = std::shared_ptr<IfScanDescriptor>;

// What the board holds of an AI channel beyond its settings record: the
// linearisation points of the channel's sensor, each a pair of values with
// unit (the first the value the FPGA table codes).
struct ChannelPropEntry {
    std::vector<std::pair<VALUEUNIT, VALUEUNIT>> linPoints;
};

// The board's three channel-configuration blocks read as six pairs (count,
// size) of the items a scan carries.
struct AcqBufferSettings {
    uint32_t pairs[6][2] = {};
    void clear() { *this = AcqBufferSettings{}; }
    // Some item of the scan goes through the DMA ring.
    bool isDmaNeeded() const;
    uint32_t getTotal() const;
};

// The averaging record of a board (defined with the background averaging in
// the layer above; the board only points at it).
struct AvgDataAcq_tag;
using AVGDATAACQ = AvgDataAcq_tag;

// Callbacks of a background acquisition: the acquisition callback reads the
// samples about to be freed; the processing callback runs when the record's
// averages are complete; the error callback is told once when the
// acquisition ends with an end code.
using BackgroundAcqFunc = std::function<int32_t(uint32_t consumable, AVGDATAACQ* record)>;
using BackgroundErrorFunc = std::function<void(int board)>;
using BackgroundProcFunc = std::function<int32_t(int32_t processed, AVGDATAACQ* record,
                                                 const BackgroundAcqFunc& acquisition,
                                                 const BackgroundErrorFunc& error)>;

// What a background acquisition registers on a board: the samples freed on
// the board go to the acquisition callback first; the other boards of the
// run are kept pumping from here. While fAcquisition is set the board's
// background acquisition counts as running.
struct BackgroundRecord {
    BackgroundAcqFunc fAcquisition;
    BackgroundProcFunc fProcessing;
    BackgroundErrorFunc fError;
    int32_t endCode = 0;
    std::vector<int> vOtherBoards;
    AVGDATAACQ* pDataAcq = nullptr;
};

class OrvanBoard {
public:
    OrvanBoard();
    OrvanBoard(const OrvanBoard&) = delete;
    OrvanBoard& operator=(const OrvanBoard&) = delete;

    // Binds the object to its board number and record.
    void attach(int boardIndex, BOARD_PROP* record);
    int getBoardIndex() const { return m_boardIndex; }
    BOARD_PROP* getBoardRecord() const { return m_record; }

    // Back to the just-scanned state: forgets the record, empties the
    // documents (the property document stays, empty), drops the EEPROM and
    // "__API" documents, gives the extended-identification document a fresh
    // root "AITEDSEx" and drops the TEDS and GPS accesses (the calibration
    // access stays until the next bind).
    void reset();
    // The reset that the per-board preparation runs first.
    void initTedsExSupport() { reset(); }

    // Builds the property document once and answers the stored status
    // (0 ready, negative a warning, positive an error).
    int32_t initialize();
    // One pass of the property pipeline: merged listing, property document,
    // channel counts capped to the record's hardware counts, calibration
    // nodes, "Board<n>_Properties.XML", property model. The stored status.
    int32_t buildProperties();
    // Reads the property document into a fresh property model: -1 without
    // a document, else the reader's answer.
    int32_t ProcessXMLProperties();

    // The steps of the pipeline that live in the layers above: the listing
    // merge, the document generation, the document reader, the file
    // writer, and what follows a build (the simulated chips of the model).
    struct PropertyPipeline {
        XmlDocumentPtr (*merge)(int board) = nullptr;
        XmlDocumentPtr (*generate)(int board, uint32_t version) = nullptr;
        int (*read)(pugi::xml_node root, Prop::Board* model) = nullptr;
        void (*save)(const pugi::xml_document& document, const std::string& fileName) = nullptr;
        void (*built)(int board) = nullptr;
        // Channel-module detection: true when a module was found.
        bool (*detectModules)(OrvanBoard& board) = nullptr;
    };
    static void setPropertyPipeline(const PropertyPipeline& pipeline);
    static PropertyPipeline getPropertyPipeline();

    // The board's property model, read-only (boards whose models are
    // identical share one, see SharedModels.h); null until the document was
    // read.
    const Prop::Board* getPropBoard() const { return m_propBoard.get(); }
    // The merged listing document.
    XmlDocumentPtr GetBoardListingResult() const { return m_mergedListingXml; }
    // "ModularChannelConfig" of the channel-module document, or empty.
    pugi::xml_node getModularChannelConfig() const;
    void setModularChannelXml(XmlDocumentPtr document) { m_modularChannelXml = std::move(document); }
    // "BoardFeatures/AI/Channels" of the property document; 0 without it.
    // A text that is no number raises boost::bad_lexical_cast.
    int getNumberOfAIChannels() const;
    // "BoardFeatures/ChannelModuleSupport" is "true" (any case).
    bool hasChannelModuleSupport() const;
    // Drops the property document so that the next initialize builds it.
    void releaseXMLDocuments();

    // The board's start result: the status initialize stores, replaced by
    // the per-board preparation when a step fails.
    int32_t getStartResult() const { return m_initStatus; }
    void setStartResult(int32_t result) { m_initStatus = result; }

    // BoardInfo/BoardName of the property document, or "BoardName Failed".
    std::string getBoardName() const;
    // SystemInfo/SlotNo of the property document, or "SlotNo Failed".
    std::string getSlotNo() const;
    // BoardInfo/SerialNumber of the base-EEPROM document, or
    // "SerialNumber Failed".
    std::string getBaseSerialNumber() const;
    // The record's open flag; false without a record.
    bool isOpen() const;

    XmlDocumentPtr getPropertiesXML() const { return m_propertiesXml; }
    // Stores the board's property document as its generator built it.
    void setPropertiesXML(XmlDocumentPtr document) { m_propertiesXml = std::move(document); }
    XmlDocumentPtr getTedsExXML() const { return m_tedsExXml; }
    // The element "AI<channel>" below the root "AITEDSEx" of the extended
    // sensor-identification document; null when there is none.
    pugi::xml_node getTedsExChannelNode(int channel) const;
    // Finds or appends "AI<channel>" and replaces its children by deep
    // copies of the children of element.
    void setTedsExChannelNode(int channel, const pugi::xml_node& element);
    // The sensor-adapter data of a channel, replacing the earlier one; null
    // forgets it. A reset forgets them all.
    void setTedsData(int channel, std::shared_ptr<IfZNXData> data);
    std::shared_ptr<IfZNXData> getTedsData(int channel) const;
    XmlDocumentPtr getConfigXMLShared() const { return m_configXml; }
    XmlDocumentPtr getConfigResultXML() const { return m_configResultXml; }
    // The configuration documents are replaced as a whole; null stores an
    // empty document.
    void setConfigXML(XmlDocumentPtr document);
    void setConfigResultXML(XmlDocumentPtr document);

    // The "__API" document of the board's built-in variables, built on the
    // first request after the board object was reset by the builder the
    // layer that knows the variables installs (an empty "__API" without one).
    XmlDocumentPtr getApiXMLNode();

    // Fills "__API" with the built-in variables of a board.
    using ApiVariablesBuilder = void (*)(pugi::xml_node api, int board);
    static void setApiVariablesBuilder(ApiVariablesBuilder builder);

    const E2PromXML& getBaseE2PromXML() const { return m_baseE2Prom; }
    const E2PromXML& getSelfCalE2PromXML() const { return m_selfCalE2Prom; }
    const E2PromXML& getConE2PromXML() const { return m_conE2Prom; }
    // Each setter stores the document with its source through the holder's
    // set, which tags the document with one "Source" element; a null
    // document empties the holder. The calibration nodes are chosen from the
    // held documents on every request, so a new document never leaves a
    // stale node behind.
    void setBaseE2PromXML(XmlDocumentPtr document, int32_t source) { Store(m_baseE2Prom, std::move(document), source); }
    void setSelfCalE2PromXML(XmlDocumentPtr document, int32_t source)
    {
        Store(m_selfCalE2Prom, std::move(document), source);
    }
    void setConE2PromXML(XmlDocumentPtr document, int32_t source) { Store(m_conE2Prom, std::move(document), source); }
    // Caller-owned copies without the "Source" elements, for writing and
    // backups; null when the holder is empty.
    XmlDocumentPtr cloneBaseE2PromXML() const { return m_baseE2Prom.clone(); }
    XmlDocumentPtr cloneSelfCalE2PromXML() const { return m_selfCalE2Prom.clone(); }

    int32_t getBaseE2PromSource() const { return m_baseE2Prom.source; }
    int32_t getConE2PromSource() const { return m_conE2Prom.source; }
    // Serial number texts of the EEPROM headers: "12345678" in simulation,
    // empty while no header has been read.
    std::string getBaseE2PromHeaderSerial() const;
    std::string getConE2PromHeaderSerial() const;
    void setConE2PromHeaderSerial(const std::string& serial) { m_conE2PromHeaderSerial = serial; }
    // Format version of the base EEPROM header; 0 while no image was read
    // or written.
    uint32_t getBaseE2PromHeaderStatus() const { return m_baseE2PromInfo.headerVersion; }
    // The two figures behind the usage percentage: the bytes the image's
    // streams take and the EEPROM's size; 0 while unknown.
    uint32_t getBaseE2PromStatus() const { return m_baseE2PromInfo.usedBytes; }
    uint32_t getBaseE2PromUsage() const { return m_baseE2PromInfo.size; }
    void setBaseE2PromImageInfo(const BaseE2PromImageInfo& info) { m_baseE2PromInfo = info; }

    // The base-EEPROM image manager (null until reloadE2PromManager made one)
    // and the retry totals of its accesses.
    std::shared_ptr<E2PromMgrBaseE2Prom> getBaseE2PromMgr() const { return m_baseE2PromMgr; }
    E2PromAccessErrorStat& getE2PromAccessErrorStat() { return m_e2promErrorStat; }
    using E2PromMgrFactory = std::shared_ptr<E2PromMgrBaseE2Prom> (*)(int board);
    static void setE2PromMgrFactory(E2PromMgrFactory factory);

    // The BaseCal node of the base EEPROM document and the SelfCal node of
    // the self-calibration document; empty when absent.
    pugi::xml_node getBaseCalNode() const;
    pugi::xml_node getSelfCalNode() const;

    // Re-creates the board's base-EEPROM image manager with a new accessor
    // (none while no factory is installed).
    void reloadE2PromManager();

    // The scan layout; the board shares ownership of the one it is given.
    std::shared_ptr<IfScanDescriptor> getScanDescriptor() const { return m_scanDescriptor; }
    void setScanDescriptor(std::shared_ptr<IfScanDescriptor> descriptor) { m_scanDescriptor = std::move(descriptor); }

    BoardFeatures& getBoardFeatures() { return m_features; }

    // Replaces the board's property model (null drops it); the board reads
    // its own when it builds its properties.
    void setPropBoard(std::shared_ptr<const Prop::Board> model) { m_propBoard = std::move(model); }
    // Hands the property model over (the board then holds none), so that
    // the stop can free the models of many boards on the worker pool.
    std::shared_ptr<const Prop::Board> takePropBoard() { return std::move(m_propBoard); }

    // The sample rate the board really runs at, as the sample-rate update
    // last computed it (0 before).
    double getCurrentSampleRate() const { return m_currentSampleRate; }
    void setCurrentSampleRate(double rate) { m_currentSampleRate = rate; }

    // A copy of the AI channel's entry (empty for a channel outside
    // 0..31); changing it leaves the board's own as it was.
    ChannelPropEntry getChannelPropEntry(int channel) const;
    // Replaces the channel's entry; a channel outside 0..31 is ignored.
    void setChannelPropEntry(int channel, ChannelPropEntry entry);
    orvan::CanBackend& getCanBackend() { return m_canBackend; }
    orvan::UartBackend& getUartBackend() { return m_uartBackend; }
    // The board's row of the model table. It is found from the record's
    // identity (name, base and connector model ids) when the board gets
    // one and held until the identity changes; the unknown model without a
    // record.
    board_model::Match model() const;
    // The board's model has the dLV register layout.
    bool isDLVBoard() const { return model()->dlv; }
    // Binds the board's services (TEDS, calibration and GPS accesses) to
    // its board number, then the asynchronous DMA channels of the back
    // ends: the UART uses the channel of the board's model, CAN channel 0.
    void bindServices();
    // The GPS receiver command builder of the board's UART channel 0 (null
    // when the board has no UART or its property model names no receiver).
    // The board's services ask for it again once the property model exists.
    std::shared_ptr<gps::IfGPSHWAccess> getGPSAccess() const { return m_backends.getGpsAccess(); }
    void bindGPSAccess();
    OrvanBoardBackends& getBackends() { return m_backends; }
    // The record's base model id; 0 without a record.
    int32_t getBaseModelId() const { return m_record ? m_record->identity.baseModelId : 0; }
    // Frame memory of the back ends: CAN frames of 8 words, UART of 2.
    void setCanFrameCount(uint32_t frameCount);
    void setUartFrameCount(uint32_t frameCount);
    // The base document's self-calibration feature set is covered by the
    // masks of the property document's feature items (true without base
    // document, items or mask bits).
    bool isFeatureSetSupported() const;
    OrvanHwCheckResults& getHwCheckResults() { return m_hwCheckResults; }
    // The documents of the board's hardware checks; they outlive resets of
    // the board and are replaced only by the next run of the same check.
    OrvanHwCheckEntry& getHwCheckEntry() { return m_hwCheckEntry; }
    // The self-adjustment's channel documents, replaced by its next run.
    ChannelResultSlots& getChannelSelfJustageResults() { return m_selfJustageResults; }
    // The three-wire line-resistance measurement's channel documents.
    ChannelResultSlots& getThreeWireResults() { return m_threeWireResults; }
    // The attached record's device handle; 0 without a record.
    uint32_t getDeviceHandle() const { return m_record ? m_record->handle : 0; }

    // Rebuilds the board's scan layout (the layout's build answer, 0 when
    // it succeeded); 1025 without a layout.
    int32_t getScanDescriptorCheck() const;

    const AcqBufferSettings& getAcqBufferSettings() const { return m_acqBufferSettings; }
    void setAcqBufferSettings(const AcqBufferSettings& settings) { m_acqBufferSettings = settings; }

    // DMA ring of the board. The polls read the DMA-open flag and the ring
    // address without the API mutex, so both are atomic.
    uint32_t getBlockCount() const { return m_blockCount; }
    void setBlockCount(uint32_t count) { m_blockCount = count; }
    void setOwnsRing(bool owns) { m_ownsRing = owns; }
    bool ownsRing() const { return m_ownsRing; }
    bool isDmaOpen() const { return m_dmaOpen; }
    void setDmaOpen(bool open) { m_dmaOpen = open; }
    // Address of the ring buffer (0 when none) and its size in bytes.
    uint64_t getRingAddress() const { return m_ringAddress.load(); }
    uint32_t getRingSize() const { return m_ringSize; }
    // The ring buffer when one exists, whatever its size; otherwise a new one
    // of size bytes in the low 4 GiB. 0 when the allocation failed.
    uint64_t ensureRingBuffer(uint32_t size);
    // Frees an owned ring buffer whose size differs from size.
    void releaseRingBufferIfResized(uint32_t size);
    // Frees an owned ring buffer.
    void releaseRingBuffer();

    // Background acquisition record. The lock rule asks for it without the
    // API mutex, so every access goes through the object's own lock; the
    // getter answers a copy.
    BackgroundRecord getBackgroundRecord() const;
    void setBackgroundRecord(BackgroundRecord record);
    void updateBackgroundRecord(const std::function<void(BackgroundRecord&)>& change);
    // An acquisition callback is registered.
    bool isBackgroundAcqActive() const;
    // An acquisition callback is registered or other boards are kept
    // pumping from here.
    bool hasBackgroundFreeSamplesHook() const;

private:
    static void Store(E2PromXML& holder, XmlDocumentPtr document, int32_t source);
    void capChannelCounts();
    pugi::xml_node chooseCalNode(const XmlDocumentPtr& document, const char* name) const;

    int m_boardIndex = 0;
    BOARD_PROP* m_record = nullptr;
    int32_t m_initStatus = 0;
    OrvanBoardBackends m_backends{OrvanBoardBackends::defaultInjector()};
    orvan::CanBackend m_canBackend;
    orvan::UartBackend m_uartBackend;
    OrvanHwCheckResults m_hwCheckResults;
    OrvanHwCheckEntry m_hwCheckEntry;
    ChannelResultSlots m_selfJustageResults;
    ChannelResultSlots m_threeWireResults;
    XmlDocumentPtr m_mergedListingXml;
    XmlDocumentPtr m_propertiesXml;
    XmlDocumentPtr m_configXml;
    XmlDocumentPtr m_configResultXml;
    XmlDocumentPtr m_tedsExXml;
    std::map<int, std::shared_ptr<IfZNXData>> m_tedsData;
    XmlDocumentPtr m_apiXml;
    XmlDocumentPtr m_modularChannelXml;
    std::shared_ptr<const Prop::Board> m_propBoard;
    E2PromXML m_baseE2Prom;
    E2PromXML m_selfCalE2Prom;
    E2PromXML m_conE2Prom;
    std::shared_ptr<E2PromMgrBaseE2Prom> m_baseE2PromMgr;
    BaseE2PromImageInfo m_baseE2PromInfo;
    std::string m_conE2PromHeaderSerial;
    E2PromAccessErrorStat m_e2promErrorStat;
    BoardFeatures m_features;
    double m_currentSampleRate = 0.0;
    mutable std::mutex m_channelEntryLock;
    std::map<int, ChannelPropEntry> m_channelEntries;
    ScanDescriptorPtr m_scanDescriptor;
    AcqBufferSettings m_acqBufferSettings;
    orvan::Allocator m_ring;
    std::atomic<uint64_t> m_ringAddress{0};  // of m_ring, 0 while it holds none
    uint32_t m_ringSize = 0;
    uint32_t m_blockCount = 0;
    bool m_ownsRing = false;
    std::atomic<bool> m_dmaOpen{false};
    mutable std::mutex m_backgroundLock;
    BackgroundRecord m_backgroundAcq;
    // The model row and the identity it was found from.
    struct HeldModel {
        decltype(BoardIdentity::boardName) boardName = {};
        int32_t baseModelId = 0;
        int32_t conModelId = 0;
        bool found = false;
        board_model::Match match;
    };
    mutable std::mutex m_modelLock;
    mutable HeldModel m_model;
};
