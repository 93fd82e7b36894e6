/*
 * Renders a parsed page in one walk over its nodes: text is copied, and each tag runs the loaded
 * module through the session, with a container's body rendered into the call first so the module
 * receives it as input. After each call, runTag turns the session's reports into error boxes in
 * development mode and appends what the module wrote, with markers stripped. A refused 401 or a
 * stop marker ends rendering by returning false up the recursion, and render then swaps in the
 * fixed 401 body.
 */
#include "page_processor.h"

#include "http_text.h"

namespace jevhost {

namespace {

constexpr std::string_view kStopMarker = "<jevStop>";
constexpr std::string_view kUnauthorisedBody =
    "<!DOCTYPE html>\n<html><head><title>401 Unauthorized</title></head><body><h1>401 Unauthorized</h1></body></html>\n";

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
        // Setting lt one before copied makes the next find start just past the marker; a 17-byte
        // opening marker at 5 gives copied 22, and the search resumes at 22.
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
        // Decoding is a single pass, so entities are never decoded twice: "&amp;lt;" becomes
        // "&lt;", not "<".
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
    // Decoding first keeps an already encoded report from being encoded twice: "&lt;b&gt;" reads
    // back as "<b>" and is shown as the same "&lt;b&gt;".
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

std::string PageProcessor::render(const ParsedPage& page)
{
    std::string out;
    out.reserve(page.source.size());
    renderNodes(page.nodes, out);
    // A refused visitor gets the status, the headers set so far and this, never the page.
    if (unauthorised_)
        return std::string(kUnauthorisedBody);
    return out;
}

bool PageProcessor::renderNodes(const std::vector<PageNode>& nodes, std::string& out)
{
    for (const PageNode& node : nodes) {
        switch (node.kind) {
        case PageNode::Kind::text:
            out.append(node.text);
            break;
        case PageNode::Kind::tooDeep:
            reportTooDeep(node.text, out);
            return false;
        case PageNode::Kind::tag: {
            TagCall call { node.text, node.attributes, {} };
            // A body that ends the page is never shown: it was the container's input.
            if (node.hasBody && !renderNodes(node.body, call.body))
                return false;
            if (!runTag(call, out))
                return false;
            break;
        }
        }
    }
    return true;
}

bool PageProcessor::runTag(const TagCall& call, std::string& out)
{
    session_.startCall();
    // The tag is visible to the session only during the module call; clearing it afterwards leaves
    // the session with no pointer to the call, a local of renderNodes, once that call is gone.
    session_.currentTag = &call;
    HostContext context = session_.context(selector::kRunTag);
    const uint32_t answer = module_.process(context);
    session_.currentTag = nullptr;

    for (const ErrorReport& report : session_.reports)
        appendReport(report, call.name, out);
    if (answer != result::kSuccess)
        session_.writeLog(LogLevel::Warning, "tag <" + call.name + "> answered " + codeText(answer));
    // Only a refusal that also set status 401 counts as unauthorised; any other failing answer is
    // logged, and its output is still used.
    if (answer == result::kNotAuthorised && session_.response().status == 401) {
        unauthorised_ = true;
        return false;
    }

    // The written text must equal the marker exactly and a status or redirect must have been asked
    // for; otherwise <jevStop> is ordinary output.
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
