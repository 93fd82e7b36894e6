// The list modes shared by the tags that read many named values at once (arguments, page and
// site variables): all names, all values, or "name: value" for each, joined by a delimiter.
#pragma once

#include <jev/abi.h>
#include "foundation/identifier.h"
#include "foundation/string.h"

enum class ListMode { None, Names, Values, Both };

// "returnAllNames", "returnAllValues", "returnAll"; None for any other value.
ListMode listModeOf(const JEVIdentifier& mode);

// The delimiter parameter with its escapes decoded; CR LF by default for ListMode::Both, ","
// otherwise.
JEVString listDelimiter(HostContext& host, const JEVIdentifier& parameter, ListMode mode);

// Appends an item, preceded by the delimiter once the list holds anything.
void appendListItem(JEVString& list, const JEVString& delimiter, const JEVString& item);
// Appends the name, the value or both, as the mode says.
void appendListEntry(JEVString& list, const JEVString& delimiter, ListMode mode, const JEVString& name,
    const JEVString& value);
