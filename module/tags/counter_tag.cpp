// jevCounter: named visit counters kept in a host database. "process" counts a visit (once per
// client address unless told otherwise) and writes the count as text or digit images; "setValue"
// stores a value; "admin" turns the tag into a paged administration page with confirmations.
#include "core/cgi_variables.h"
#include "core/database.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

// One record per counter, found by its Name field.
const JEVString kDatabaseName("__JEVDB__Counters__");
const JEVString kNameField("Name");
const JEVString kValueField("Value");
const JEVString kLastVisitorField("LastVisitingIP");
// Read by remove to name the record that deleteRecord deletes.
const JEVString kRecordIdField("JEVIDFIELD");
// The fields addFields gives a database that has none yet.
const database::FieldLayout kLayout[] = {
    { kNameField, 0x06060032 }, { kValueField, 0x00020000 }, { kLastVisitorField, 0x000600FA },
};

const JEVIdentifier kModeParam("mode");
const JEVIdentifier kNameParam("name");
const JEVIdentifier kTypeParam("type");
const JEVIdentifier kDisplayParam("display");
const JEVIdentifier kLengthParam("length");
const JEVIdentifier kIncrementParam("increment");
const JEVIdentifier kIgnoreAddressParam("ignoreClientIPAddress");
const JEVIdentifier kFontFolderParam("fontFolderLocation");
const JEVIdentifier kFontParam("font");
const JEVIdentifier kValueParam("value");
const JEVIdentifier kDisplayLimitParam("displayLimit");

// The form arguments the admin pages write and adminMode reads back on the next request.
const char* const kActionArgument = "JEVCounter2_AdminAction";
const char* const kCounterNameArgument = "JEVCounter2_CounterName";
const char* const kCounterValueArgument = "JEVCounter2_CounterValue";
const char* const kHiddenActionArgument = "JEVCounter2_HiddenAction";
const char* const kListNumberArgument = "JEVCounter2_ListNumber";

const char* const kWebmasterHint = "Please contact the webmaster to report this problem.";
// The fonts accepted when no fontFolderLocation is given.
const JEVIdentifier kFonts[] = {
    "odometer"_id, "digitBlueGlow"_id, "greeny"_id, "redDigital"_id, "smallBlue"_id, "saintFrancis"_id,
};

// "The value "…" is an invalid jevCounter <what>.": the tag writes nothing but the report.
ResultCode reportInvalidValue(HostContext& host, JEVString& output, const JEVString& value, const char* what,
    const char* hint, ResultCode code)
{
    // The output is cleared so that the tag writes nothing but the report.
    output.clear();
    JEVString message("The value \"");
    message.append(value).append("\" is an invalid jevCounter ").append(what).append('.');
    return reportError(host, message, hint, code);
}

// The counter records of one open database handle.
class CounterStore {
public:
    // The handle is borrowed: opening and closing it are left to counterTag's withDatabase and to
    // addFields.
    CounterStore(HostContext& host, uint32_t handle) : host_(host), handle_(handle) { }

    // Selects the counter's record; the answer is the host's, and `found` says whether the
    // selection has a first record.
    ResultCode select(const JEVString& name, bool& found)
    {
        // Clearing first keeps an earlier search from narrowing this one. The search's own code is
        // returned, so callers stop on a host error, while a missing counter only leaves `found`
        // false.
        database::clearSearch(host_, handle_);
        const ResultCode searched = database::search(host_, handle_, database::equalsExpression(kNameField, name));
        found = searched == result::kSuccess && database::moveFirst(host_, handle_) == result::kSuccess;
        return searched;
    }

    ResultCode add(const JEVString& name, int32_t value, const JEVString* lastVisitor = nullptr)
    {
        // Each step runs only while `answer` is zero, so the first non-zero code is returned and
        // the record is added only when every field was set.
        ResultCode answer = database::createRecord(host_, handle_);
        answer = answer ? answer : database::setText(host_, handle_, kNameField, name);
        answer = answer ? answer : database::setInteger(host_, handle_, kValueField, value);
        // Counters added from the admin page carry no last visitor.
        if (lastVisitor != nullptr)
            answer = answer ? answer : database::setText(host_, handle_, kLastVisitorField, *lastVisitor);
        return answer ? answer : database::addRecord(host_, handle_);
    }

