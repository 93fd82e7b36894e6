#include "http_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class ServedSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("jevhost-http-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / ".jevhost");
        root = fs::canonical(root);
        std::ofstream(root / "index.html") << "<p><jevPathArgument name=who defaultValue=nobody></p>";
        std::ofstream(root / "form.html") << "[<jevPostArgument mode=returnAll delimiter=;>]";
        std::ofstream(root / "go.html") << "before<jevRedirect url=\"/index.html?who=redirected\">after";
        std::ofstream(root / "style.css") << "p { color: red }";
        std::ofstream(root / ".jevhost" / "secret") << "never served";
        std::string error;
        ASSERT_TRUE(host.load(JEV_MODULE_PATH, error)) << error;
        ASSERT_TRUE(host.openDatabase(root / ".jevhost" / "site.sqlite", error)) << error;
        server = std::make_unique<jevhost::HttpServer>(host, root, jevhost::RenderOptions {});
        port = server->bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->run(); });
    }
    void TearDown() override
    {
        server->stop();
        thread.join();
        fs::remove_all(root);
    }

    jevhost::Host host;
    std::unique_ptr<jevhost::HttpServer> server;
    std::thread thread;
    fs::path root;
    int port = 0;
};

}  // namespace

TEST_F(ServedSite, RendersPagesAndServesFiles)
{
    httplib::Client client("127.0.0.1", port);
    auto page = client.Get("/?who=web");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<p>web</p>");

    auto style = client.Get("/style.css");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->get_header_value("Content-Type"), "text/css");
    EXPECT_EQ(style->body, "p { color: red }");

    for (const char* hidden : { "/.jevhost/secret", "/../etc/passwd", "/missing.html" }) {
        auto refused = client.Get(hidden);
        ASSERT_TRUE(refused) << hidden;
        EXPECT_EQ(refused->status, 404) << hidden;
    }
}

TEST_F(ServedSite, FormsRedirectsAndActions)
{
    httplib::Client client("127.0.0.1", port);
    auto posted = client.Post("/form.html", "a=1&b=two+words", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->body, "[a: 1;b: two words]");

    httplib::MultipartFormDataItems items = { { "zfield", "value", "", "" }, { "upload", "file\r\ncontent", "a.txt", "text/plain" } };
    auto multipart = client.Post("/form.html", items);
    ASSERT_TRUE(multipart);
    EXPECT_EQ(multipart->body, "[zfield: value;upload: file\r\ncontent]") << "fields keep their order";

    auto redirected = client.Get("/go.html");
    ASSERT_TRUE(redirected);
    EXPECT_EQ(redirected->status, 302);
    EXPECT_EQ(redirected->get_header_value("Location"), "/index.html?who=redirected");
    EXPECT_EQ(redirected->body, "before");

    auto logged = client.Get("/LOGENTRY.jevmodule?type=note&entry=hello");
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->status, 204);
    auto unknown = client.Get("/nothing.jevmodule");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}
