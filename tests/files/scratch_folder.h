// A fresh folder for one test, removed afterwards, with helpers that build native paths.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/string.h"
#include "support/test_support.h"

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.emplace("files");
        root = folder_->path();
    }
    void TearDown() override { folder_.reset(); }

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

private:
    std::optional<jevtest::TemporaryFolder> folder_;
};