    // Sets the value of an existing counter; a missing counter is left missing.
    ResultCode setValue(const JEVString& name, int32_t value)
    {
        bool found = false;
        if (const ResultCode answer = select(name, found))
            return answer;
        // A missing counter answers kSuccess and nothing is written.
        return found ? update(value, nullptr) : result::kSuccess;
    }

    // Sets the value, creating the counter when there is none.
    ResultCode store(const JEVString& name, int32_t value)
    {
        bool found = false;
        if (const ResultCode answer = select(name, found))
            return answer;
        // Unlike setValue, a missing counter is created here.
        return found ? update(value, nullptr) : add(name, value);
    }

    ResultCode remove(const JEVString& name)
    {
        bool found = false;
        if (const ResultCode answer = select(name, found))
            return answer;
        // Only the first selected record is deleted, and a missing counter is not an error.
        if (found)
            database::deleteRecord(host_, handle_, uint32_t(database::signedValue(host_, handle_, kRecordIdField)));
        return result::kSuccess;
    }

    // Counts a visit of `client` and gives the count to show. The read, the increment and the
    // update run inside the write transaction the host holds for this handle.
    ResultCode visit(const JEVString& name, bool increment, bool ignoreAddress, const JEVString& client, int32_t& count)
    {
        bool found = false;
        if (const ResultCode answer = select(name, found))
            return answer;
        // A first visit creates the counter with 1, or with 0 when not incrementing, and records
        // the client as the last visitor.
        if (!found) {
            count = increment ? 1 : 0;
            return add(name, count, &client);
        }
        count = database::signedValue(host_, handle_, kValueField);
        const JEVString last = database::textValue(host_, handle_, kLastVisitorField);
        // A visit counts when addresses are ignored or the last visitor was someone else. Visits
        // from A, A, B, A give 1, 1, 2, 3, because the repeated A is skipped.
        const bool counts = ignoreAddress || !last.equals(client, CaseInsensitive);
        // Without a counted increment the last visitor is left unchanged.
        if (!increment || !counts)
            return result::kSuccess;
        // The addition is done unsigned, so 2147483647 becomes -2147483648 instead of overflowing
        // a signed int.
        count = int32_t(uint32_t(count) + 1);
        return update(count, &client);
    }

    // Walks the records ordered by name.
    ResultCode selectAllByName()
    {
        database::clearSearch(host_, handle_);
        // The search expression "ORDER BY Name" selects every record, sorted by name.
        return database::search(host_, handle_, JEVString("ORDER BY ").append(kNameField));
    }
    bool first() { return database::moveFirst(host_, handle_) == result::kSuccess; }
    bool next() { return database::moveNext(host_, handle_) == result::kSuccess; }
    ResultCode jump(uint32_t count) { return database::moveBy(host_, handle_, count); }
    JEVString currentName() { return database::textValue(host_, handle_, kNameField); }
    int32_t currentValue() { return database::signedValue(host_, handle_, kValueField); }

private:
    ResultCode update(int32_t value, const JEVString* lastVisitor)
    {
        // Changes the current record, so it depends on a preceding select; it uses the same
        // zero-or-stop chaining as add.
        ResultCode answer = database::setInteger(host_, handle_, kValueField, value);
        if (lastVisitor != nullptr)
            answer = answer ? answer : database::setText(host_, handle_, kLastVisitorField, *lastVisitor);
        return answer ? answer : database::updateRecord(host_, handle_);
    }

    HostContext& host_;
    uint32_t handle_;
};

// ---- setValue and process ------------------------------------------------------------------

