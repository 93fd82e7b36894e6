// A page read once into what rendering needs: runs of text, the module's tags with their
// attributes, and the bodies of container tags, so that each request only runs the tags and
// joins the pieces. Parsed pages are kept per page file and used again while its bytes stay
// the same.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host_services.h"

namespace jevhost {

struct PageNode {
    enum class Kind {
        text,     // `text` is copied as it is
        tag,      // a module tag named `text`, with `attributes`, and a `body` when it is a closed container
        tooDeep,  // a container named `text` nested too deeply: the page ends here
    };
    Kind kind = Kind::text;
    std::string text;
    Entries attributes;
    bool hasBody = false;
    std::vector<PageNode> body;
};

struct ParsedPage {
    std::string source;  // the bytes it was parsed from
    std::vector<PageNode> nodes;

    // What the page gives when it holds no tag of the module (its text, markers removed);
    // nothing when it has tags.
    std::optional<std::string_view> untaggedText() const
    {
        if (nodes.empty())
            return std::string_view();
        if (nodes.size() == 1 && nodes.front().kind == PageNode::Kind::text)
            return std::string_view(nodes.front().text);
        return std::nullopt;
    }
};

// Text between these markers is shown as it is, never processed; the markers are not shown.
inline constexpr std::string_view kDoNotProcessOpen = "<jevDoNotProcess>";
inline constexpr std::string_view kDoNotProcessClose = "</jevDoNotProcess>";

// Containers may nest this deep; a page that nests deeper is reported and ends there.
inline constexpr int kMaximumContainerDepth = 256;

ParsedPage parsePage(std::string_view page, const Registration& registration);

// The parsed pages of one host, by page file.
class PageCache {
public:
    // The parsed form of `page`, the text of the file `key`: the one kept for that file when its
    // bytes are the same, else a new one, kept from then on.
    std::shared_ptr<const ParsedPage> parsed(const std::string& key, std::string_view page,
        const Registration& registration);

private:
    static constexpr size_t kMostPages = 1024;

    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const ParsedPage>> pages_;
};

}  // namespace jevhost
