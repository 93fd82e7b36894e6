// The module's database callback over the site's store: handles, selections, cursors and the
// record being built or changed, with the callback's buffer conventions. A handle opened for
// shared or exclusive use holds the store's transaction until it is closed, so a
// read-change-write between open and close is atomic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/store.h"

namespace jevhost {

class DatabaseService {
public:
    // Opens the store at `location` (an SQLite file or a PostgreSQL URI); false with a message.
    bool open(const std::string& location, std::string& error);
    DatabaseService();
    ~DatabaseService();
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    store::Store& store() { return *store_; }
    const store::Store& store() const { return *store_; }

    // One operation of the module's database callback, with its buffer conventions.
    uint32_t call(uint32_t selector, uint32_t* handle, uint8_t* first, uint32_t* firstSize, uint8_t* second,
        uint32_t* secondSize, uint32_t* extra);

    struct OpenDatabase;

private:
    // The open database a handle names, kept alive for the caller even if it is closed meanwhile.
    std::shared_ptr<OpenDatabase> find(const uint32_t* handle);
    uint32_t openDatabase(uint32_t* handle, const std::string& name, uint32_t mode);
    uint32_t closeDatabase(uint32_t* handle);
    uint32_t recordCall(OpenDatabase& database, uint32_t selector, uint8_t* first, uint32_t* firstSize,
        uint8_t* second, uint32_t* secondSize, uint32_t* extra);

    std::unique_ptr<store::Store> store_;
    std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<OpenDatabase>> open_;
    uint32_t nextHandle_ = 1;
};

}  // namespace jevhost
