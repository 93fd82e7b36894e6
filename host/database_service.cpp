/*
 * Serves the module's database callbacks from the store. Each opened database is a store
 * transaction behind a numeric handle, with its own selection of record keys, a cursor, and field
 * values staged until a record is added or updated. call answers start, stop, open and close
 * itself; for any other selector it looks up the handle and passes it to recordCall, holding that
 * database's mutex for the whole call. Close commits the transaction. The service mutex guards
 * only the handle table, so a slow call on one database doesn't hold up lookups of another.
 */
#include "database_service.h"

#include <cstring>

#include "callback_buffers.h"
#include <jev/abi.h>
#include "search_expression.h"

namespace jevhost {

namespace {

// The top four bits of a value type pick the value's form: text, 32-bit unsigned, 32-bit signed,
// or a double.
constexpr uint32_t kTextValue = 0x2;
constexpr uint32_t kUnsignedValue = 0x3;
constexpr uint32_t kSignedValue = 0x4;
constexpr uint32_t kRealValue = 0x5;

using store::FieldValue;

// Copies the number's bytes in machine order. A buffer smaller than the number is a failure here,
// not a request for a larger buffer as in give.
template <class T>
uint32_t giveNumber(T value, uint8_t* buffer, uint32_t* size)
{
    if (buffer == nullptr || size == nullptr || *size < sizeof(T))
        return result::kUnknownFailure;
    std::memcpy(buffer, &value, sizeof(T));
    *size = sizeof(T);
    return result::kSuccess;
}

uint32_t answer(bool done) { return done ? result::kSuccess : result::kUnknownFailure; }

}  // namespace

// State of one open database: the keys from the last search, the cursor's index into them, the
// current record's key, and values staged for a new or current record.
struct DatabaseService::OpenDatabase {
    std::mutex mutex;  // one call at a time, and no close under a call
    std::unique_ptr<store::Transaction> transaction;
    std::vector<int64_t> selection;
    size_t cursor = 0;
    std::optional<int64_t> current;
    bool creating = false;
    store::FieldValues pending;

    bool hasField(const std::string& name) const { return transaction->field(name) != nullptr; }

    uint32_t addField(const std::string& name, uint32_t descriptor)
    {
        // Empty names, the record identifier's name and names already in use are refused.
        if (name.empty() || name == store::kIdField || hasField(name))
            return result::kUnknownFailure;
        return answer(transaction->addField({ name, descriptor }));
    }

    uint32_t search(const std::string& text)
    {
        const auto expression = parseSearchExpression(text);
        if (!expression)
            return result::kUnknownFailure;
        // Every field the expression names must exist, or the search fails before reaching the
        // store.
        if ((expression->equalsField && !hasField(*expression->equalsField))
            || (expression->orderField && !hasField(*expression->orderField)))
            return result::kUnknownFailure;
        auto keys = transaction->select(*expression);
        // A failed select leaves an empty selection, so later moves fail.
        selection = keys ? std::move(*keys) : std::vector<int64_t>();
        cursor = 0;
        current.reset();
        return answer(keys.has_value());
    }

    // Any move drops a record under construction and its staged values. Moving past the end clears
    // current, so Next and Jump then fail until MoveFirst: with three keys and the cursor at 2,
    // Next asks for position 3 and fails.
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

    // A staged value wins over the stored one. Staged numbers come back as text: 7 as "7", and the
    // double 2.5 as "2.500000" through std::to_string.
    std::optional<std::string> value(const std::string& name)
    {
        // The record identifier is readable like any field: deleting a record needs it.
        if (name == store::kIdField)
            return current && !creating ? std::optional(std::to_string(*current)) : std::nullopt;
        const store::Field* field = transaction->field(name);
        if (field == nullptr)
            return std::nullopt;
        const auto changed = pending.find(name);
        if (changed != pending.end()) {
            if (const auto* text = std::get_if<std::string>(&changed->second))
                return *text;
            if (const auto* integer = std::get_if<int64_t>(&changed->second))
                return std::to_string(*integer);
            return std::to_string(std::get<double>(changed->second));
        }
        // Fields of a record under construction that have not been set read as empty text.
        if (creating)
            return std::string();
        return current ? transaction->read(*field, *current) : std::nullopt;
    }

