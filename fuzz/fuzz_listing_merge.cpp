// Fuzz target of the listing merge, block expansion and import resolution,
// as a board's listing entry goes through them: an input is one XML
// document whose root holds, in this order, the general part, the sub-type
// part and the global section of a listing. The general and sub-type parts
// are merged; the result is resolved against its "Variable" child and the
// global section (registered as "GlobalUsedListing" and as "Ctx"), its
// blocks are expanded, and it is resolved once more in the deferred pass.
// Imports nested too deep or copying too much end with the resolver's
// runtime errors, which the callers pass on; anything else escaping is a
// finding.

#include "fuzz_support.h"

#include "XMLImportResolver.h"
#include "XMLSupport.h"
#include "xml_merge_util.h"

#include <stdexcept>
#include <string>

namespace {

pugi::xml_node NthElement(const pugi::xml_node& root, int n)
{
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && n-- == 0)
            return child;
    return pugi::xml_node();
}

// Resolves the document's root; false when the resolver gave up.
bool Resolve(const pugi::xml_node& root, const pugi::xml_node& global, int32_t pass)
{
    XMLImportResolver resolver(pass);
    resolver.addContext(root.child("Variable"), "Variable");
    resolver.addContext(global, "GlobalUsedListing");
    resolver.addContext(global, "Ctx");
    try {
        resolver.resolve(root);
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        if (what.rfind("Recursion error in ", 0) != 0 && what.rfind("Import size limit exceeded in ", 0) != 0)
            throw;
        return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pugi::xml_document input;
    if (!input.load_buffer(data, size))
        return 0;
    const pugi::xml_node root = input.document_element();
    const pugi::xml_node global = NthElement(root, 2);

    const xpugi::shared_document merged = mergeGeneralWithSubType(NthElement(root, 0), NthElement(root, 1));
    const pugi::xml_node properties = merged->document_element();
    if (Resolve(properties, global, 0)) {
        expandBlocks(properties);
        Resolve(properties, global, 1);
    }
    (void)xpugi::document_to_string(*merged, false);

    // The input itself, resolved where it stands and with its blocks expanded.
    Resolve(root, global, 0);
    expandBlocks(root);
    return 0;
}
