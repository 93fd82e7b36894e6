#include "sqlite_store.h"

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

#include "connection_pool.h"
#include "sql_text.h"

namespace jevhost::store {

namespace {

// The longest, in milliseconds (30 s), a connection waits for another's lock before its statement
// fails as busy.
constexpr int kBusyTimeoutMilliseconds = 30000;

// Run as one script through sqlite3_exec, and every statement is guarded (IF NOT EXISTS, OR
// IGNORE) so it runs again harmlessly on each open. The CHECK keeps the version table to its
// single row, and each trigger raises that row by one on an insert, update or delete of a
// preference.
constexpr const char* kSchema = R"(
    CREATE TABLE IF NOT EXISTS jev_fields (
        database TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, descriptor INTEGER NOT NULL,
        PRIMARY KEY (database, position));
    CREATE TABLE IF NOT EXISTS jev_preferences (name TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS jev_preferences_version (
        id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL);
    INSERT OR IGNORE INTO jev_preferences_version (id, version) VALUES (1, 0);
    CREATE TRIGGER IF NOT EXISTS jev_preference_added AFTER INSERT ON jev_preferences
        BEGIN UPDATE jev_preferences_version SET version = version + 1; END;
    CREATE TRIGGER IF NOT EXISTS jev_preference_changed AFTER UPDATE ON jev_preferences
        BEGIN UPDATE jev_preferences_version SET version = version + 1; END;
    CREATE TRIGGER IF NOT EXISTS jev_preference_removed AFTER DELETE ON jev_preferences
        BEGIN UPDATE jev_preferences_version SET version = version + 1; END;
)";

// Once this many are kept, the next new text drops every idle statement at once rather than
// choosing one to evict.
constexpr size_t kMostKeptStatements = 128;

// One SQLite connection and the statements prepared on it, kept for reuse: the same few
// statements run for every request.
class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection()
    {
        forgetStatements();
        sqlite3_close(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* db() const { return db_; }

    struct Kept {
        sqlite3_stmt* statement;
        bool inUse;
    };

    // The statement for `sql`, ready to bind; nullptr when it does not compile. `kept` is its
    // entry here, or nullptr for a statement in use (a second one of the same text at once),
    // which is prepared anew and not kept. An entry in use is never forgotten.
    sqlite3_stmt* take(const std::string& sql, Kept*& kept)
    {
        kept = nullptr;
        auto found = statements_.find(sql);
        // An idle cached copy is reused as is; its bindings were cleared when it was given back.
        if (found != statements_.end() && !found->second.inUse) {
            kept = &found->second;
            kept->inUse = true;
            return kept->statement;
        }
        sqlite3_stmt* statement = nullptr;
        // Only the copy that will be kept is prepared as persistent; a second copy for a text
        // already in use is finalized at its give-back.
        const unsigned flags = found == statements_.end() ? SQLITE_PREPARE_PERSISTENT : 0;
        if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), flags, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        if (found == statements_.end()) {
            // Kept pointers held by Statements stay valid here: an unordered_map keeps element
            // addresses through rehashing and the erasing of other elements, and entries in use
            // are never erased.
            if (statements_.size() >= kMostKeptStatements)
                forgetStatements();
            kept = &statements_.emplace(sql, Kept { statement, true }).first->second;
        }
        return statement;
    }

    void giveBack(sqlite3_stmt* statement, Kept* kept)
    {
        if (kept == nullptr) {
            sqlite3_finalize(statement);
            return;
        }
        // Reset and cleared bindings leave the statement as if freshly prepared, so the next user
        // binds only what it needs with no values left from the last use.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        kept->inUse = false;
    }

private:

    // Runs when the cache is full and from the destructor; entries in use are skipped because a
    // Statement still points at them.
    void forgetStatements()
    {
        for (auto it = statements_.begin(); it != statements_.end();)
            if (it->second.inUse) {
                ++it;
            } else {
                sqlite3_finalize(it->second.statement);
                it = statements_.erase(it);
            }
    }

