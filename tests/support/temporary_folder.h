// A fresh folder per test whose name carries the process and the test, so that tests running
// in parallel never meet in one folder. Needs nothing of the module: the host's tests use it too.
#pragma once

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace jevtest {

inline int processId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return ::getpid();
#endif
}

// A new, empty folder for the running test, removed (with whatever it holds, read-only or not)
// when it goes out of scope.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& purpose = "test")
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "jev-" + purpose + "-" + std::to_string(processId()) + "-"
            + (test ? std::string(test->test_suite_name()) + "." + test->name() : std::string("outside"));
        std::replace(name.begin(), name.end(), '/', '-');
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        path_ = std::filesystem::canonical(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace jevtest
