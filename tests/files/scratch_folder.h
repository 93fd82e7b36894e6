// A fresh folder for one test, removed afterwards, with helpers that build native paths.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/string.h"

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path()
            / ("jev-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override
    {
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(root, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    // The native path of a name inside the folder, as module text.
    JEVString path(const std::string& name = "") const
    {
        const std::string text = name.empty() ? root.string() : (root / name).string();
        return JEVString(text.c_str());
    }
    std::string native(const std::string& name) const { return (root / name).string(); }

    void write(const std::string& name, const std::string& content) const
    {
        std::ofstream(root / name, std::ios::binary) << content;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream file(root / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path root;
};

inline std::string str(const JEVString& s) { return std::string(s.text(), s.length()); }
