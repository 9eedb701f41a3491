// The explorer's handler of the device API configuration on a large
// simulated system: 16 enclosures with 16 boards each. `load` (with the
// check) beside a plain pugixml load of the same file (goal: within 3x), and
// the store of a tree of that size into the simulation section plus `save`,
// beside a plain pugixml save of the same document.

#include "OrvanCfgHandler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kEnclosures = 16;
constexpr int kBoardsPerEnclosure = 16;

// EncName holds the same number as the typeCode that BigTree sets on each enclosure; change both
// together.
const char* const kEnclosureKey = "<KEY EncName=\"01001710\" EncOption=\"00000000\"><Name>ORVAN-ENC-17</Name>"
                                  "<SubVersion>1</SubVersion><UserSlotCnt>16</UserSlotCnt>"
                                  "<SlotNoOffset>1</SlotNoOffset><StarHubSlot>2</StarHubSlot><SystemInfo/></KEY>";

// Gives each board a key of its own through ConModel: n runs from 0 to 255, so the values go from
// 04000101 to 04000200. The text is 221 characters long; beyond 399 snprintf would cut it off and
// leave broken XML.
std::string BoardKey(int n)
{
    char key[400];
    std::snprintf(key, sizeof key,
                  "<KEY BaseModel=\"02000001\" BaseVersion=\"00100\" ConModel=\"%08X\" ConVersion=\"00100\" "
                  "FeatureSet=\"00000000\"><FamilyName>ORVAN</FamilyName><Type>3120-LV</Type><ConBv>BNC</ConBv>"
                  "<DisplayName>ORVAN-3120-LV</DisplayName></KEY>",
                  0x04000101 + n);
    return key;
}

// The tree of the large system.
struct BigTree {
    // The enclosures keep the address of this member as their parent, so a BigTree must stay where
    // it was built: in a copy, the parent pointers would still lead to the old root.
    RootNode root{SYSTEM_DEMO};
    BigTree()
    {
        for (int e = 0; e < kEnclosures; ++e) {
            auto* enclosure = new EnclosureNode(SYSTEM_DEMO, 16);
            enclosure->parent = &root;
            enclosure->position = e;
            enclosure->typeCode = 0x01001710;
            enclosure->key = kEnclosureKey;
            enclosure->serialNumber = "0000" + std::to_string(1000 + e);
            enclosure->encType = 2;
            enclosure->encVersion = 1;
            enclosure->options.push_back({1, "Sync", 1, "SYNC"});
            root.children.push_back(enclosure);
            // Each enclosure gets 32 slots at positions 2 to 33, and only the first 16 carry a
            // board. Boards are numbered across enclosures: enclosure 3, slot 5 is number 3 * 16 +
            // 5 = 53, with serial number 10000053 and ConModel 04000136.
            for (int s = 0; s < 32; ++s) {
                auto* slot = new SlotNode(SYSTEM_DEMO);
                slot->parent = enclosure;
                slot->position = s + 2;
                if (s < kBoardsPerEnclosure) {
                    slot->setDemoBoard("ORVAN-3120-LV", BoardKey(e * kBoardsPerEnclosure + s));
                    slot->serialNumber = std::to_string(10000000 + e * kBoardsPerEnclosure + s);
                }
                enclosure->children.push_back(slot);
            }
        }
    }
};

// Owns a private temporary folder with the configuration that the benchmarks read, from its
// creation to its removal.
struct Files {
    std::filesystem::path folder;
    std::filesystem::path config;
    Files()
    {
        // An unset or empty variable falls back to the system's temporary folder.
        const char* base = std::getenv("ORVAN_BENCH_DIR");
        std::string pattern = ((base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
                               "explorer_config_XXXXXX")
                                  .string();
        // mkdtemp replaces the six X in the string's own buffer, so pattern holds the real folder
        // name only after this call and folder is taken from it afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        config = folder / "vtpxi_api_config.xml";
        // The default with the large system stored into it.
        v2e::OrvanCfgHandler handler;
        BigTree tree;
        // After saving, the file is loaded again and checked, so a configuration that cannot be
        // read back stops the program before anything is timed.
        if (!handler.load("") || !handler.storeSimulatedSystem(&tree.root) || !handler.save(config.string()) ||
            !handler.load(config.string()) || !handler.check())
            std::abort();
        std::printf("configuration of %d enclosures and %d boards: %ju bytes\n", kEnclosures,
                    kEnclosures * kBoardsPerEnclosure, static_cast<uintmax_t>(std::filesystem::file_size(config)));
    }
    ~Files()
    {
        // The overload with an error code does not report a failed removal by throwing, which
        // matters in a destructor, where an escaping exception would end the program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

const Files& TheFiles()
{
    // Built on the first call, whichever benchmark makes it, and shared from then on, so the load
    // benchmarks parse the same bytes. The folder goes when the program exits.
    static const Files files;
    return files;
}

void BM_PlainLoad(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state) {
        // The document is created and destroyed within the pass, as the handler is in BM_Load, so
        // both figures include building and freeing the tree.
        pugi::xml_document document;
        // pugixml drops comments by default; the extra flag keeps them in the document.
        if (!document.load_file(files.config.c_str(), pugi::parse_default | pugi::parse_comments))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainLoad);

void BM_Load(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state) {
        v2e::OrvanCfgHandler handler;
        // Success of load alone is not enough: the document must also have a Configuration element
        // below its root, so an empty result counts as a failure.
        if (!handler.load(files.config.string()) || !handler.configuration().document_element().child("Configuration"))
            state.SkipWithError("load failed");
    }
    state.SetLabel("goal: within 3x of BM_PlainLoad");
}
BENCHMARK(BM_Load);

void BM_PlainSave(benchmark::State& state)
{
    const Files& files = TheFiles();
    pugi::xml_document document;
    // Loaded once ahead of the loop, so only the writing is timed. The output has its own name,
    // which leaves the shared input file untouched for the other benchmarks.
    document.load_file(files.config.c_str(), pugi::parse_default | pugi::parse_comments);
    const std::string out = (files.folder / "plain.xml").string();
    for (auto _ : state)
        if (!document.save_file(out.c_str(), "\t"))
            state.SkipWithError("save failed");
    state.SetLabel("reference");
}
BENCHMARK(BM_PlainSave);

void BM_StoreAndSave(benchmark::State& state)
{
    const Files& files = TheFiles();
    v2e::OrvanCfgHandler handler;
    // The handler starts from the file that already contains the large system, and it is kept
    // across passes, so each store meets the document that the previous pass left.
    handler.load(files.config.string());
    const BigTree tree;
    const std::string out = (files.folder / "stored.xml").string();
    for (auto _ : state)
        if (!handler.storeSimulatedSystem(&tree.root) || !handler.save(out))
            state.SkipWithError("store or save failed");
    state.SetLabel("beside BM_PlainSave");
}
BENCHMARK(BM_StoreAndSave);

} // namespace

BENCHMARK_MAIN();
