// Fuzz target of the template files: the input is the text of a template
// file, parsed and registered as the parser manager loads the files of the
// listing archive. A parse never ends the process and leaves the scanner
// ready for the next file.
//
// The check after each input: a known file, loaded into a parser of its
// own, registers the same template as it did before any input ran. The
// input's own parser may refuse the known file (its first template of a
// manufacturer fixes the template-ID width, and the input may have claimed
// manufacturer 9 with another one), so that parser is not asked; the
// process-wide scanner and parse state are what the check is about, and
// what the known template is made of shows whether anything of the input's
// run was left behind in them.

#include "fuzz_support.h"

#include "TEDSDescription.h"
#include "TEDSParser.h"
#include "tedsbits.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// One template with an enumeration, a unit, a selection of two cases and
// properties of several types, so that most scratch texts of the grammar
// take part in it.
constexpr std::string_view kKnownFile = "TEMPLATE 9, 4, 3, \"Known layout\"\n"
                                        "TDL_VERSION_NUMBER 3\n"
                                        "UGID \"KNOWN-9-3\", \"known\"\n"
                                        "ABSTRACT The template every input is checked against.\n"
                                        "ENUMERATE Modes, \"First\", \"Second\", \"Third\"\n"
                                        "PHYSICAL_UNIT \"Hertz\", (0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0)\n"
                                        "%Mode, \"Operating mode\", ID, 2, Modes, ,\n"
                                        "SELECTCASE \"Kind\", ID, 1\n"
                                        "CASE \"Frequency\", 0\n"
                                        "  %Freq, \"Reference frequency\", CAL, 8, ConRelRes, 0.35, 0.0175, , \"Hertz\"\n"
                                        "ENDCASE\n"
                                        "CASE \"Count\", 1\n"
                                        "  %Count, \"Event count\", CAL, 12, UNINT, ,\n"
                                        "ENDCASE\n"
                                        "ENDSELECT\n"
                                        "%Initials, \"Calibration initials\", CAL, 15, CHR5, ,\n"
                                        "%Date, \"Calibration date\", CAL, 16, DATE, ,\n"
                                        "ENDTEMPLATE\n"
                                        "VALIDATION_KEYCODE 1\n";

// What the known template is made of: its header, its node tree and what it
// decodes from two fixed images (one per case of its selection). Empty when
// the known file registers anything but its one template.
std::string KnownTemplatePrint()
{
    teds::TEDSParser parser;
    if (parser.loadTemplateFile(kKnownFile) != 1)
        return std::string();
    const teds::tdl::Template* tmpl = parser.findTemplate(9, 3);
    if (!tmpl)
        return std::string();
    std::ostringstream print;
    print << tmpl->manufacturerId() << ' ' << tmpl->templateId() << ' ' << tmpl->idWidth() << ' '
          << tmpl->tdlVersion() << " '" << tmpl->title() << "'\n";
    for (const auto& node : tmpl->nodes())
        node->dump(print, "  ");
    for (const std::array<uint8_t, 12>& image :
         {std::array<uint8_t, 12>{0x5A, 0xC3, 0x96, 0x0F, 0xF0, 0x33, 0xCC, 0x55, 0xAA, 0x01, 0x80, 0x7E},
          std::array<uint8_t, 12>{0xA5, 0x3C, 0x69, 0xF0, 0x0F, 0xCC, 0x33, 0xAA, 0x55, 0xFE, 0x7F, 0x81}}) {
        teds::BitReader reader(image.data(), image.size());
        teds::TEDSTemplateInstance instance;
        instance.init(9, 3, tmpl);
        print << "decoded " << tmpl->decode(reader, instance) << ":\n";
        instance.dump(print, "  ");
    }
    return print.str();
}

const std::string& ReferencePrint()
{
    static const std::string print = KnownTemplatePrint();
    return print;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    orvan_fuzz::SetUpPrivateFolders();
    // Taken before any input ran; a known file that does not register its
    // template here makes the check meaningless.
    if (ReferencePrint().empty()) {
        std::fprintf(stderr, "tdl file: the known file registers no template\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    teds::TEDSParser parser;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parser.loadTemplateFile(text);
    const std::string print = KnownTemplatePrint();
    if (print != ReferencePrint()) {
        std::fprintf(stderr, "tdl file: after the input the known template reads\n%s\ninstead of\n%s\n", print.c_str(),
                     ReferencePrint().c_str());
        std::abort();
    }
    return 0;
}
