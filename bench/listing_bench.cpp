// The board listing: loading it from the listing archive (every time, as the
// first request of a process does), answering it from the document cache,
// and one XPath query on it.
#include "DocumentCache.h"
#include "ListingArchive.h"
#include "XMLBase.h"

#include "../api/orvan_api/tests/unit_support/listing_archive_writer.h"
#include "bench_environment.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// A listing of the size the product ships: a Key2Name table of 400 keys and
// as many board entries.
std::string BoardListingText()
{
    // Keys and boards grow in separate strings because the document holds the whole Key2Name table
    // ahead of the first Board. One loop index feeds both, so key i and board i share the name
    // M<i>.
    std::string keys;
    std::string boards;
    char line[256];
    for (int i = 0; i < 400; ++i) {
        // BaseModel is different for each key, while ConModel repeats every seven keys. For i = 8
        // the key reads BaseModel='00001008' and ConModel='00000021', since 8 % 7 is 1.
        std::snprintf(line, sizeof line,
                      "<KEY BaseModel='%08X' BaseVersion='%05X' ConModel='%08X' FeatureSet='00000000' Name='M%d'/>",
                      0x1000 + i, 0x10000, 0x20 + i % 7, i);
        keys += line;
        std::snprintf(line, sizeof line, "<Board Name='M%d'><General><AI>8</AI><CNT>4</CNT></General></Board>", i);
        boards += line;
    }
    return "<BoardListing><XMLDescription>bench</XMLDescription><Key2Name>" + keys + "</Key2Name><Listing>" + boards +
           "</Listing></BoardListing>";
}

struct Fixture {
    Fixture()
    {
        folder = (environment.root() / "lib").string();
        // The archive must exist before a benchmark loads from it, so a failed write ends the
        // process here.
        if (!WriteListingArchive(environment.root() / "lib" / "VtOrvan.lst", {{"XML/BoardListing.xml", BoardListingText()}}))
            std::abort();
    }
    bench::Environment environment;
    std::string folder;
};

Fixture& Shared()
{
    // Built on the first call and kept until the process exits, so the benchmarks share one
    // archive that is written once.
    static Fixture fixture;
    return fixture;
}

void BM_BoardListingFromArchive(benchmark::State& state)
{
    const std::string& folder = Shared().folder;
    for (auto _ : state) {
        // A new document for each pass puts its construction and destruction into the measured
        // time, along with the load.
        pugi::xml_document document;
        if (!LoadXMLFromListingArchive(document, "XML", "BoardListing.xml", folder))
            state.SkipWithError("no listing");
        benchmark::DoNotOptimize(document.first_child());
    }
}
BENCHMARK(BM_BoardListingFromArchive);

void BM_BoardListingCached(benchmark::State& state)
{
    const std::string& folder = Shared().folder;
    // The instance has to exist before Instance() is used below. Loading and filling happen ahead
    // of the loop, so only the lookup is timed.
    DocumentCache::CreateInstance();
    auto document = std::make_shared<pugi::xml_document>();
    LoadXMLFromListingArchive(*document, "XML", "BoardListing.xml", folder);
    DocumentCache::Instance().boardListing.setSource(ListingArchivePath(folder));
    DocumentCache::Instance().boardListing.setDocument(document);
    for (auto _ : state)
        benchmark::DoNotOptimize(getBoardListingXML());
    DocumentCache::ReleaseInstance();
}
BENCHMARK(BM_BoardListingCached);

void BM_SelectSingleNode(benchmark::State& state)
{
    pugi::xml_document document;
    LoadXMLFromListingArchive(document, "XML", "BoardListing.xml", Shared().folder);
    // The node is a handle into document, which must outlive the loop. The query path is relative
    // to this root element, so it starts at Key2Name.
    const pugi::xml_node root = document.document_element();
    for (auto _ : state)
        benchmark::DoNotOptimize(SelectSingleNode(root, "Key2Name/KEY[@BaseModel='0000112C' and @ConModel='00000021']"));
}
BENCHMARK(BM_SelectSingleNode);

} // namespace

BENCHMARK_MAIN();
