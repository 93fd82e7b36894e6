/*
 * Builds the region preference form and stores what it submits. appendPreferenceForm lays the tag
 * table out three checkboxes to a row, then appends the date section. storePreferenceForm reads
 * each box back by the same tag name, then stores the date section.
 */
#include "core/preferences.h"

#include "core/host_calls.h"
#include "core/tag_table.h"

namespace {

constexpr const char* kFormStart =
    "<table width=\"100%\" border=\"2\" cellspacing=\"1\" cellpadding=\"4\" align=\"center\">"
    "\r\n<tr>\r\n<td>"
    "\r\n<table width=\"95%\" border=\"0\" cellspacing=\"0\" cellpadding=\"1\" align=\"center\">"
    "\r\n<tr><td colspan=\"3\">Deselect any JEV tags that should be disabled for this region.<br><br></td></tr>";
constexpr const char* kRowStart = "\r\n<tr><td width=\"33%\">";
constexpr const char* kCellBreak = "</td><td width=\"33%\">";
constexpr const char* kRowEnd = "</td></tr>";
constexpr const char* kEmptyCell = "&nbsp;";
constexpr const char* kTagSectionEnd = "\r\n</table>\r\n</td>\r\n</tr>\r\n<tr>\r\n<td>";
constexpr const char* kFormEnd = "\r\n</td>\r\n</tr>\r\n</table>";
constexpr unsigned kCellsPerRow = 3;

const JEVString kYes("yes");
const JEVString kNo("no");

void appendCheckbox(HostContext& host, const JEVString& tag, JEVString& output)
{
    // Starting at "yes" shows a tag with no stored preference as checked. Any stored value other
    // than exactly "yes" leaves the box unchecked.
    JEVString enabled(kYes);
    host::regionPreference(host, tag, enabled);
    output.append("<input type=\"checkbox\" name=\"").append(tag).append("\" value=\"yes\"");
    if (enabled == kYes)
        output.append(" CHECKED");
    output.append(">").append(tag);
}

}  // namespace

void appendPreferenceForm(HostContext& host, JEVString& output)
{
    output.append(kFormStart);
    const auto tags = tagTable();
    // Rows step by three, and the last row is padded with empty cells. For example, 7 tags give
    // rows starting at 0, 3 and 6, and the third row holds one checkbox and two empty cells.
    for (size_t row = 0; row < tags.size(); row += kCellsPerRow) {
        output.append(kRowStart);
        for (size_t cell = row; cell < row + kCellsPerRow; ++cell) {
            // Every cell except the first in its row is preceded by a cell break.
            if (cell != row)
                output.append(kCellBreak);
            if (cell < tags.size())
                appendCheckbox(host, tags[cell].name.name(), output);
            else
                output.append(kEmptyCell);
        }
        output.append(kRowEnd);
    }
    output.append(kTagSectionEnd);
    appendDatePreferenceSection(host, output);
    output.append(kFormEnd);
}

void storePreferenceForm(HostContext& host)
{
    // The module never stores "yes": a checked box removes the preference.
    for (const TagEntry& tag : tagTable()) {
        JEVString submitted;
        host::formArgument(host, tag.name.name(), 0, submitted);
        // An unchecked box submits no argument, so empty text, like an explicit "no", disables the
        // tag.
        if (submitted.isEmpty() || submitted == kNo)
            host::setRegionPreference(host, tag.name.name(), kNo);
        else
            host::removeRegionPreference(host, tag.name.name());
    }
    // The date section is stored after the tags, in the order the form lists them.
    storeDatePreferenceSection(host);
}
