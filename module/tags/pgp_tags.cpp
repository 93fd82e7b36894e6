// jevPGP, which encrypts or decrypts its body with a pass phrase into an armored OpenPGP
// message, and jevEncryptURL, which turns a file URL into a link to the file-serving action.
#include "core/host_calls.h"
#include "core/settings.h"
#include "core/tag_parameters.h"
#include "crypto/openpgp.h"
#include "crypto/short_text.h"
#include "files/file_stream.h"
#include "foundation/field_splitter.h"
#include "foundation/text_utilities.h"
#include "tags/handlers.h"

namespace {

const JEVIdentifier kModeParam("mode");
const JEVIdentifier kPassPhraseParam("passPhrase");
const JEVIdentifier kFileLocationParam("fileLocation");
const JEVIdentifier kSuppressErrorsParam("suppressErrorMessages");
const JEVIdentifier kEncryptMode("encryptWithPhrase");
const JEVIdentifier kDecryptMode("decryptWithPhrase");

const JEVIdentifier kUrlParam("url");
const JEVIdentifier kExpirationParam("expiration");
const JEVIdentifier kMimeTypeParam("mimeType");
const char* const kFileServerAddress = "fileserver.jevmodule?uri=";

JEVString trimmedBody(HostContext& host)
{
    JEVString body = tagBody(host);
    return trimWhiteSpace(body);
}

// The pass phrase from the tag or from its file; on failure the report has been sent.
ResultCode readPassPhrase(HostContext& host, JEVString& passPhrase)
{
    if (optionalText(host, kPassPhraseParam, passPhrase, JEVString()))
        return result::kSuccess;
    JEVString location;
    if (!requiredText(host, kFileLocationParam, location))
        return result::kMissingParameter;
    const ResultCode inaccessible = result::kInvalidParameterValue;
    const char* const message = "The specified file location is not accessible.";
    const char* const hint = "Double check the file location.";
    if (!host::resolveFileLocation(host, location))
        return reportError(host, message, hint, inaccessible);
    const JEVFileSystemItem file(location);
    if (!file.exists() || !file.isFile())
        return reportError(host, message, hint, inaccessible);
    JEVFileStream* stream = JEVFileStream::open(file, JEVFileStream::ReadOnly);
    if (stream == nullptr)
        return reportError(host, message, hint, inaccessible);
    passPhrase.clear();
    // A stream may yield less than its reported size (a special file, one shrinking as it is
    // read): a line that moves nowhere ends the reading.
    const uint32_t size = stream->size();
    while (stream->position() < size) {
        const uint32_t before = stream->position();
        passPhrase.append(stream->readLine());
        if (stream->position() == before)
            break;
    }
    delete stream;
    passPhrase.trimTrailingAny(kWhiteSpace);
    return result::kSuccess;
}

ResultCode pgpWork(HostContext& host, const JEVIdentifier& mode, JEVString& output)
{
    if (mode != kEncryptMode && mode != kDecryptMode) {
        JEVString message("The value &quot;");
        message.append(mode.name()).append("&quot; is an invalid mode value.");
        return reportError(host, message, "Please provide a valid mode value.", result::kInvalidMode);
    }
    JEVString passPhrase;
    if (const ResultCode failed = readPassPhrase(host, passPhrase))
        return failed;
    const JEVString body = trimmedBody(host);
    if (body.isEmpty())
        return result::kSuccess;
    if (mode == kDecryptMode) {
        const JEVByteBuffer plain = decryptMessage(body, passPhrase);
        output.append(JEVString(plain.data(), plain.size()));
    } else {
        output.append(encryptMessage(body, passPhrase));
    }
    return result::kSuccess;
}

// Everything of the URL up to the file: the scheme and "//" when there are any, then the last
// part up to and including its first "/".
JEVString linkBase(const JEVString& url)
{
    const JEVFieldSplitter parts(url, "//");
    JEVString base;
    if (parts.count() > 1)
        base.append(parts.field(0)).append("//");
    const JEVString last = parts.count() > 0 ? parts.field(parts.count() - 1) : JEVString();
    if (const auto slash = last.indexOf('/'))
        base.append(last.substring(0, *slash + 1));
    return base;
}

}  // namespace

ResultCode pgpTag(HostContext& host, JEVString& output)
{
    JEVIdentifier mode;
    optionalIdentifier(host, kModeParam, mode, kEncryptMode);
    const bool suppress = optionalText(host, kSuppressErrorsParam, "no").equals("yes", CaseInsensitive);
    JEVString result;
    const ResultCode code = pgpWork(host, mode, result);
    if (code != result::kSuccess && suppress) {
        output.append(trimmedBody(host));
        return result::kSuccess;
    }
    output.append(result);
    return code;
}

ResultCode encryptUrlTag(HostContext& host, JEVString& output)
{
    JEVString url;
    if (!requiredText(host, kUrlParam, url))
        return result::kMissingParameter;
    const JEVString expiration = optionalText(host, kExpirationParam, "0");
    const JEVString mimeType = optionalText(host, kMimeTypeParam, JEVString());
    if (!fileServerKey().usable())
        return reportError(host, "The file link cannot be encrypted.",
            "The module has no file-serving key; see the host log.", result::kGeneralFailure);
    JEVString reference(expiration);
    reference.append('|').append(mimeType).append('|').append(url);
    output.append(linkBase(url)).append(kFileServerAddress)
        .append(urlEncode(encryptShortText(reference, fileServerKey().value), true));
    return result::kSuccess;
}
