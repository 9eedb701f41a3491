#pragma once
// Test fixture of the support library's tests: an empty folder tree of the
// test's own, with the common documents folder and the temporary folder
// pointed into it, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class UniScratchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/uni_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        documents = root / "documents";
        temp = root / "tmp";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(temp);
        SetEnv("ORVAN_COMMON_DOCUMENTS", documents.c_str());
        SetEnv("TMPDIR", temp.c_str());
    }

    void TearDown() override
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    void SetEnv(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The lines of a text file, without their line ends.
    static std::vector<std::string> ReadLines(const std::filesystem::path& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path root;
    std::filesystem::path documents;  // ORVAN_COMMON_DOCUMENTS
    std::filesystem::path temp;       // TMPDIR

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
