/*
 * Opens a shared library with dlopen, resolves its ProcessJEVRequest export into entry_, which
 * process() calls, and closes the handle on destruction; defaultModulePath chooses where libjev.so
 * is looked for, relative to the running executable.
 */
#include "module_loader.h"

#include <dlfcn.h>

#include <filesystem>

LoadedModule::~LoadedModule()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool LoadedModule::open(const std::string& path)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot load module " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    entry_ = reinterpret_cast<ProcessJEVRequestFunction>(dlsym(handle_, "ProcessJEVRequest"));
    if (entry_ == nullptr) {
        error_ = "module " + path + " does not export ProcessJEVRequest";
        return false;
    }
    return true;
}

std::string defaultModulePath()
{
    std::error_code failed;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const auto folder = failed ? std::filesystem::current_path() : self.parent_path();
    // Beside the program in a build folder; in ../lib once installed.
    const auto beside = folder / "libjev.so";
    const auto installed = folder.parent_path() / "lib" / "libjev.so";
    // The build-folder path is chosen when it exists or when neither path exists, so a missing
    // module is reported under that path.
    return (std::filesystem::exists(beside, failed) || !std::filesystem::exists(installed, failed) ? beside : installed)
        .string();
}
