/*
 * Implements the host's Store over PostgreSQL through libpq. PostgresStore keeps a pool of
 * connections, and begin opens a READ COMMITTED transaction on one of them, adding a per-database
 * advisory lock for any access other than read. It then hands the leased connection to a
 * PostgresTransaction, which loads the field layout from jev_fields and creates the database's
 * table when allowed. Every statement goes through Parameters, which sends values in binary and
 * prepares each statement once per connection. Preference calls run single statements outside any
 * transaction and retry once on a new connection when the pooled one was lost.
 */
#include "postgres_store.h"

#include <libpq-fe.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "connection_pool.h"
#include "sql_text.h"

namespace jevhost::store {

namespace {

// Bounds on every wait: reaching the server, a lock, a statement, and a host that went quiet
// inside a transaction. A connection URI may set its own `connect_timeout` and `options`.
constexpr const char* kConnectTimeoutSeconds = "10";
// Sent as the startup options of every connection, so every session carries these limits unless
// the URI's own options replace them.
constexpr const char* kSessionBounds =
    "-c lock_timeout=30s -c statement_timeout=60s -c idle_in_transaction_session_timeout=60s";
// PostgreSQL cuts longer identifiers short, which would let two names meet.
constexpr size_t kLongestIdentifier = 63;

constexpr Oid kByteaType = 17;
constexpr Oid kBigintType = 20;
constexpr Oid kTextType = 25;
constexpr Oid kDoubleType = 701;

// Hosts that start together create the schema one after the other (the lock's key is any fixed
// number that no database name hashes to in practice).
constexpr const char* kSchema = R"(
    BEGIN;
    SELECT pg_advisory_xact_lock(292069457921);
    CREATE TABLE IF NOT EXISTS jev_fields (
        database TEXT NOT NULL, position BIGINT NOT NULL, name TEXT NOT NULL, descriptor BIGINT NOT NULL,
        PRIMARY KEY (database, position));
    CREATE TABLE IF NOT EXISTS jev_preferences (name TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE IF NOT EXISTS jev_preferences_version (
        id INTEGER PRIMARY KEY CHECK (id = 1), version BIGINT NOT NULL);
    INSERT INTO jev_preferences_version (id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING;
    CREATE OR REPLACE FUNCTION jev_preferences_changed() RETURNS trigger LANGUAGE plpgsql AS
        'BEGIN UPDATE jev_preferences_version SET version = version + 1; RETURN NULL; END';
    CREATE OR REPLACE TRIGGER jev_preferences_changed AFTER INSERT OR UPDATE OR DELETE ON jev_preferences
        FOR EACH STATEMENT EXECUTE FUNCTION jev_preferences_changed();
    COMMIT;
)";

// Once a connection keeps this many prepared statements, any new statement text runs unprepared
// through PQexecParams.
constexpr size_t kMostPreparedStatements = 128;

// One connection and the statements prepared on it: the same few statements run for every
// request, so each is parsed and planned once per connection.
struct PgConnection {
    explicit PgConnection(PGconn* connection) : handle(connection) {}
    ~PgConnection() { PQfinish(handle); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    PGconn* handle;
    std::unordered_map<std::string, std::string> prepared;  // statement text and types -> name
};
using Connection = std::unique_ptr<PgConnection>;
using Pool = ConnectionPool<Connection>;

struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

// Given to the SQL builders to number parameters in PostgreSQL's style: 1 gives "$1".
std::string placeholder(int index) { return "$" + std::to_string(index); }

// Parameters travel in binary: no value is ever spliced into the text of a statement.
class Parameters {
public:
    Parameters& text(std::string value) { return add(std::move(value), kTextType); }
    Parameters& bytes(std::string value) { return add(std::move(value), kByteaType); }
    Parameters& integer(int64_t value) { return add(bigEndian(uint64_t(value)), kBigintType); }
    Parameters& real(double value) { return add(bigEndian(std::bit_cast<uint64_t>(value)), kDoubleType); }

    Result run(PgConnection& connection, const std::string& sql) const
    {
        std::vector<const char*> values;
        // Every value uses format 1 (binary), and the final 1 of each call asks for binary results
        // too, which is why the readers below decode bytes rather than text.
        std::vector<int> lengths, formats(values_.size(), 1);
        for (const std::string& value : values_) {
            values.push_back(value.data());
            lengths.push_back(int(value.size()));
        }
        const int count = int(values_.size());
        // When no prepared name is kept, the statement runs unnamed with the same types, values
        // and formats.
        if (const std::string* name = prepare(connection, sql))
            return Result(PQexecPrepared(connection.handle, name->c_str(), count, values.data(), lengths.data(),
                formats.data(), 1));
        return Result(PQexecParams(connection.handle, sql.c_str(), count, types_.data(), values.data(),
            lengths.data(), formats.data(), 1));
    }

private:
    // The name of the statement prepared for `sql` with these types, preparing it on first use;
    // nullptr when it is not kept (too many, or a transaction that failed refuses it).
    const std::string* prepare(PgConnection& connection, const std::string& sql) const
    {
        // The types are part of the key, so the same text run with different parameter types is
        // prepared separately.
        std::string key = sql;
        for (Oid type : types_)
            key += "\n" + std::to_string(type);
        const auto found = connection.prepared.find(key);
        if (found != connection.prepared.end())
            return &found->second;
        if (connection.prepared.size() >= kMostPreparedStatements)
            return nullptr;
        // Names count up with the map's size, so each kept statement gets a new one; a failed
        // preparation adds nothing and leaves its number for the next.
        std::string name = "jev" + std::to_string(connection.prepared.size());
        const Result made(PQprepare(connection.handle, name.c_str(), sql.c_str(), int(types_.size()), types_.data()));
        if (PQresultStatus(made.get()) != PGRES_COMMAND_OK)
            return nullptr;
        return &connection.prepared.emplace(std::move(key), std::move(name)).first->second;
    }

    static std::string bigEndian(uint64_t word)
    {
        // Example: 1 becomes seven zero bytes and then 0x01, the network byte order that binary
        // bigint and float8 parameters use.
        std::string bytes(8, '\0');
        for (int i = 7; i >= 0; --i, word >>= 8)
            bytes[size_t(i)] = char(word & 0xFF);
        return bytes;
    }
    Parameters& add(std::string value, Oid type)
    {
        values_.push_back(std::move(value));
        types_.push_back(type);
        return *this;
    }

    std::vector<std::string> values_;
    std::vector<Oid> types_;
};

bool succeeded(const Result& result)
{
    // A null result, as runAnew returns when it gives up, counts as a failure.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

bool lost(const PgConnection& connection) { return PQstatus(connection.handle) != CONNECTION_OK; }

std::string bytesAt(const Result& result, int row, int column)
{
    // A NULL reads as an empty string, the same as an empty value.
    if (PQgetisnull(result.get(), row, column))
        return {};
    return std::string(PQgetvalue(result.get(), row, column), size_t(PQgetlength(result.get(), row, column)));
}

uint64_t wordAt(const Result& result, int row, int column)
{
    uint64_t word = 0;
    // Folds the bytes most significant first. For an 8-byte bigint this restores the word that was
    // sent, and integerAt's conversion then gives back the signed value, for example -1 from eight
    // 0xFF bytes.
    for (const char byte : bytesAt(result, row, column))
        word = (word << 8) | static_cast<unsigned char>(byte);
    return word;
}

int64_t integerAt(const Result& result, int row, int column) { return int64_t(wordAt(result, row, column)); }

// A field's value as the text SQLite would give for it.
std::string textAt(const Result& result, int row, ColumnKind kind)
{
    // Only column 0 is read, so callers select the one field alone; a NULL gives "" whatever the
    // kind.
    if (PQgetisnull(result.get(), row, 0))
        return {};
    switch (kind) {
    case ColumnKind::integer: return std::to_string(integerAt(result, row, 0));
    case ColumnKind::real: return realText(std::bit_cast<double>(wordAt(result, row, 0)));
    default: return bytesAt(result, row, 0);
    }
}

template <class Number>
std::optional<Number> numberIn(const std::string& text)
{
    Number number {};
    // The whole text must parse: "12" does, but "12x" and an empty string do not.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

std::optional<int64_t> integerFrom(const FieldValue& value)
{
    if (const auto* integer = std::get_if<int64_t>(&value))
        return *integer;
    if (const auto* real = std::get_if<double>(&value)) {
        // A real is taken as an integer only when it is whole and inside the int64 range: 3.0
        // gives 3, and 3.5 gives nothing.
        if (std::trunc(*real) == *real && std::fabs(*real) < 9.2e18)
            return int64_t(*real);
        return std::nullopt;
    }
    return numberIn<int64_t>(std::get<std::string>(value));
}

std::optional<double> realFrom(const FieldValue& value)
{
    if (const auto* integer = std::get_if<int64_t>(&value))
        return double(*integer);
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    return numberIn<double>(std::get<std::string>(value));
}

std::string textFrom(const FieldValue& value)
{
    if (const auto* integer = std::get_if<int64_t>(&value))
        return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value))
        return realText(*real);
    return std::get<std::string>(value);
}

// Adds `value` as the column's own type; false when it is not a value of that type.
bool addValue(Parameters& parameters, const FieldValue& value, ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::integer: {
        const auto integer = integerFrom(value);
        // The comma expression adds the parameter only when a value was found, and then yields
        // true.
        return integer && (parameters.integer(*integer), true);
    }
    case ColumnKind::real: {
        const auto real = realFrom(value);
        return real && (parameters.real(*real), true);
    }
    default:
        // Every other kind is sent as bytea, so it is compared and ordered byte by byte.
        parameters.bytes(textFrom(value));
        return true;
    }
}

// The advisory lock of one host database: the same on every host.
int64_t lockKeyOf(const std::string& database)
{
    // Computes a 64-bit FNV-1a hash over a fixed prefix and the name, so every host derives the
    // same key for a database without asking the server. The bits are then reinterpreted as the
    // signed bigint that pg_advisory_xact_lock takes.
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char byte : "jev database:" + database)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
    return int64_t(hash);
}

class PostgresTransaction : public Transaction {
public:
    // lease_ is declared first, so it already holds the connection when connection_ is bound to
    // it.
    PostgresTransaction(Pool::Lease lease, std::string database)
        : lease_(std::move(lease)), connection_(*lease_.get()), database_(std::move(database)) {}
    ~PostgresTransaction() override
    {
        // An uncommitted transaction is rolled back before the lease returns the connection to the
        // idle list; a connection found lost is discarded instead of pooled.
        if (!ended_)
            run("ROLLBACK");
        if (lost(connection_))
            lease_.discard();
    }

