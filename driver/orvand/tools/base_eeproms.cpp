// orvand_base_eeproms CONFIG OUTDIR: writes the base and connector EEPROM
// images of every simulated board of a device-API configuration, as the
// device API itself builds them from the models' defaults with the board's
// identity (serial numbers, feature set), to OUTDIR/"base_eeprom_<BaseModel>.bin"
// and OUTDIR/"con_eeprom_<ConModel>.bin". The driver host loads such images
// into its boards' EEPROMs (the topology names them), so the host needs none
// of the device API's code.
//
// The library runs in its own data root and temporary folder under OUTDIR,
// removed at the end; the listing archive is looked up beside this program.
#include "BaseEEProm.h"
#include "E2PromCommands.h"
#include "orvan_board.h"
#include "orvan_board_mgr.h"
#include "orvan_board_prop.h"
#include "vtpxi_api.h"

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool WriteImage(const fs::path& path, const E2PromBuffer& image)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image->Data()), static_cast<std::streamsize>(image->Size()));
    if (!file)
        std::fprintf(stderr, "orvand_base_eeproms: %s cannot be written\n", path.c_str());
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvand_base_eeproms CONFIG OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[2];
    const fs::path root = out / ".work";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "documents" / "Vantelis" / "Orvan");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "dev");
    // The configuration's boards, simulated whatever its mode says.
    pugi::xml_document config;
    if (!config.load_file(argv[1])) {
        std::fprintf(stderr, "orvand_base_eeproms: %s cannot be read\n", argv[1]);
        return 1;
    }
    pugi::xml_node mode = config.child("vtpxi_api_config").child("Configuration").child("Simulation").child("SimulationMode");
    mode.text().set("SIMMODE_FORCE");
    config.save_file((root / "documents" / "Vantelis" / "Orvan" / "vtpxi_api_config.xml").c_str());
    setenv("ORVAN_COMMON_DOCUMENTS", (root / "documents").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    setenv("ORVAN_DEVICE_DIR", (root / "dev").c_str(), 1);

    int count = 0;
    const int rc = VantDriverInit(&count);
    const int boards = count < 0 ? -count : count;
    int failed = rc == 0 && boards > 0 ? 0 : 1;
    if (failed)
        std::fprintf(stderr, "orvand_base_eeproms: the start answered %d with %d boards\n", rc, count);
    for (int b = 0; b < boards && !failed; ++b) {
        OrvanBoard* board = OrvanBoardMgr::Instance().getBoardAt(b);
        const auto document = board ? board->getBaseE2PromXML().document : nullptr;
        E2PromBuffer image;
        pugi::xml_document copy;
        if (document)
            copy.reset(*document);
        if (!document || _generateBinStreamFromXML(b, E2PROM_TYPE_BASE, copy, image) != 0 || !image) {
            std::fprintf(stderr, "orvand_base_eeproms: board %d has no base EEPROM image\n", b);
            failed = 1;
            break;
        }
        E2PromBuffer con;
        if (ConEEProm2Stream(b, con) != 0 || !con) {
            std::fprintf(stderr, "orvand_base_eeproms: board %d has no connector EEPROM image\n", b);
            failed = 1;
            break;
        }
        char name[48];
        std::snprintf(name, sizeof name, "base_eeprom_%08X.bin", static_cast<unsigned>(board->getBaseModelId()));
        char conName[48];
        std::snprintf(conName, sizeof conName, "con_eeprom_%08X.bin", static_cast<unsigned>(BoardProps[b].identity.conModelId));
        failed = !WriteImage(out / name, image) || !WriteImage(out / conName, con);
    }
    VantDriverDeInit();
    fs::remove_all(root, ec);
    return failed;
}
