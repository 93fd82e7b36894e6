// jevInfoDumper, a table of everything the host tells the module about the page and the
// request, and the "logEntry" action, which writes a line to the host's log.
#include "core/cgi_variables.h"
#include "core/host_calls.h"
#include "core/tag_parameters.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVString kTypeArgument("type");
const JEVString kEntryArgument("entry");
const char* const kHiddenValue = "(hidden)";

// Each name here becomes one "CGI" row of the dump, in this order.
const char* const kCgiVariables[] = { "AUTH_TYPE", "CONTENT_LENGTH", "CONTENT_TYPE", "GATEWAY_INTERFACE",
    "HTTP_ACCEPT", "HTTP_REFERER", "HTTP_USER_AGENT", "PATH_INFO", "QUERY_STRING", "REMOTE_ADDR", "REMOTE_HOST",
    "REMOTE_IDENT", "REMOTE_USER", "REQUEST_METHOD", "SCRIPT_NAME", "SERVER_PORT", "SERVER_PROTOCOL",
    "SERVER_NAME", "SERVER_SOFTWARE" };

struct LogType {
    JEVIdentifier name;
    LogLevel level;
};

const LogType kLogTypes[] = {
    { "note"_id, LogLevel::Note }, { "warning"_id, LogLevel::Warning }, { "error"_id, LogLevel::Error },
    { "failure"_id, LogLevel::Failure },
};

// Writes rows straight into the caller's output and counts them to alternate the background
// colour.
class InfoTable {
public:
    explicit InfoTable(JEVString& output) : output_(output) { }

    void row(const char* label, const JEVString& value)
    {
        // Rows 0, 2, 4... get #CCCCCC and rows 1, 3, 5... get #AAAAAA.
        const char* colour = rows_++ % 2 == 0 ? "#CCCCCC" : "#AAAAAA";
        output_.append("\r\n<tr>").append("<td width=\"35%\" valign=\"top\" bgcolor=\"").append(colour)
            .append("\">&nbsp;<b>").append(label).append("</b></td>")
            .append("<td width=\"65%\" valign=\"top\" bgcolor=\"").append(colour).append("\">");
        // Values from listOf already begin with "&nbsp;", so the padding is added only when it is
        // missing.
        if (!value.startsWith("&nbsp;", CaseInsensitive))
            output_.append("&nbsp;");
        output_.append(value).append("</td>").append("</tr>");
    }

private:
    JEVString& output_;
    uint32_t rows_ = 0;
};

// "&nbsp;name=\"value\"<br>" for each entry, without the last "<br>".
JEVString listOf(HostContext& host, bool (*byPosition)(HostContext&, uint32_t, NamedValue&), bool encodeValues)
{
    JEVString list;
    NamedValue entry;
    for (uint32_t index = 0; byPosition(host, index, entry); ++index)
        list.append("&nbsp;").append(entry.name).append("=\"")
            .append(encodeValues ? htmlEncode(entry.value) : entry.value).append("\"<br>");
    // Removes the final "<br>"; when there are no entries the list stays empty.
    list.dropLast(list.endsWith("<br>") ? 4 : 0);
    return list;
}

JEVString number(uint32_t value) { return formatUnsigned(value, 10, 1); }

}  // namespace

ResultCode infoDumperTag(HostContext& host, JEVString& output)
{
    output.append("\r\n<jevDoNotProcess>\r\n").append("<table width=\"100%\" border=\"1\" cellspacing=\"2\" cellpadding=\"2\">");
    InfoTable table(output);
    table.row("Page ID", number(host::pageId(host)));
    table.row("JEV Region Path", host::regionPath(host));
    table.row("Virtual Host Name", host::virtualHost(host));
    table.row("Parameter Count", number(host::tagParameterCount(host)));
    table.row("Parameter List", listOf(host, host::tagParameterAt, false));
    table.row("Tag Body", htmlEncode(tagBody(host)));
    table.row("Page Variable Count", number(host::pageVariableCount(host)));
    table.row("Page Variable List", listOf(host, host::pageVariableAt, true));
    table.row("HTML POST Argument Count", number(host::formArgumentCount(host)));
    table.row("HTML POST Argument List", listOf(host, host::formArgumentAt, true));
    table.row("URL Path Argument Count", number(host::pathArgumentCount(host)));
    table.row("URL Path Argument List", listOf(host, host::pathArgumentAt, true));
    for (const char* variable : kCgiVariables) {
        JEVString value = host::cgiVariable(host, variable);
        // Every CGI value is the visitor's to choose (user agent, referrer, query...).
        value = !value.isEmpty() && JEVString(variable) == cgi::kPassword ? JEVString(kHiddenValue) : htmlEncode(value);
        table.row(JEVString("CGI ").append(variable).text(), value);
    }
    output.append("\r\n</table>").append("\r\n</jevDoNotProcess>\r\n");
    return result::kSuccess;
}

// Without an "entry" path argument nothing is logged and the action still succeeds; "type"
// defaults to "note".
ResultCode logEntryAction(HostContext& host)
{
    JEVString type("note");
    host::pathArgument(host, kTypeArgument, 0, type);
    JEVString entry;
    if (!host::pathArgument(host, kEntryArgument, 0, entry))
        return result::kSuccess;
    const JEVString visitor = host::cgiVariable(host, cgi::kRemoteAddress);
    const JEVString line = JEVString("(From: ").append(visitor).append(") ").append(entry);
    const JEVIdentifier level(type);
    // The type names are distinct, so at most one line is written; an unknown type writes nothing
    // yet still returns success.
    for (const LogType& logType : kLogTypes)
        if (logType.name == level)
            host::writeLog(host, line, logType.level);
    return result::kSuccess;
}
