#include "orvanet_error_texts.h"

namespace orvanet_api {

namespace {

struct TextRow {
    int32_t code;
    const char* text;
};

// The device API's rule: the name, a blank and the value as the table
// writes it, in parentheses.
constexpr TextRow kTextRows[] = {
#define ORVAN_RESULT(name, value) {value, #name " (" #value ")"},
#include "orvanet_client_result_rows.def"
#undef ORVAN_RESULT
};

constexpr int kNotInTable = -5;

} // namespace

void ORVANetErrorTexts::buildErrorTextMap()
{
    if (!m_texts.empty())
        return;
    for (const TextRow& row : kTextRows)
        m_texts.emplace(row.code, row.text);
}

int ORVANetErrorTexts::getErrorText(int code, std::string& text) const
{
    const auto it = m_texts.find(code);
    if (it == m_texts.end())
        return kNotInTable;
    text = it->second;
    return 0;
}

} // namespace orvanet_api
