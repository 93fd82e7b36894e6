// jevGet and jevSet: named values of the page, kept by the host for the current page, or of
// the site, kept in the host database "__JEVDB__Variables__".
#include "core/database.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"
#include "tags/list_modes.h"

namespace {

const JEVIdentifier kGetTag("jevGet");
const JEVIdentifier kScopeParam("scope");
const JEVIdentifier kDefaultValueParam("defaultValue");
const JEVIdentifier kDataSourceParam("odbcDataSource");
const JEVIdentifier kUsernameParam("odbcUsername");
const JEVIdentifier kPasswordParam("odbcPassword");
const JEVIdentifier kModeParam("mode");
const JEVIdentifier kDelimiterParam("delimiter");
const JEVIdentifier kNameParam("name");

const JEVIdentifier kSiteScope("site");

const JEVString kDatabaseName("__JEVDB__Variables__");
const JEVString kNameField("Name");
const JEVString kValueField("Value");
// Name is short text with 50 given as its size, and Value is long text. The number of entries is
// what the constructor compares with the open database's field count.
const database::FieldLayout kLayout[] = {
    { kNameField, database::fieldDescriptor(0x02, database::FieldType::ShortText, 50) },
    { kValueField, database::fieldDescriptor(0, database::FieldType::LongText, 0) },
};

const char* const kAdministratorHint = "Contact the system administrator and report this problem.";

// The site variables' database, open and checked; `ready` is false when the tag must stop
// (the report has been sent and `result` holds the tag's answer).
class SiteVariables {
public:
    // Starts the database system with the tag's odbc parameters, opens the variables database
    // shared and checks its layout. A start or open failure is reported and logged, and its code
    // is kept in result. An empty layout is created, and that answer becomes result. A layout with
    // another field count is reported, but result stays success, so the tag ends without an error
    // code.
    SiteVariables(HostContext& host, const JEVString& tagName) : host_(host)
    {
        const ResultCode started = database::start(host, optionalText(host, kDataSourceParam, JEVString()),
            optionalText(host, kUsernameParam, JEVString()), optionalText(host, kPasswordParam, JEVString()));
        if (started != result::kSuccess) {
            result = reportAndLogError(host, "The database system failed to initialize.", kAdministratorHint, started);
            return;
        }
        const ResultCode opened = database::open(host, kDatabaseName, database::kShared, handle_);
        if (opened != result::kSuccess) {
            result = reportAndLogError(host,
                JEVString("The database system was unable to open the &quot;").append(kDatabaseName).append("&quot; database."),
                "The database may be locked for exclusive use.  Try again in a few moments.", opened);
            return;
        }
        open_ = true;
        const uint32_t fields = database::fieldCount(host, handle_);
        if (fields == 0) {
            result = database::createLayout(host, kDatabaseName, kLayout, handle_);
            ready = result == result::kSuccess;
        } else if (fields != std::size(kLayout)) {
            JEVString message("The &quot;");
            message.append(kDatabaseName).append("&quot; database is not the proper database layout for ")
                .append(tagName).append(" use.");
            JEVString hint("Delete the &quot;");
            hint.append(kDatabaseName).append("&quot; database and ").append(tagName).append(" will recreate it automatically.");
            reportAndLogError(host, message, hint.text(), result::kSuccess);
        } else {
            ready = true;
        }
    }

    // Closes only what was opened but always stops the database system, even after a failed start.
    ~SiteVariables()
    {
        if (open_)
            database::close(host_, handle_);
        database::stop(host_);
    }

    // Positions on the record of `name`; false when there is none.
    bool find(const JEVString& name)
    {
        // Clears the previous search first. The name goes through equalsExpression, and the record
        // is positioned on the first match.
        database::clearSearch(host_, handle_);
        return database::search(host_, handle_, database::equalsExpression(kNameField, name)) == result::kSuccess
            && database::moveFirst(host_, handle_) == result::kSuccess;
    }

    uint32_t handle() const { return handle_; }

