/*
 * Builds the raw header block of an HTTP/1.0 response and picks a file's MIME type from its name.
 * A JEVResponseHeader collects the status, the fixed fields and any extra name/value pairs through
 * its setters. compose then writes them in a fixed order, one CRLF-ended line each, with the
 * current GMT date, and returns the block. mimeTypeForPath stands apart from the class and only
 * reads the extension table.
 */
#include "http/response.h"

#include "datetime/date_format.h"
#include "foundation/text_utilities.h"

namespace {

const char* const kLineEnd = "\r\n";

struct MimeEntry {
    const char* extension;
    const char* type;
};

constexpr const char* kDefaultMimeType = "application/octet-stream";
// Each extension is matched against the end of the path with case ignored. mimeTypeForPath does
// not stop at a match, so if two suffixes both fitted, the later entry would win.
constexpr MimeEntry kMimeTypes[] = {
    { ".gif", "image/gif" }, { ".jpeg", "image/jpeg" }, { ".jpg", "image/jpeg" }, { ".pict", "image/pict" },
    { ".html", "text/html" }, { ".htm", "text/html" }, { ".shtml", "text/html" }, { ".jev", "text/html" },
    { ".text", "text/plain" }, { ".txt", "text/plain" }, { ".sit", "application/x-stuffit" },
    { ".bin", "application/x-macbinary" }, { ".hqx", "application/mac-binhex40" },
    { ".exe", "application/octet-stream" }, { ".ps", "application/postscript" }, { ".tar", "application/x-tar" },
    { ".gz", "application/x-gzip" }, { ".zip", "application/zip" }, { ".word", "application/msword" },
    { ".xl", "application/excel" }, { ".xlw", "application/excel" }, { ".xls", "application/excel" },
    { ".pdf", "application/pdf" }, { ".mpeg", "video/mpeg" }, { ".mpg", "video/mpeg" },
    { ".avi", "video/x-msvideo" }, { ".mov", "video/quicktime" }, { ".qt", "video/quicktime" },
    { ".qtvr", "video/quicktime" }, { ".ram", "audio/x-pn-realaudio" }, { ".rmm", "audio/x-pn-realaudio" },
    { ".ra", "audio/vnd.pn-realaudio" }, { ".mp3", "audio/x-mpeg" }, { ".wav", "audio/x-wav" },
    { ".au", "audio/basic" }, { ".aiff", "audio/x-aiff" }, { ".midi", "audio/x-midi" },
};

struct StatusReason {
    uint16_t code;
    const char* reason;
};
constexpr StatusReason kReasons[] = { { 200, "OK" }, { 401, "Unauthorized" }, { 404, "Not Found" } };

JEVString nowAsHttpDate() { return httpDate(JEVDateTime::nowInGmt()); }

// The name carries its own ": " separator, so each call yields one complete header line.
void appendLine(JEVString& text, const char* name, const JEVString& value)
{
    text.append(name).append(value).append(kLineEnd);
}

}  // namespace

JEVResponseHeader::JEVResponseHeader() : contentType_("text/html") { setStatus(200); }

// The table is consulted only while no reason is known, so a given reason wins. setStatus(404)
// gives "404 Not Found", setStatus(404, "Gone") gives "404 Gone", and setStatus(500) gives just
// "500".
void JEVResponseHeader::setStatus(uint16_t code, const JEVString& reason)
{
    JEVString text = reason;
    for (const StatusReason& entry : kReasons)
        if (entry.code == code && text.isEmpty())
            text = entry.reason;
    status_ = formatUnsigned(code, 10, 1);
    if (!text.isEmpty())
        status_.append(' ').append(text);
}

// Names and values go into two arrays appended in step, so index i of one belongs with index i of
// the other.
void JEVResponseHeader::addHeader(const JEVString& name, const JEVString& value)
{
    extraNames_.at(extraNames_.count()) = name;
    extraValues_.at(extraValues_.count()) = value;
}

JEVString JEVResponseHeader::compose(uint32_t contentLength)
{
    JEVString text;
    appendLine(text, "HTTP/1.0 ", status_);
    appendLine(text, "Server: ", server_.isEmpty() ? JEVString("unknown") : server_);
    const JEVString now = nowAsHttpDate();
    appendLine(text, "Date: ", now);
    // Last-Modified takes this response's date only when it is unset, and the value is kept, so a
    // later compose repeats it instead of taking a new time.
    if (lastModified_.isEmpty())
        lastModified_ = now;
    appendLine(text, "Last-Modified: ", lastModified_);
    if (!expires_.isEmpty())
        appendLine(text, "Expires: ", expires_);
    if (!contentEncoding_.isEmpty())
        appendLine(text, "Content-Encoding: ", contentEncoding_);
    appendLine(text, "MIME-Version: ", "1.0");
    appendLine(text, "Content-Type: ", contentType_);
    // Location copies the URI unless a Location line, compared without case, is already in the
    // block built so far.
    if (!uri_.isEmpty()) {
        appendLine(text, "URI: ", uri_);
        uint32_t at;
        if (!text.find("Location: ", 0, kNoLimit, CaseInsensitive, at))
            appendLine(text, "Location: ", uri_);
    }
    appendLine(text, "Content-Length: ", formatUnsigned(contentLength, 10, 1));
    // Extra headers with empty values are left out.
    for (uint32_t i = 0; i < extraNames_.count(); ++i)
        if (!extraValues_[i].isEmpty())
            text.append(extraNames_[i]).append(": ").append(extraValues_[i]).append(kLineEnd);
    // With an empty trailer, this CRLF is the blank line that ends the header block.
    text.append(trailer_).append(kLineEnd);
    return text;
}

JEVString mimeTypeForPath(const JEVString& path)
{
    const char* type = kDefaultMimeType;
    for (const MimeEntry& entry : kMimeTypes)
        if (path.endsWith(entry.extension, CaseInsensitive))
            type = entry.type;
    return JEVString(type);
}
