// The embedded store: one SQLite file per site, in WAL mode. Shared and exclusive transactions
// take SQLite's write lock at their start, so they serialise with every writer of the file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "store.h"

namespace jevhost::store {

std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, std::string& error);

}  // namespace jevhost::store
