// The page processor with the module loaded, on an arbitrary page: no crash, no undefined
// behaviour in either, whatever tags, attributes, nesting and markers the page holds. The
// page runs without a site database, with a fixed query and form.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "jevhost.h"

namespace {

// A site folder of the fuzzer's own: tags that write or remove files do it in there.
const std::filesystem::path& site()
{
    static const std::filesystem::path folder = [] {
        const auto made = std::filesystem::temp_directory_path() / "jev-page-fuzz-site";
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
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