ResultCode setValueMode(HostContext& host, CounterStore& store, JEVString&)
{
    JEVString name;
    int32_t value = 0;
    if (!requiredText(host, kNameParam, name) || !requiredInteger(host, kValueParam, value))
        return result::kMissingParameter;
    // setValue mode uses store, so it creates a counter that does not exist yet.
    return store.store(name, value);
}

// The digits as images: from the page's own folder, or from the host's digit images.
ResultCode appendDigitImages(HostContext& host, const JEVString& digits, JEVString& output)
{
    JEVString folder = optionalText(host, kFontFolderParam, JEVString());
    const JEVString font = optionalText(host, kFontParam, "odometer");
    // The font is checked only when no folder is given; with a folder the font is ignored.
    if (folder.isEmpty()) {
        bool known = false;
        for (const JEVIdentifier& keyword : kFonts)
            known |= keyword == JEVIdentifier(font);
        if (!known) {
            return reportInvalidValue(host, output, font, "font value",
                "Please set the \"font\" parameter equal to a valid font value.", result::kInvalidParameterValue);
        }
    }
    // The slashes are trimmed so that "/images/digits/" becomes "images/digits" and digit 7
    // becomes "images/digits/7.gif".
    folder.trimLeadingAny("/");
    folder.trimTrailingAny("/");
    for (uint32_t i = 0; i < digits.length(); ++i) {
        const char digit = char(digits.charAt(i));
        if (!folder.isEmpty())
            output.append("<img src=\"").append(folder).append('/').append(digit).append(".gif\">");
        else
            output.append("<img src=\"ImageServer.jevmodule?name=").append(font).append("Digit").append(digit).append("\">");
    }
    return result::kSuccess;
}

ResultCode processMode(HostContext& host, CounterStore& store, JEVString& output)
{
    JEVString name;
    if (!requiredText(host, kNameParam, name))
        return result::kMissingParameter;
    JEVIdentifier type;
    optionalIdentifier(host, kTypeParam, type, JEVIdentifier("text"));
    const bool display = optionalBoolean(host, kDisplayParam, true);
    JEVDecimal length;
    optionalDecimal(host, kLengthParam, length, JEVDecimal(0));
    const bool increment = optionalBoolean(host, kIncrementParam, true);
    const bool ignoreAddress = optionalBoolean(host, kIgnoreAddressParam, false);

    const JEVString visitor = host::cgiVariable(host, cgi::kRemoteAddress);
    int32_t count = 0;
    // The visit is counted even when display is false.
    if (const ResultCode answer = store.visit(name, increment, ignoreAddress, visitor, count))
        return answer;
    if (!display)
        return result::kSuccess;
    // A missing, zero or negative length gives 1.
    const int32_t width = length.toInteger();
    // The count is shown as unsigned, so a counter set to -1 shows 4294967295.
    const JEVString digits = formatUnsigned(uint32_t(count), 10, width > 0 ? uint32_t(width) : 1);
    if (type == JEVIdentifier("text")) {
        output.append(digits);
        return result::kSuccess;
    }
    if (type == JEVIdentifier("graphic"))
        return appendDigitImages(host, digits, output);
    // An unknown type is reported only after the visit has been counted.
    return reportInvalidValue(host, output, type.name(), "type",
        "Please set the \"type\" parameter equal to a valid type value.  Valid types include \"text\" and "
        "\"graphic\".  The default type is \"text\".",
        result::kInvalidParameterValue);
}

// ---- admin ---------------------------------------------------------------------------------

// What the administration forms sent back. Names are shown HTML-encoded; the plain text goes
// back to the store, so every name is found again, quotes and all.
struct AdminForm {
    JEVString action;
    JEVString counterName;
    JEVString counterValue;
    JEVString hiddenAction;
    JEVString listNumberText;  // as received
    // Derived in adminMode; always 1 or more.
    int32_t listNumber = 1;
};

JEVString formArgument(HostContext& host, const char* name)
{
    JEVString value;
    // Only the first occurrence is read; a missing argument gives empty text.
    host::formArgument(host, name, 0, value);
    return value;
}

