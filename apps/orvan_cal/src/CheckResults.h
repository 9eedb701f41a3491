#pragma once
// The verdicts of the last board hardware check, by upper-cased board name
// and check target, kept until cleared.

#include <map>
#include <string>

class CheckResults {
public:
    // Adds the verdicts of a hardware-check result document. The device
    // API's summary has the root "HardwareCheck" with one element per board
    // below it: each board's "BrdName" -> "Passed", and its "Check"
    // children, "Target" -> "Passed", in document order. A document whose
    // top-level element is itself a board element gives each top-level
    // element's "BrdName" -> "Passed", then the "Check" children of the
    // last top-level node. False when the text is no XML document (nothing
    // changes), a board element lacks one of its two attributes (entries of
    // earlier elements stay), or a summary holds no board at all.
    bool parse(const std::string& xml);
    // The verdict text of the key in any case, or "empty".
    std::string get(const std::string& key) const;
    void clear();

private:
    std::map<std::string, std::string> m_results;
};
