#pragma once
// Used boards, enclosures and the hardware control over the fake device
// API, a harness host and virtual time.

#include <chrono>
#include <string>
#include <vector>

#include "HardwareStartStop.h"
#include "VantPxiNet_Load.h"
#include "orvan_test_support.h"
#include "platform/clock.h"
#include "platform/host/harness.h"

namespace orvan_test {

class FixedWallClock final : public orvan::TWallClock {
public:
    std::chrono::system_clock::time_point at;
    std::chrono::system_clock::time_point Now() const override { return at; }
};

class HardwareTest : public LoggedOrvanTest {
protected:
    void SetUp() override
    {
        LoggedOrvanTest::SetUp();
        control_.App = app_.Get();
        control_.ClassId = "{class}";
        control_.Clock = &clock_;
        control_.Sleeper = &clock_;
        control_.Wall = &wall_;
        // 2026-03-05 01:02:03 UTC: day 64 of the year, second 3723 of the day.
        wall_.at = std::chrono::system_clock::time_point(std::chrono::seconds(1772672523));
    }

    // A used board; roles in letters: m master, b back-panel master, t
    // timing device; Active unless inactive.
    orvan::TBoard& Board(int number, const std::string& roles = "", int enclosure = 0, bool active = true)
    {
        auto* b = new orvan::TBoard;
        b->BoardID = static_cast<uint8_t>(number);
        b->Target = "BoardID" + std::to_string(number);
        b->Master = roles.find('m') != std::string::npos;
        b->BackPanelMaster = b->Master || roles.find('b') != std::string::npos;
        b->TimingDevice = roles.find('t') != std::string::npos;
        b->Active = active;
        b->ChassisId = enclosure;
        boards_.Add(b);
        boards_.AddUsed(b);
        if (b->Master)
            boards_.MasterIndex = boards_.Count() - 1;
        return *b;
    }
    orvan::TChassis& Enclosure(int id, const std::string& name, const std::string& serial)
    {
        auto c = std::make_unique<orvan::TChassis>();
        c->EnclosureID = id;
        c->Name = name;
        c->SerialNumber = serial;
        return *chassises_.Add(std::move(c));
    }
    // The scenario's rows and the device API loaded over it.
    void Load(const std::string& rows)
    {
        Scenario("<Scenario boards='8'>" + rows + "</Scenario>");
        ASSERT_TRUE(orvan::LoadDeviceApi());
    }
    // The boards the numeric command was written to, in call order.
    std::vector<int> BoardsGiven(int command) const
    {
        std::vector<int> out;
        for (const auto& c : CallsOf("VantSetParam_i32"))
            if (c.size() > 2 && c[2] == std::to_string(command))
                out.push_back(std::stoi(c[1]));
        return out;
    }
    std::vector<std::string> HostDebugTexts() const
    {
        std::vector<std::string> out;
        for (const auto& t : app_->Texts())
            if (t.kind == host::harness::TextKind::Debug)
                out.push_back(t.text);
        return out;
    }

    orvan::TBoards boards_{true};
    orvan::TChassises chassises_;
    com::ComPtr<host::harness::HostApp> app_ = com::MakeObject<host::harness::HostApp>();
    platform::VirtualClock clock_{1000000};
    FixedWallClock wall_;
    orvan::THardwareControl control_{boards_, chassises_};
};

}  // namespace orvan_test