// A number typed into a form: read as a real, truncated toward zero to 32 bits.
int32_t typedNumber(const JEVString& text) { return int32_t(truncatedInteger(parseReal(text)).value_or(0)); }

JEVString hiddenField(const char* name, const JEVString& value)
{
    // The value is inserted as it is, so callers escape it first.
    return JEVString("<input type=\"hidden\" name=\"").append(name).append("\" value=\"").append(value).append("\">");
}

JEVString submitButton(const char* value)
{
    return JEVString("<input type=\"submit\" name=\"").append(kActionArgument).append("\" value=\"").append(value).append("\">");
}

void confirmationPage(const AdminForm& form, const char* actionText, const char* hiddenAction, JEVString& output)
{
    // The name is escaped once and used in both the question and the hidden field. The browser
    // unescapes the hidden value, so the plain name comes back.
    const JEVString name = htmlEscape(form.counterName);
    // Yes and No share the action argument. The hidden action tells adminMode what Yes confirms,
    // and No matches no branch there, so the page is simply listed again.
    output.assign("<center><table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">\r\n<tr>\r\n"
                  "<td colspan=\"2\" align=\"center\">Are you sure you want to ")
        .append(actionText).append(" the ").append(name).append(" counter?</td>\r\n</tr>\r\n<form method=\"post\">\r\n"
                                                                "<tr>\r\n<td width=\"50%\" align=\"center\">")
        .append("<input type=\"submit\" name=\"").append(kActionArgument).append("\" value=\"Yes\"></td>")
        .append("<td width=\"50%\" align=\"center\"><input type=\"submit\" name=\"").append(kActionArgument)
        .append("\" value=\"No\">")
        .append(hiddenField(kCounterNameArgument, name)).append(hiddenField(kHiddenActionArgument, hiddenAction))
        .append("</td>\r\n</tr>\r\n")
        .append(hiddenField(kListNumberArgument, htmlEscape(form.listNumberText))).append("</form>\r\n</table></center>");
}

void appendCounterRow(JEVString& output, const char* colour, const JEVString& name, int32_t value, int32_t page)
{
    const auto cell = [&](const char* extra = "") {
        return JEVString("        <td bgcolor=\"").append(colour).append("\"").append(extra).append(">");
    };
    output.append("    <form method=\"post\">\r\n<tr>\r\n")
        .append(cell()).append(name).append(hiddenField(kCounterNameArgument, name)).append("</td>\r\n")
        .append(cell(" align=\"right\"")).append(formatSigned(value, 10, 1)).append("&nbsp;</td>\r\n")
        .append(cell()).append("<input type=\"text\" name=\"").append(kCounterValueArgument)
        .append("\" size=\"10\" maxlength=\"10\"></td>\r\n")
        .append(cell()).append("<center>\r\n<table>\r\n").append("    <tr>\r\n");
    // All three buttons share kActionArgument, so the clicked button's value arrives as the
    // action.
    for (const char* button : { "Set", "Reset", "Delete" })
        output.append(cell()).append(submitButton(button)).append("</td>\r\n");
    output.append("    </tr>\r\n").append("</table>\r\n</center>\r\n").append("</td>").append("    </tr>\r\n")
        .append(hiddenField(kListNumberArgument, formatSigned(page, 10, 1))).append("</form>\r\n");
}

JEVString pagingForm(const char* label, int32_t target)
{
    // A paging form sends only the list number and no action, so adminMode just lists that page.
    return JEVString("<form method=\"post\">").append(submitButton(label))
        .append(hiddenField(kListNumberArgument, formatSigned(target, 10, 1))).append("</form>");
}