    sqlite3* db_;
    std::unordered_map<std::string, Kept> statements_;
};

using Connection = std::unique_ptr<SqliteConnection>;
using Pool = ConnectionPool<Connection>;

// Numbered parameters, so a "?2" built in sql_text.h always meets bind(2, …) wherever it stands in
// the text.
std::string placeholder(int index) { return "?" + std::to_string(index); }

// Borrows the connection's statement for one use and gives it back when it goes out of scope, so
// it must not outlive the connection; when the SQL does not compile, ok() is false and step, run
// and failed report failure.
class Statement {
public:
    Statement(SqliteConnection& connection, const std::string& sql)
        : connection_(connection), statement_(connection.take(sql, kept_)) {}
    ~Statement()
    {
        if (statement_)
            connection_.giveBack(statement_, kept_);
    }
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
    Statement& bind(int index, const FieldValue& value)
    {
        // Dispatches on the variant's alternative to the text, integer or real overload above,
        // binding each value with its own SQLite type.
        std::visit([&](const auto& v) { bind(index, v); }, value);
        return *this;
    }
    // True for a row; false at the end or on failure (see failed()).
    bool step()
    {
        if (!ok())
            return false;
        const int rc = sqlite3_step(statement_);
        // Any code other than a row or the end (busy after the timeout, a constraint, an I/O
        // error) counts as failure.
        failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
        return rc == SQLITE_ROW;
    }
    // One step for statements that return no rows: true only when it compiled, ran to the end and
    // gave no row.
    bool run() { return !step() && !failed_ && ok(); }
    bool failed() const { return failed_ || !ok(); }
    int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    std::string text(int column)
    {
        // Reading the blob first converts an integer or real column to SQLite's text for it, and
        // the byte count is taken after that conversion; a NULL column gives a null pointer and so
        // "".
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_blob(statement_, column));
        return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(statement_, column))) : std::string();
    }

private:
    SqliteConnection& connection_;
    SqliteConnection::Kept* kept_ = nullptr;
    sqlite3_stmt* statement_;
    bool failed_ = false;
};

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
// Runs one statement through the connection's cache; BEGIN, COMMIT and ROLLBACK in transactions
// take this overload because they pass the connection, not its handle.
bool execute(SqliteConnection& connection, const std::string& sql) { return Statement(connection, sql).run(); }

// Binds in the map's order from parameter 1 and returns the next free index: with two values it
// binds ?1 and ?2 and returns 3, where updateSql puts the key.
int bindAll(Statement& statement, const FieldValues& values)
{
    int index = 1;
    for (const auto& entry : values)
        statement.bind(index++, entry.second);
    return index;
}

class SqliteTransaction : public Transaction {
public:
    // db_ is declared after lease_, so it is bound only once the lease has been moved in.
    SqliteTransaction(Pool::Lease lease, std::string database)
        : lease_(std::move(lease)), db_(*lease_.get()), database_(std::move(database)) {}
    ~SqliteTransaction() override
    {
        // Covers a start that returned false after BEGIN and a caller that never commits.
        if (!ended_)
            execute(db_, "ROLLBACK");
    }

