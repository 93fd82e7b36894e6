// jevDynamicList and jevDynamicPopup: items gathered from a database field, the request's
// arguments, the page variables or a delimited string, without duplicates and in order,
// written as one delimited text or as an HTML select element.
#include "core/database.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"
#include "tags/item_list.h"

namespace {

const JEVIdentifier kSourceParam("source");
const JEVIdentifier kOrderParam("order");
const JEVIdentifier kListDelimiterParam("ListDelimiter");
const JEVIdentifier kNameParam("name");
const JEVIdentifier kSelectedItemParam("selectedItem");
const JEVIdentifier kSelectedValueParam("selectedValue");
const JEVIdentifier kDatabaseNameParam("databaseName");
const JEVIdentifier kFieldNameParam("fieldName");
const JEVIdentifier kStringParam("string");
const JEVIdentifier kStringDelimiterParam("stringDelimiter");

// Handed to every source, but only stringSource behaves differently for the popup.
enum class ListTag { List, Popup };

struct OrderKeyword {
    JEVIdentifier name;
    JEVItemList::Order order;
};

// orderOf falls back to alphabetical when the "order" keyword matches none of these.
const OrderKeyword kOrders[] = {
    { "alphabetical"_id, JEVItemList::Order::Alphabetical }, { "numerical"_id, JEVItemList::Order::Numerical },
    { "none"_id, JEVItemList::Order::None },
};

// The text of field `field` of the current record, read as its type says; `previous` for a
// type the module does not know.
JEVString fieldText(HostContext& host, uint32_t handle, const JEVString& field, database::FieldType type,
    const JEVString& previous)
{
    using database::FieldType;
    switch (type) {
    case FieldType::Boolean: return JEVString(database::booleanValue(host, handle, field) ? "true" : "false");
    case FieldType::Signed: return formatSigned(database::signedValue(host, handle, field), 10, 1);
    case FieldType::Unsigned: return formatUnsigned(database::unsignedValue(host, handle, field), 10, 1);
    case FieldType::Real: return formatFixed(database::realValue(host, handle, field), 1);
    case FieldType::Decimal: return database::decimalValue(host, handle, field).toText();
    case FieldType::ShortText:
    case FieldType::LongText: return database::textValue(host, handle, field);
    }
    return previous;
}

// Every record's value of the field, added in record order; the database is open for reading.
ResultCode addFieldValues(HostContext& host, uint32_t handle, const JEVString& databaseName, const JEVString& field,
    JEVItemList& items)
{
    // Scans the field descriptions for an exact name match; stopping early on a failing fieldInfo
    // makes the field count as unknown.
    const uint32_t fields = database::fieldCount(host, handle);
    std::optional<uint32_t> descriptor;
    for (uint32_t i = 0; i < fields && !descriptor; ++i) {
        JEVString name;
        uint32_t described = 0;
        if (database::fieldInfo(host, handle, i, name, described) != result::kSuccess)
            break;
        if (name == field)
            descriptor = described;
    }
    if (!descriptor) {
        JEVString message("The \"");
        message.append(field).append("\" value is an unknown field in the ").append(databaseName).append(" database.");
        return reportError(host, message, "Please verify the names of the targeted database and field.",
            result::kInvalidParameterValue);
    }
    // Clears any earlier search and runs one with empty text; a failing search code is returned as
    // is, and no items are added.
    database::clearSearch(host, handle);
    if (const ResultCode searched = database::search(host, handle, JEVString()))
        return searched;
    JEVString previous;
    // Visits records from the first until moveFirst or moveNext stops succeeding, adding one item
    // per record in that order.
    for (bool more = database::moveFirst(host, handle) == result::kSuccess; more;
         more = database::moveNext(host, handle) == result::kSuccess) {
        // The previous text is passed in so that a field of an unknown type repeats the last value
        // instead of adding nothing.
        previous = fieldText(host, handle, field, database::fieldTypeOf(*descriptor), previous);
        items.add(previous);
    }
    return result::kSuccess;
}

ResultCode databaseFieldSource(HostContext& host, ListTag, JEVItemList& items)
{
    JEVString databaseName, field;
    // Both databaseName and fieldName are required; if either is missing, the database is never
    // opened.
    if (!requiredText(host, kDatabaseNameParam, databaseName) || !requiredText(host, kFieldNameParam, field))
        return result::kMissingParameter;
    // withDatabase opens the named database read-only with the tag's login and runs the callback
    // with its handle.
    return database::withDatabase(host, databaseName, database::kReadOnly, database::tagLogin(host),
        [&](uint32_t& handle) { return addFieldValues(host, handle, databaseName, field, items); });
}

// The values of one family of named values, by position until the host has no more.
template <bool (*ValueAt)(HostContext&, uint32_t, NamedValue&)>
ResultCode namedValuesSource(HostContext& host, ListTag, JEVItemList& items)
{
    NamedValue entry;
    for (uint32_t index = 0; ValueAt(host, index, entry); ++index)
        items.add(entry.value);
    return result::kSuccess;
}

ResultCode stringSource(HostContext& host, ListTag tag, JEVItemList& items)
{
    JEVString text;
    if (!requiredText(host, kStringParam, text))
        return result::kMissingParameter;
    JEVString delimiter;
    // For the popup the delimiter has no default and keeps its escapes; for the list it defaults
    // to "," and escape sequences are decoded.
    if (tag == ListTag::Popup) {
        // The popup's delimiter is required, taken as written, and missing without a report.
        if (!optionalText(host, kStringDelimiterParam, delimiter, JEVString()))
            return result::kMissingParameter;
    } else {
        delimiter = optionalText(host, kStringDelimiterParam, ",");
        decodeEscapes(delimiter, true);
    }
    // An empty string adds no items at all rather than one empty field.
    if (text.isEmpty())
        return result::kSuccess;
    const JEVFieldSplitter fields(text, delimiter);
    for (uint32_t i = 0; i < fields.count(); ++i)
        items.add(fields.field(i));
    return result::kSuccess;
}

struct ItemSource {
    JEVIdentifier name;
    ResultCode (*add)(HostContext&, ListTag, JEVItemList&);
};

const ItemSource kSources[] = {
    { "databaseField"_id, databaseFieldSource },
    { "postArguments"_id, namedValuesSource<host::formArgumentAt> },
    { "pathArguments"_id, namedValuesSource<host::pathArgumentAt> },
    { "pageVariables"_id, namedValuesSource<host::pageVariableAt> },
    { "string"_id, stringSource },
};

// Runs every "source" occurrence in turn; the answer is the last one's.
ResultCode gatherItems(HostContext& host, ListTag tag, const JEVString& first, JEVItemList& items)
{
    ResultCode answer = result::kSuccess;
    JEVString source = first;
    for (uint32_t occurrence = 1;; ++occurrence) {
        const ItemSource* chosen = nullptr;
        // There is no break, so the last matching entry would win; the names are distinct, so at
        // most one matches.
        for (const ItemSource& entry : kSources)
            if (entry.name == JEVIdentifier(source))
                chosen = &entry;
        if (chosen != nullptr) {
            answer = chosen->add(host, tag, items);
        } else {
            JEVString message("The value &quot;");
            message.append(htmlEncode(source)).append("&quot; is an invalid source value.");
            answer = reportError(host, message, "Please provide only valid source values.", result::kInvalidKeyword);
        }
        if (!optionalText(host, kSourceParam, source, JEVString(), occurrence))
            return answer;
    }
}

JEVItemList::Order orderOf(HostContext& host)
{
    JEVIdentifier order;
    optionalIdentifier(host, kOrderParam, order, JEVIdentifier("alphabetical"));
    for (const OrderKeyword& keyword : kOrders)
        if (keyword.name == order)
            return keyword.order;
    return JEVItemList::Order::Alphabetical;
}

}  // namespace