ResultCode listingPage(HostContext& host, CounterStore& store, const AdminForm& form, JEVString& output)
{
    JEVDecimal limitValue;
    optionalDecimal(host, kDisplayLimitParam, limitValue, JEVDecimal(10));
    int32_t limit = limitValue.toInteger();
    // A displayLimit of zero or less becomes 10, and larger values are capped at 50.
    limit = limit <= 0 ? 10 : std::min(limit, int32_t(50));
    const int32_t page = form.listNumber;

    output.clear();
    if (const ResultCode answer = store.selectAllByName())
        return answer;
    output.append("<center>\r\n<table border=\"0\" cellpadding=\"2\" cellspacing=\"2\" width=\"528\">\r\n")
        .append("    <tr>\r\n        <th bgcolor=\"#999999\">Counter Name</th>\r\n")
        .append("        <th width=\"15%\" bgcolor=\"#999999\">Value</th>\r\n")
        .append("        <th width=\"15%\" bgcolor=\"#999999\">New Value</th>\r\n")
        .append("        <th bgcolor=\"#999999\">Operation</th>\r\n    </tr>\r\n")
        .append("    <form method=\"post\">\r\n<tr>\r\n")
        .append("        <td bgcolor=\"#ffffff\"><input type=\"text\" name=\"").append(kCounterNameArgument).append("\"></td>\r\n")
        .append("        <td bgcolor=\"#ffffff\" align=\"right\">0&nbsp;</td>\r\n")
        .append("        <td bgcolor=\"#ffffff\"><input type=\"text\" name=\"").append(kCounterValueArgument)
        .append("\" size=\"10\" maxlength=\"10\"></td>\r\n")
        .append("        <td bgcolor=\"#ffffff\" align=\"center\">").append(submitButton("Add")).append("</td>\r\n")
        .append("    </tr>\r\n").append(hiddenField(kListNumberArgument, htmlEscape(form.listNumberText))).append("</form>\r\n");

    // Page p skips (p - 1) * limit records: page 3 with a limit of 10 starts at the 21st counter.
    if (store.first()) {
        if (const ResultCode answer = store.jump(uint32_t(page - 1) * uint32_t(limit)))
            return answer;
        // next is called only between rows, so the cursor rests on the last row shown.
        for (int32_t row = 0; row < limit; ++row) {
            appendCounterRow(output, row % 2 == 0 ? "#cccccc" : "#aaaaaa", htmlEscape(store.currentName()),
                store.currentValue(), page);
            if (row + 1 < limit && !store.next())
                break;
        }
    }
    // One more step tells whether a later page exists. With 25 counters and a limit of 10, page 3
    // shows 5 rows, the step fails, and only the "<<" form is written.
    const bool more = store.next();
    const bool previous = page > 1;
    output.append("<tr><td colspan=\"4\" align=\"center\">");
    if (more && previous)
        output.append("<table><tr><td>").append(pagingForm("&lt;&lt;", page - 1)).append("</td><td>")
            .append(pagingForm("&gt;&gt;", page + 1)).append("</td></tr></table>");
    else if (more)
        output.append(pagingForm("&gt;&gt;", page + 1));
    else if (previous)
        output.append(pagingForm("&lt;&lt;", page - 1));
    output.append("</td></tr></form>").append("</table>\r\n</center>\r\n");
    return result::kSuccess;
}