    // Runs inside the transaction that the store began on this connection (holding the
    // database's lock when the access may change it).
    bool start(Access access)
    {
        const Result layout = run("SELECT name, descriptor FROM jev_fields WHERE database = $1 ORDER BY position",
            Parameters().text(database_));
        // Fields arrive in position order, which is also the order in which addField numbers new
        // ones.
        for (int row = 0; succeeded(layout) && row < PQntuples(layout.get()); ++row)
            fields_.push_back({ bytesAt(layout, row, 0), uint32_t(integerAt(layout, row, 1)) });
        if (!succeeded(layout))
            return false;
        // A database with fields has its table; only a new one needs looking up, and perhaps making.
        if (!fields_.empty())
            return true;
        const Result exists = run("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename = $1",
            Parameters().text(tableName(database_)));
        if (!succeeded(exists))
            return false;
        if (PQntuples(exists.get()) > 0)
            return true;
        const std::string create = "CREATE TABLE " + tableFor(database_)
            + " (\"JEVIDFIELD\" BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY)";
        // A read of a database whose table does not exist fails rather than creating the table;
        // any other access creates it with an identity key that inserts fill in.
        return access != Access::read && succeeded(run(create));
    }

    bool addField(const Field& field) override
    {
        static constexpr const char* kColumnType[] = { "BYTEA", "BIGINT", "DOUBLE PRECISION" };
        // PostgreSQL would cut a longer name to 63 bytes, so two long names sharing those bytes
        // would become one column; such a field is refused.
        if (field.name.size() > kLongestIdentifier)
            return false;
        const std::string alter = "ALTER TABLE " + tableFor(database_) + " ADD COLUMN " + quoted(field.name) + " "
            + kColumnType[int(columnKind(field.descriptor))];
        // The column and its jev_fields row are both made inside this transaction, so nothing of
        // them lasts if either step fails and the transaction is rolled back; fields_ grows only
        // after both succeed.
        if (!succeeded(run(alter))
            || !succeeded(run("INSERT INTO jev_fields (database, position, name, descriptor) VALUES ($1, $2, $3, $4)",
                Parameters().text(database_).integer(int64_t(fields_.size())).text(field.name).integer(field.descriptor))))
            return false;
        fields_.push_back(field);
        return true;
    }

