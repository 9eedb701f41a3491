// Fuzz target of the listing archive: the input is a "VtOrvan.lst" file,
// from which the four listings are loaded into documents and a template and
// a firmware file are extracted, as the document cache and the TEDS and
// firmware readers take them.

#include "fuzz_support.h"

#include "ListingArchive.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = orvan_fuzz::SetUpPrivateFolders().root / "lib";
    std::filesystem::create_directories(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    orvan_fuzz::WriteFileOrDie(g_folder / kListingArchiveName, data, size);
    const std::string folder = g_folder.string();
    for (const char* name : {"BoardListing.xml", "EnclosureListing.xml", "FirmwareListing.xml", "TedsListing.xml"}) {
        pugi::xml_document document;
        // An entry that is no listing leaves nothing behind.
        if (!LoadXMLFromListingArchive(document, "XML", name, folder) && document.first_child())
            std::abort();
    }
    std::string text;
    ExtractTedsTemplateFromArchiveIn(folder, "TDL", "a.tdl", text);
    std::string path;
    if (ExtractFirmwareFromArchiveIn(folder, "firmware", "sub\\fw.bin", path) == 0) {
        if (std::filesystem::path(path).filename() != "fw.bin")
            std::abort();
        std::filesystem::remove(path);
    }
    return 0;
}
