// The raw HTTP response an action writes, passed on as it is written: the head is taken apart
// once it is complete (the server frames the body itself), and the body flows through a
// bounded buffer from the worker that runs the action to the connection that sends it.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "request.h"

struct MHD_Connection;

namespace jevhost {

class ActionStream {
public:
    struct Head {
        int status = 200;
        Entries headers;  // framing headers and values with control bytes left out
    };

    // Bytes the action wrote. Waits while the buffer is full; false once the client is gone.
    bool write(std::string_view bytes);
    // The action has ended.
    void finish();
    // The client is gone: writes fail from now on.
    void abandon();
    // True once the head can be sent: complete, or sure not to be an HTTP head at all.
    bool headComplete();
    Head head();

    // The connection to resume when bytes arrive while it waits for them.
    void attach(MHD_Connection* connection);
    // libmicrohttpd's content reader and its release, over a heap-held shared_ptr.
    static ssize_t read(void* cls, uint64_t position, char* buffer, size_t max);
    static void release(void* cls);

private:
    static constexpr size_t kBufferLimit = 1 << 20;
    static constexpr size_t kHeadLimit = 64 << 10;

    // With the lock held: parses the head when it is there.
    void settleHead();
    void wakeReader();

    std::mutex mutex_;
    std::condition_variable space_;
    std::string pending_;
    size_t consumed_ = 0;
    bool headSettled_ = false;
    Head head_;
    bool finished_ = false;
    bool abandoned_ = false;
    bool readerWaiting_ = false;
    MHD_Connection* connection_ = nullptr;
};

}  // namespace jevhost
