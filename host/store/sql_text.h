// SQL text both stores build alike: quoted identifiers and the names of the record tables.
#pragma once

#include <string>

#include "search_expression.h"
#include "store.h"

namespace jevhost::store {

// An SQL identifier in double quotes; quotes inside are doubled.
inline std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"')
            text += c;
    }
    return text + "\"";
}

inline std::string tableName(const std::string& database) { return "db:" + database; }
inline std::string tableFor(const std::string& database) { return quoted(tableName(database)); }

// The placeholder of the parameter at `index` (from 1) in a store's SQL dialect.
using Placeholder = std::string (*)(int index);

// The SELECT that a search expression becomes, its literal the first parameter; `orderSuffix`
// goes after the order field (a collation, a rule for empty fields).
inline std::string selectSql(const std::string& database, const SearchExpression& search,
    Placeholder placeholder, const std::string& orderSuffix = "")
{
    std::string sql = "SELECT \"JEVIDFIELD\" FROM " + tableFor(database);
    if (search.equalsField)
        sql += " WHERE " + quoted(*search.equalsField) + " = " + placeholder(1);
    sql += " ORDER BY ";
    if (search.orderField)
        sql += quoted(*search.orderField) + orderSuffix + ", ";
    return sql + "\"JEVIDFIELD\"";
}

// The INSERT of one record with `values` (in their order as parameters), or of an empty one.
inline std::string insertSql(const std::string& database, const FieldValues& values, Placeholder placeholder)
{
    if (values.empty())
        return "INSERT INTO " + tableFor(database) + " DEFAULT VALUES";
    std::string columns, parameters;
    int index = 0;
    for (const auto& entry : values) {
        columns += (index == 0 ? "" : ", ") + quoted(entry.first);
        parameters += (index == 0 ? "" : ", ") + placeholder(index + 1);
        ++index;
    }
    return "INSERT INTO " + tableFor(database) + " (" + columns + ") VALUES (" + parameters + ")";
}

// The UPDATE of one record: `values` in their order as parameters, then the record's key.
inline std::string updateSql(const std::string& database, const FieldValues& values, Placeholder placeholder)
{
    std::string assignments;
    int index = 0;
    for (const auto& entry : values) {
        assignments += (index == 0 ? "" : ", ") + quoted(entry.first) + " = " + placeholder(index + 1);
        ++index;
    }
    return "UPDATE " + tableFor(database) + " SET " + assignments + " WHERE \"JEVIDFIELD\" = "
        + placeholder(index + 1);
}

}  // namespace jevhost::store