ResultCode adminMode(HostContext& host, CounterStore& store, JEVString& output)
{
    // Fields in declaration order: action, name, new value, hidden action, list number text.
    AdminForm form { formArgument(host, kActionArgument), formArgument(host, kCounterNameArgument),
        formArgument(host, kCounterValueArgument), formArgument(host, kHiddenActionArgument),
        formArgument(host, kListNumberArgument) };
    // A missing list number gives 1, and any typed value is raised to at least 1: "0" and "-3"
    // give 1, "2.9" gives 2.
    form.listNumber = form.listNumberText.isEmpty() ? 1 : std::max(typedNumber(form.listNumberText), int32_t(1));
    const auto is = [&](const char* action) { return form.action.equals(action, CaseInsensitive); };

    ResultCode answer = result::kSuccess;
    // A Set with an empty new value changes nothing and relists the page; setValue never creates a
    // counter.
    if (is("Set") && !form.counterValue.isEmpty()) {
        answer = store.setValue(form.counterName, typedNumber(form.counterValue));
    } else if (is("Reset")) {
        confirmationPage(form, "reset", "Reset", output);
        return result::kSuccess;
    } else if (is("Delete")) {
        confirmationPage(form, "delete", "Delete", output);
        return result::kSuccess;
    } else if (is("Add")) {
        // An empty new value adds the counter with 0.
        answer = store.add(form.counterName, form.counterValue.isEmpty() ? 0 : typedNumber(form.counterValue));
    } else if (is("Yes")) {
        if (form.hiddenAction.equals("Delete", CaseInsensitive))
            answer = store.remove(form.counterName);
        else if (form.hiddenAction.equals("Reset", CaseInsensitive))
            answer = store.setValue(form.counterName, 0);
    }
    // A store error stops the tag before any listing is written.
    if (answer != result::kSuccess)
        return answer;
    return listingPage(host, store, form, output);
}

struct CounterMode {
    JEVIdentifier name;
    ResultCode (*run)(HostContext&, CounterStore&, JEVString&);
};

// Looked up by the mode parameter in runMode.
const CounterMode kModes[] = {
    { "process"_id, processMode }, { "admin"_id, adminMode }, { "setValue"_id, setValueMode },
};

// Gives a new counter database its fields: reopened exclusively, fields added (unless another
// request did it first), reopened shared.
ResultCode addFields(HostContext& host, uint32_t& handle)
{
    // The shared handle is closed so the database can be reopened exclusively. If the exclusive
    // open fails, no fields are added and the database is simply reopened shared.
    database::close(host, handle);
    if (database::open(host, kDatabaseName, database::kExclusive, handle) == result::kSuccess) {
        // A request that came first may have added them while this one waited for the database.
        const bool added = database::fieldCount(host, handle) != 0;
        // An empty span skips the adding when fields are already present.
        for (const database::FieldLayout& field : added ? std::span<const database::FieldLayout>() : kLayout)
            if (database::addField(host, handle, field.name, field.descriptor) != result::kSuccess) {
                // On failure the database is reopened shared before the report, so the caller's
                // handle is open again.
                database::close(host, handle);
                database::open(host, kDatabaseName, database::kShared, handle);
                return reportError(host, "A failure occurred while adding fields to the database.", kWebmasterHint,
                    result::kGeneralFailure);
            }
        database::close(host, handle);
    }
    // The result of reopening shared is the result of the whole step.
    return database::open(host, kDatabaseName, database::kShared, handle);
}

ResultCode runMode(HostContext& host, const JEVIdentifier& mode, uint32_t& handle, JEVString& output)
{
    // A database with no fields is new and is given its fields before any mode runs.
    if (database::fieldCount(host, handle) == 0) {
        const ResultCode prepared = addFields(host, handle);
        if (prepared != result::kSuccess)
            return prepared == result::kGeneralFailure ? prepared : result::kSuccess;
    }
    CounterStore store(host, handle);
    for (const CounterMode& entry : kModes)
        if (entry.name == mode)
            return entry.run(host, store, output);
    // An unknown mode is reported with kInvalidMode.
    return reportInvalidValue(host, output, mode.name(), "mode value",
        "Please set the \"mode\" parameter equal to a valid mode value.  Valid modes include \"admin\" and "
        "\"process\".  The default mode is \"process\".",
        result::kInvalidMode);
}

}  // namespace

ResultCode counterTag(HostContext& host, JEVString& output)
{
    JEVIdentifier mode;
    optionalIdentifier(host, kModeParam, mode, JEVIdentifier("process"));
    // The handle is passed by reference so that addFields can close and reopen it in place.
    return database::withDatabase(host, kDatabaseName, database::kShared, database::tagLogin(host),
        [&](uint32_t& handle) { return runMode(host, mode, handle, output); });
}
