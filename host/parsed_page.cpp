#include "parsed_page.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_map>

#include "http_text.h"

namespace jevhost {

namespace {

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

// An opening tag's name and attributes, and where it ends (one past ">").
struct OpeningTag {
    std::string name;
    Entries attributes;
    size_t end;
};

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

// Reads `<name attr="v" attr='v' attr=v attr>` starting at the "<"; nullopt when the text
// there is no complete tag.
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

// Where each container tag of a page is closed, worked out in one pass over the page, so that
// no closing tag is ever searched for twice.
class ContainerMatches {
public:
    struct Close {
        size_t start;  // the "<" of "</name>"
        size_t end;    // one past its ">"
    };

    ContainerMatches(std::string_view page, const Registration& registration);
    // The close of the container tag whose "<" is at `openAt`; nullopt when it is never closed.
    std::optional<Close> closeOf(size_t openAt) const;

private:
    std::unordered_map<size_t, Close> closes_;
};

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

// One left-to-right pass, as rendering will go: text runs, tags, and container bodies first.
class PageParser {
public:
    PageParser(std::string_view page, const Registration& registration)
        : registration_(registration), matches_(page, registration) {}

    // Adds the nodes of `text`, which starts at `base` in the page, to `nodes`; false once a
    // container nested too deeply has ended the page.
    bool parse(std::string_view text, size_t base, int depth, std::vector<PageNode>& nodes);

private:
    static void appendText(std::vector<PageNode>& nodes, std::string_view text);

    const Registration& registration_;
    ContainerMatches matches_;
};

void PageParser::appendText(std::vector<PageNode>& nodes, std::string_view text)
{
    if (text.empty())
        return;
    if (nodes.empty() || nodes.back().kind != PageNode::Kind::text)
        nodes.push_back(PageNode {});
    nodes.back().text.append(text);
}

bool PageParser::parse(std::string_view text, size_t base, int depth, std::vector<PageNode>& nodes)
{
    ScanMemo memo;
    size_t at = 0;
    while (at < text.size()) {
        const size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) {
            appendText(nodes, text.substr(at));
            return true;
        }
        appendText(nodes, text.substr(at, lt - at));
        at = lt;

        if (startsWithNoCase(text, lt, kDoNotProcessOpen)) {
            const size_t contentStart = lt + kDoNotProcessOpen.size();
            const size_t close = findNoCase(text, kDoNotProcessClose, contentStart);
            if (close == std::string_view::npos) {
                appendText(nodes, text.substr(contentStart));
                return true;
            }
            appendText(nodes, text.substr(contentStart, close - contentStart));
            at = close + kDoNotProcessClose.size();
            continue;
        }

        // Only the module's own tags are read whole; any other "<" stays text at once.
        const std::string_view name = tagNameAt(text, lt + 1);
        const uint32_t kind = name.empty() ? 0 : registration_.kindOf(name);
        auto tag = kind != 0 ? readOpeningTag(text, lt, memo) : std::nullopt;
        if (!tag) {
            appendText(nodes, "<");
            at = lt + 1;
            continue;
        }

        PageNode node { PageNode::Kind::tag, std::move(tag->name), std::move(tag->attributes), false, {} };
        at = tag->end;
        if (kind == kContainerKind) {
            if (const auto close = matches_.closeOf(base + lt)) {
                if (depth + 1 > kMaximumContainerDepth) {
                    nodes.push_back(PageNode { PageNode::Kind::tooDeep, std::move(node.text), {}, false, {} });
                    return false;
                }
                node.hasBody = true;
                const size_t bodyStart = tag->end;
                const bool bodyEnded = !parse(text.substr(bodyStart, close->start - base - bodyStart), base + bodyStart,
                    depth + 1, node.body);
                nodes.push_back(std::move(node));
                if (bodyEnded)
                    return false;
                at = close->end - base;
                continue;
            }
        }
        nodes.push_back(std::move(node));
    }
    return true;
}

}  // namespace

ParsedPage parsePage(std::string_view page, const Registration& registration)
{
    ParsedPage parsed { std::string(page), {} };
    PageParser(page, registration).parse(page, 0, 0, parsed.nodes);
    return parsed;
}

std::shared_ptr<const ParsedPage> PageCache::parsed(const std::string& key, std::string_view page,
    const Registration& registration)
{
    {
        std::lock_guard lock(mutex_);
        const auto found = pages_.find(key);
        if (found != pages_.end() && found->second->source == page)
            return found->second;
    }
    auto fresh = std::make_shared<const ParsedPage>(parsePage(page, registration));
    std::lock_guard lock(mutex_);
    if (pages_.size() >= kMostPages)
        pages_.clear();
    pages_[key] = fresh;
    return fresh;
}

}  // namespace jevhost
