// The host's record databases on SQLite, one file per site. Each host database is a table with
// typed columns and the integer key "JEVIDFIELD"; field layouts are kept beside it. A handle
// opened for shared or exclusive use holds a write transaction until it is closed, so a
// read-change-write between open and close is atomic. Region preferences live in the same
// file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace jevhost {

class DatabaseService {
public:
    // The database file, as opened.
    const std::filesystem::path& file() const { return file_; }
    // Opens (creating when needed) the site's database file; false with a message.
    bool open(const std::filesystem::path& file, std::string& error);
    DatabaseService();
    ~DatabaseService();
    DatabaseService(const DatabaseService&) = delete;
    DatabaseService& operator=(const DatabaseService&) = delete;

    // One operation of the module's database callback, with its buffer conventions.
    uint32_t call(uint32_t selector, uint32_t* handle, uint8_t* first, uint32_t* firstSize, uint8_t* second,
        uint32_t* secondSize, uint32_t* extra);

    std::optional<std::string> preference(const std::string& name);
    std::map<std::string, std::string> allPreferences();
    void setPreference(const std::string& name, const std::string& value);
    void removePreference(const std::string& name);

    struct OpenDatabase;

private:
    sqlite3* takeConnection();
    void returnConnection(sqlite3* connection);
    OpenDatabase* find(const uint32_t* handle);

    uint32_t openDatabase(uint32_t* handle, const std::string& name, uint32_t mode);
    uint32_t closeDatabase(uint32_t* handle);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::vector<sqlite3*> idle_;
    std::map<uint32_t, std::unique_ptr<OpenDatabase>> open_;
    uint32_t nextHandle_ = 1;
};

}  // namespace jevhost
