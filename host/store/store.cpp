/*
 * Opens the store a location names and holds helpers both stores share: a descriptor's column
 * kind, a field found by name, and SQLite's text for a real.
 */
#include "store.h"

#include <charconv>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace jevhost::store {

ColumnKind columnKind(uint32_t descriptor)
{
    // The type byte is bits 16 to 23: 0x00040000 gives 4, a real; 1 to 3 give integer; anything
    // else gives text.
    const uint32_t type = (descriptor >> 16) & 0xFF;
    if (type == 4)
        return ColumnKind::real;
    return type >= 1 && type <= 3 ? ColumnKind::integer : ColumnKind::text;
}

const Field* Transaction::field(const std::string& name) const
{
    for (const Field& entry : fields_)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

bool isPostgresLocation(const std::string& location)
{
    // rfind at position 0 is a case-sensitive prefix test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& location, std::string& error)
{
    if (isPostgresLocation(location))
        return openPostgresStore(location, error);
    return openSqliteStore(location, error);
}

std::string realText(double value)
{
    // 15 significant digits, and a ".0" on a whole number: the way SQLite writes a real.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    std::string result(text, written.ptr);
    // Examples: 3.0 writes "3" and gains ".0"; 1e20 writes "1e+20" and becomes "1.0e+20"; "inf"
    // and "nan" pass unchanged.
    if (result.find_first_of(".ein") != std::string::npos)
        return result.find('e') != std::string::npos && result.find('.') == std::string::npos
            ? result.insert(result.find('e'), ".0")
            : result;
    return result + ".0";
}

}  // namespace jevhost::store
