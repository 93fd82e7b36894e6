// Raw HTTP/1.0 responses that the module writes itself: the header block and the MIME type of a
// file by its extension.
#pragma once

#include <cstdint>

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
