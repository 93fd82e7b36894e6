// The page processor with the module loaded, on an arbitrary page: no crash, no undefined
// behaviour in either, whatever tags, attributes, nesting and markers the page holds. The
// page runs without a site database, with a fixed query and form.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "jevhost.h"

namespace {

// A site folder of this process's own, removed at exit: tags that write or remove files do it
// in there, and a replay of the corpus may run while a fuzzer does.
struct SiteFolder {
    SiteFolder() { std::filesystem::create_directories(path); }
    ~SiteFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("jev-page-fuzz-site-" + std::to_string(::getpid()));
};

const std::filesystem::path& site()
{
    static const SiteFolder folder;
    return folder.path;
}

jevhost::Host& host()
{
    static std::unique_ptr<jevhost::Host> loaded = [] {
        auto made = std::make_unique<jevhost::Host>();
        std::string error;
        if (!made->load(JEV_MODULE_PATH, error))
            std::abort();
        return made;
    }();
    return *loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jevhost::RequestOptions options;
    options.site = site();
    options.query = "a=1&b=%3Cx%3E&a=2";
    options.form = "name=value";
    std::string error;
    auto request = jevhost::buildRequest(options, error);
    if (!request)
        std::abort();
    host().renderPage(*request, std::string_view(reinterpret_cast<const char*>(data), size), jevhost::RenderOptions {});
    return 0;
}