    std::optional<std::vector<int64_t>> select(const SearchExpression& search) override
    {
        Parameters parameters;
        // A field not in the layout is treated as text. Example: comparing an integer field with
        // 'abc' gives an empty list rather than an error, while '12' binds 12 as a bigint.
        if (search.equalsField && !addValue(parameters, search.literal, kindOf(*search.equalsField)))
            return std::vector<int64_t>();  // a literal that is no value of the field's type matches nothing
        // Empty fields first and text in byte order, as SQLite sorts them.
        const Result rows = run(selectSql(database_, search, placeholder, " NULLS FIRST"), parameters);
        if (!succeeded(rows))
            return std::nullopt;
        std::vector<int64_t> keys;
        for (int row = 0; row < PQntuples(rows.get()); ++row)
            keys.push_back(integerAt(rows, row, 0));
        return keys;
    }

    std::optional<std::string> read(const Field& field, int64_t id) override
    {
        const Result row = run("SELECT " + quoted(field.name) + " FROM " + tableFor(database_) + " WHERE \"JEVIDFIELD\" = $1",
            Parameters().integer(id));
        // A missing row gives nullopt, and a row whose field is NULL gives "".
        if (!succeeded(row) || PQntuples(row.get()) == 0)
            return std::nullopt;
        return textAt(row, 0, columnKind(field.descriptor));
    }

