
#include "FirmwareUpdater.h"

#include "orvan_dma_buffer.h"

#include "ApiErrorCodes.h"
#include "orvan_board_mgr.h"
#include "orvan_board_model.h"
#include "orvan_board_prop.h"
#include "orvan_dev.h"
#include "orvan_dev_transport.h"
#include "orvan_ioctl.h"
#include "orvan_pci_ioctl.h"
#include "uni_threadpool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<FirmwareSleeper> g_sleeper{nullptr};

void Pause(uint32_t ms)
{
    if (const FirmwareSleeper sleeper = g_sleeper.load())
        sleeper(ms);
    else
        uni::SleepMs(ms);
}

constexpr int kUpdateAttempts = 3;

class IfFirmwareUpdater {
public:
    virtual int32_t update(const uint8_t* image, size_t length, uint32_t checksum) = 0;
    virtual ~IfFirmwareUpdater() = default;
};

// BAR 1 flash handshake: 8 marks the data phase, 12 the commands and the
// busy bit, 16 the board's checksum, 20 the next data byte.
class FirmwareUpdater_Cyclone3 : public IfFirmwareUpdater {
public:
    explicit FirmwareUpdater_Cyclone3(int board) : m_board(board) {}

    int32_t update(const uint8_t* image, size_t length, uint32_t checksum) override
    {
        setBit(kCommand, kErase);
        if (!waitReady())
            return ERROR_EEPROM_ERASE_FAILED;
        setBit(kPhase, 0);
        Pause(1);
        if (!waitReady())
            return ERROR_EEPROM_BUSY;
        // The board takes the image from its second byte on and ends it with
        // 0xFF; the first byte is not sent, the checksum covers it all.
        for (size_t i = 0; i < length; ++i) {
            const uint8_t byte = i + 1 < length ? image[i + 1] : 0xFF;
            BoardRegWrite(m_board, kBar, kData, byte);
            if ((i & 0xFF) == 0xFF) {
                setBit(kCommand, kProgram);
                if (!waitReady())
                    return ERROR_EEPROM_WRITE_FAILED;
            }
        }
        setBit(kPhase, 0);
        Pause(1);
        setBit(kCommand, kChecksum);
        if (!waitReady())
            return ERROR_EEPROM_READ_FAILED;
        return BoardRegRead(m_board, kBar, kBoardChecksum) == checksum ? ERR_NONE : ERROR_EEPROM_CHECKSUM_FAILED;
    }

private:
    static constexpr uint32_t kBar = 1;
    static constexpr uint32_t kPhase = 8;
    static constexpr uint32_t kCommand = 12;
    static constexpr uint32_t kBoardChecksum = 16;
    static constexpr uint32_t kData = 20;
    static constexpr int kErase = 0;
    static constexpr int kProgram = 1;
    static constexpr int kChecksum = 2;
    static constexpr uint32_t kBusy = 1u << 7;
    static constexpr int kBusyReads = 10000;
    static constexpr uint32_t kBusyPauseMs = 10;

    void setBit(uint32_t offset, int bit)
    {
        BoardRegWrite(m_board, kBar, offset, BoardRegRead(m_board, kBar, offset) | (1u << bit));
    }

    bool waitReady()
    {
        for (int read = 0; read < kBusyReads; ++read) {
            if ((BoardRegRead(m_board, kBar, kCommand) & kBusy) == 0)
                return true;
            Pause(kBusyPauseMs);
        }
        return false;
    }

    int m_board;
};

// Flash of 64 KiB sectors written and read back through the driver's flash
// requests; a sector is erased through BAR 3 first.
class FirmwareUpdater_Avalon : public IfFirmwareUpdater {
public:
    FirmwareUpdater_Avalon(uint32_t bar, uint32_t handle) : m_bar(bar), m_handle(handle) {}

    int32_t update(const uint8_t* image, size_t length, uint32_t) override
    {
        if (!IsValidDeviceHandle(m_handle))
            return ERR_INVALID_BOARD_NO;
        // Both blocks travel to the driver by address: they come from the
        // memory provider, like the rings, so a driver host can reach them.
        orvan::Allocator flashMemory;
        orvan::Allocator readBackMemory;
        auto* flash = static_cast<uint8_t*>(flashMemory.allocatePages(length));
        if (!flash)
            return ERR_INTERNAL_ERROR;
        auto* readBack = static_cast<uint8_t*>(readBackMemory.allocatePages(std::min(length, kSectorSize)));
        if (!readBack)
            return ERROR_EEPROM_READ_FAILED;
        // The flash takes every byte with its bits in reverse order.
        for (size_t i = 0; i < length; ++i)
            flash[i] = Reversed(image[i]);
        for (size_t offset = 0, sector = 0; offset < length; offset += kSectorSize, ++sector) {
            const uint32_t block = static_cast<uint32_t>(std::min(length - offset, kSectorSize));
            const int32_t rc = writeSector(static_cast<uint32_t>(sector), static_cast<uint32_t>(offset),
                                           flash + offset, block, readBack);
            if (rc != ERR_NONE)
                return rc;
        }
        return ERR_NONE;
    }

private:
    static constexpr size_t kSectorSize = 0x10000;
    static constexpr uint32_t kEraseCommand = 0x100000C;
    static constexpr uint32_t kEraseStatus = 0x1000000;
    static constexpr int kStatusReads = 100;
    static constexpr uint32_t kStatusPauseMs = 100;

