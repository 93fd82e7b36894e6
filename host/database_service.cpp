#include "database_service.h"

#include <sqlite3.h>

#include <cstring>
#include <variant>

#include "callback_buffers.h"
#include "core/host_protocol.h"
#include "search_expression.h"

namespace jevhost {

namespace {

constexpr int kBusyTimeoutMilliseconds = 30000;
constexpr uint32_t kTextValue = 0x2;
constexpr uint32_t kUnsignedValue = 0x3;
constexpr uint32_t kSignedValue = 0x4;
constexpr uint32_t kRealValue = 0x5;
constexpr const char* kIdField = "JEVIDFIELD";

constexpr const char* kSchema = R"(
    CREATE TABLE IF NOT EXISTS jev_fields (
        database TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, descriptor INTEGER NOT NULL,
        PRIMARY KEY (database, position));
    CREATE TABLE IF NOT EXISTS jev_preferences (name TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// An SQL identifier in double quotes; quotes inside are doubled.
std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

std::string tableFor(const std::string& database) { return quoted("db:" + database); }

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &statement_, nullptr) != SQLITE_OK)
            statement_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return statement_ != nullptr; }
    Statement& bind(int index, const std::string& text)
    {
        sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int index, int64_t value)
    {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& bind(int index, double value)
    {
        sqlite3_bind_double(statement_, index, value);
        return *this;
    }
    // True for a row; false at the end or on failure (see failed()).
    bool step()
    {
        if (!ok())
            return false;
        const int rc = sqlite3_step(statement_);
        failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
        return rc == SQLITE_ROW;
    }
    bool run() { return !step() && !failed_ && ok(); }
    bool failed() const { return failed_ || !ok(); }
    int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    double real(int column) { return sqlite3_column_double(statement_, column); }
    std::string text(int column)
    {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(statement_, column))) : std::string();
    }

private:
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
};

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

template <class T>
uint32_t giveNumber(T value, uint8_t* buffer, uint32_t* size)
{
    if (buffer == nullptr || size == nullptr || *size < sizeof(T))
        return result::kUnknownFailure;
    std::memcpy(buffer, &value, sizeof(T));
    *size = sizeof(T);
    return result::kSuccess;
}

using FieldValue = std::variant<std::string, int64_t, double>;

}  // namespace

struct DatabaseService::OpenDatabase {
    sqlite3* connection = nullptr;
    std::string name;
    std::vector<std::pair<std::string, uint32_t>> fields;  // name and descriptor, in order
    std::vector<int64_t> selection;
    size_t cursor = 0;
    std::optional<int64_t> current;
    bool creating = false;
    std::map<std::string, FieldValue> pending;

    bool hasField(const std::string& field) const
    {
        for (const auto& entry : fields)
            if (entry.first == field)
                return true;
        return false;
    }

    bool loadFields()
    {
        fields.clear();
        Statement query(connection, "SELECT name, descriptor FROM jev_fields WHERE database = ? ORDER BY position");
        query.bind(1, name);
        while (query.step())
            fields.emplace_back(query.text(0), uint32_t(query.integer(1)));
        return !query.failed();
    }

    uint32_t addField(const std::string& field, uint32_t descriptor)
    {
        if (field.empty() || field == kIdField || hasField(field))
            return result::kUnknownFailure;
        const uint32_t type = (descriptor >> 16) & 0xFF;
        const char* column = type == 4 ? "REAL" : (type >= 1 && type <= 3) ? "INTEGER" : "TEXT";
        Statement alter(connection, "ALTER TABLE " + tableFor(name) + " ADD COLUMN " + quoted(field) + " " + column);
        Statement record(connection, "INSERT INTO jev_fields (database, position, name, descriptor) VALUES (?, ?, ?, ?)");
        record.bind(1, name).bind(2, int64_t(fields.size())).bind(3, field).bind(4, int64_t(descriptor));
        if (!alter.run() || !record.run())
            return result::kUnknownFailure;
        fields.emplace_back(field, descriptor);
        return result::kSuccess;
    }

