// Sending a file as the body of a raw response the module writes itself.
#pragma once

#include <jev/abi.h>
#include "files/file_system_item.h"
#include "foundation/string.h"

// Writes the header, then the file through a 4096-byte buffer in pieces of 2048 bytes; a failed
// write stops the sending.
void sendFile(HostContext& host, const JEVFileSystemItem& file, const JEVString& header);
