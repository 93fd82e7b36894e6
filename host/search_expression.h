// The search language of the host databases, kept deliberately small: an empty expression
// (every record), `field = 'literal'` (single quotes doubled inside), and `ORDER BY field`,
// optionally after an equality. Anything else is refused, so no page text ever becomes SQL.
#pragma once

#include <optional>
#include <string>

namespace jevhost {

struct SearchExpression {
    std::optional<std::string> equalsField;
    std::string literal;
    std::optional<std::string> orderField;
};

std::optional<SearchExpression> parseSearchExpression(const std::string& text);

}  // namespace jevhost
