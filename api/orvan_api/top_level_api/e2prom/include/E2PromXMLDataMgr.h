#pragma once
// The two documents of a base-EEPROM image: the board document and the
// self-calibration document ("SelfCal" elements below the root and
// "BoardInfo/SelfCal"). Format version 1 keeps both in one stream and
// splits the self-calibration data out when loading; version 2 keeps the
// self-calibration document in a stream of its own.

#include "E2PromMgr.h"
#include "XMLSupport.h"

#include <cstdint>
#include <memory>

class IfE2PromXMLDataProc_Base {
public:
    virtual ~IfE2PromXMLDataProc_Base() = default;
    virtual bool Attach(std::shared_ptr<IfE2PromMgr> manager) = 0;
    virtual bool Load() = 0;
    virtual bool Store(uint32_t index) = 0;
    virtual uint32_t GetStreamCount() const = 0;
    virtual xpugi::shared_document GetBoardDocument() const = 0;
    virtual xpugi::shared_document GetSelfCalDocument() const = 0;
    virtual bool SetBoardDocument(xpugi::shared_document document) = 0;
    virtual bool SetSelfCalDocument(xpugi::shared_document document) = 0;
};

// What both processors hold.
class E2PromXMLDataProcBase : public IfE2PromXMLDataProc_Base {
public:
    bool Attach(std::shared_ptr<IfE2PromMgr> manager) override;
    xpugi::shared_document GetBoardDocument() const override { return m_board; }
    xpugi::shared_document GetSelfCalDocument() const override { return m_selfCal; }
    bool SetBoardDocument(xpugi::shared_document document) override;
    bool SetSelfCalDocument(xpugi::shared_document document) override;

protected:
    std::shared_ptr<IfE2PromMgr> m_manager;
    xpugi::shared_document m_board;
    xpugi::shared_document m_selfCal;
};

class E2PromXMLDataProcBase_V1 : public E2PromXMLDataProcBase {
public:
    bool Load() override;
    bool Store(uint32_t index) override;
    uint32_t GetStreamCount() const override { return 1; }
};

class E2PromXMLDataProcBase_V2 : public E2PromXMLDataProcBase {
public:
    bool Load() override;
    bool Store(uint32_t index) override;
    uint32_t GetStreamCount() const override { return 2; }
};

class IfE2PromXMLDataMgr {
public:
    virtual ~IfE2PromXMLDataMgr() = default;
    virtual bool Init(std::shared_ptr<IfE2PromMgr> manager) = 0;
    virtual bool SelectVersion(int version) = 0;
    virtual int GetDefaultVersion() const = 0;
    virtual bool Load() = 0;
    virtual bool Store(uint32_t index) = 0;
    virtual xpugi::shared_document GetBoardDocument() const = 0;
    virtual xpugi::shared_document GetSelfCalDocument() const = 0;
    virtual bool SetBoardDocument(xpugi::shared_document document) = 0;
    virtual bool SetSelfCalDocument(xpugi::shared_document document) = 0;
    virtual int GetFormatVersion() const = 0;
    virtual bool StoreAll() = 0;
};

class E2PromXMLDataMgrBaseE2Prom : public IfE2PromXMLDataMgr {
public:
    bool Init(std::shared_ptr<IfE2PromMgr> manager) override;
    bool SelectVersion(int version) override;
    int GetDefaultVersion() const override { return 2; }
    bool Load() override;
    bool Store(uint32_t index) override;
    xpugi::shared_document GetBoardDocument() const override;
    xpugi::shared_document GetSelfCalDocument() const override;
    bool SetBoardDocument(xpugi::shared_document document) override;
    bool SetSelfCalDocument(xpugi::shared_document document) override;
    int GetFormatVersion() const override;
    bool StoreAll() override;

    // A version-2 image whose self-calibration stream is damaged: the board
    // document from stream 0 alone, with the given self-calibration
    // document in place of stream 1's (without one, a document holding only
    // a root of the board document's name). False for another version,
    // without a readable stream 0 or once a load ran.
    bool LoadBoardStreamWith(xpugi::shared_document selfCal);

private:
    bool EnsureProcessor();

    std::shared_ptr<IfE2PromMgr> m_manager;
    std::shared_ptr<IfE2PromXMLDataProc_Base> m_processor;
};