    std::optional<int64_t> insert(const FieldValues& values) override
    {
        Parameters parameters;
        if (!addValues(parameters, values))
            return std::nullopt;
        const Result row = run(insertSql(database_, values, placeholder) + " RETURNING \"JEVIDFIELD\"", parameters);
        // RETURNING hands back the new identity key, and anything other than exactly one row
        // counts as a failure.
        if (!succeeded(row) || PQntuples(row.get()) != 1)
            return std::nullopt;
        return integerAt(row, 0, 0);
    }

    bool update(int64_t id, const FieldValues& values) override
    {
        Parameters parameters;
        // The values are added in order and the id after them, so the id is the last parameter.
        return addValues(parameters, values)
            && succeeded(run(updateSql(database_, values, placeholder), parameters.integer(id)));
    }

    bool remove(int64_t id) override
    {
        return succeeded(run("DELETE FROM " + tableFor(database_) + " WHERE \"JEVIDFIELD\" = $1", Parameters().integer(id)));
    }

    bool commit() override
    {
        // ended_ is set first so that the destructor never issues ROLLBACK after a COMMIT, even a
        // failed one.
        ended_ = true;
        // A transaction that failed earlier answers COMMIT with a rollback.
        const Result done = run("COMMIT");
        // The command tag tells a real commit apart from the COMMIT of an aborted transaction,
        // which succeeds as a command but reports ROLLBACK.
        return succeeded(done) && std::string_view(PQcmdStatus(done.get())) == "COMMIT";
    }

private:
    Result run(const std::string& sql, const Parameters& parameters = Parameters())
    {
        return parameters.run(connection_, sql);
    }

    ColumnKind kindOf(const std::string& name) const
    {
        const Field* found = field(name);
        return found ? columnKind(found->descriptor) : ColumnKind::text;
    }