    uint32_t search(const std::string& text)
    {
        const auto expression = parseSearchExpression(text);
        if (!expression)
            return result::kUnknownFailure;
        if ((expression->equalsField && !hasField(*expression->equalsField))
            || (expression->orderField && !hasField(*expression->orderField)))
            return result::kUnknownFailure;
        std::string sql = "SELECT JEVIDFIELD FROM " + tableFor(name);
        if (expression->equalsField)
            sql += " WHERE " + quoted(*expression->equalsField) + " = ?";
        sql += " ORDER BY ";
        if (expression->orderField)
            sql += quoted(*expression->orderField) + ", ";
        sql += "JEVIDFIELD";
        Statement query(connection, sql);
        if (expression->equalsField)
            query.bind(1, expression->literal);
        selection.clear();
        while (query.step())
            selection.push_back(query.integer(0));
        cursor = 0;
        current.reset();
        return query.failed() ? result::kUnknownFailure : result::kSuccess;
    }

    uint32_t moveTo(size_t position)
    {
        creating = false;
        pending.clear();
        if (position >= selection.size()) {
            current.reset();
            return result::kUnknownFailure;
        }
        cursor = position;
        current = selection[position];
        return result::kSuccess;
    }

    std::optional<FieldValue> value(const std::string& field)
    {
        // The record identifier is readable like any field: deleting a record needs it.
        if (field == kIdField)
            return current && !creating ? std::optional<FieldValue>(FieldValue(int64_t(*current))) : std::nullopt;
        if (!hasField(field))
            return std::nullopt;
        const auto changed = pending.find(field);
        if (changed != pending.end())
            return changed->second;
        if (creating || !current)
            return creating ? std::optional<FieldValue>(FieldValue(std::string())) : std::nullopt;
        Statement query(connection, "SELECT " + quoted(field) + " FROM " + tableFor(name) + " WHERE JEVIDFIELD = ?");
        query.bind(1, *current);
        if (!query.step())
            return std::nullopt;
        return FieldValue(query.text(0));
    }

    uint32_t getValue(const std::string& field, uint32_t valueType, uint8_t* buffer, uint32_t* size)
    {
        const auto found = value(field);
        if (!found)
            return result::kUnknownFailure;
        std::string text;
        if (const auto* s = std::get_if<std::string>(&*found))
            text = *s;
        else if (const auto* i = std::get_if<int64_t>(&*found))
            text = std::to_string(*i);
        else
            text = std::to_string(std::get<double>(*found));
        switch (valueType >> 28) {
        case kTextValue: return give(text, buffer, size);
        case kUnsignedValue: return giveNumber(uint32_t(std::strtoull(text.c_str(), nullptr, 10)), buffer, size);
        case kSignedValue: return giveNumber(int32_t(std::strtoll(text.c_str(), nullptr, 10)), buffer, size);
        case kRealValue: return giveNumber(std::strtod(text.c_str(), nullptr), buffer, size);
        default: return result::kUnknownFailure;
        }
    }

    uint32_t setValue(const std::string& field, uint32_t valueType, const uint8_t* bytes, const uint32_t* size)
    {
        if (!hasField(field) || (!creating && !current) || bytes == nullptr || size == nullptr)
            return result::kUnknownFailure;
        switch (valueType >> 28) {
        case kTextValue: pending[field] = inputText(bytes, size); return result::kSuccess;
        case kUnsignedValue:
        case kSignedValue: {
            if (*size < 4)
                return result::kUnknownFailure;
            uint32_t word;
            std::memcpy(&word, bytes, 4);
            pending[field] = (valueType >> 28) == kSignedValue ? int64_t(int32_t(word)) : int64_t(word);
            return result::kSuccess;
        }
        case kRealValue: {
            if (*size < 8)
                return result::kUnknownFailure;
            double real;
            std::memcpy(&real, bytes, 8);
            pending[field] = real;
            return result::kSuccess;
        }
        default:
            return result::kUnknownFailure;
        }
    }

    void bindPending(Statement& statement, int first)
    {
        int index = first;
        for (const auto& [field, value] : pending) {
            if (const auto* s = std::get_if<std::string>(&value))
                statement.bind(index++, *s);
            else if (const auto* i = std::get_if<int64_t>(&value))
                statement.bind(index++, *i);
            else
                statement.bind(index++, std::get<double>(value));
        }
    }

    uint32_t addRecord()
    {
        if (!creating)
            return result::kUnknownFailure;
        std::string columns, values;
        for (const auto& entry : pending) {
            columns += (columns.empty() ? "" : ", ") + quoted(entry.first);
            values += values.empty() ? "?" : ", ?";
        }
        const std::string sql = pending.empty() ? "INSERT INTO " + tableFor(name) + " DEFAULT VALUES"
                                                : "INSERT INTO " + tableFor(name) + " (" + columns + ") VALUES (" + values + ")";
        Statement insert(connection, sql);
        bindPending(insert, 1);
        if (!insert.run())
            return result::kUnknownFailure;
        current = sqlite3_last_insert_rowid(connection);
        creating = false;
        pending.clear();
        return result::kSuccess;
    }

