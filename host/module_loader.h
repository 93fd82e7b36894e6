// Loads a tag module at run time and finds its one export.
#pragma once

#include <string>

#include <jev/abi.h>

class LoadedModule {
public:
    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    // False, with a message in error(), when the library or its export cannot be found.
    bool open(const std::string& path);
    const std::string& error() const { return error_; }

    uint32_t process(HostContext& context) const { return entry_(&context); }

private:
    void* handle_ = nullptr;
    ProcessJEVRequestFunction entry_ = nullptr;
    std::string error_;
};

// The module beside the running program (a build folder), else in ../lib (an installed tree).
std::string defaultModulePath();
