// The driver's serial engines in process, against the simulated board logic
// with its completion times set to 0: a 16 KiB EEPROM read through the I2C
// byte requests (register accesses per byte next to the floor of the
// transfer sequence), and CAN frames sent through the back end (SPI
// operations and register accesses per frame).

#include "can_backend.h"
#include "orvan_device.h"
#include "orvan_host.hpp"
#include "orvan_i2c_chips_sim.h"
#include "sim_i2c_wb.hpp"
#include "sim_mcp2515.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace orvan;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// One avalon board whose BAR 1 holds the reset register, the I2C master
// (an EEPROM of 32 KiB on bus 10) and the CAN controllers.
struct Board {
    Board()
        : files(4), reset(host.Exec(), 0), i2c(host.Exec()), can(host.Exec(), fifo),
          eeprom(std::make_shared<I2CDevice_24LCXX>(0x50))
    {
        host.SetTraceFlags(0);
        eeprom->setAddress(0x50);
        eeprom->setMemorySize(0x8000);
        i2c.AddChip(10, 0x50, eeprom);
        i2c.SetTransferMicroseconds(0);
        can.SetOperationMicroseconds(0);
        can.SetModeLatency(0);
        simpci::Device pci;
        for (size_t i = 0; i < files.size(); ++i) {
            files[i] = std::make_unique<simpci::RegisterFile>(0x8000);
            pci.bars.push_back(files[i]->MakeBar());
        }
        pci.bars[1].read32 = [this](uint32_t offset) {
            uint32_t value = 0;
            if (offset == simpci::ResetRegister::kOffset)
                return reset.Read();
            if (i2c.Read(offset, value) || can.Read(offset, value))
                return value;
            return files[1]->At(offset);
        };
        pci.bars[1].write32 = [this](uint32_t offset, uint32_t value) {
            if (offset == simpci::ResetRegister::kOffset)
                reset.Write(value);
            else if (!i2c.Write(offset, value) && !can.Write(offset, value))
                files[1]->At(offset) = value;
        };
        device = &host.AddDevice(pci);
        Check(device->Start() == ORVAN_STATUS_SUCCESS);
        file = device->Open(thread);
        Check(file != nullptr);
    }
    ~Board() { device->Close(file, thread); }

    uint32_t Request(uint32_t code, uint32_t value = 0)
    {
        orvan_ioctl_packet packet{};
        packet.kind = IOCTL_DATA_VALUES;
        packet.data.values[0] = value;
        Check(ORVAN_SUCCESS(device->Ioctl(file, code, packet).status));
        return packet.status == ApiSuccess ? packet.data.values[0] : ~0u;
    }

    host::Host host;
    host::ClientProcess& process = host.NewProcess();
    host::ClientThread& thread = host.NewThread(process);
    std::vector<std::unique_ptr<simpci::RegisterFile>> files;
    simpci::ResetRegister reset;
    simpci::I2cWishboneMaster i2c;
    simpci::FrameFifo fifo;
    simpci::Mcp2515Set can;
    std::shared_ptr<I2CDevice_24LCXX> eeprom;
    host::HostDevice* device = nullptr;
    host::HostFile* file = nullptr;
};

// Per byte read, the least the sequence needs: the read command (write
// cycle and its word), the status selection, one status read, the receive
// register's selection (two words) and the byte.
constexpr double kFloorAccessesPerByte = 7;

void BM_EepromRead16KiBThroughByteRequests(benchmark::State& state)
{
    Board board;
    constexpr uint32_t kBytes = 16 * 1024;
    Check(board.Request(ORVAN_I2C_SET_CLOCKSOURCE, 10) != ~0u);
    uint64_t accesses = 0;
    for (auto _ : state) {
        board.i2c.ClearLog();
        Check(board.Request(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, 0xA0) != ~0u);
        Check(board.Request(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, 0x00) != ~0u);
        Check(board.Request(ORVAN_I2C_WRITEBYTE_NOSTARTNOSTOP, 0x00) != ~0u);
        Check(board.Request(ORVAN_I2C_WRITEBYTE_STARTNOSTOP, 0xA1) != ~0u);
        const unsigned setup = board.i2c.Accesses();
        for (uint32_t i = 0; i + 1 < kBytes; ++i)
            benchmark::DoNotOptimize(board.Request(ORVAN_I2C_READBYTE_NOSTARTNOSTOP));
        benchmark::DoNotOptimize(board.Request(ORVAN_I2C_READBYTE_NOSTARTSTOP));
        accesses += board.i2c.Accesses() - setup;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
    state.counters["accesses_per_byte"] =
        static_cast<double>(accesses) / (static_cast<double>(state.iterations()) * kBytes);
    state.counters["floor_per_byte"] = kFloorAccessesPerByte;
}
BENCHMARK(BM_EepromRead16KiBThroughByteRequests)->Unit(benchmark::kMillisecond);

// Frames of 8 data bytes on a started channel, standard or extended.
void BM_CanSendFrame(benchmark::State& state)
{
    Board board;
    orvan_ioctl_context* context = orvan_device_ioctl_context(board.device->Core());
    can_backend* can = can_backend_create(context->bars->bar[1], context->log);
    Check(can && can_backend_set_channels(&can->backend, 1) == ApiSuccess);
    const async_can_config config{0x00, 0x90, 0x02, 0, 0};
    async_backend* backend = &can->backend;
    Check(backend->ops->can_configure_channel(backend, 0, &config) == ApiSuccess);
    Check(backend->ops->can_start_channel(backend, 0) == ApiSuccess);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    t_can_frame frame;
    t_can_frame_build(&frame, 0, state.range(0) != 0, 0, 0x1ABCDEF1, 8, data);
    board.can.ClearLog();
    for (auto _ : state) {
        Check(backend->ops->can_send_frame(backend, &frame) == ApiSuccess);
        board.fifo.Pop();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["spi_ops_per_frame"] = static_cast<double>(board.can.Operations().size()) / frames;
    state.counters["accesses_per_frame"] = static_cast<double>(board.can.Accesses()) / frames;
    state.SetItemsProcessed(state.iterations());
    backend->ops->can_stop_channel(backend, 0);
    backend->ops->destroy(backend);
    backend->ops->free(backend);
}
BENCHMARK(BM_CanSendFrame)->Arg(0)->Arg(1)->ArgName("extended");

} // namespace

BENCHMARK_MAIN();