    uint32_t updateRecord()
    {
        if (creating || !current)
            return result::kUnknownFailure;
        if (pending.empty())
            return result::kSuccess;
        std::string assignments;
        for (const auto& entry : pending)
            assignments += (assignments.empty() ? "" : ", ") + quoted(entry.first) + " = ?";
        Statement update(connection, "UPDATE " + tableFor(name) + " SET " + assignments + " WHERE JEVIDFIELD = ?");
        bindPending(update, 1);
        update.bind(int(pending.size()) + 1, *current);
        if (!update.run())
            return result::kUnknownFailure;
        pending.clear();
        return result::kSuccess;
    }
};

bool DatabaseService::open(const std::filesystem::path& file, std::string& error)
{
    file_ = file;
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    sqlite3* connection = takeConnection();
    if (connection == nullptr) {
        error = "cannot open database " + file.string();
        return false;
    }
    const bool ready = execute(connection, "PRAGMA journal_mode=WAL") && execute(connection, kSchema);
    if (!ready)
        error = "cannot prepare database " + file.string() + ": " + sqlite3_errmsg(connection);
    returnConnection(connection);
    return ready;
}

DatabaseService::DatabaseService() = default;

DatabaseService::~DatabaseService()
{
    for (auto& [handle, database] : open_) {
        execute(database->connection, "ROLLBACK");
        sqlite3_close(database->connection);
    }
    for (sqlite3* connection : idle_)
        sqlite3_close(connection);
}

sqlite3* DatabaseService::takeConnection()
{
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            sqlite3* connection = idle_.back();
            idle_.pop_back();
            return connection;
        }
    }
    sqlite3* connection = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file_.string().c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(connection);
        return nullptr;
    }
    // Writers queue for the lock instead of failing; the wait is bounded.
    sqlite3_busy_timeout(connection, kBusyTimeoutMilliseconds);
    execute(connection, "PRAGMA synchronous=NORMAL");
    return connection;
}

void DatabaseService::returnConnection(sqlite3* connection)
{
    std::lock_guard lock(mutex_);
    idle_.push_back(connection);
}

DatabaseService::OpenDatabase* DatabaseService::find(const uint32_t* handle)
{
    if (handle == nullptr)
        return nullptr;
    std::lock_guard lock(mutex_);
    const auto found = open_.find(*handle);
    return found == open_.end() ? nullptr : found->second.get();
}

