/*
 * Wraps each operation of the host's database callback in a small typed function. Text goes out
 * through Input buffers and comes back through Output buffers, the handle is passed as the address
 * of a local copy, and counts, modes and value types travel in the extra word. Text reads retry
 * once with a regrown buffer, while numeric reads use fixed sizes. createLayout and withDatabase
 * chain these calls into the sequences tags use: start, open, work, close, stop.
 */
#include "core/database.h"

#include <cstring>

#include "core/host_buffers.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"

namespace database {

namespace {

using hostbuffer::callDatabase;
using hostbuffer::Input;
using hostbuffer::Output;
using hostbuffer::retryOnce;

// Value-type words sent in the extra argument of field reads, field writes and record deletion;
// each function sends the one that matches its C++ type.
constexpr uint32_t kTextValue = 0x20000000;
constexpr uint32_t kUnsignedValue = 0x30000000;
constexpr uint32_t kSignedValue = 0x40000000;
constexpr uint32_t kRealValue = 0x50000000;
// Starting sizes of the output buffers for decimal text, other text and field names; a longer
// answer depends on the single retry after out.regrow().
constexpr uint32_t kDecimalCapacity = 32;
constexpr uint32_t kTextCapacity = 64;
constexpr uint32_t kNameCapacity = 32;

// Every operation but "MDOp" gets the address of a copy of the caller's handle.
ResultCode onHandle(HostContext& host, Selector selector, uint32_t handle, uint32_t* extra = nullptr)
{
    // The handle is a by-value copy, so anything the host writes through its address never reaches
    // the caller.
    return callDatabase(host, selector, &handle, nullptr, nullptr, nullptr, nullptr, extra);
}

ResultCode withName(HostContext& host, Selector selector, uint32_t handle, const JEVString& name, uint32_t* extra = nullptr)
{
    Input in(name);
    return callDatabase(host, selector, &handle, in.bytes(), &in.size, nullptr, nullptr, extra);
}

uint32_t countOf(HostContext& host, Selector selector, uint32_t handle)
{
    // The count comes back in the extra word; any failure gives 0, so an empty table and a failed
    // call look the same.
    uint32_t count = 0;
    return onHandle(host, selector, handle, &count) == result::kSuccess ? count : 0;
}

// A fixed-size numeric read: the buffer is preset to 0 and stays 0 when the read fails.
template <class T>
T numberValue(HostContext& host, uint32_t handle, const JEVString& field, uint32_t valueType)
{
    T value {};
    uint8_t bytes[sizeof(T)] = {};
    // The size is 4 bytes for the 32-bit integers and 8 for double; memcpy moves the bytes into
    // the value without any alignment requirement on the buffer.
    uint32_t size = sizeof(T);
    Input name(field);
    if (callDatabase(host, selector::kFieldGetValue, &handle, name.bytes(), &name.size, bytes, &size, &valueType)
        == result::kSuccess)
        std::memcpy(&value, bytes, sizeof(T));
    return value;
}

bool textRead(HostContext& host, uint32_t handle, const JEVString& field, uint32_t capacity, JEVString& value)
{
    Input name(field);
    Output out(capacity);
    uint32_t valueType = kTextValue;
    // name and valueType are reset on every call because the first attempt may have rewritten
    // them, so the retry after regrow sends the same request.
    auto attempt = [&] {
        name.reset();
        valueType = kTextValue;
        return callDatabase(host, selector::kFieldGetValue, &handle, name.bytes(), &name.size, out.data(), &out.size,
            &valueType);
    };
    // On failure value is left untouched, so textValue and decimalValue keep their empty text.
    if (retryOnce(attempt, [&] { out.regrow(); }) != result::kSuccess)
        return false;
    value = out.value();
    return true;
}

// Reports a failed reopen during layout creation and writes the message to the log.
ResultCode reportReopenFailure(HostContext& host, const JEVString& name, const char* access, ResultCode code)
{
    // For example, the name orders with access "shared" gives "...the &quot;orders&quot; database
    // for shared access."
    JEVString message("The database system was unable to open the &quot;");
    message.append(name).append("&quot; database for ").append(access).append(" access.");
    return reportAndLogError(host, message, "Contact the system administrator and report this problem.", code);
}

}  // namespace

ResultCode start(HostContext& host, const JEVString& dataSource, const JEVString& user, const JEVString& password)
{
    // If any part is empty, no text is sent at all: a source and user without a password still
    // start, but with no connection string.
    if (dataSource.isEmpty() || user.isEmpty() || password.isEmpty())
        return callDatabase(host, selector::kDatabaseStart, nullptr);
    JEVString connection(dataSource);
    // For example, A, B and C become "A,B,C".
    connection.append(',').append(user).append(',').append(password);
    Input in(connection);
    return callDatabase(host, selector::kDatabaseStart, nullptr, in.bytes(), &in.size);
}

void stop(HostContext& host) { callDatabase(host, selector::kDatabaseStop, nullptr); }

ResultCode open(HostContext& host, const JEVString& name, uint32_t mode, uint32_t& handle)
{
    // The host writes the new handle into word, and it is copied into handle only on success, so a
    // failed open leaves the caller's handle as it was.
    uint32_t word = 0;
    Input in(name);
    const JEVString empty;
    // Every open also sends an empty second text; the mode travels in the extra word.
    Input none(empty);
    const ResultCode answer
        = callDatabase(host, selector::kDatabaseOpen, &word, in.bytes(), &in.size, none.bytes(), &none.size, &mode);
    if (answer == result::kSuccess)
        handle = word;
    return answer;
}

ResultCode close(HostContext& host, uint32_t handle) { return onHandle(host, selector::kDatabaseClose, handle); }

ResultCode addField(HostContext& host, uint32_t handle, const JEVString& name, uint32_t descriptor)
{
    return withName(host, selector::kFieldAdd, handle, name, &descriptor);
}

uint32_t fieldCount(HostContext& host, uint32_t handle) { return countOf(host, selector::kFieldCount, handle); }

ResultCode fieldInfo(HostContext& host, uint32_t handle, uint32_t index, JEVString& name, uint32_t& descriptor)
{
    Output out(kNameCapacity);
    // extra carries the index in and the descriptor out; attempt restores the index because the
    // first call may have overwritten it.
    uint32_t extra = index;
    auto attempt = [&] {
        extra = index;
        return callDatabase(host, selector::kFieldInfo, &handle, out.data(), &out.size, nullptr, nullptr, &extra);
    };
    const ResultCode answer = retryOnce(attempt, [&] { out.regrow(); });
    if (answer == result::kSuccess) {
        name = out.value();
        descriptor = extra;
    }
    return answer;
}

void clearSearch(HostContext& host, uint32_t handle) { onHandle(host, selector::kSearchClear, handle); }

ResultCode search(HostContext& host, uint32_t handle, const JEVString& expression)
{
    return withName(host, selector::kSearchExecute, handle, expression);
}

uint32_t recordCount(HostContext& host, uint32_t handle) { return countOf(host, selector::kRecordCount, handle); }
ResultCode moveFirst(HostContext& host, uint32_t handle) { return onHandle(host, selector::kMoveFirst, handle); }
ResultCode moveNext(HostContext& host, uint32_t handle) { return onHandle(host, selector::kMoveNext, handle); }

// The number of records to move travels in the extra word.
ResultCode moveBy(HostContext& host, uint32_t handle, uint32_t count)
{
    return onHandle(host, selector::kMoveJump, handle, &count);
}

JEVString textValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    JEVString value;
    textRead(host, handle, field, kTextCapacity, value);
    return value;
}