    // Callers stop when ready is false and return result.
    bool ready = false;
    ResultCode result = result::kSuccess;

private:
    HostContext& host_;
    uint32_t handle_ = 0;
    bool open_ = false;
};

// mode defaults to getVariableValue. A list mode collects every variable through appendListEntry
// with the delimiter; otherwise one variable is read by name.
ResultCode getVariable(HostContext& host, JEVString& output, bool siteScope, const JEVString& fallback)
{
    JEVIdentifier mode;
    optionalIdentifier(host, kModeParam, mode, JEVIdentifier("getVariableValue"));
    const ListMode list = listModeOf(mode);
    const JEVString delimiter = listDelimiter(host, kDelimiterParam, list);

    JEVString collected;
    ResultCode code = result::kSuccess;
    if (!siteScope) {
        if (list != ListMode::None) {
            NamedValue entry;
            for (uint32_t index = 0; host::pageVariableAt(host, index, entry); ++index)
                appendListEntry(collected, delimiter, list, entry.name, entry.value);
        } else {
            JEVString name;
            if (!requiredText(host, kNameParam, name))
                return result::kMissingParameter;
            host::pageVariable(host, name, collected);
        }
    } else {
        SiteVariables variables(host, kGetTag.name());
        // An error code from starting or opening the database is returned while the fallback is
        // still written.
        code = variables.result;
        if (variables.ready) {
            const uint32_t handle = variables.handle();
            if (list != ListMode::None) {
                database::clearSearch(host, handle);
                // An empty search expression selects every record, which are then walked from
                // first to last.
                if (database::search(host, handle, JEVString()) == result::kSuccess)
                    for (ResultCode at = database::moveFirst(host, handle); at == result::kSuccess;
                         at = database::moveNext(host, handle))
                        appendListEntry(collected, delimiter, list, database::textValue(host, handle, kNameField),
                            database::textValue(host, handle, kValueField));
            } else {
                JEVString name;
                // The name is required only outside list mode. For site scope it is checked after
                // the database is opened, and the destructor still closes it on this return.
                if (!requiredText(host, kNameParam, name))
                    return result::kMissingParameter;
                if (variables.find(name))
                    collected = database::textValue(host, handle, kValueField);
            }
        }
    }
    // Empty text, whether the variable is missing or stored empty, gives way to defaultValue.
    output.append(collected.isEmpty() ? fallback : collected);
    return code;
}

ResultCode setVariable(HostContext& host, bool siteScope, const JEVString& fallback)
{
    JEVString name;
    if (!requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    JEVString value = tagBody(host);
    // A body of only white space stores defaultValue instead.
    if (trimWhiteSpace(value).isEmpty())
        value = fallback;

    if (!siteScope) {
        if (host::setPageVariable(host, name, value))
            return result::kSuccess;
        return reportError(host, "The page variable could not be set.",
            "Please contact the webmaster to report this problem.", result::kGeneralFailure);
    }
    SiteVariables variables(host, JEVString("jevSet"));
    if (!variables.ready)
        return variables.result;
    const uint32_t handle = variables.handle();
    // An existing record has its Value replaced; otherwise a new record is built. Each step runs
    // only after the previous one succeeded, and the first failing code is returned.
    if (variables.find(name)) {
        ResultCode answer = database::setText(host, handle, kValueField, value);
        return answer != result::kSuccess ? answer : database::updateRecord(host, handle);
    }
    ResultCode answer = database::createRecord(host, handle);
    if (answer == result::kSuccess)
        answer = database::setText(host, handle, kNameField, name);
    if (answer == result::kSuccess)
        answer = database::setText(host, handle, kValueField, value);
    if (answer == result::kSuccess)
        answer = database::addRecord(host, handle);
    return answer;
}

}  // namespace

ResultCode variableTag(HostContext& host, JEVString& output, const TagInvocation& invocation)
{
    JEVIdentifier scope;
    // Only a scope of site selects the database; any other scope means page variables.
    optionalIdentifier(host, kScopeParam, scope, JEVIdentifier("page"));
    const JEVString fallback = optionalText(host, kDefaultValueParam, JEVString());
    const bool siteScope = scope == kSiteScope;
    // Any tag other than jevGet is handled as a set.
    if (invocation.tag == kGetTag)
        return getVariable(host, output, siteScope, fallback);
    return setVariable(host, siteScope, fallback);
}
