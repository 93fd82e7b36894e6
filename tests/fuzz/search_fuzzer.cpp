// The host's search-expression parser on arbitrary text: no crash, and whatever it accepts
// names plain fields only, so no text of a page can become SQL.
#include <cstdlib>
#include <string>

#include "search_expression.h"

namespace {
bool plainName(const std::optional<std::string>& name)
{
    if (!name)
        return true;
    if (name->empty())
        return false;
    for (char c : *name)
        if (c == '\'' || c == '"' || c == ';' || c == ' ' || c == '\0')
            return false;
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto parsed = jevhost::parseSearchExpression(std::string(reinterpret_cast<const char*>(data), size));
    if (parsed && (!plainName(parsed->equalsField) || !plainName(parsed->orderField)))
        std::abort();
    return 0;
}
