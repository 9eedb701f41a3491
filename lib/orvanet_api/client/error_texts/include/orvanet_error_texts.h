#pragma once
// The network client's table of the device API's result-code texts, so a
// remote node can turn a code into its text without asking its system. Each
// text is the device API's text for the same code, character for character;
// a few codes are left out and only the remote system knows them.

#include <cstdint>
#include <map>
#include <string>

namespace orvanet_api {

class ORVANetErrorTexts {
public:
    // Fills the table once: does nothing when it already has entries.
    void buildErrorTextMap();

    // 0 with the code's text in text, or -5 with text left as it was when
    // the table does not hold the code. Takes no lock: the table does not
    // change once built.
    int getErrorText(int code, std::string& text) const;

    size_t size() const { return m_texts.size(); }

private:
    std::map<int32_t, const char*> m_texts;
};

} // namespace orvanet_api
