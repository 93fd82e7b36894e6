// Locations named by pages, confined to the site: symbolic links and ".." are resolved first,
// and anything that then lies outside the root is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace jevhost {

// `candidate` resolved (symbolic links and ".."); nullopt when it then lies outside `root`
// (which must be canonical) or has, below the root, a component beginning with ".".
std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& root,
    const std::filesystem::path& candidate);

// A location as written in a tag: against the page's folder, or the region root when it
// starts with "/".
std::optional<std::filesystem::path> resolveLocation(const std::filesystem::path& regionRoot,
    const std::filesystem::path& pageFolder, const std::string& location);

// A URL path as the client sent it (query and fragment ignored, %XX decoded exactly once)
// under the document root.
std::optional<std::filesystem::path> mapUrlPath(const std::filesystem::path& documentRoot, const std::string& url);

}  // namespace jevhost
