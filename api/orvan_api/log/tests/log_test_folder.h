#pragma once
// Fixture of the tests that let the logs write real files: a data root of
// its own, the logs stopped before and after, the log settings restored.

#include "logger.h"
#include "logging.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_log_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const char* documents = getenv("ORVAN_COMMON_DOCUMENTS");
        hadDocuments = documents != nullptr;
        savedDocuments = documents ? documents : "";
        setenv("ORVAN_COMMON_DOCUMENTS", (root / "documents").c_str(), 1);
        logFolder = root / "documents" / "Vantelis" / "Orvan" / "LogFiles";
        savedThreshold = LogThreshold;
        savedType = LogGetType();
        LogShutdown();
        LogSetAppend(false);
        LogSetType(LOG_TYPE_NORMAL);
        LogThreshold = LOG_DEVELOPER_DEBUG;
        savedUmask = umask(022);
    }

    void TearDown() override
    {
        LogShutdown();
        orvan_log::SetSinkThreadHook({});
        orvan_log::ThreadLimits() = orvan_log::SinkThreadLimits{};
        LogThreshold = savedThreshold;
        LogSetType(savedType);
        LogSetAppend(false);
        umask(savedUmask);
        if (hadDocuments)
            setenv("ORVAN_COMMON_DOCUMENTS", savedDocuments.c_str(), 1);
        else
            unsetenv("ORVAN_COMMON_DOCUMENTS");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Names of the files in the log folder, sorted.
    std::vector<std::string> LogFiles() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The one file of the log folder whose name starts with the prefix.
    std::filesystem::path FileStartingWith(const std::string& prefix) const
    {
        std::filesystem::path found;
        int count = 0;
        for (const std::string& name : LogFiles()) {
            if (name.rfind(prefix, 0) == 0) {
                found = logFolder / name;
                ++count;
            }
        }
        EXPECT_EQ(count, 1) << "files starting with " << prefix;
        return found;
    }

    // A later-record form developer record with the text as its message.
    static void Record(const std::string& text)
    {
        bool first = true;
        LogWrite(LOG_LEVEL_DEBUG, text.c_str(), "test.cpp", "Test", "", 1, first);
    }

    // The lines of a text, each with its line break.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end + 1;
            lines.push_back(text.substr(start, end - start));
            start = end;
        }
        return lines;
    }

    std::filesystem::path root;
    std::filesystem::path logFolder;

private:
    bool hadDocuments = false;
    std::string savedDocuments;
    int32_t savedThreshold = LOG_OFF;
    int32_t savedType = LOG_TYPE_NORMAL;
    mode_t savedUmask = 022;
};
