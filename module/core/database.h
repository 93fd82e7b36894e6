// The host's record databases, one small function per operation of the database callback.
// Every tag uses them in the same order: start the service, open, check the layout, work on
// records, close, stop the service.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include <jev/abi.h>
#include "foundation/decimal.h"
#include "foundation/string.h"

namespace database {

// Open modes.
constexpr uint32_t kReadOnly = 1;
constexpr uint32_t kShared = 2;
constexpr uint32_t kExclusive = 3;

// Field types, in bits 16..23 of a field descriptor.
enum class FieldType : uint32_t { Boolean = 1, Signed = 2, Unsigned = 3, Real = 4, Decimal = 5, ShortText = 6, LongText = 7 };

constexpr uint32_t fieldDescriptor(uint32_t flags, FieldType type, uint32_t maximumLength)
{
    return (flags << 24) | (uint32_t(type) << 16) | (maximumLength & 0xFFFF);
}
constexpr FieldType fieldTypeOf(uint32_t descriptor) { return FieldType((descriptor >> 16) & 0xFF); }

struct FieldLayout {
    JEVString name;
    uint32_t descriptor;
};

// Starts the service with "source,user,password" when all three are given, else with no text.
ResultCode start(HostContext& host, const JEVString& dataSource, const JEVString& user, const JEVString& password);
void stop(HostContext& host);

// On success `handle` holds the new handle.
ResultCode open(HostContext& host, const JEVString& name, uint32_t mode, uint32_t& handle);
ResultCode close(HostContext& host, uint32_t handle);

ResultCode addField(HostContext& host, uint32_t handle, const JEVString& name, uint32_t descriptor);
// 0 when the host fails.
uint32_t fieldCount(HostContext& host, uint32_t handle);
ResultCode fieldInfo(HostContext& host, uint32_t handle, uint32_t index, JEVString& name, uint32_t& descriptor);

void clearSearch(HostContext& host, uint32_t handle);
ResultCode search(HostContext& host, uint32_t handle, const JEVString& expression);
uint32_t recordCount(HostContext& host, uint32_t handle);
ResultCode moveFirst(HostContext& host, uint32_t handle);
ResultCode moveNext(HostContext& host, uint32_t handle);
ResultCode moveBy(HostContext& host, uint32_t handle, uint32_t count);

// Field reads of the current record; a failed read gives 0, false, empty text or the decimal
// of empty text.
JEVString textValue(HostContext& host, uint32_t handle, const JEVString& field);
JEVDecimal decimalValue(HostContext& host, uint32_t handle, const JEVString& field);
uint32_t unsignedValue(HostContext& host, uint32_t handle, const JEVString& field);
int32_t signedValue(HostContext& host, uint32_t handle, const JEVString& field);
double realValue(HostContext& host, uint32_t handle, const JEVString& field);
bool booleanValue(HostContext& host, uint32_t handle, const JEVString& field);

ResultCode setText(HostContext& host, uint32_t handle, const JEVString& field, const JEVString& value);
ResultCode setInteger(HostContext& host, uint32_t handle, const JEVString& field, int32_t value);

ResultCode createRecord(HostContext& host, uint32_t handle);
ResultCode addRecord(HostContext& host, uint32_t handle);
ResultCode updateRecord(HostContext& host, uint32_t handle);
void deleteRecord(HostContext& host, uint32_t handle, uint32_t recordId);

// Gives an empty database (no fields) its layout: reopened exclusively, fields added in order,
// reopened shared in `handle`. Failures to reopen are reported and logged.
ResultCode createLayout(HostContext& host, const JEVString& name, std::span<const FieldLayout> layout,
    uint32_t& handle);

// The data source, user name and password a tag names ("odbcDataSource", "odbcUsername",
// "odbcPassword"; empty when absent).
struct Login {
    JEVString dataSource;
    JEVString user;
    JEVString password;
};
Login tagLogin(HostContext& host);

// Runs `work` on `name` opened in `mode` inside a started service, then closes the database and
// stops the service. A service that cannot start is reported ("The database system could not be
// initialized.") and answers "MGen"; a database that cannot be opened answers 0 without `work`.
// `work` may reopen the database in the handle it is given.
ResultCode withDatabase(HostContext& host, const JEVString& name, uint32_t mode, const Login& login,
    const std::function<ResultCode(uint32_t& handle)>& work);

// `field = 'value'` with every single quote of the value doubled.
JEVString equalsExpression(const JEVString& field, const JEVString& value);

}  // namespace database
