/*
 * Carries an action's output from the worker thread that runs it to libmicrohttpd's content reader
 * for one connection. write and finish append under the mutex, try to settle the head, and resume
 * the connection if the reader had suspended itself. read drains pending_ from consumed_ onward
 * and wakes writers that wait on space_. Once the head parses, consumed_ moves past it, so reads
 * start at the body. abandon detaches the connection and makes later writes fail.
 */
#include "action_stream.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "http_text.h"

namespace jevhost {

bool ActionStream::write(std::string_view bytes)
{
    std::unique_lock lock(mutex_);
    // Only unread bytes count toward the 1 MiB limit, and the check comes before appending: 900
    // KiB unread lets a 500 KiB write through.
    space_.wait(lock, [this] { return abandoned_ || pending_.size() - consumed_ < kBufferLimit; });
    if (abandoned_)
        return false;
    pending_.append(bytes);
    settleHead();
    wakeReader();
    return true;
}

void ActionStream::finish()
{
    std::lock_guard lock(mutex_);
    finished_ = true;
    settleHead();
    wakeReader();
}

void ActionStream::abandon()
{
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        connection_ = nullptr;
    }
    space_.notify_all();
}

bool ActionStream::headComplete()
{
    std::lock_guard lock(mutex_);
    return headSettled_;
}

ActionStream::Head ActionStream::head()
{
    std::lock_guard lock(mutex_);
    return head_;
}

void ActionStream::attach(MHD_Connection* connection)
{
    std::lock_guard lock(mutex_);
    connection_ = connection;
}

void ActionStream::settleHead()
{
    if (headSettled_)
        return;
    const size_t end = pending_.find("\r\n\r\n");
    // Only the first bytes received so far are compared, so a pending "HT" still counts as
    // possibly HTTP and settling waits for more.
    const size_t known = std::min<size_t>(5, pending_.size());
    const bool httpSoFar = pending_.compare(0, known, "HTTP/", known) == 0;
    int status = 0;
    Entries headers;
    if (end != std::string::npos && parseResponseHead(std::string_view(pending_).substr(0, end), status, headers)) {
        head_.status = status;
        bool typed = false;
        for (auto& [name, value] : headers) {
            if (isFramingHeader(name) || hasControlByte(name) || hasControlByte(value))
                continue;
            typed |= sameName(name, "Content-Type");
            head_.headers.emplace_back(std::move(name), std::move(value));
        }
        if (!typed)
            head_.headers.emplace_back("Content-Type", "application/octet-stream");
        // The head and its blank line are skipped, so the reader starts at the first body byte.
        consumed_ = end + 4;
        headSettled_ = true;
        return;
    }
    // Not an HTTP response after all (or a head beyond reason): the bytes are the body.
    if (finished_ || !httpSoFar || end != std::string::npos || pending_.size() > kHeadLimit) {
        // An action that finished without writing anything is answered 204; any other non-HTTP
        // output is a 200 plain-text body.
        head_.status = finished_ && pending_.empty() ? 204 : 200;
        head_.headers = { { "Content-Type", "text/plain" } };
        headSettled_ = true;
    }
}

void ActionStream::wakeReader()
{
    // Resumes only a connection that suspended itself and is still attached; clearing the flag
    // means each suspension is resumed once.
    if (readerWaiting_ && connection_ != nullptr) {
        readerWaiting_ = false;
        MHD_resume_connection(connection_);
    }
}

ssize_t ActionStream::read(void* cls, uint64_t, char* buffer, size_t max)
{
    // cls points to a heap-held shared_ptr, which keeps the stream alive until release deletes it.
    ActionStream& self = **static_cast<std::shared_ptr<ActionStream>*>(cls);
    std::unique_lock lock(self.mutex_);
    const size_t available = self.pending_.size() - self.consumed_;
    if (available > 0) {
        const size_t count = std::min(available, max);
        std::memcpy(buffer, self.pending_.data() + self.consumed_, count);
        self.consumed_ += count;
        // Once everything is read, the buffer is emptied so it doesn't grow for the whole
        // response.
        if (self.consumed_ == self.pending_.size()) {
            self.pending_.clear();
            self.consumed_ = 0;
        }
        // The lock is released before notifying, so a woken writer can take the mutex at once.
        lock.unlock();
        self.space_.notify_all();
        return ssize_t(count);
    }
    // With nothing unread, a finished action ends the stream and a departed client ends it with an
    // error.
    if (self.finished_)
        return MHD_CONTENT_READER_END_OF_STREAM;
    if (self.abandoned_ || self.connection_ == nullptr)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    // Nothing yet: the connection sleeps until the action writes again.
    self.readerWaiting_ = true;
    MHD_suspend_connection(self.connection_);
    return 0;
}

void ActionStream::release(void* cls) { delete static_cast<std::shared_ptr<ActionStream>*>(cls); }

}  // namespace jevhost
