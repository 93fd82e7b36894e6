// Raw HTTP/1.0 responses that the module writes itself: the header block, the MIME type of a
// file by its extension, and sending a file after its header in 2048-byte pieces.
#pragma once

#include <cstdint>

#include <jev/abi.h>
#include "files/file_system_item.h"
#include "foundation/array.h"
#include "foundation/string.h"

class JEVResponseHeader : public JEVObject {
public:
    JEVResponseHeader();

    // 200, 401 and 404 have their reasons; a given reason replaces them; other codes get none.
    void setStatus(uint16_t code, const JEVString& reason = JEVString());
    void setServer(const JEVString& server) { server_ = server; }
    void setContentType(const JEVString& type) { contentType_ = type; }
    void setUri(const JEVString& uri) { uri_ = uri; }
    void setContentEncoding(const JEVString& encoding) { contentEncoding_ = encoding; }
    void setLastModified(const JEVString& text) { lastModified_ = text; }
    void setExpires(const JEVString& text) { expires_ = text; }
    void setTrailer(const JEVString& text) { trailer_ = text; }
    void addHeader(const JEVString& name, const JEVString& value);

    // The whole header block, ending with the empty line (after the trailer, if any).
    JEVString compose(uint32_t contentLength);

private:
    JEVString status_;
    JEVString server_;
    JEVString uri_;
    JEVString contentType_;
    JEVString contentEncoding_;
    JEVString lastModified_;
    JEVString expires_;
    JEVArray<JEVString> extraNames_;
    JEVArray<JEVString> extraValues_;
    JEVString trailer_;
};

JEVString mimeTypeForPath(const JEVString& path);

// Writes the header, then the file through a 4096-byte buffer in pieces of 2048 bytes; a failed
// write stops the sending.
void sendFile(HostContext& host, const JEVFileSystemItem& file, const JEVString& header);
