// The communication log: which kinds the buffer takes, the view's filters
// and rendering, and two writers against one reader.

#include "CommunicationLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvan_cal::logging;

TEST(CalCommunicationLog, BufferTakesTheFiveKindsInOrder)
{
    LogBuffer buffer;
    buffer.add(5, "five");
    buffer.add(-1, "minus one");
    EXPECT_TRUE(buffer.isEmpty());

    const struct {
        LogKind kind;
        const char* prefix;
    } kinds[] = {{0, "CAL Command"}, {1, "CAL Result"}, {2, "CAL Comment"}, {3, "Status"}, {4, "Error"}};
    for (const auto& k : kinds)
        buffer.add(k.kind, std::string("text ") + k.prefix);
    buffer.add(std::make_shared<StatusLogObject>("made by the caller"));
    for (const auto& k : kinds) {
        ASSERT_FALSE(buffer.isEmpty());
        const LogEntry entry = buffer.takeFront();
        EXPECT_EQ(entry->kind(), k.kind);
        EXPECT_EQ(entry->prefix(), k.prefix);
        EXPECT_EQ(entry->text(), std::string("text ") + k.prefix);
    }
    EXPECT_EQ(buffer.takeFront()->text(), "made by the caller");
    EXPECT_TRUE(buffer.isEmpty());

    buffer.add(kStatus, "queued");
    buffer.clear();
    EXPECT_TRUE(buffer.isEmpty());
}

TEST(CalCommunicationLog, FiltersShowTheirKinds)
{
    const QStringList names = logFilterNames();
    // Kinds 0 ... 4 and one outside them.
    const struct {
        const char* name;
        std::vector<LogKind> shown;
    } filters[] = {
        {"All", {0, 1, 2, 3, 4, 7}}, {"Communication", {0, 1, 2}}, {"Incoming", {0, 2}},
        {"Outgoing", {1}},           {"Commands [IN]", {0}},       {"Comments [IN]", {2}},
        {"Results [OUT]", {1}},      {"Status", {3}},              {"Errors", {4}},
    };
    ASSERT_EQ(names.size(), static_cast<qsizetype>(std::size(filters)));
    for (int f = 0; f < names.size(); ++f) {
        EXPECT_EQ(names[f].toStdString(), filters[f].name);
        for (const LogKind kind : {0, 1, 2, 3, 4, 7}) {
            const bool expected = std::find(filters[f].shown.begin(), filters[f].shown.end(), kind) !=
                                  filters[f].shown.end();
            EXPECT_EQ(filterShows(f, kind), expected) << filters[f].name << " kind " << kind;
        }
    }
    EXPECT_FALSE(filterShows(9, 0));
}

TEST(CalCommunicationLog, LinesShowThePrefixOnlyWhenAsked)
{
    const struct {
        LogObject entry;
        bool prefix;
        const char* line;
    } cases[] = {
        {StatusLogObject("text"), true, "Status: text"},
        {StatusLogObject("text"), false, "text"},
        {StatusLogObject(""), true, "Status: "},
        {StatusLogObject(""), false, ""},
        {CalCommandLogObject("VersionCALSERVER %1"), true, "CAL Command: VersionCALSERVER %1"},
        {ErrorLogObject("Gr\xc3\xbc\xc3\x9f" "e"), false, "Gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderLogLine(c.entry, c.prefix).toStdString(), c.line);
}

TEST(CalCommunicationLog, TwoWritersAreDrainedWithNoneLost)
{
    constexpr int kAdds = 10000;
    LogBuffer buffer;
    std::atomic<int> writing{2};
    const auto writer = [&](const std::string& tag) {
        for (int i = 0; i < kAdds; ++i)
            buffer.add(kCalCommand, tag + std::to_string(i));
        --writing;
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    std::vector<std::string> drained;
    while (writing > 0 || !buffer.isEmpty())
        while (!buffer.isEmpty())
            drained.push_back(buffer.takeFront()->text());
    a.join();
    b.join();
    ASSERT_EQ(drained.size(), 2u * kAdds);
    // Each writer's entries come out in the order it added them.
    int nextA = 0, nextB = 0;
    for (const std::string& text : drained) {
        int& next = text[0] == 'A' ? nextA : nextB;
        EXPECT_EQ(text.substr(1), std::to_string(next)) << text;
        ++next;
    }
    EXPECT_EQ(nextA, kAdds);
    EXPECT_EQ(nextB, kAdds);
}

} // namespace
