// The region preference form: one checkbox per tag (a tag whose preference is exactly "no" is
// disabled in the region), followed by the date and time section.
#pragma once

#include <jev/abi.h>
#include "foundation/string.h"

void appendPreferenceForm(HostContext& host, JEVString& output);
void storePreferenceForm(HostContext& host);

// The date and time section, provided by the date tags.
void appendDatePreferenceSection(HostContext& host, JEVString& output);
void storeDatePreferenceSection(HostContext& host);