    uint32_t getValue(const std::string& field, uint32_t valueType, uint8_t* buffer, uint32_t* size)
    {
        const auto found = value(field);
        if (!found)
            return result::kUnknownFailure;
        const char* text = found->c_str();
        // Conversion from text stops at the first byte that is not part of the number: "12abc"
        // gives 12, and text with no leading number gives 0.
        switch (valueType >> 28) {
        case kTextValue: return give(*found, buffer, size);
        case kUnsignedValue: return giveNumber(uint32_t(std::strtoull(text, nullptr, 10)), buffer, size);
        case kSignedValue: return giveNumber(int32_t(std::strtoll(text, nullptr, 10)), buffer, size);
        case kRealValue: return giveNumber(std::strtod(text, nullptr), buffer, size);
        default: return result::kUnknownFailure;
        }
    }

    uint32_t setValue(const std::string& field, uint32_t valueType, const uint8_t* bytes, const uint32_t* size)
    {
        // Staging needs a known field and either a record under construction or a current record.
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
            // A signed word is sign-extended: the bytes of 0xFFFFFFFF stage -1 when signed and
            // 4294967295 when unsigned.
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

    // The new record becomes current, but it isn't added to the selection, so moves still follow
    // the last search.
    uint32_t addRecord()
    {
        if (!creating)
            return result::kUnknownFailure;
        const auto key = transaction->insert(pending);
        if (!key)
            return result::kUnknownFailure;
        current = *key;
        creating = false;
        pending.clear();
        return result::kSuccess;
    }

    uint32_t updateRecord()
    {
        if (creating || !current)
            return result::kUnknownFailure;
        // With nothing staged, update succeeds without touching the store.
        if (pending.empty())
            return result::kSuccess;
        if (!transaction->update(*current, pending))
            return result::kUnknownFailure;
        pending.clear();
        return result::kSuccess;
    }

    // The record to delete is named by a 32-bit key in the first buffer, not by the cursor; the
    // selection and current are left as they are.
    uint32_t deleteRecord(const uint8_t* bytes, const uint32_t* size)
    {
        if (bytes == nullptr || size == nullptr || *size < 4)
            return result::kUnknownFailure;
        uint32_t id;
        std::memcpy(&id, bytes, 4);
        return answer(transaction->remove(int64_t(id)));
    }
};

bool DatabaseService::open(const std::string& location, std::string& error)
{
    store_ = store::openStore(location, error);
    return store_ != nullptr;
}

DatabaseService::DatabaseService() = default;
DatabaseService::~DatabaseService() = default;

// Returns a shared_ptr, so the database outlives the lookup even if another thread closes its
// handle meanwhile.
std::shared_ptr<DatabaseService::OpenDatabase> DatabaseService::find(const uint32_t* handle)
{
    if (handle == nullptr)
        return nullptr;
    std::lock_guard lock(mutex_);
    const auto found = open_.find(*handle);
    return found == open_.end() ? nullptr : found->second;
}

uint32_t DatabaseService::openDatabase(uint32_t* handle, const std::string& name, uint32_t mode)
{
    // Modes 1 to 3 map straight onto store::Access.
    if (handle == nullptr || name.empty() || mode < 1 || mode > 3)
        return result::kUnknownFailure;
    auto database = std::make_shared<OpenDatabase>();
    // The transaction begins before the service mutex is taken, so a slow begin doesn't block
    // other handles.
    database->transaction = store_->begin(name, store::Access(mode));
    if (!database->transaction)
        return result::kUnknownFailure;
    std::lock_guard lock(mutex_);
    *handle = nextHandle_++;
    open_[*handle] = std::move(database);
    return result::kSuccess;
}

// Removes the handle first so no new call can find it, then waits on the database mutex for any
// running call before it commits.
uint32_t DatabaseService::closeDatabase(uint32_t* handle)
{
    std::shared_ptr<OpenDatabase> database;
    {
        std::lock_guard lock(mutex_);
        const auto found = handle ? open_.find(*handle) : open_.end();
        if (found == open_.end())
            return result::kUnknownFailure;
        database = std::move(found->second);
        open_.erase(found);
    }
    std::lock_guard lock(database->mutex);
    const bool committed = database->transaction->commit();
    // A call that found the database before removal sees no transaction once it gets the mutex,
    // and fails.
    database->transaction.reset();
    return answer(committed);
}

uint32_t DatabaseService::call(uint32_t selector, uint32_t* handle, uint8_t* first, uint32_t* firstSize,
    uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    using namespace selector;
    switch (selector) {
    case kDatabaseStart:  // the connection text names an ODBC source; the store needs none
    case kDatabaseStop:
        return result::kSuccess;
    case kDatabaseOpen:
        // Without a mode the value 0 is passed, which openDatabase refuses.
        return openDatabase(handle, inputText(first, firstSize), extra ? *extra : 0);
    case kDatabaseClose:
        return closeDatabase(handle);
    default:
        break;
    }
    const auto database = find(handle);
    if (database == nullptr)
        return result::kUnknownFailure;
    std::lock_guard lock(database->mutex);
    if (!database->transaction)
        return result::kUnknownFailure;  // closed while this call waited
    return recordCall(*database, selector, first, firstSize, second, secondSize, extra);
}

// Runs with the database mutex held and a live transaction. Each selector reads its operands from
// the two buffers and from extra as it needs them.
uint32_t DatabaseService::recordCall(OpenDatabase& database, uint32_t selector, uint8_t* first, uint32_t* firstSize,
    uint8_t* second, uint32_t* secondSize, uint32_t* extra)
{
    using namespace selector;
    switch (selector) {
    case kFieldAdd:
        return extra ? database.addField(inputText(first, firstSize), *extra) : result::kUnknownFailure;
    case kFieldCount:
        if (extra == nullptr)
            return result::kUnknownFailure;
        *extra = uint32_t(database.transaction->fields().size());
        return result::kSuccess;
    // extra brings in the field's index and, on success, carries out its descriptor. When the name
    // buffer is too small, the needed size comes back and extra is left unchanged.
    case kFieldInfo: {
        const auto& fields = database.transaction->fields();
        if (extra == nullptr || *extra >= fields.size())
            return result::kUnknownFailure;
        const store::Field& field = fields[*extra];
        const uint32_t given = give(field.name, first, firstSize);
        if (given == result::kSuccess)
            *extra = field.descriptor;
        return given;
    }
    // Clearing leaves no current record, so Next and Jump fail; MoveFirst also fails until a
    // search selects something.
    case kSearchClear:
        database.selection.clear();
        database.current.reset();
        return result::kSuccess;
    case kSearchExecute:
        return database.search(inputText(first, firstSize));
    case kRecordCount:
        if (extra == nullptr)
            return result::kUnknownFailure;
        *extra = uint32_t(database.selection.size());
        return result::kSuccess;
    case kMoveFirst:
        return database.moveTo(0);
    case kMoveNext:
        return database.current ? database.moveTo(database.cursor + 1) : result::kUnknownFailure;
    case kMoveJump:
        // A jump is relative to the cursor: at 2, a jump of 3 moves to position 5.
        return database.current && extra ? database.moveTo(database.cursor + *extra) : result::kUnknownFailure;
    case kFieldGetValue:
        return extra ? database.getValue(inputText(first, firstSize), *extra, second, secondSize) : result::kUnknownFailure;
    case kFieldSetValue:
        return extra ? database.setValue(inputText(first, firstSize), *extra, second, secondSize) : result::kUnknownFailure;
    // Starting a record leaves current untouched, but reading the identifier gives nothing while
    // creating is set.
    case kRecordCreate:
        database.creating = true;
        database.pending.clear();
        return result::kSuccess;
    case kRecordAdd:
        return database.addRecord();
    case kRecordUpdate:
        return database.updateRecord();
    case kRecordDelete:
        return database.deleteRecord(first, firstSize);
    default:
        // Unknown selectors get kUnknownRequest, which is distinct from a failure of a known
        // request.
        return result::kUnknownRequest;
    }
}

}  // namespace jevhost