JEVDecimal decimalValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    JEVString text;
    textRead(host, handle, field, kDecimalCapacity, text);
    return JEVDecimal(75, 25, text);
}

uint32_t unsignedValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    return numberValue<uint32_t>(host, handle, field, kUnsignedValue);
}

int32_t signedValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    return numberValue<int32_t>(host, handle, field, kSignedValue);
}

double realValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    return numberValue<double>(host, handle, field, kRealValue);
}

bool booleanValue(HostContext& host, uint32_t handle, const JEVString& field)
{
    // The field is read as an unsigned word, and any nonzero value counts as true.
    return numberValue<uint32_t>(host, handle, field, kUnsignedValue) != 0;
}

ResultCode setText(HostContext& host, uint32_t handle, const JEVString& field, const JEVString& value)
{
    Input name(field);
    Input text(value);
    uint32_t valueType = kTextValue;
    return callDatabase(host, selector::kFieldSetValue, &handle, name.bytes(), &name.size, text.bytes(), &text.size,
        &valueType);
}

ResultCode setInteger(HostContext& host, uint32_t handle, const JEVString& field, int32_t value)
{
    Input name(field);
    uint8_t bytes[4];
    // The value goes out as its 4 native bytes, tagged as signed.
    std::memcpy(bytes, &value, 4);
    uint32_t size = 4;
    uint32_t valueType = kSignedValue;
    return callDatabase(host, selector::kFieldSetValue, &handle, name.bytes(), &name.size, bytes, &size, &valueType);
}