uint32_t DatabaseService::openDatabase(uint32_t* handle, const std::string& name, uint32_t mode)
{
    static constexpr const char* kBegin[] = { nullptr, "BEGIN DEFERRED", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE" };
    if (handle == nullptr || name.empty() || mode < 1 || mode > 3)
        return result::kUnknownFailure;
    auto database = std::make_unique<OpenDatabase>();
    database->name = name;
    database->connection = takeConnection();
    if (database->connection == nullptr)
        return result::kUnknownFailure;
    bool ready = execute(database->connection, kBegin[mode]);
    if (ready) {
        Statement exists(database->connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
        exists.bind(1, "db:" + name);
        const bool present = exists.step();
        if (!present)
            ready = mode != 1
                && execute(database->connection,
                    ("CREATE TABLE " + tableFor(name) + " (JEVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT)").c_str());
        ready = ready && database->loadFields();
    }
    if (!ready) {
        execute(database->connection, "ROLLBACK");
        returnConnection(database->connection);
        return result::kUnknownFailure;
    }
    std::lock_guard lock(mutex_);
    *handle = nextHandle_++;
    open_[*handle] = std::move(database);
    return result::kSuccess;
}

uint32_t DatabaseService::closeDatabase(uint32_t* handle)
{
    std::unique_ptr<OpenDatabase> database;
    {
        std::lock_guard lock(mutex_);
        const auto found = handle ? open_.find(*handle) : open_.end();
        if (found == open_.end())
            return result::kUnknownFailure;
        database = std::move(found->second);
        open_.erase(found);
    }
    const bool committed = execute(database->connection, "COMMIT");
    if (!committed)
        execute(database->connection, "ROLLBACK");
    returnConnection(database->connection);
    return committed ? result::kSuccess : result::kUnknownFailure;
}

uint32_t DatabaseService::call(uint32_t selector, uint32_t* handle, uint8_t* first, uint32_t* firstSize,
    uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    using namespace selector;
    switch (selector) {
    case kDatabaseStart:  // the connection text names an ODBC source; SQLite needs none
    case kDatabaseStop:
        return result::kSuccess;
    case kDatabaseOpen:
        return openDatabase(handle, inputText(first, firstSize), extra ? *extra : 0);
    case kDatabaseClose:
        return closeDatabase(handle);
    default:
        break;
    }
    OpenDatabase* database = find(handle);
    if (database == nullptr)
        return result::kUnknownFailure;
    switch (selector) {
    case kFieldAdd:
        return extra ? database->addField(inputText(first, firstSize), *extra) : result::kUnknownFailure;
    case kFieldCount:
        if (extra == nullptr)
            return result::kUnknownFailure;
        *extra = uint32_t(database->fields.size());
        return result::kSuccess;
    case kFieldInfo: {
        if (extra == nullptr || *extra >= database->fields.size())
            return result::kUnknownFailure;
        const auto& [name, descriptor] = database->fields[*extra];
        const uint32_t answer = give(name, first, firstSize);
        if (answer == result::kSuccess)
            *extra = descriptor;
        return answer;
    }
    case kSearchClear:
        database->selection.clear();
        database->current.reset();
        return result::kSuccess;
    case kSearchExecute:
        return database->search(inputText(first, firstSize));
    case kRecordCount:
        if (extra == nullptr)
            return result::kUnknownFailure;
        *extra = uint32_t(database->selection.size());
        return result::kSuccess;
    case kMoveFirst:
        return database->moveTo(0);
    case kMoveNext:
        return database->current ? database->moveTo(database->cursor + 1) : result::kUnknownFailure;
    case kMoveJump:
        return database->current && extra ? database->moveTo(database->cursor + *extra) : result::kUnknownFailure;
    case kFieldGetValue:
        return extra ? database->getValue(inputText(first, firstSize), *extra, second, secondSize) : result::kUnknownFailure;
    case kFieldSetValue:
        return extra ? database->setValue(inputText(first, firstSize), *extra, second, secondSize) : result::kUnknownFailure;
    case kRecordCreate:
        database->creating = true;
        database->pending.clear();
        return result::kSuccess;
    case kRecordAdd:
        return database->addRecord();
    case kRecordUpdate:
        return database->updateRecord();
    case kRecordDelete: {
        if (first == nullptr || firstSize == nullptr || *firstSize < 4)
            return result::kUnknownFailure;
        uint32_t id;
        std::memcpy(&id, first, 4);
        Statement remove(database->connection, "DELETE FROM " + tableFor(database->name) + " WHERE JEVIDFIELD = ?");
        remove.bind(1, int64_t(id));
        return remove.run() ? result::kSuccess : result::kUnknownFailure;
    }
    default:
        return result::kUnknownRequest;
    }
}

std::optional<std::string> DatabaseService::preference(const std::string& name)
{
    sqlite3* connection = takeConnection();
    if (connection == nullptr)
        return std::nullopt;
    std::optional<std::string> value;
    {
        Statement query(connection, "SELECT value FROM jev_preferences WHERE name = ?");
        query.bind(1, name);
        if (query.step())
            value = query.text(0);
    }
    returnConnection(connection);
    return value;
}

std::map<std::string, std::string> DatabaseService::allPreferences()
{
    std::map<std::string, std::string> all;
    sqlite3* connection = takeConnection();
    if (connection == nullptr)
        return all;
    {
        Statement query(connection, "SELECT name, value FROM jev_preferences");
        while (query.step())
            all[query.text(0)] = query.text(1);
    }
    returnConnection(connection);
    return all;
}

void DatabaseService::setPreference(const std::string& name, const std::string& value)
{
    sqlite3* connection = takeConnection();
    if (connection == nullptr)
        return;
    {
        Statement store(connection, "INSERT INTO jev_preferences (name, value) VALUES (?, ?) "
                                    "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
        store.bind(1, name).bind(2, value).run();
    }
    returnConnection(connection);
}

void DatabaseService::removePreference(const std::string& name)
{
    sqlite3* connection = takeConnection();
    if (connection == nullptr)
        return;
    {
        Statement remove(connection, "DELETE FROM jev_preferences WHERE name = ?");
        remove.bind(1, name).run();
    }
    returnConnection(connection);
}

}  // namespace jevhost
