#pragma once
// Unit-test fixture: a private folder tree for one test, with the common
// documents folder, the temporary folder and the device folder of the
// library pointed into it. Everything is put back afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScratchEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvan_unit_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        documents = root / "documents";
        temp = root / "tmp";
        devices = root / "dev";
        std::filesystem::create_directories(documents);
        std::filesystem::create_directories(temp);
        SetEnv("ORVAN_COMMON_DOCUMENTS", documents.c_str());
        SetEnv("TMPDIR", temp.c_str());
        SetEnv("ORVAN_DEVICE_DIR", devices.c_str());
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
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    // Sets (or with null clears) a variable until the end of the test.
    void SetEnv(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& content)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
    std::filesystem::path documents;  // ORVAN_COMMON_DOCUMENTS
    std::filesystem::path temp;       // TMPDIR
    std::filesystem::path devices;    // ORVAN_DEVICE_DIR (not created)

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