ResultCode dynamicListTag(HostContext& host, JEVString& output)
{
    JEVString source;
    if (!requiredText(host, kSourceParam, source))
        return result::kMissingParameter;
    // The item list is built with the requested order before any source adds to it.
    JEVItemList items(orderOf(host));
    JEVString delimiter = optionalText(host, kListDelimiterParam, ",");
    decodeEscapes(delimiter, true);
    const ResultCode answer = gatherItems(host, ListTag::List, source, items);

    JEVString list;
    // Each item is followed by the delimiter; the delimiter after the last item is trimmed below.
    for (uint32_t i = 0; const auto item = items.itemAt(i); ++i)
        list.append(*item).append(delimiter);
    // An empty delimiter leaves nothing to trim, so the trim is skipped.
    if (!delimiter.isEmpty())
        list.trimTrailingAny(delimiter.text());
    // The output is replaced rather than appended, and it is written even when gathering reported
    // an error.
    output.assign(list);
    return answer;
}

ResultCode dynamicPopupTag(HostContext& host, JEVString& output)
{
    JEVString source, name;
    if (!requiredText(host, kSourceParam, source) || !requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    JEVItemList items(orderOf(host));
    const JEVString selected = optionalText(host, kSelectedItemParam, JEVString());
    const JEVString selectedValue = optionalText(host, kSelectedValueParam, JEVString());
    const ResultCode answer = gatherItems(host, ListTag::Popup, source, items);

    const auto selectedOption = [&] {
        return JEVString("\r\n<option selected value=\"").append(selectedValue).append("\">").append(selected).append("</option>");
    };
    // Finds whether the selected item's text is among the gathered items, so it can be placed at
    // the top when it is not.
    bool present = false;
    for (uint32_t i = 0; const auto item = items.itemAt(i); ++i)
        present |= *item == selected;
    JEVString select("<select name=\"");
    select.append(name).append("\">");
    // A selected item that no source produced is put first, e.g. selectedItem "Other" with items
    // a, b gives Other, a, b.
    if (!selected.isEmpty() && !present)
        select.append(selectedOption());
    for (uint32_t i = 0; const auto item = items.itemAt(i); ++i) {
        // A matching item is written with selectedValue as its value rather than its own text,
        // e.g. item "b" with selectedValue "2" posts "2".
        if (!selected.isEmpty() && *item == selected)
            select.append(selectedOption());
        else
            select.append("\r\n<option value=\"").append(*item).append("\">").append(*item).append("</option>");
    }
    select.append("\r\n</select>");
    output.assign(select);
    return answer;
}
