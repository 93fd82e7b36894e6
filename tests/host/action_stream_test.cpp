/*
 * Tests the stream that a page action writes its response into. The written text splits into a
 * status line with headers, which head() reports once the blank line has arrived, and a body that
 * the static read callback hands out in pieces until it returns the end-of-stream code. Text that
 * is no response, or no text at all, becomes the body with a default status, and writes fail once
 * the stream is abandoned.
 */
#include "action_stream.h"

#include <gtest/gtest.h>
#include <microhttpd.h>

#include <memory>
#include <string>

namespace {

// Reads what the stream holds now, as the server's content reader would.
std::string drain(const std::shared_ptr<jevhost::ActionStream>& stream, ssize_t& last)
{
    // The read and release callbacks take an opaque pointer, so the shared pointer is copied onto
    // the heap and handed to release when reading stops.
    auto* holder = new std::shared_ptr<jevhost::ActionStream>(stream);
    std::string read;
    char buffer[4];
    // The 4-byte buffer makes every body take several reads. The loop ends on the first result
    // that is not positive, and last keeps that result for the caller to check.
    while ((last = jevhost::ActionStream::read(holder, 0, buffer, sizeof buffer)) > 0)
        read.append(buffer, size_t(last));
    jevhost::ActionStream::release(holder);
    return read;
}

}  // namespace

TEST(ActionStream, TheHeadGoesFirstWithoutFramingAndTheBodyFlowsAsWritten)
{
    auto stream = std::make_shared<jevhost::ActionStream>();
    ASSERT_TRUE(stream->write("HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n"));
    EXPECT_FALSE(stream->headComplete());
    // Content-Length, Connection and Transfer-Encoding are left out of head.headers below, and the
    // bytes after the blank line start the body.
    ASSERT_TRUE(stream->write("Content-Length: 5\r\nConnection: close\r\nTransfer-Encoding: chunked\r\nX-A: b\r\n\r\nhel"));
    ASSERT_TRUE(stream->headComplete());
    const auto head = stream->head();
    EXPECT_EQ(head.status, 404);
    const jevhost::Entries expected = { { "Content-Type", "text/plain" }, { "X-A", "b" } };
    EXPECT_EQ(head.headers, expected);

    ASSERT_TRUE(stream->write("lo"));
    stream->finish();  // all written: the reader never has to wait
    ssize_t last = 0;
    EXPECT_EQ(drain(stream, last), "hello");
    EXPECT_EQ(last, MHD_CONTENT_READER_END_OF_STREAM);
}

TEST(ActionStream, TextThatIsNoResponseIsTheBody)
{
    // An empty write gives status 204. Text with no status line, or with no blank line after it,
    // is the whole body with status 200.
    const struct { const char* written; int status; } cases[] = {
        { "plain words", 200 }, { "", 204 }, { "HTTP/1.0 200 OK\r\nno end of head", 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        auto stream = std::make_shared<jevhost::ActionStream>();
        stream->write(c.written);
        stream->finish();
        ASSERT_TRUE(stream->headComplete());
        EXPECT_EQ(stream->head().status, c.status);
        ssize_t last = 0;
        EXPECT_EQ(drain(stream, last), c.written);
    }
}

TEST(ActionStream, WritesFailOnceTheClientIsGone)
{
    auto stream = std::make_shared<jevhost::ActionStream>();
    stream->abandon();
    EXPECT_FALSE(stream->write("HTTP/1.0 200 OK\r\n\r\n"));
}
