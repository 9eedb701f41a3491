// One board's listing entry through merge, both resolve passes and block
// expansion: the work a board's preparation does before its property
// document, and so what bounds the start with many boards. A 32-channel
// entry of the shape of the product listing.
#include "XMLImportResolver.h"
#include "xml_merge_util.h"

#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

std::string Listing()
{
    // The Voltage mode is kept apart only for readability; it is spliced into the AI block of
    // General below. The ConBv='D' entry has a Voltage mode of its own, with a single range, so
    // the merge meets the same mode on both sides.
    const std::string mode = "<Mode Mode='Voltage'><range Unit='V'><ID0>-10..10</ID0><ID1>-1..1</ID1></range>"
                             "<InputType><ID0>DIFF</ID0><ID1>SE</ID1></InputType><lpfilter_val><ID0>Off</ID0>"
                             "<ID1>1000</ID1></lpfilter_val></Mode>";
    // The ImportFrom source names a context before the colon and a path after it:
    // GlobalUsedListing, then BoardFeatures/F32. That section stands beside Board, not inside it,
    // so the resolver can reach it only through a context added under the same name.
    return "<BoardListing><Board><General><BoardInfo><BoardName>ORVAN-5202-dLV-32</BoardName>"
           "<Generation>Avalon</Generation></BoardInfo><BoardFeatures><AI><Channels>32</Channels></AI>"
           "<ImportFrom src='GlobalUsedListing:BoardFeatures/F32'/></BoardFeatures>"
           "<AcquisitionProperties><TRIG BlockCnt='8'><Source><ID0>False</ID0></Source></TRIG>"
           "<IntSig BlockCnt='2'><Divider><ID0>1</ID0></Divider></IntSig></AcquisitionProperties>"
           "<ChannelProperties><AI BlockCnt='32' BlockStart='0' Default='Voltage'>" + mode +
           "<Used><ID0>False</ID0><ID1>True</ID1></Used></AI><BoardCNT BlockCnt='1'><Mode Mode='Events'/></BoardCNT>"
           "</ChannelProperties><Variable><ModelTag>F32</ModelTag><Res>24</Res></Variable></General>"
           "<SubType BaseVersion='0x00100'><Variable><Rev>00100</Rev></Variable></SubType>"
           "<SubType ConBv='D'><BoardInfo><BoardName>ORVAN-5202-dLV-32-D</BoardName><ConPanel>D</ConPanel>"
           "</BoardInfo><ChannelProperties><AI><Mode Mode='Voltage'><range Unit='V'><ID0>-5..5</ID0></range>"
           "</Mode></AI></ChannelProperties></SubType></Board>"
           "<GlobalUsedListing><BoardFeatures><F32><AI>32</AI><CNT>0</CNT><BoardCNT>1</BoardCNT></F32>"
           "</BoardFeatures></GlobalUsedListing></BoardListing>";
}

void BM_MergeResolveExpandBoard(benchmark::State& state)
{
    pugi::xml_document listing;
    // The parsed listing is the input of each pass and stays alive for the whole loop, because
    // root, board and global are handles into it.
    if (!listing.load_string(Listing().c_str()))
        std::abort();
    const pugi::xml_node root = listing.document_element();
    const pugi::xml_node board = root.child("Board");
    const pugi::xml_node global = root.child("GlobalUsedListing");
    // Read after parsing, so the allocations of building and loading the listing stay out of the
    // count.
    const unsigned long long allocationsBefore = bench::g_allocations.load();
    for (auto _ : state) {
        const xpugi::shared_document m1 =
            mergeGeneralWithSubType(board.child("General"), board.find_child_by_attribute("SubType", "BaseVersion", "0x00100"));
        // The second subtype is merged with an empty node, which gives it a document of its own.
        // The next merge can then take the root elements of two documents.
        const xpugi::shared_document m2 =
            mergeGeneralWithSubType(board.find_child_by_attribute("SubType", "ConBv", "D"), pugi::xml_node());
        // m1 and m2 are held by name until the end of the pass, so the nodes handed to this merge
        // stay valid while it runs.
        const xpugi::shared_document merged = mergeGeneralWithSubType(m1->document_element(), m2->document_element());
        const pugi::xml_node properties = merged->document_element();
        // The order is fixed: the first pass, then block expansion, then the second pass.
        // Expansion therefore works on the tree as the first pass left it, and the second pass
        // sees the expanded blocks.
        XMLImportResolver normal(0);
        normal.addContext(properties.child("Variable"), "Variable");
        normal.addContext(global, "GlobalUsedListing");
        normal.resolve(properties);
        expandBlocks(properties);
        XMLImportResolver deferred(1);
        // The second resolver is a separate object and needs its own contexts. Variable is looked
        // up again in the tree as it stands after expansion.
        deferred.addContext(properties.child("Variable"), "Variable");
        deferred.addContext(global, "GlobalUsedListing");
        deferred.resolve(properties);
        // The AI block has BlockStart 0 and BlockCnt 32, so its channels run from AI0 to AI31 and
        // the last one shows that the count was reached. A missing ChannelProperties yields an
        // empty node, and the test then fails without a crash.
        if (!properties.child("ChannelProperties").child("AI31"))
            state.SkipWithError("not expanded");
        benchmark::DoNotOptimize(properties.first_child());
    }
    // kAvgIterations divides the difference by the number of passes, so the counter reads as
    // allocations for one board.
    state.counters["allocs/board"] = benchmark::Counter(
        static_cast<double>(bench::g_allocations.load() - allocationsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MergeResolveExpandBoard)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