    bool addValues(Parameters& parameters, const FieldValues& values) const
    {
        for (const auto& [name, value] : values)
            if (!addValue(parameters, value, kindOf(name)))
                return false;
        return true;
    }

    Pool::Lease lease_;
    PgConnection& connection_;
    std::string database_;
    bool ended_ = false;
};

class PostgresStore : public Store {
public:
    // The pool calls connect through this pointer only when take finds no idle connection, which
    // first happens in prepare, after every member is built.
    explicit PostgresStore(std::string uri) : uri_(std::move(uri)), pool_([this] { return connect(); }) {}

    bool prepare(std::string& error)
    {
        auto lease = pool_.take();
        if (!lease) {
            error = "cannot reach the PostgreSQL database " + describe() + ": " + connectError();
            return false;
        }
        // kSchema is several statements in one PQexec call, and its result is that of the last
        // one. The advisory lock inside it makes concurrent hosts create the schema one at a time.
        if (succeeded(Result(PQexec(lease.get()->handle, kSchema))))
            return true;
        error = "cannot prepare the PostgreSQL database " + describe() + ": " + PQerrorMessage(lease.get()->handle);
        // The connection may be left inside an aborted transaction, so it is discarded rather than
        // pooled.
        lease.discard();
        return false;
    }

    std::unique_ptr<Transaction> begin(const std::string& database, Access access) override
    {
        // PostgreSQL would cut a longer table name short, and it could then meet another
        // database's table, so such a name is refused.
        if (tableName(database).size() > kLongestIdentifier)
            return nullptr;
        // One round trip: the transaction and, for a change, the database's lock (its key is a
        // number this host computed, so it may be written into the text).
        std::string sql = "BEGIN ISOLATION LEVEL READ COMMITTED";
        if (access != Access::read)
            sql += "; SELECT pg_advisory_xact_lock(" + std::to_string(lockKeyOf(database)) + ")";
        // runAnew retries once on a new connection when the pooled one was lost; a lock wait that
        // fails on a live connection comes back with its lease, still inside an aborted
        // transaction.
        auto [lease, begun]
            = runAnew([&](PgConnection& connection) { return Result(PQexec(connection.handle, sql.c_str())); });
        if (!succeeded(begun)) {
            if (lease)  // the lock was not had in time: the connection goes back idle
                Result(PQexec(lease.get()->handle, "ROLLBACK"));
            return nullptr;
        }
        auto transaction = std::make_unique<PostgresTransaction>(std::move(lease), database);
        // When start fails, the transaction is destroyed and its destructor rolls back.
        return transaction->start(access) ? std::move(transaction) : nullptr;
    }

    std::optional<std::string> preference(const std::string& name) override
    {
        // The lease in the returned pair goes back to the pool at the end of this statement, and
        // the result stays usable on its own.
        const Result row = runAnew("SELECT value FROM jev_preferences WHERE name = $1", Parameters().text(name)).second;
        if (!succeeded(row) || PQntuples(row.get()) == 0)
            return std::nullopt;
        return bytesAt(row, 0, 0);
    }

    std::map<std::string, std::string> allPreferences() override
    {
        std::map<std::string, std::string> all;
        const Result rows = runAnew("SELECT name, value FROM jev_preferences", Parameters()).second;
        // A failed query gives an empty map rather than an error.
        for (int row = 0; succeeded(rows) && row < PQntuples(rows.get()); ++row)
            all[bytesAt(rows, row, 0)] = bytesAt(rows, row, 1);
        return all;
    }

    bool setPreference(const std::string& name, const std::string& value) override
    {
        // One statement inserts or replaces the row, and the trigger from kSchema then raises
        // jev_preferences_version, which preferencesVersion reads.
        return succeeded(runAnew("INSERT INTO jev_preferences (name, value) VALUES ($1, $2) "
                                 "ON CONFLICT (name) DO UPDATE SET value = excluded.value",
            Parameters().text(name).text(value)).second);
    }

