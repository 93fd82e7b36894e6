// The counter digit images that pages address as "ImageServer.jevmodule?name=FONTDigitD": one
// small SVG drawing per font keyword and digit, made by the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jevhost {

// The action name pages use for the digit images (any letter case).
inline constexpr std::string_view kImageServerName = "ImageServer";

inline constexpr const char* kDigitImageType = "image/svg+xml";
inline constexpr const char* kDigitImageCaching = "public, max-age=86400";

// The SVG text of "FONTDigitD" (the font keyword in any letter case, D one digit); nothing for
// any other name.
std::optional<std::string> digitImage(std::string_view name);

}  // namespace jevhost
