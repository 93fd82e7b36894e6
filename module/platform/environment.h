// The process's environment variables, where the module reads its settings.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Nothing when the variable is not set.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace platform
