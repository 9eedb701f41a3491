#pragma once
// The parser of the template description language and the builder of its
// templates. A file holds templates, each from TEMPLATE to ENDTEMPLATE, and
// ends with the validation line; the parser builds one tdl::Template per
// template in file order. The parse stops at the first token that does not
// fit: templates completed before it are kept, the one being built is
// dropped.
//
// The scanner, the scratch state of the productions and the result being
// built are process-wide, as in a generated parser: one file is parsed at a
// time (ParseTdlText serialises callers and resets the state afterwards).

#include "TdlNodes.h"
#include "TdlScanner.h"
#include "TdlTemplate.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teds::tdl {

// What a parse run builds; the loader owns it.
struct TdlParseResult {
    std::vector<std::unique_ptr<Template>> completed; // in file order
    std::unique_ptr<Template> current;                 // being built
    // Open SELECTCASE and STRUCTARRAY nodes, innermost last, with the case
    // index that receives nodes when the entry is a SelectCase.
    std::vector<std::unique_ptr<nodes::Node>> scopes;
    std::vector<size_t> caseIndices;
    nodes::Enum* currentEnum = nullptr; // owned by its scope
    // The text exceeded a limit of the builder's fields (a number longer
    // than 99 characters, a case index without a slot, a select bit count or
    // array count width above its bound): the whole file is refused.
    bool refused = false;
};

// The scratch state of the productions: each optional text is set by one
// production and read by a later one.
struct TdlParseContext {
    using Text = std::optional<std::string>;
    static constexpr size_t kFieldSize = 100; // 99 characters and a terminator

    Text propertyName;
    Text pendingName;
    Text pendingNumber;
    Text quotedText;
    Text auxText;
    Text unitName;
    Text abstractLine;
    Text commentText;
    Text accessText;
    Text referenceName;
    Text referenceText;
    int accessKind = 0; // 0 none, 1 DEFAULT, 2 INITIALIZE, 3 CTRLFUNCTIONMASK, 4 READWRITE,
                        // 5 FUNCTIONTYPE, 6 FUNCTION, 7 quoted access text
    int section = 0;    // 0 none, 1 ID, 2 CAL, 3 USR
    int dataType = 0;   // nodes::Property::DataType, 5 for an enumeration identifier
    int valueKind = 0;  // 0 none, 1 hexadecimal, 2 binary, 3 number, 4 identifier, 5 quoted text
    std::string valueText;
    std::string firstResolution;
    std::string secondResolution;
    std::string sizeText;
    Text alignText;
    std::string caseIndexText;
    std::string selectBitsText;
    std::string tdlVersionText;
    std::string ugidFirst;
    std::string ugidSecond;
    std::string validationKeycode;
    std::array<std::string, 3> headerNumbers;
    std::array<Text, 12> unitSlots; // slot 1 empty: no tuple read
};

enum TdlParseStatus {
    kTdlAccepted = 0,
    kTdlSyntaxError = 1,
    kTdlStackExhausted = 2,
};

// Bounds of the builder beyond the 99-character number fields.
constexpr unsigned kTdlMaxCountWidth = 32; // STRUCTARRAY count width in bits
constexpr size_t kTdlMaxStack = 10000;     // parser stack entries

// The process-wide scanner the parser reads from.
TdlScanner& TdlProcessScanner();
// Points the parser at the state of the next run (none: no run).
void TdlSetParseState(TdlParseContext* context, TdlParseResult* result);
// Parses the process-wide scanner's input into the state set above.
TdlParseStatus TdlParse();

// One whole run: sets up the scanner and the state, parses text into
// result and resets the scanner. Runs are serialised.
TdlParseStatus ParseTdlText(std::string_view text, TdlParseResult& result);

} // namespace teds::tdl
