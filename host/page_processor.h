// One left-to-right pass over a page: the module's tags (names and kinds from its
// registration) are replaced by what the module writes for them. Container tags run to their
// closing tag and their bodies are processed first; a tag's output is never scanned for tags
// again; <jevDoNotProcess> regions are copied untouched; a tag that asks for a status or a
// redirect and writes exactly <jevStop> ends the page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host_services.h"
#include "module_loader.h"
#include "parsed_page.h"

namespace jevhost {

struct RenderOptions {
    bool developmentMode = false;  // error reports also appear in the page, as visible boxes
};

class PageProcessor {
public:
    PageProcessor(const LoadedModule& module, Session& session, RenderOptions options)
        : module_(module), session_(session), options_(options)
    {
    }

    std::string render(const ParsedPage& page);

private:
    // Appends what the nodes give to `out`; false once a tag (or nesting too deep) has ended
    // the page.
    bool renderNodes(const std::vector<PageNode>& nodes, std::string& out);
    // Runs one tag; false when it ends the page.
    bool runTag(const TagCall& call, std::string& out);
    void appendReport(const ErrorReport& report, const std::string& tag, std::string& out);
    void reportTooDeep(const std::string& tag, std::string& out);

    const LoadedModule& module_;
    Session& session_;
    RenderOptions options_;
    bool unauthorised_ = false;
};

// Copies text with the do-not-process markers removed.
std::string withoutDoNotProcessMarkers(std::string_view text);
// The text of an error report, whose markup characters arrive as entities, read back.
std::string plainText(const std::string& html);
// HTML text of an error report made safe to show: its entities are read, then everything is
// encoded again, so no markup from a report reaches the page.
std::string reportAsText(const std::string& html);

}  // namespace jevhost
