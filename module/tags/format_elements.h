// The elements of the date tags' output: "format" keywords, literal "text" and entity-encoded
// "html" parameters, written in the order the tag lists them.
#pragma once

#include <jev/abi.h>
#include "core/tag_parameters.h"
#include "foundation/identifier.h"
#include "foundation/string.h"
#include "foundation/text_utilities.h"

struct FormatElementCounts {
    uint32_t formats = 0;
    uint32_t texts = 0;  // "text" and "html" together
};

// Appends every element to `output`: a "format" keyword through `appendFormat(keyword, output)`,
// "text" as given and "html" decoded.
template <class AppendFormat>
FormatElementCounts appendFormatElements(HostContext& host, JEVString& output, AppendFormat appendFormat)
{
    static const JEVIdentifier format("format"), text("text"), html("html");
    FormatElementCounts counts;
    JEVIdentifier name;
    JEVString parameter;
    for (uint32_t index = 0; parameterAt(host, index, name, parameter); ++index) {
        if (name == format) {
            ++counts.formats;
            appendFormat(parameter, output);
        } else if (name == text) {
            ++counts.texts;
            output.append(parameter);
        } else if (name == html) {
            ++counts.texts;
            output.append(htmlDecode(parameter));
        }
    }
    return counts;
}