    bool start(Access access)
    {
        // Indexed by the Access value, which starts at 1: read takes no lock until its first
        // access, while shared and exclusive take the write lock at BEGIN.
        static constexpr const char* kBegin[] = { nullptr, "BEGIN DEFERRED", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE" };
        if (!execute(db_, kBegin[uint32_t(access)])) {
            // No transaction is open after a failed BEGIN, so the destructor must not roll back.
            ended_ = true;
            return false;
        }
        Statement exists(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        exists.bind(1, tableName(database_));
        // A missing table fails a read; otherwise it is created inside the transaction, so a
        // rollback removes it again.
        if (!exists.step()) {
            // The key is an INTEGER PRIMARY KEY and so the rowid that insert reports;
            // AUTOINCREMENT keeps the keys of removed records from being handed out again.
            const std::string create = "CREATE TABLE " + tableFor(database_) + " (JEVIDFIELD INTEGER PRIMARY KEY AUTOINCREMENT)";
            if (access == Access::read || !execute(db_, create))
                return false;
        }
        Statement query(db_, "SELECT name, descriptor FROM jev_fields WHERE database = ?1 ORDER BY position");
        query.bind(1, database_);
        // Positions run 0, 1, 2… as addField wrote them, so fields_ comes back in the order the
        // columns were added.
        while (query.step())
            fields_.push_back({ query.text(0), uint32_t(query.integer(1)) });
        return !query.failed();
    }

    bool addField(const Field& field) override
    {
        // Indexed by ColumnKind, whose order is text, integer, real.
        static constexpr const char* kColumnType[] = { "TEXT", "INTEGER", "REAL" };
        const std::string type = kColumnType[int(columnKind(field.descriptor))];
        Statement alter(db_, "ALTER TABLE " + tableFor(database_) + " ADD COLUMN " + quoted(field.name) + " " + type);
        // The layout row takes the next position, the field's index in fields_; it is written only
        // when the ALTER succeeds, and fields_ grows only after both succeed.
        Statement record(db_, "INSERT INTO jev_fields (database, position, name, descriptor) VALUES (?1, ?2, ?3, ?4)");
        record.bind(1, database_).bind(2, int64_t(fields_.size())).bind(3, field.name).bind(4, int64_t(field.descriptor));
        if (!alter.run() || !record.run())
            return false;
        fields_.push_back(field);
        return true;
    }

    std::optional<std::vector<int64_t>> select(const SearchExpression& search) override
    {
        Statement query(db_, selectSql(database_, search, placeholder));
        // selectSql adds a placeholder only for an equality test, so the literal is bound only
        // then.
        if (search.equalsField)
            query.bind(1, search.literal);
        std::vector<int64_t> keys;
        while (query.step())
            keys.push_back(query.integer(0));
        // A failed step gives nothing; a search that matches no record gives an empty list.
        return query.failed() ? std::nullopt : std::optional(std::move(keys));
    }

    std::optional<std::string> read(const Field& field, int64_t id) override
    {
        Statement query(db_, "SELECT " + quoted(field.name) + " FROM " + tableFor(database_) + " WHERE JEVIDFIELD = ?1");
        query.bind(1, id);
        // A failed step also reads as no record.
        if (!query.step())
            return std::nullopt;
        return query.text(0);
    }

    std::optional<int64_t> insert(const FieldValues& values) override
    {
        Statement statement(db_, insertSql(database_, values, placeholder));
        bindAll(statement, values);
        if (!statement.run())
            return std::nullopt;
        return sqlite3_last_insert_rowid(db_.db());
    }

    bool update(int64_t id, const FieldValues& values) override
    {
        Statement statement(db_, updateSql(database_, values, placeholder));
        // Binds the key at the index after the values, where updateSql put its placeholder.
        statement.bind(bindAll(statement, values), id);
        return statement.run();
    }

    bool remove(int64_t id) override
    {
        Statement statement(db_, "DELETE FROM " + tableFor(database_) + " WHERE JEVIDFIELD = ?1");
        // A key with no record still succeeds: the DELETE matches nothing and ends normally.
        return statement.bind(1, id).run();
    }

    bool commit() override
    {
        // Set first, so the destructor never rolls back after a commit attempt.
        ended_ = true;
        if (execute(db_, "COMMIT"))
            return true;
        // A failed COMMIT can leave the transaction open; the rollback ends it so the connection
        // is not left inside it.
        execute(db_, "ROLLBACK");
        return false;
    }

private:
    Pool::Lease lease_;
    SqliteConnection& db_;
    std::string database_;
    bool ended_ = false;
};

class SqliteStore : public Store {
public:
    // file_ is declared before pool_, so it is set before the pool can call connect.
    explicit SqliteStore(std::filesystem::path file) : file_(std::move(file)), pool_([this] { return connect(); }) {}

    bool prepare(std::string& error)
    {
        std::error_code ignored;
        // A failure to create the directory is left for the open below to report.
        if (file_.has_parent_path())
            std::filesystem::create_directories(file_.parent_path(), ignored);
        auto lease = pool_.take();
        if (!lease) {
            error = "cannot open database " + file_.string();
            return false;
        }
        if (execute(lease.get()->db(), "PRAGMA journal_mode=WAL") && execute(lease.get()->db(), kSchema))
            return true;
        error = "cannot prepare database " + file_.string() + ": " + sqlite3_errmsg(lease.get()->db());
        return false;
    }

    std::unique_ptr<Transaction> begin(const std::string& database, Access access) override
    {
        auto lease = pool_.take();
        if (!lease)
            return nullptr;
        auto transaction = std::make_unique<SqliteTransaction>(std::move(lease), database);
        // On a failed start the transaction is destroyed here, which rolls back whatever start
        // began.
        return transaction->start(access) ? std::move(transaction) : nullptr;
    }

    std::optional<std::string> preference(const std::string& name) override
    {
        auto lease = pool_.take();
        if (!lease)
            return std::nullopt;
        Statement query(*lease.get(), "SELECT value FROM jev_preferences WHERE name = ?1");
        query.bind(1, name);
        // A missing preference and a failed query both give nothing.
        return query.step() ? std::optional(query.text(0)) : std::nullopt;
    }

    std::map<std::string, std::string> allPreferences() override
    {
        std::map<std::string, std::string> all;
        auto lease = pool_.take();
        if (!lease)
            return all;
        Statement query(*lease.get(), "SELECT name, value FROM jev_preferences");
        while (query.step())
            all[query.text(0)] = query.text(1);
        return all;
    }

    bool setPreference(const std::string& name, const std::string& value) override
    {
        auto lease = pool_.take();
        if (!lease)
            return false;
        Statement store(*lease.get(), "INSERT INTO jev_preferences (name, value) VALUES (?1, ?2) "
                                     "ON CONFLICT (name) DO UPDATE SET value = excluded.value");
        return store.bind(1, name).bind(2, value).run();
    }

    bool removePreference(const std::string& name) override
    {
        auto lease = pool_.take();
        if (!lease)
            return false;
        Statement remove(*lease.get(), "DELETE FROM jev_preferences WHERE name = ?1");
        // Removing a name that is not there succeeds and fires no trigger, so the version stays.
        return remove.bind(1, name).run();
    }

    std::optional<uint64_t> preferencesVersion() override
    {
        // The watcher's data version moves only when another connection (of this process or
        // another) commits; only then is the version row read again.
        std::lock_guard lock(watcherMutex_);
        // A failed connect leaves watcher_ empty, so the next call tries again.
        if (!watcher_ && !(watcher_ = connect()))
            return std::nullopt;
        Statement dataVersion(*watcher_, "PRAGMA data_version");
        if (!dataVersion.step())
            return std::nullopt;
        const int64_t seen = dataVersion.integer(0);
        // Example: the first call sees data version 3 and reads the row; later calls seeing 3
        // return the cached count; once another connection commits and 4 is seen, the row is read
        // again.
        if (preferencesVersion_ && seen == dataVersion_)
            return preferencesVersion_;
        Statement version(*watcher_, "SELECT version FROM jev_preferences_version");
        if (!version.step())
            return std::nullopt;
        dataVersion_ = seen;
        preferencesVersion_ = uint64_t(version.integer(0));
        return preferencesVersion_;
    }

    std::vector<std::filesystem::path> files() const override
    {
        const std::string base = file_.string();
        // The database and the files SQLite may keep beside it: the write-ahead log, its
        // shared-memory index and a rollback journal.
        return { file_, base + "-wal", base + "-shm", base + "-journal" };
    }

    std::string describe() const override { return file_.string(); }

private:
    Connection connect()
    {
        sqlite3* connection = nullptr;
        // NOMUTEX drops SQLite's locking inside a connection, so each connection must be used by
        // one thread at a time; the watcher's is guarded by watcherMutex_.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(file_.string().c_str(), &connection, flags, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can hand back a handle even when it fails, and that handle still has
            // to be closed.
            sqlite3_close(connection);
            return nullptr;
        }
        // Writers queue for the lock instead of failing; the wait is bounded.
        sqlite3_busy_timeout(connection, kBusyTimeoutMilliseconds);
        // synchronous is a per-connection setting, unlike the journal mode, so each new connection
        // sets it.
        execute(connection, "PRAGMA synchronous=NORMAL");
        return std::make_unique<SqliteConnection>(connection);
    }

    std::filesystem::path file_;
    Pool pool_;
    std::mutex watcherMutex_;
    Connection watcher_;
    int64_t dataVersion_ = 0;
    std::optional<uint64_t> preferencesVersion_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file, std::string& error)
{
    auto store = std::make_unique<SqliteStore>(file);
    if (!store->prepare(error))
        return nullptr;
    return store;
}

}  // namespace jevhost::store
