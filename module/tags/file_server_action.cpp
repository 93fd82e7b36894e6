// The "fileServer" action: answers a file link with a complete raw HTTP response. Links made by
// jevEncryptURL carry the file's address, type and expiry encrypted and tagged with the module's
// file-serving key; plain "url=" links work only where the site allows them.
#include "core/cgi_variables.h"
#include "core/file_sending.h"
#include "core/host_calls.h"
#include "core/settings.h"
#include "crypto/base64.h"
#include "crypto/short_text.h"
#include "datetime/julian_date.h"
#include "files/file_system_item.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "http/response.h"
#include "tags/handlers.h"

namespace {

const JEVString kUriArgument("uri");
const JEVString kUrlArgument("url");
const char* const kLogPrefix = "FILESERVER: ";

struct FileLink {
    JEVString mimeType;
    JEVString url;
};

void logError(HostContext& host, const JEVString& text)
{
    host::writeLog(host, JEVString(kLogPrefix).append(text), LogLevel::Error);
}

// The link's fields from an encrypted "uri"; the answer is what the action gives when it fails.
ResultCode readEncryptedLink(const JEVString& text, FileLink& link)
{
    JEVByteBuffer plain;
    if (!fileServerKey().usable() || !decryptShortText(text, fileServerKey().value, plain))
        return result::kInvalidFormat;
    JEVString reference(plain.data(), plain.size());
    reference.trimTrailing(0);
    const JEVFieldSplitter fields(reference, "|");
    JEVString expiration = fields.field(0), type = fields.field(1), url = fields.field(2);
    trimWhiteSpace(expiration);
    const JEVDecimal expires(expiration);
    if (JEVDecimal(0) < expires && expires < JEVJulianDate::now().value())
        return result::kNotAuthorised;
    link = FileLink { trimWhiteSpace(type), url };
    return result::kSuccess;
}

// "http://host/path" or "/path" to "/path".
JEVString urlPath(JEVString url)
{
    trimWhiteSpace(url);
    if (url.startsWith("http://", CaseInsensitive))
        url.dropFirst(7);
    if (const auto slash = url.indexOf('/'))
        url.dropFirst(*slash);
    return url;
}

ResultCode serveFile(HostContext& host, const FileLink& link)
{
    const JEVString path = urlPath(link.url);
    const JEVString physical = host::mapUrlToPhysicalPath(host, path);
    if (physical.isEmpty()) {
        logError(host, JEVString("MapURLToPhysicalPath returned an empty physical path for the url \"").append(path).append("\"."));
        return result::kNotFound;
    }
    JEVResponseHeader header;
    header.setServer(host::cgiVariable(host, cgi::kServerSoftware));
    header.setContentType(link.mimeType.isEmpty() ? mimeTypeForPath(physical) : link.mimeType);
    const JEVFileSystemItem item(physical);
    if (!item.exists()) {
        logError(host, JEVString("The file \"").append(physical).append("\" was requested but does not exist."));
        return result::kSuccess;
    }
    if (!item.isFile()) {
        logError(host, JEVString("The file \"").append(physical).append("\" was requested but is not a file."));
        return result::kSuccess;
    }
    const JEVFileSpecification file(item);
    sendFile(host, file, header.compose(file.size()));
    return result::kSuccess;
}

}  // namespace

ResultCode fileServerAction(HostContext& host)
{
    try {
        JEVString text;
        FileLink link;
        if (host::pathArgument(host, kUriArgument, 0, text)) {
            text.replaceAll(" ", JEVString("+"));  // a "+" that arrived as a space
            if (const ResultCode refused = readEncryptedLink(text, link))
                return refused;
        } else if (host::pathArgument(host, kUrlArgument, 0, text)) {
            // A plain link can name any file of the site, page sources with their passwords too.
            if (!plainFileUrlsAllowed()) {
                host::writeLog(host, "FILESERVER: a plain url= link was refused; set JEV_FILESERVER_PLAIN_URLS=1 "
                                     "to allow them.",
                    LogLevel::Warning);
                return result::kNotAuthorised;
            }
            text.replaceAll(" ", JEVString("+"));
            const JEVByteBuffer decoded = base64Decode(text);
            link.url = JEVString(decoded.data(), decoded.size());
        } else {
            return result::kMissingParameter;
        }
        return serveFile(host, link);
    } catch (...) {
        logError(host, "An exception occurred while trying to serve a requested file.");
        return result::kUnknownFailure;
    }
}
