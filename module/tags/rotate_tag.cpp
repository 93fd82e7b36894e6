// jevRotate: one item picked at random each time the page is served: a text from the tag's
// lists, the address of a file in a folder of the site, or a field of a random database record.
#include <mutex>

#include "core/database.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "files/file_system_item.h"
#include "foundation/array.h"
#include "foundation/field_splitter.h"
#include "foundation/random.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

// "source" picks the function; the others are read by the source that needs them.
const JEVIdentifier kSourceParam("source");
const JEVIdentifier kItemParam("item");
const JEVIdentifier kItemListParam("itemList");
const JEVIdentifier kDelimiterParam("delimiter");
const JEVIdentifier kFolderLocationParam("folderLocation");
const JEVIdentifier kDatabaseNameParam("databaseName");
const JEVIdentifier kFieldNameParam("fieldName");

// The rotation's own generator, created on first use and guarded by its own lock.
uint32_t drawRotation()
{
    // A function-local static, so it is created once even if several threads call at the same
    // time. It is separate from moduleRandom, which other tags draw from.
    static ModuleRandom rotation;
    // Held only for the one call to next().
    std::lock_guard lock(rotation.lock);
    return rotation.generator.next();
}

// Collects every "item" occurrence first, then every field of every "itemList" occurrence, and
// picks one by draw modulo the count. With 5 candidates and a draw of 12, index 2, the third
// candidate, is written. With no candidates, nothing is written.
ResultCode listSource(HostContext& host, uint32_t draw, JEVString& output)
{
    JEVArray<JEVString> candidates;
    // Adds each candidate at the index just past the last one.
    const auto add = [&](const JEVString& candidate) { candidates.at(candidates.count()) = candidate; };
    JEVString value;
    for (uint32_t occurrence = 0; optionalText(host, kItemParam, value, JEVString(), occurrence); ++occurrence)
        add(value);
    JEVString delimiter = optionalText(host, kDelimiterParam, ",");
    // Escape sequences in the delimiter are decoded before the lists are split.
    decodeEscapes(delimiter, true);
    for (uint32_t occurrence = 0; optionalText(host, kItemListParam, value, JEVString(), occurrence); ++occurrence) {
        const JEVFieldSplitter fields(value, delimiter);
        for (uint32_t i = 0; i < fields.count(); ++i) {
            JEVString field = fields.field(i);
            // Only list fields are trimmed; "item" values are kept as given.
            add(trimWhiteSpace(field));
        }
    }
    if (candidates.count() > 0)
        output.append(candidates[draw % candidates.count()]);
    return result::kSuccess;
}

// The folder's address is resolved to a physical path to read it, but the output is built from the
// address as given. An unresolvable address gives kNotAuthorised; a missing path, or one that is
// not a folder, writes nothing and succeeds.
ResultCode folderSource(HostContext& host, uint32_t draw, JEVString& output)
{
    JEVString address;
    if (!requiredText(host, kFolderLocationParam, address))
        return result::kMissingParameter;
    JEVString physical(address);
    if (!host::resolveFileLocation(host, physical))
        return result::kNotAuthorised;
    const JEVFileSystemItem folder(physical);
    if (!folder.exists() || !folder.isFolder())
        return result::kSuccess;
    JEVArray<JEVFileSystemItem> entries;
    JEVFolderSpecification(folder).listItems(entries);
    const uint32_t n = entries.count();
    if (n == 0)
        return result::kSuccess;

    const JEVFileSystemItem* chosen = nullptr;
    // Makes up to n attempts, drawing again whenever the chosen entry is hidden. With 4 entries
    // and a draw of 9, entry 1 is tried first.
    for (uint32_t attempt = 0; attempt < n && chosen == nullptr; ++attempt) {
        if (!entries[draw % n].isHidden())
            chosen = &entries[draw % n];
        else
            draw = drawRotation();
    }
    // After that, the first entry that is not hidden; when every entry is hidden, nothing is
    // written.
    for (uint32_t i = 0; i < n && chosen == nullptr; ++i)
        if (!entries[i].isHidden())
            chosen = &entries[i];
    if (chosen == nullptr)
        return result::kSuccess;
    output.append(address);
    // A slash joins the address and the file name unless the address already ends with one.
    if (!address.endsWith('/'))
        output.append('/');
    output.append(JEVFileSystemItem(chosen->storedPath()).name());
    return result::kSuccess;
}

// The value of `field` in the record chosen by the draw; the database is open for reading.
ResultCode recordField(HostContext& host, uint32_t handle, const JEVString& databaseName, const JEVString& field,
    uint32_t draw, JEVString& output)
{
    // Stops at the first field whose name equals the requested one. Only a failing fieldInfo call
    // produces the unknown-field report; when no name matches, the loop just ends.
    const uint32_t fields = database::fieldCount(host, handle);
    for (uint32_t i = 0; i < fields; ++i) {
        JEVString name;
        uint32_t descriptor = 0;
        if (database::fieldInfo(host, handle, i, name, descriptor) != result::kSuccess) {
            JEVString message("The \"");
            message.append(field).append("\" value is an unknown field in the ").append(databaseName).append(" database.");
            return reportError(host, message, "Please verify the names of the targeted database and field.",
                result::kInvalidParameterValue);
        }
        if (name == field)
            break;
    }
    // A search with an empty string is run before counting, so recordCount counts the records of
    // that search.
    database::clearSearch(host, handle);
    if (const ResultCode searched = database::search(host, handle, JEVString()))
        return searched;
    const uint32_t records = database::recordCount(host, handle);
    if (records == 0)
        return result::kSuccess;
    // Moves to the first record, then draw modulo the count further on: with 10 records and a draw
    // of 23, three records on, which is the fourth. If either move fails, nothing is written.
    if (database::moveFirst(host, handle) != result::kSuccess
        || database::moveBy(host, handle, draw % records) != result::kSuccess)
        return result::kSuccess;
    output.append(database::textValue(host, handle, field));
    return result::kSuccess;
}

ResultCode databaseSource(HostContext& host, uint32_t draw, JEVString& output)
{
    JEVString databaseName, field;
    if (!requiredText(host, kDatabaseNameParam, databaseName) || !requiredText(host, kFieldNameParam, field))
        return result::kMissingParameter;
    // Opens the database read-only with the tag's login and runs recordField with its handle.
    return database::withDatabase(host, databaseName, database::kReadOnly, database::tagLogin(host),
        [&](uint32_t& handle) { return recordField(host, handle, databaseName, field, draw, output); });
}

struct RotationSource {
    JEVIdentifier name;
    ResultCode (*pick)(HostContext&, uint32_t, JEVString&);
};

// Any other "source" value, the default "itemList" included, goes to listSource.
const RotationSource kSources[] = { { "databaseField"_id, databaseSource }, { "folder"_id, folderSource } };

}  // namespace

ResultCode rotateTag(HostContext& host, JEVString& output)
{
    JEVIdentifier source;
    optionalIdentifier(host, kSourceParam, source, JEVIdentifier("itemList"));
    // One draw per tag, made before dispatch; only folderSource may draw again.
    const uint32_t draw = drawRotation();
    for (const RotationSource& entry : kSources)
        if (entry.name == source)
            return entry.pick(host, draw, output);
    return listSource(host, draw, output);
}