    bool removePreference(const std::string& name) override
    {
        return succeeded(runAnew("DELETE FROM jev_preferences WHERE name = $1", Parameters().text(name)).second);
    }

    std::optional<uint64_t> preferencesVersion() override
    {
        // The schema keeps exactly one row in this table, and any other count gives nullopt.
        const Result row = runAnew("SELECT version FROM jev_preferences_version", Parameters()).second;
        if (!succeeded(row) || PQntuples(row.get()) != 1)
            return std::nullopt;
        return uint64_t(integerAt(row, 0, 0));
    }

    std::string describe() const override
    {
        // Named by its parts, so a password in the URI is never shown.
        std::string database = "?", host = "localhost", port = "5432";
        char* problem = nullptr;
        // A URI that fails to parse leaves options null, so the loop is skipped and the default
        // parts are described.
        PQconninfoOption* options = PQconninfoParse(uri_.c_str(), &problem);
        PQfreemem(problem);
        for (PQconninfoOption* option = options; option && option->keyword; ++option) {
            if (option->val == nullptr)
                continue;
            const std::string_view keyword = option->keyword;
            if (keyword == "dbname")
                database = option->val;
            else if (keyword == "host")
                host = option->val;
            else if (keyword == "port")
                port = option->val;
        }
        PQconninfoFree(options);
        return "postgresql database \"" + database + "\" on " + host + " port " + port;
    }

private:
    Connection connect()
    {
        // The URI comes last so that what it sets wins.
        const char* keywords[] = { "connect_timeout", "options", "application_name", "dbname", nullptr };
        const char* values[] = { kConnectTimeoutSeconds, kSessionBounds, "jevhost", uri_.c_str(), nullptr };
        // The final 1 expands the "dbname" value as a connection string or URI, and later settings
        // override earlier ones, so the URI's settings win over the defaults listed before it.
        PGconn* handle = PQconnectdbParams(keywords, values, 1);
        if (handle == nullptr || PQstatus(handle) != CONNECTION_OK) {
            // take calls connect outside the pool's lock, so several threads may fail to connect
            // at once; the mutex keeps the message whole for connectError.
            std::lock_guard lock(errorMutex_);
            lastConnectError_ = handle ? PQerrorMessage(handle) : "out of memory";
            PQfinish(handle);
            return nullptr;
        }
        // Notices ("already exists, skipping") are no news to a host; errors come back as results.
        PQsetNoticeProcessor(handle, [](void*, const char*) {}, nullptr);
        return std::make_unique<PgConnection>(handle);
    }

    std::string connectError()
    {
        std::lock_guard lock(errorMutex_);
        return lastConnectError_;
    }

    std::pair<Pool::Lease, Result> runAnew(const std::string& sql, const Parameters& parameters)
    {
        return runAnew([&](PgConnection& connection) { return parameters.run(connection, sql); });
    }

    // Runs one statement on a pooled connection; when that connection turns out to be broken
    // (the server restarted since it was made), once more on a new one.
    std::pair<Pool::Lease, Result> runAnew(const std::function<Result(PgConnection&)>& statement)
    {
        // Example: after a server restart the first pooled connection fails and is lost. discard
        // drops every idle connection of its generation, and the second take connects anew. A
        // second loss, or no connection at all, gives an empty lease and a null result.
        for (int attempt = 0;; ++attempt) {
            auto lease = pool_.take();
            if (!lease)
                return {};
            Result result = statement(*lease.get());
            // A failure on a live connection is the statement's own error, so it is returned with
            // its lease and not retried.
            if (succeeded(result) || !lost(*lease.get()))
                return { std::move(lease), std::move(result) };
            lease.discard();
            if (attempt == 1)
                return {};
        }
    }

    std::string uri_;
    Pool pool_;
    std::mutex errorMutex_;
    std::string lastConnectError_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& uri, std::string& error)
{
    auto store = std::make_unique<PostgresStore>(uri);
    // On failure, error says why and nothing is returned; the store is destroyed together with its
    // pool.
    if (!store->prepare(error))
        return nullptr;
    return store;
}

}  // namespace jevhost::store
