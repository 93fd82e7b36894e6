/*
 * Maps the returnAll keywords to a ListMode and builds delimited lists of name/value entries.
 * listModeOf picks the mode, listDelimiter reads the delimiter for that mode, and appendListEntry
 * adds one entry per call through appendListItem.
 */
#include "tags/list_modes.h"

#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"

namespace {

const struct {
    JEVIdentifier keyword;
    ListMode mode;
} kListModes[] = {
    { "returnAllNames"_id, ListMode::Names },
    { "returnAllValues"_id, ListMode::Values },
    { "returnAll"_id, ListMode::Both },
};

}  // namespace

ListMode listModeOf(const JEVIdentifier& mode)
{
    for (const auto& entry : kListModes)
        if (entry.keyword == mode)
            return entry.mode;
    return ListMode::None;
}

JEVString listDelimiter(HostContext& host, const JEVIdentifier& parameter, ListMode mode)
{
    // Both puts a whole "name: value" entry on each line, so its default delimiter is a line
    // break; every other mode defaults to a comma.
    JEVString delimiter = optionalText(host, parameter, mode == ListMode::Both ? "\r\n" : ",");
    decodeEscapes(delimiter, true);
    return delimiter;
}

void appendListItem(JEVString& list, const JEVString& delimiter, const JEVString& item)
{
    // A delimiter goes only between items, so "a" then "b" with "," gives "a,b".
    if (!list.isEmpty())
        list.append(delimiter);
    list.append(item);
}

void appendListEntry(JEVString& list, const JEVString& delimiter, ListMode mode, const JEVString& name,
    const JEVString& value)
{
    // Any mode other than Names or Values, None included, writes "name: value".
    if (mode == ListMode::Names)
        appendListItem(list, delimiter, name);
    else if (mode == ListMode::Values)
        appendListItem(list, delimiter, value);
    else
        appendListItem(list, delimiter, JEVString(name).append(": ").append(value));
}
