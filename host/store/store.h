// Where the host databases and the region preferences live: an SQLite file (the embedded
// default) or a PostgreSQL server that several hosts share. Both keep the same model: each host
// database is a table of typed fields with the integer key "JEVIDFIELD", its field layout is kept
// beside it, and a transaction opened for shared or exclusive use serialises with every other
// such transaction on the same database until it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "search_expression.h"

namespace jevhost::store {

using FieldValue = std::variant<std::string, int64_t, double>;
using FieldValues = std::map<std::string, FieldValue>;

constexpr const char* kIdField = "JEVIDFIELD";

struct Field {
    std::string name;
    uint32_t descriptor = 0;  // the module's field descriptor; its type byte chooses the column
};

enum class ColumnKind { text, integer, real };
ColumnKind columnKind(uint32_t descriptor);

// How the module opens a database: 1 reads, 2 and 3 read and change it atomically.
enum class Access : uint32_t { read = 1, shared = 2, exclusive = 3 };

// One open host database, from the module's open to its close. Destroying it without a commit
// rolls back.
class Transaction {
public:
    virtual ~Transaction() = default;

    const std::vector<Field>& fields() const { return fields_; }
    const Field* field(const std::string& name) const;

    // Adds a column at the end of the layout.
    virtual bool addField(const Field& field) = 0;
    // The keys of the records the expression selects, in its order (then by key). Its fields
    // exist: the caller checked them.
    virtual std::optional<std::vector<int64_t>> select(const SearchExpression& search) = 0;
    // A field of one record as text ("" when it holds nothing); nothing when there is no record.
    virtual std::optional<std::string> read(const Field& field, int64_t id) = 0;
    // Adds a record; its key.
    virtual std::optional<int64_t> insert(const FieldValues& values) = 0;
    virtual bool update(int64_t id, const FieldValues& values) = 0;
    virtual bool remove(int64_t id) = 0;
    virtual bool commit() = 0;

protected:
    std::vector<Field> fields_;
};

class Store {
public:
    virtual ~Store() = default;

    // Opens `database`, creating its table first when the access may change it; nothing when
    // the store cannot (a read of a database that does not exist, a lost server).
    virtual std::unique_ptr<Transaction> begin(const std::string& database, Access access) = 0;

    virtual std::optional<std::string> preference(const std::string& name) = 0;
    virtual std::map<std::string, std::string> allPreferences() = 0;
    virtual bool setPreference(const std::string& name, const std::string& value) = 0;
    virtual bool removePreference(const std::string& name) = 0;
    // A number that changes whenever any host changes a region preference, so that a copy in
    // memory can be trusted until it moves; nothing when the store cannot tell.
    virtual std::optional<uint64_t> preferencesVersion() = 0;

    // The files that hold the store, which a static file server must never hand out.
    virtual std::vector<std::filesystem::path> files() const { return {}; }
    // Where the store is, for people: no password.
    virtual std::string describe() const = 0;
};

// A libpq connection URI ("postgresql://…" or "postgres://…"); anything else is an SQLite file.
bool isPostgresLocation(const std::string& location);

// Opens the store at `location`, creating its schema on first use; nothing, with a message.
std::unique_ptr<Store> openStore(const std::string& location, std::string& error);

// The text SQLite gives for a real value, so both stores read reals alike.
std::string realText(double value);

}  // namespace jevhost::store