    static uint8_t Reversed(uint8_t byte)
    {
        uint8_t out = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit))
                out |= static_cast<uint8_t>(0x80u >> bit);
        return out;
    }

    int32_t writeSector(uint32_t sector, uint32_t offset, const uint8_t* data, uint32_t length, uint8_t* readBack)
    {
        if (PciIoctl_BarSet(m_handle, m_bar, kEraseCommand, (sector << 8) | 2) != ApiSuccess)
            return ERROR_EEPROM_ERASE_FAILED;
        for (int read = 1;; ++read) {
            uint32_t status = 0;
            if (PciIoctl_BarGet(m_handle, m_bar, kEraseStatus, &status) != ApiSuccess)
                return ERROR_EEPROM_ERASE_FAILED;
            if (status == 0)
                break;
            if (read == kStatusReads)
                return ApiTimeout;
            Pause(kStatusPauseMs);
        }
        if (PciIoctl_AvalonWriteFirmwareFlash(m_handle, offset, data, length) != ApiSuccess)
            return ERROR_EEPROM_WRITE_FAILED;
        if (PciIoctl_AvalonReadFirmwareFlash(m_handle, offset, readBack, length) != ApiSuccess)
            return ERROR_EEPROM_READ_FAILED;
        return std::equal(data, data + length, readBack) ? ERR_NONE : ERROR_EEPROM_CHECKSUM_FAILED;
    }

    uint32_t m_bar;
    uint32_t m_handle;
};

std::unique_ptr<IfFirmwareUpdater> CreateFirmwareUpdater(int board)
{
    switch (BoardModelOf(board)->firmware) {
    case board_model::FirmwareKind::AvalonSectors:
        return std::make_unique<FirmwareUpdater_Avalon>(3, BoardProps[board].handle);
    case board_model::FirmwareKind::Cyclone3:
        break;
    }
    return std::make_unique<FirmwareUpdater_Cyclone3>(board);
}

} // namespace

int32_t LoadFirmwareImage(const std::string& path, FirmwareImage& image)
{
    image = FirmwareImage();
    // Opened without following a last symbolic link or blocking on a FIFO;
    // only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return WARNING_FIRMWARE_FILE_NOT_FOUND;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return WARNING_FIRMWARE_FILE_NOT_FOUND;
    if (info.st_size == 0)
        return ERROR_FIRMWARE_FILE_ERROR;
    try {
        image.bytes.resize(static_cast<size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        return ERR_INTERNAL_ERROR;
    } catch (const std::length_error&) {
        return ERR_INTERNAL_ERROR;
    }
    size_t done = 0;
    while (done < image.bytes.size()) {
        const ssize_t got = ::read(fd, image.bytes.data() + done, image.bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    if (done < image.bytes.size()) {
        image = FirmwareImage();
        return ERROR_FIRMWARE_FILE_ERROR;
    }
    for (const uint8_t byte : image.bytes)
        image.checksum += byte;
    return ERR_NONE;
}

int32_t RunFirmwareUpdate(int board, const std::string& path, const FirmwareIdentity* expected)
{
    if (SimulationActive)
        return ERR_NONE;
    if (board < 0 || board >= kBoardRecordCount)
        return ERR_BOARD_NOT_FOUND;
    const std::unique_ptr<IfFirmwareUpdater> updater = CreateFirmwareUpdater(board);
    FirmwareImage image;
    int32_t rc = LoadFirmwareImage(path, image);
    if (rc != ERR_NONE)
        return rc;
    // A file that is not the one the listing describes never reaches the flash.
    if (expected && ((expected->size && *expected->size != image.bytes.size()) ||
                     (expected->checksum && *expected->checksum != image.checksum)))
        return ERROR_FIRMWARE_FILE_ERROR;
    for (int attempt = 0; attempt < kUpdateAttempts; ++attempt) {
        rc = updater->update(image.bytes.data(), image.bytes.size(), image.checksum);
        if (rc == ERR_NONE)
            break;
    }
    return rc;
}

void SetFirmwareSleeper(FirmwareSleeper sleeper) { g_sleeper.store(sleeper); }
