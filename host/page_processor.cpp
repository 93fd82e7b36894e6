#include "page_processor.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>
#include <vector>

#include "http_text.h"

namespace jevhost {

namespace {

constexpr std::string_view kDoNotProcessOpen = "<jevDoNotProcess>";
constexpr std::string_view kDoNotProcessClose = "</jevDoNotProcess>";
constexpr std::string_view kStopMarker = "<jevStop>";
constexpr std::string_view kUnauthorisedBody =
    "<!DOCTYPE html>\n<html><head><title>401 Unauthorized</title></head><body><h1>401 Unauthorized</h1></body></html>\n";
constexpr uint32_t kContainerKind = 0x10;

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Case-insensitive search of `needle` in `text` from `from`.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from)
{
    if (needle.empty() || text.size() < needle.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (sameName(text.substr(i, needle.size()), needle))
            return i;
    return std::string_view::npos;
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    return text.size() - at >= prefix.size() && sameName(text.substr(at, prefix.size()), prefix);
}

// An opening tag's name and attributes, and where it ends (one past ">").
struct OpeningTag {
    std::string name;
    Entries attributes;
    size_t end;
};

// Reads `<name attr="v" attr='v' attr=v attr>` starting at the "<"; nullopt when the text
// there is no complete tag.
// What searches to the end of one text found missing, so that no later tag of the same text
// searches again: many unfinished tags in a row cost one pass, not one pass each.
struct ScanMemo {
    size_t missingFrom[3] = { std::string_view::npos, std::string_view::npos, std::string_view::npos };

    size_t find(std::string_view text, char c, size_t from)
    {
        size_t& missing = missingFrom[c == '>' ? 0 : c == '"' ? 1 : 2];
        if (missing != std::string_view::npos && from >= missing)
            return std::string_view::npos;
        const size_t found = text.find(c, from);
        if (found == std::string_view::npos)
            missing = std::min(missing, from);
        return found;
    }
};

std::optional<OpeningTag> readOpeningTag(std::string_view text, size_t at, ScanMemo& memo)
{
    if (memo.find(text, '>', at) == std::string_view::npos)
        return std::nullopt;  // no tag can end
    size_t i = at + 1;
    const size_t nameStart = i;
    while (i < text.size() && isNameChar(text[i]))
        ++i;
    if (i == nameStart || i >= text.size() || !(isSpace(text[i]) || text[i] == '>' || text[i] == '/'))
        return std::nullopt;
    OpeningTag tag { std::string(text.substr(nameStart, i - nameStart)), {}, 0 };
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size())
            return std::nullopt;
        if (text[i] == '>') {
            tag.end = i + 1;
            return tag;
        }
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>') {
            tag.end = i + 2;
            return tag;
        }
        const size_t attrStart = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=' && text[i] != '>'
            && !(text[i] == '/' && i + 1 < text.size() && text[i + 1] == '>'))
            ++i;
        std::string name(text.substr(attrStart, i - attrStart));
        if (name.empty()) {
            ++i;  // a stray character; skip it
            continue;
        }
        size_t look = i;
        while (look < text.size() && isSpace(text[look]))
            ++look;
        if (look >= text.size() || text[look] != '=') {
            tag.attributes.emplace_back(name, std::string());
            continue;
        }
        i = look + 1;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i >= text.size())
            return std::nullopt;
        std::string value;
        if (text[i] == '"' || text[i] == '\'') {
            const char quote = text[i];
            const size_t close = memo.find(text, quote, i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            value = std::string(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const size_t valueStart = i;
            while (i < text.size() && !isSpace(text[i]) && text[i] != '>')
                ++i;
            value = std::string(text.substr(valueStart, i - valueStart));
        }
        tag.attributes.emplace_back(name, value);
    }
    return std::nullopt;
}

// The name of a tag (opening or closing) whose "<" is at `at`, read as far as name bytes go.
std::string_view tagNameAt(std::string_view text, size_t at)
{
    size_t end = at;
    while (end < text.size() && isNameChar(text[end]))
        ++end;
    return text.substr(at, end - at);
}

}  // namespace

ContainerMatches::ContainerMatches(std::string_view page, const Registration& registration)
{
    // Bracket matching per container name in one pass: an opening "<name" followed by any
    // byte that cannot continue the name opens, "</name>" (blanks allowed before ">") closes
    // the latest open one of the same name.
    std::unordered_map<std::string, std::vector<size_t>> open;
    for (size_t lt = page.find('<'); lt != std::string_view::npos; lt = page.find('<', lt + 1)) {
        const bool closing = lt + 1 < page.size() && page[lt + 1] == '/';
        const size_t nameStart = lt + (closing ? 2 : 1);
        const std::string_view name = tagNameAt(page, nameStart);
        const size_t after = nameStart + name.size();
        if (name.empty() || after >= page.size() || registration.kindOf(name) != kContainerKind)
            continue;
        std::vector<size_t>& stack = open[lowerCase(name)];
        if (!closing) {
            stack.push_back(lt);
            continue;
        }
        size_t gt = after;
        while (gt < page.size() && isSpace(page[gt]))
            ++gt;
        if (gt < page.size() && page[gt] == '>' && !stack.empty()) {
            closes_[stack.back()] = Close { lt, gt + 1 };
            stack.pop_back();
        }
    }
}

