// The tags and actions the module offers. The dispatcher and the preference form read these
// tables; the tag families define them.
#pragma once

#include <cstdint>
#include <span>

#include <jev/abi.h>
#include "foundation/identifier.h"
#include "foundation/string.h"

// The tag being processed, named as the host reported it.
struct TagInvocation {
    JEVIdentifier tag;
};

using TagHandler = ResultCode (*)(HostContext& host, JEVString& output);
using ActionHandler = ResultCode (*)(HostContext& host);
// What the dispatcher calls: a tag handler adapted to one shape (see the adapters below).
using TagRunner = ResultCode (*)(HostContext& host, JEVString& output, const TagInvocation& invocation);

// Kind words passed with a tag's registration.
constexpr uint32_t kBodyTag = 0x10;   // takes its content from the text up to its closing tag
constexpr uint32_t kPlainTag = 0x20;

struct TagEntry {
    JEVIdentifier name;
    uint32_t kind;
    TagRunner run;
};

struct ActionEntry {
    JEVIdentifier name;
    ActionHandler run;
};

// The 32 tags in registration order.
std::span<const TagEntry> tagTable();
// "logEntry" and "fileServer", in that order, with their built-in names.
std::span<const ActionEntry> actionTable();

// Adapters from each handler shape to a TagRunner.
template <TagHandler handler>
ResultCode runTag(HostContext& host, JEVString& output, const TagInvocation&)
{
    return handler(host, output);
}

template <ResultCode (*handler)(HostContext&, JEVString&, const TagInvocation&)>
ResultCode runTagWithInvocation(HostContext& host, JEVString& output, const TagInvocation& invocation)
{
    return handler(host, output, invocation);
}

template <ResultCode (*handler)(HostContext&, JEVString&, bool&), bool flag>
ResultCode runTagWithFlag(HostContext& host, JEVString& output, const TagInvocation&)
{
    bool value = flag;
    return handler(host, output, value);
}
