/*
 * Maps URL paths and tag locations to files under a root by resolving each candidate, then
 * refusing any result that lies outside the root or reaches a dot-named component below it.
 */
#include "site_paths.h"

#include "http_text.h"

namespace jevhost {

namespace fs = std::filesystem;

std::optional<fs::path> confinedPath(const fs::path& root, const fs::path& candidate)
{
    std::error_code failed;
    const fs::path resolved = fs::weakly_canonical(candidate, failed);
    if (failed)
        return std::nullopt;
    // std::mismatch compares whole path components, so a root of /srv/site does not admit
    // /srv/sitex.
    const auto [rootEnd, below] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (rootEnd != root.end())
        return std::nullopt;
    // Dot-folders (the host's own data among them) and dot-files are never reached.
    for (auto component = below; component != resolved.end(); ++component)
        if (component->native().starts_with('.'))
            return std::nullopt;
    return resolved;
}

std::optional<fs::path> resolveLocation(const fs::path& regionRoot, const fs::path& pageFolder,
    const std::string& location)
{
    if (location.empty())
        return std::nullopt;
    const fs::path candidate = location.front() == '/' ? regionRoot / location.substr(1) : pageFolder / location;
    return confinedPath(regionRoot, candidate);
}

std::optional<fs::path> mapUrlPath(const fs::path& documentRoot, const std::string& url)
{
    // In a path a "+" is a plus sign, so only %XX is decoded.
    std::string decoded = percentDecode(url.substr(0, url.find_first_of("?#")));
    // A NUL byte decoded from %00 is refused, since it would cut the path short wherever it is
    // passed as a C string.
    if (decoded.find('\0') != std::string::npos)
        return std::nullopt;
    // Leading slashes go because joining an absolute path to documentRoot would replace the root
    // entirely.
    while (!decoded.empty() && decoded.front() == '/')
        decoded.erase(0, 1);
    return confinedPath(documentRoot, documentRoot / decoded);
}

}  // namespace jevhost
