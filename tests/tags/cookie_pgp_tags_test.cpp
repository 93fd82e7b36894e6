/*
 * Runs the cookie, PGP, encrypted-URL, echo-encoding and response-header tags through TestHost and
 * checks the page text, result codes, error reports and response headers each run leaves. Each
 * test builds a fresh TestHost, fills its parameters, body, cookies or locations, calls runTag
 * with a tag name, then inspects page, responseHeaders and errors. Round trips chain two hosts, so
 * one tag's output (an encrypted cookie value or an armored message) becomes the next host's
 * input. File-server links are decoded back with decryptShortText and fileServerKey to check their
 * plain text, and the altered-byte tests change cipher text before decoding it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include "core/settings.h"
#include "crypto/base64.h"
#include "crypto/short_text.h"
#include "foundation/text_utilities.h"
#include "test_host.h"
#include "zone.h"
#include "support/test_support.h"

namespace {

std::string setCookieHeader(TestHost& host)
{
    for (const auto& [name, value] : host.responseHeaders)
        if (name == "Set-Cookie")
            return value;
    return "<none>";
}


// The value jevSetCookie sends for `text`, encrypted with the module's cookie key.
std::string encryptedCookie(const std::string& name, const std::string& text)
{
    TestHost setter;
    setter.parameters = { { "name", name }, { "useEncryption", "true" } };
    setter.body = text;
    setter.runTag("jevSetCookie");
    const std::string header = setCookieHeader(setter);
    // The header starts with the name and '=', and the value runs up to the first semicolon; for
    // name "secret" the substring starts at index 7 and its length is the position of ';' minus 7.
    return header.substr(name.size() + 1, header.find(';') - name.size() - 1);
}

}  // namespace

TEST(SetCookie, ValueLimitsWithAndWithoutEncryption)
{
    // Plain values are accepted up to 4000 characters and encrypted bodies up to 2982; every
    // accepted case is checked below to give a cookie value of exactly 4000 characters, so
    // encryption turns 2982 body characters into 4000.
    const struct { size_t length; bool encrypt; ResultCode answer; } cases[] = {
        { 4000, false, result::kSuccess }, { 4001, false, result::kGeneralFailure },
        { 2982, true, result::kSuccess }, { 2983, true, result::kGeneralFailure },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.encrypt ? " encrypted" : ""));
        TestHost host;
        host.virtualHostValue = "www.example.com";
        host.parameters = { { "name", "big" }, { "useEncryption", c.encrypt ? "yes" : "no" } };
        host.body = std::string(c.length, 'v');
        EXPECT_EQ(host.runTag("jevSetCookie"), c.answer);
        EXPECT_EQ(host.page, "");
        // A refused value must leave no response header at all, not a truncated one.
        if (c.answer != result::kSuccess) {
            EXPECT_EQ(host.responseHeaders.size(), 0u);
            continue;
        }
        const std::string header = setCookieHeader(host);
        // The cookie name "big" plus '=' is four characters, so the value starts at index 4 and
        // ends just before the first semicolon.
        const std::string value = header.substr(4, header.find(';') - 4);
        EXPECT_EQ(value.size(), 4000u);
        EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
        // With no expiration the header ends after path=/ and the domain taken from
        // virtualHostValue, with a trailing space.
        EXPECT_EQ(header.substr(header.find(';')), "; path=/; domain=www.example.com; ");
    }
}

TEST(SetCookie, EmptyBodiesAndExpirations)
{
    // The expected expires text below is midnight GMT, which matches the local midnight only when
    // the process zone is UTC.
    REQUIRE_ZONE("UTC");
    TestHost host;
    host.virtualHostValue = "example.org";
    host.parameters = { { "name", "session" } };
    // A body of only spaces, tabs and line breaks becomes an empty value, but the header is still
    // sent.
    host.body = " \r\n\t ";
    EXPECT_EQ(host.runTag("jevSetCookie"), result::kSuccess);
    EXPECT_EQ(setCookieHeader(host), "session=; path=/; domain=example.org; ");

    TestHost dated;
    dated.virtualHostValue = "example.org";
    // With no body the defaultValue d is the value, and expiration 2452633 is written as midnight
    // of 25 Dec 2002.
    dated.parameters = { { "name", "n" }, { "expiration", "2452633" }, { "defaultValue", "d" } };
    dated.runTag("jevSetCookie");
    EXPECT_EQ(setCookieHeader(dated), "n=d; path=/; domain=example.org; expires=Wed, 25 Dec 2002 00:00:00 GMT");

    TestHost missing;
    // With no parameters at all the tag answers kMissingParameter.
    EXPECT_EQ(missing.runTag("jevSetCookie"), result::kMissingParameter);
}

TEST(GetCookie, EncryptedValuesReadBackOnlyWithTheKey)
{
    // The value comes from a real jevSetCookie run, so reading it back checks that both tags use
    // the same key.
    const std::string encrypted = encryptedCookie("secret", "visitor 42");

    TestHost reader;
    reader.cookies = { { "secret", encrypted } };
    reader.parameters = { { "name", "secret" }, { "useEncryption", "yes" } };
    EXPECT_EQ(reader.runTag("jevGetCookie"), result::kSuccess);
    EXPECT_EQ(reader.page, "visitor 42");

    // Reading without useEncryption shows that the cookie holds the encrypted text and not the
    // words themselves.
    TestHost plain;
    plain.cookies = { { "secret", encrypted } };
    plain.parameters = { { "name", "secret" } };
    plain.runTag("jevGetCookie");
    EXPECT_EQ(plain.page, encrypted) << "without decryption the Base64 text comes back";

    // A cookie that is valid Base64 but was not produced by the cookie encryption fails to
    // decrypt, and the page falls back to defaultValue instead of showing the raw text.
    TestHost forged;
    forged.cookies = { { "secret", "bm55WUThB4C1mDMcDP==" } };
    forged.parameters = { { "name", "secret" }, { "useEncryption", "yes" }, { "defaultValue", "unknown" } };
    forged.runTag("jevGetCookie");
    EXPECT_EQ(forged.page, "unknown");
}

TEST(PgpTag, EncryptsByDefaultAndDecryptsWithPadding)
{
    // With no mode the tag encrypts; the page must begin with the armor header line ending in
    // CRLF.
    TestHost encrypter;
    encrypter.parameters = { { "passPhrase", "open sesame" } };
    encrypter.body = "  nine char  ";
    ASSERT_EQ(encrypter.runTag("jevPGP"), result::kSuccess);
    ASSERT_EQ(encrypter.page.rfind("-----BEGIN PGP MESSAGE-----\r\n", 0), 0u);

    TestHost decrypter;
    decrypter.parameters = { { "mode", "DecryptWithPhrase" }, { "passPhrase", "open sesame" } };
    // A leading CRLF before the armor is accepted on decryption, and the mode keyword matches in
    // either letter case (DecryptWithPhrase here, decryptWithPhrase below).
    decrypter.body = "\r\n" + encrypter.page;
    ASSERT_EQ(decrypter.runTag("jevPGP"), result::kSuccess);
    // The spaces around the body are trimmed before encryption, and the decrypted text comes back
    // padded with spaces to 16 characters: here 9 + 7, and below 11 + 5.
    EXPECT_EQ(decrypter.page, "nine char       ") << "9 characters and 7 pad spaces";

    TestHost wrong;
    // An empty pass phrase cannot decrypt, yet the answer is still kSuccess and the page is empty.
    wrong.parameters = { { "mode", "decryptWithPhrase" }, { "passPhrase", "" } };
    wrong.body = encrypter.page;
    EXPECT_EQ(wrong.runTag("jevPGP"), result::kSuccess);
    EXPECT_EQ(wrong.page, "");

    TestHost blank;
    blank.parameters = { { "passPhrase", "x" } };
    // A body of only whitespace gives no armored output at all.
    blank.body = " \r\n ";
    EXPECT_EQ(blank.runTag("jevPGP"), result::kSuccess);
    EXPECT_EQ(blank.page, "");
}

TEST(PgpTag, PassPhraseFilesAndSuppressedErrors)
{
    namespace fs = std::filesystem;
    const jevtest::TemporaryFolder folder("pgp");
    const fs::path file = folder / "phrase.txt";
    // The file holds two CRLF-ended lines; the tag joins them without the line breaks, so the
    // phrase read from it is abcdef, the same phrase the encrypter uses.
    std::ofstream(file, std::ios::binary) << "abc\r\ndef\r\n";

    TestHost encrypter;
    encrypter.parameters = { { "passPhrase", "abcdef" } };
    encrypter.body = "from a file";
    encrypter.runTag("jevPGP");

    TestHost fromFile;
    // locations maps the fileLocation name to the real path on disk.
    fromFile.locations = { { "phrase.txt", file.string() } };
    fromFile.parameters = { { "mode", "decryptWithPhrase" }, { "fileLocation", "phrase.txt" } };
    fromFile.body = encrypter.page;
    EXPECT_EQ(fromFile.runTag("jevPGP"), result::kSuccess);
    EXPECT_EQ(fromFile.page, "from a file     ") << "the lines abc and def make abcdef";

    // Each row runs twice. Run plainly, the tag returns the code, reports exactly one error and
    // writes nothing. Run with suppressErrorMessages, the answer becomes kSuccess, the error is
    // still reported and the trimmed body is written. With neither passPhrase nor fileLocation,
    // the missing parameter named is fileLocation, and a name with no entry in locations is not
    // accessible.
    const struct { TestHost::Entries parameters; ResultCode answer; const char* message; } failures[] = {
        { { { "mode", "scramble" } }, result::kInvalidMode, "The value &quot;scramble&quot; is an invalid mode value." },
        { {}, result::kMissingParameter, "An &lt;jevPGP&gt; tag was found but it is missing its &quot;fileLocation&quot; parameter." },
        { { { "fileLocation", "outside.txt" } }, result::kInvalidParameterValue, "The specified file location is not accessible." },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        TestHost host;
        // The missing-parameter message names the tag, so tagName is set on this host; the quiet
        // host below checks only the error count.
        host.tagName = "jevPGP";
        host.parameters = f.parameters;
        host.body = "  body text  ";
        EXPECT_EQ(host.runTag("jevPGP"), f.answer);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0].first, f.message);
        EXPECT_EQ(host.page, "");

        TestHost quiet;
        quiet.parameters = f.parameters;
        // The upper-case YES is accepted as a yes value.
        quiet.parameters.emplace_back("suppressErrorMessages", "YES");
        quiet.body = "  body text  ";
        EXPECT_EQ(quiet.runTag("jevPGP"), result::kSuccess);
        EXPECT_EQ(quiet.errors.size(), 1u) << "the report is still sent";
        // With errors suppressed the body passes through, trimmed of its surrounding spaces.
        EXPECT_EQ(quiet.page, "body text");
    }
}

TEST(EncryptUrl, LinksToTheFileServerWithAnEncodedReference)
{
    // The link keeps the form of the given URL: an absolute path, a bare name and a full URL each
    // get the file-server path in the same form, followed by uri= and the encrypted reference.
    const struct { const char* url; const char* start; } cases[] = {
        { "/docs/a.pdf", "/fileserver.jevmodule?uri=" },
        { "a.pdf", "fileserver.jevmodule?uri=" },
        { "http://www.example.com/docs/a.pdf", "http://www.example.com/fileserver.jevmodule?uri=" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Each of the twenty runs must give a reference with no raw Base64 punctuation that still
        // decodes to the same plain text.
        for (int attempt = 0; attempt < 20; ++attempt) {
            TestHost host;
            host.parameters = { { "url", c.url }, { "mimeType", "application/pdf" } };
            ASSERT_EQ(host.runTag("jevEncryptURL"), result::kSuccess);
            ASSERT_EQ(host.page.rfind(c.start, 0), 0u);
            const std::string reference = host.page.substr(std::strlen(c.start));
            // The characters +, / and = must be percent-escaped in the query, and the reference
            // holds no line breaks.
            EXPECT_EQ(reference.find_first_of("+/=\r\n"), std::string::npos);
            std::string decoded = reference;
            // Undo the three escapes to get back the Base64 text that decryptShortText takes;
            // Base64 has no other characters that need escaping.
            for (const auto& [escape, byte] : { std::pair { "%2B", "+" }, { "%2F", "/" }, { "%3D", "=" } })
                for (size_t at; (at = decoded.find(escape)) != std::string::npos;)
                    decoded.replace(at, 3, byte);
            JEVByteBuffer plain;
            ASSERT_TRUE(decryptShortText(decoded.c_str(), fileServerKey().value, plain));
            JEVString text(plain.data(), plain.size());
            // Trailing zero bytes are trimmed from the decrypted buffer before comparing.
            text.trimTrailing(0);
            // The plain text is three fields joined by |: a leading 0, the MIME type, and the URL
            // as given.
            EXPECT_EQ(str(text), std::string("0|application/pdf|") + c.url);
        }
    }
}

TEST(EncryptUrl, AForgedLinkIsRefused)
{
    TestHost host;
    host.parameters = { { "url", "/docs/a.pdf" } };
    ASSERT_EQ(host.runTag("jevEncryptURL"), result::kSuccess);
    // The reference is everything after uri=, unescaped the same way as in the test above.
    std::string reference = host.page.substr(host.page.find("uri=") + 4);
    for (const auto& [escape, byte] : { std::pair { "%2B", "+" }, { "%2F", "/" }, { "%3D", "=" } })
        for (size_t at; (at = reference.find(escape)) != std::string::npos;)
            reference.replace(at, 3, byte);
    // Point the link at another file by changing the last bytes of its cipher text.
    JEVByteBuffer payload = base64Decode(reference.c_str());
    // A single byte is altered with the difference between 'f' and 'x'; decryptShortText is
    // expected to refuse the payload outright rather than return a changed file name.
    payload.data()[payload.size() - 7] ^= uint8_t('f' ^ 'x');
    JEVByteBuffer plain;
    EXPECT_FALSE(decryptShortText(base64EncodeUnbroken(payload.data(), payload.size()), fileServerKey().value, plain));
}

TEST(EchoEncoding, VisitorDataIsEncodedForThePageUnlessAskedOtherwise)
{
    // Every source a tag can read is filled with this same string, so each tag and encoding pair
    // must write exactly the expected text.
    const std::string hostile = "<script>alert('x')</script>&\"";
    // A missing encoding parameter behaves like entity; URL escapes every non-letter here,
    // including the parentheses and quotes; none writes the raw text.
    const struct { const char* encoding; const char* written; } encodings[] = {
        { nullptr, "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;" },
        { "entity", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;" },
        { "URL", "%3Cscript%3Ealert%28%27x%27%29%3C%2Fscript%3E%26%22" },
        { "none", "<script>alert('x')</script>&\"" },
    };
    const struct { const char* tag; TestHost::Entries parameters; } tags[] = {
        { "jevPathArgument", { { "name", "x" } } },
        { "jevPostArgument", { { "name", "x" } } },
        { "jevFieldContent", { { "name", "x" } } },
        { "jevRequest", { { "data", "userAgent" } } },
        { "jevGetCookie", { { "name", "x" } } },
    };
    for (const auto& tag : tags)
        for (const auto& encoding : encodings) {
            SCOPED_TRACE(std::string(tag.tag) + " " + (encoding.encoding ? encoding.encoding : "(default)"));
            TestHost host;
            // The value goes into the path arguments, form arguments, user-agent CGI variable and
            // cookies, so whichever source a tag reads holds it.
            host.pathArguments = { { "x", hostile } };
            host.formArguments = { { "x", hostile } };
            host.cgi["HTTP_USER_AGENT"] = hostile;
            host.cookies = { { "x", hostile } };
            host.parameters = tag.parameters;
            if (encoding.encoding)
                host.parameters.push_back({ "encoding", encoding.encoding });
            EXPECT_EQ(host.runTag(tag.tag), result::kSuccess);
            EXPECT_EQ(host.page, encoding.written);
        }
}

TEST(EchoEncoding, ListsEncodeNamesAndValuesButNotTheAuthorsDefault)
{
    TestHost host;
    // In returnAll mode both the name and the value are entity-encoded and joined with ": ".
    host.pathArguments = { { "<n>", "<v>" } };
    host.parameters = { { "mode", "returnAll" } };
    host.runTag("jevPathArgument");
    EXPECT_EQ(host.page, "&lt;n&gt;: &lt;v&gt;");

    TestHost fallback;
    // defaultValue comes from the page author, so it is written without encoding.
    fallback.parameters = { { "name", "absent" }, { "defaultValue", "<i>none</i>" } };
    fallback.runTag("jevPathArgument");
    EXPECT_EQ(fallback.page, "<i>none</i>");
}

TEST(EchoEncoding, AnUnknownEncodingIsReportedAndWritesNothing)
{
    TestHost host;
    host.pathArguments = { { "x", "<b>" } };
    // An encoding keyword the tag does not know gives kInvalidKeyword, an empty page and one error
    // quoting the value.
    host.parameters = { { "name", "x" }, { "encoding", "base64" } };
    EXPECT_EQ(host.runTag("jevPathArgument"), result::kInvalidKeyword);
    EXPECT_EQ(host.page, "");
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, "The value &quot;base64&quot; is an invalid encoding value.");
}

TEST(SetCookie, ValuesThatWouldAddAttributesOrHeadersAreRefused)
{
    // Each value holds a semicolon, a CR, an LF or a byte below space, and each must be refused
    // with no header sent and one error reported.
    const char* const refused[] = { "x; Domain=evil.example; Secure", "a\r\nSet-Cookie: b=c", "a\nb", "nul\x01" };
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        TestHost host;
        host.virtualHostValue = "example.org";
        host.parameters = { { "name", "n" } };
        host.body = value;
        EXPECT_EQ(host.runTag("jevSetCookie"), result::kGeneralFailure);
        EXPECT_TRUE(host.responseHeaders.empty());
        EXPECT_EQ(host.errors.size(), 1u);
    }
    TestHost badName;
    // A name holding a semicolon is refused as well, before any header is sent.
    badName.parameters = { { "name", "n; Secure" }, { "defaultValue", "v" } };
    EXPECT_EQ(badName.runTag("jevSetCookie"), result::kGeneralFailure);
    EXPECT_TRUE(badName.responseHeaders.empty());

    TestHost encrypted;
    encrypted.parameters = { { "name", "n" }, { "useEncryption", "yes" } };
    encrypted.body = "x; Domain=evil.example";
    // With encryption the same kind of text is carried inside the encrypted value, so no Domain
    // attribute appears in the header.
    EXPECT_EQ(encrypted.runTag("jevSetCookie"), result::kSuccess) << "Base64 never holds a semicolon";
    EXPECT_EQ(setCookieHeader(encrypted).find("Domain"), std::string::npos);
}

TEST(GetCookie, AForgedLevelIsRefused)
{
    const std::string encrypted = encryptedCookie("level", "level=01");
    // Flip bits in the last block so that "01" would read "99" under plain cipher feedback.
    JEVByteBuffer payload = base64Decode(encrypted.c_str());
    // The expression reduces to size minus 8, so the two altered bytes are the eighth and seventh
    // from the end; for a 40-byte payload they are indexes 32 and 33.
    const uint32_t digits = payload.size() - 6 - 8 + 6;  // the two digits of "level=01" in the cipher text
    payload.data()[digits] ^= uint8_t('0' ^ '9');
    payload.data()[digits + 1] ^= uint8_t('1' ^ '9');
    const std::string forged = str(base64EncodeUnbroken(payload.data(), payload.size()));

    TestHost reader;
    reader.cookies = { { "level", forged } };
    reader.parameters = { { "name", "level" }, { "useEncryption", "yes" }, { "defaultValue", "refused" } };
    reader.runTag("jevGetCookie");
    // The reader must fall back to defaultValue, so the altered cipher text fails to decrypt
    // instead of yielding a changed level.
    EXPECT_EQ(reader.page, "refused");
}

TEST(ResponseHeaders, NoHostIsEverHandedAControlByte)
{
    // Each value carries one control byte: CR, LF, DEL or an embedded NUL, which the
    // three-argument string constructor keeps.
    for (const std::string& value : { std::string("a\rb"), std::string("a\nb"), std::string("a\x7f"), std::string("a\0b", 3) }) {
        TestHost host;
        host.parameters = { { "name", "X-Test" } };
        host.body = value;
        host.runTag("jevSetResponseHeader");
        // Any control byte in the value means no response header is added.
        EXPECT_TRUE(host.responseHeaders.empty());
    }
}

TEST(HttpDates, AreInGmtWithTheOffsetInForce)
{
    // The zones are POSIX TZ strings, where a positive number is west of GMT. IST-5:30 is 5.5
    // hours ahead, so local midnight on 25 Dec is 18:30 GMT the day before. EST5EDT is 5 hours
    // behind in winter and 4 in summer.
    const struct { const char* zone; const char* expiration; const char* expires; } cases[] = {
        { "IST-5:30", "2452633", "Tue, 24 Dec 2002 18:30:00 GMT" },
        { "EST5EDT", "2452459", "Thu, 04 Jul 2002 04:00:00 GMT" },   // summer time
        { "EST5EDT", "2452633", "Wed, 25 Dec 2002 05:00:00 GMT" },
        { "UTC", "2452633", "Wed, 25 Dec 2002 00:00:00 GMT" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedZone zone(c.zone);
        // When zone.matches() reports false the case is skipped rather than failed.
        if (!zone.matches())
            continue;
        TestHost host;
        host.virtualHostValue = "example.org";
        host.parameters = { { "name", "n" }, { "expiration", c.expiration }, { "defaultValue", "d" } };
        host.runTag("jevSetCookie");
        EXPECT_EQ(setCookieHeader(host), std::string("n=d; path=/; domain=example.org; expires=") + c.expires);
    }
}

TEST(PgpTag, APassPhraseFileShorterThanItsReportedSizeEndsTheReading)
{
    // The kernel reports 4096 bytes for this file and gives a few.
    const char* const shortFile = "/sys/devices/system/cpu/online";
    if (!std::filesystem::exists(shortFile))
        GTEST_SKIP() << "no such file here";
    TestHost encrypter;
    encrypter.locations = { { "phrase.txt", shortFile } };
    encrypter.parameters = { { "fileLocation", "phrase.txt" } };
    encrypter.body = "text";
    // Reading stops at the bytes actually returned, and encryption still succeeds with the phrase
    // read so far.
    EXPECT_EQ(encrypter.runTag("jevPGP"), result::kSuccess);
    EXPECT_EQ(encrypter.page.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
}
