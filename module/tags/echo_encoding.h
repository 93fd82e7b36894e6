// How tags that write visitor-controlled request data encode it for the page: the "encoding"
// parameter, "entity" (the default), "url" or "none".
#pragma once

#include <jev/abi.h>
#include "foundation/string.h"

enum class EchoEncoding { Entity, Url, None };

// The tag's encoding; false for an unknown value, after the report was sent (the handler
// returns result::kInvalidKeyword and writes nothing).
bool echoEncodingOf(HostContext& host, EchoEncoding& encoding);

// "entity": & < > " ' become entities; "url": percent-encoded as a URL component; "none": as is.
JEVString encodeEcho(const JEVString& text, EchoEncoding encoding);
