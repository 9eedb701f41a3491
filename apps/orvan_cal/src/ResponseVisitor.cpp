#include "ResponseVisitor.h"

#include <cctype>
#include <cstdio>

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string boardPrefix(int board)
{
    char text[24];
    std::snprintf(text, sizeof text, "!%02d; ", board);
    return text;
}

} // namespace

ResponseVisitorImpl::ResponseVisitorImpl(ErrorTextFunction toError) : m_toError(std::move(toError)) {}

// This rule wants the whole rest to be a number. The executor finds the
// board of a target by its leading number instead ("BoardID3x" is board 3
// there and 0 here); the station reads the prefix by this rule.
int ResponseVisitorImpl::boardFromTarget(const std::string& target)
{
    std::string first = target.substr(0, target.find('/'));
    for (char& c : first)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t start = first.find_first_not_of("BOARDI");
    if (start == std::string::npos)
        return 0;
    size_t p = start;
    bool negative = false;
    if (first[p] == '+' || first[p] == '-')
        negative = first[p++] == '-';
    if (p == first.size())
        return 0;
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long value = 0;
    for (; p < first.size(); ++p) {
        if (first[p] < '0' || first[p] > '9')
            return 0;
        value = value * 10 + (first[p] - '0');
        if (value > limit)
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

std::string ResponseVisitorImpl::prefix(const CalCommandValue& value) const
{
    return std::visit(
        Overloaded{
            [](const NoCommand&) { return std::string(); },
            [](const EmptyLine&) { return std::string(); },
            [](const Comment&) { return std::string(); },
            [](const CommandArg1&) { return std::string(); },
            [](const UnknownCommand&) { return std::string("!00; "); },
            [](const SimpleCommand&) { return std::string("!00; "); },
            [](const OrvanSetStrCommand& c) { return boardPrefix(boardFromTarget(c.target)); },
            [](const OrvanGetStrCommand& c) { return boardPrefix(boardFromTarget(c.target)); },
            [](const auto& numeric) { return boardPrefix(numeric.board); },
        },
        value);
}

std::string ResponseVisitorImpl::errorText(int code) const
{
    return m_toError ? m_toError(static_cast<uint32_t>(code)) : std::string();
}

ResponseVisitor::ResponseVisitor(ErrorTextFunction toError)
    : m_impl(std::make_shared<ResponseVisitorImpl>(std::move(toError)))
{
}

std::string ResponseVisitor::respond(const CalCommand& command, const CommandResult& result) const
{
    if (result.code == -2)
        return {};
    std::string line = m_impl->prefix(command.value);
    if (result.code == 0)
        line += '0';
    else if (command.line.find("INTERNALTEST") != std::string::npos) // case-sensitive, as stations expect
        line += std::to_string(result.code);
    else
        line += m_impl->errorText(result.code);
    if (!result.text.empty()) {
        line += "; ";
        line += result.text;
    }
    return line;
}