ResultCode createRecord(HostContext& host, uint32_t handle) { return onHandle(host, selector::kRecordCreate, handle); }
ResultCode addRecord(HostContext& host, uint32_t handle) { return onHandle(host, selector::kRecordAdd, handle); }
ResultCode updateRecord(HostContext& host, uint32_t handle) { return onHandle(host, selector::kRecordUpdate, handle); }

void deleteRecord(HostContext& host, uint32_t handle, uint32_t recordId)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &recordId, 4);
    uint32_t size = 4;
    uint32_t valueType = kUnsignedValue;
    callDatabase(host, selector::kRecordDelete, &handle, bytes, &size, nullptr, nullptr, &valueType);
}

ResultCode createLayout(HostContext& host, const JEVString& name, std::span<const FieldLayout> layout, uint32_t& handle)
{
    // The caller's handle is closed first so the database can be reopened exclusively; if the
    // close fails, the function returns before anything else changes.
    ResultCode answer = close(host, handle);
    if (answer != result::kSuccess)
        return answer;
    answer = open(host, name, kExclusive, handle);
    if (answer != result::kSuccess)
        return reportReopenFailure(host, name, "exclusive", answer);
    // Fields are added in span order. A failure returns at once with the exclusive handle still
    // open, so under withDatabase it is closed afterwards.
    for (const FieldLayout& field : layout) {
        answer = addField(host, handle, field.name, field.descriptor);
        if (answer != result::kSuccess)
            return answer;
    }
    // The result of this close is not checked; the shared reopen then leaves handle usable for the
    // caller's remaining work.
    close(host, handle);
    answer = open(host, name, kShared, handle);
    if (answer != result::kSuccess)
        return reportReopenFailure(host, name, "shared", answer);
    return result::kSuccess;
}

Login tagLogin(HostContext& host)
{
    // Function-local statics are built on first use and then reused by every tag.
    static const JEVIdentifier kDataSourceParam("odbcDataSource");
    static const JEVIdentifier kUsernameParam("odbcUsername");
    static const JEVIdentifier kPasswordParam("odbcPassword");
    return Login { optionalText(host, kDataSourceParam, JEVString()), optionalText(host, kUsernameParam, JEVString()),
        optionalText(host, kPasswordParam, JEVString()) };
}

ResultCode withDatabase(HostContext& host, const JEVString& name, uint32_t mode, const Login& login,
    const std::function<ResultCode(uint32_t& handle)>& work)
{
    if (start(host, login.dataSource, login.user, login.password) != result::kSuccess)
        return reportError(host, "The database system could not be initialized.",
            "Please contact the webmaster to report this problem.", result::kGeneralFailure);
    uint32_t handle = 0;
    ResultCode answer = result::kSuccess;
    // If the open fails, work and close are skipped but the service is still stopped, and the
    // answer stays kSuccess.
    if (open(host, name, mode, handle) == result::kSuccess) {
        answer = work(handle);
        close(host, handle);
    }
    // stop runs on every path where start succeeded, including when work failed.
    stop(host);
    return answer;
}

JEVString equalsExpression(const JEVString& field, const JEVString& value)
{
    JEVString literal(value);
    // For example, the field name with the value it's gives name = 'it''s'.
    literal.replaceAll("'", JEVString("''"));
    JEVString expression(field);
    expression.append(" = '").append(literal).append('\'');
    return expression;
}

}  // namespace database