std::optional<ContainerMatches::Close> ContainerMatches::closeOf(size_t openAt) const
{
    const auto found = closes_.find(openAt);
    if (found == closes_.end())
        return std::nullopt;
    return found->second;
}

namespace {
}  // namespace

std::string withoutDoNotProcessMarkers(std::string_view text)
{
    // One forward scan: only a "<" can start a marker.
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        size_t marker = 0;
        if (startsWithNoCase(text, lt, kDoNotProcessOpen))
            marker = kDoNotProcessOpen.size();
        else if (startsWithNoCase(text, lt, kDoNotProcessClose))
            marker = kDoNotProcessClose.size();
        if (marker == 0)
            continue;
        out.append(text.substr(copied, lt - copied));
        copied = lt + marker;
        lt = copied - 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string plainText(const std::string& html)
{
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&amp;", '&' },
    };
    std::string plain;
    for (size_t i = 0; i < html.size();) {
        bool decoded = false;
        for (const auto& [entity, c] : kEntities)
            if (html.compare(i, entity.size(), entity) == 0) {
                plain += c;
                i += entity.size();
                decoded = true;
                break;
            }
        if (!decoded)
            plain += html[i++];
    }
    return plain;
}

std::string reportAsText(const std::string& html)
{
    const std::string plain = plainText(html);
    std::string encoded;
    for (char c : plain) {
        switch (c) {
        case '<': encoded += "&lt;"; break;
        case '>': encoded += "&gt;"; break;
        case '&': encoded += "&amp;"; break;
        case '"': encoded += "&quot;"; break;
        default: encoded += c;
        }
    }
    return encoded;
}

std::string PageProcessor::render(std::string_view page)
{
    std::string out;
    out.reserve(page.size());
    matches_.emplace(page, session_.registration());
    processText(page, 0, 0, out);
    matches_.reset();
    // A refused visitor gets the status, the headers set so far and this, never the page.
    if (unauthorised_)
        return std::string(kUnauthorisedBody);
    return out;
}

bool PageProcessor::processText(std::string_view text, size_t base, int depth, std::string& out)
{
    ScanMemo memo;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) {
            out.append(text.substr(at));
            return true;
        }
        out.append(text.substr(at, lt - at));
        at = lt;

        if (startsWithNoCase(text, lt, kDoNotProcessOpen)) {
            const size_t contentStart = lt + kDoNotProcessOpen.size();
            const size_t close = findNoCase(text, kDoNotProcessClose, contentStart);
            if (close == std::string_view::npos) {
                out.append(text.substr(contentStart));
                return true;
            }
            out.append(text.substr(contentStart, close - contentStart));
            at = close + kDoNotProcessClose.size();
            continue;
        }

        // Only the module's own tags are read whole; any other "<" stays text at once.
        const std::string_view name = tagNameAt(text, lt + 1);
        const uint32_t kind = name.empty() ? 0 : session_.registration().kindOf(name);
        const auto tag = kind != 0 ? readOpeningTag(text, lt, memo) : std::nullopt;
        if (!tag) {
            out += '<';
            at = lt + 1;
            continue;
        }

        TagCall call { tag->name, tag->attributes, {} };
        at = tag->end;
        if (kind == kContainerKind) {
            if (const auto close = matches_->closeOf(base + lt)) {
                if (depth + 1 > kMaximumContainerDepth) {
                    reportTooDeep(tag->name, out);
                    return false;
                }
                // A body that ends the page is never shown: it was the container's input.
                const size_t bodyStart = tag->end;
                if (!processText(text.substr(bodyStart, close->start - base - bodyStart), base + bodyStart, depth + 1,
                        call.body))
                    return false;
                at = close->end - base;
            }
        }
        if (!runTag(call, out))
            return false;
    }
    return true;
}

bool PageProcessor::runTag(const TagCall& call, std::string& out)
{
    session_.startCall();
    session_.currentTag = &call;
    HostContext context = session_.context(selector::kRunTag);
    const uint32_t answer = module_.process(context);
    session_.currentTag = nullptr;

    for (const ErrorReport& report : session_.reports)
        appendReport(report, call.name, out);
    if (answer != result::kSuccess)
        session_.writeLog(LogLevel::Warning, "tag <" + call.name + "> answered " + codeText(answer));
    if (answer == result::kNotAuthorised && session_.response().status == 401) {
        unauthorised_ = true;
        return false;
    }

    if (session_.written == kStopMarker && session_.askedForStatusOrRedirect)
        return false;
    out.append(withoutDoNotProcessMarkers(session_.written));
    return true;
}

void PageProcessor::reportTooDeep(const std::string& tag, std::string& out)
{
    const ErrorReport report { "Containers are nested more than " + std::to_string(kMaximumContainerDepth)
            + " levels deep; the rest of the page is not processed.",
        "Close the container tags, or nest them less deeply." };
    session_.writeLog(LogLevel::Error, "page: " + report.message);
    appendReport(report, tag, out);
}

void PageProcessor::appendReport(const ErrorReport& report, const std::string& tag, std::string& out)
{
    if (!options_.developmentMode)
        return;
    out.append("<div class=\"jevhost-error\" style=\"border:2px solid #c00;background:#fee;padding:4px\"><b>&lt;")
        .append(reportAsText(tag))
        .append("&gt;</b> ")
        .append(reportAsText(report.message))
        .append("<br>")
        .append(reportAsText(report.hint))
        .append("</div>");
}

}  // namespace jevhost
