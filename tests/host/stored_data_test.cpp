// Counters, dynamic lists and the guestbook through the reference host and its SQLite store.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jevhost.h"
#include "support/temporary_folder.h"
#include "test_stores.h"

namespace fs = std::filesystem;

namespace {

// Runs each test once per store kind. Each run gets a fresh temporary site root, the module loaded
// from JEV_MODULE_PATH and a freshly created database.
class StoredData : public ::testing::TestWithParam<jevtest::StoreKind> {
protected:
    void SetUp() override
    {
        // buildRequest in render() points at this file as the page being served, so it must exist
        // before the first render.
        std::ofstream(root / "page.html") << "page";
        std::string error;
        ASSERT_TRUE(host.load(JEV_MODULE_PATH, error)) << error;
        ASSERT_TRUE(host.openDatabase(jevtest::freshStore(GetParam(), root), error)) << error;
    }

    // The page rendered for a visitor at `address`, with a form body when given.
    std::string render(const std::string& page, const std::string& address = "10.0.0.1", const std::string& form = "")
    {
        jevhost::RequestOptions options;
        options.site = root;
        options.page = root / "page.html";
        options.form = form;
        options.cgi = { { "REMOTE_ADDR", address } };
        std::string error;
        auto request = jevhost::buildRequest(options, error);
        EXPECT_TRUE(request) << error;
        return host.renderPage(*request, page, jevhost::RenderOptions {}).body;
    }

    std::string read(const std::string& name)
    {
        std::ifstream file(root / name, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // Declared before root, which is initialised from it; members are initialised in declaration
    // order, so moving these lines would read an unconstructed folder.
    const jevtest::TemporaryFolder folder { "jevhost-stored" };
    const fs::path root = folder.path();
    jevhost::Host host;
};

}  // namespace

TEST_P(StoredData, CountersCountVisits)
{
    // Rows run in order against shared counters, so each expected value depends on the rows above.
    // The same address is not counted twice, but ignoreClientIPAddress counts it anyway;
    // display=false still counts (4), which is why the next visit shows 5. setValue 12344 followed
    // by one visit shows 12345, so length pads but never truncates.
    const struct { std::string page; std::string address; std::string shown; } visits[] = {
        { "<jevCounter name=home length=3>", "10.0.0.1", "001" },
        { "<jevCounter name=home>", "10.0.0.1", "1" },                                // the same address again
        { "<jevCounter name=home ignoreClientIPAddress=true>", "10.0.0.1", "2" },
        { "<jevCounter name=home>", "10.0.0.2", "3" },                                // another address
        { "<jevCounter name=home display=false>", "10.0.0.3", "" },
        { "<jevCounter name=home>", "10.0.0.4", "5" },
        { "<jevCounter name=quiet increment=false>", "10.0.0.1", "0" },
        { "<jevCounter name=quiet increment=false>", "10.0.0.2", "0" },
        { "<jevCounter mode=setValue name=big value=12344><jevCounter name=big length=3>", "10.0.0.1", "12345" },
        { "<jevCounter name=\"it's\">", "10.0.0.1", "1" },
        { "<jevCounter name=\"it's\">", "10.0.0.2", "2" },
    };
    for (const auto& visit : visits) {
        SCOPED_TRACE(visit.page + " from " + visit.address);
        EXPECT_EQ(render(visit.page, visit.address), visit.shown);
    }
}

TEST_P(StoredData, CounterDigitImages)
{
    render("<jevCounter mode=setValue name=g value=41>");
    EXPECT_EQ(render("<jevCounter name=g type=graphic font=greeny>", "10.0.0.1"),
        "<img src=\"ImageServer.jevmodule?name=greenyDigit4\"><img src=\"ImageServer.jevmodule?name=greenyDigit2\">");
    // 43 from a new address. The leading slash of the folder is dropped from the image path, and
    // `font` is not used for the file names here.
    EXPECT_EQ(render("<jevCounter name=g type=GRAPHIC font=anything fontFolderLocation=/images/counter/>", "10.0.0.2"),
        "<img src=\"images/counter/4.gif\"><img src=\"images/counter/3.gif\">");
    EXPECT_EQ(render("<jevCounter name=g type=graphic font=comicSans>", "10.0.0.3"), "");
    EXPECT_EQ(render("<jevCounter name=g type=chart>", "10.0.0.4"), "");
    EXPECT_EQ(render("<jevCounter name=g mode=erase>", "10.0.0.5"), "");
    // The unknown font and the chart type each counted (44, 45), the erase mode did not, so this
    // visit makes 46.
    EXPECT_EQ(render("<jevCounter name=g>", "10.0.0.6"), "46") << "a bad font or type still counts; a bad mode does not";
}

TEST_P(StoredData, CounterAdministrationPages)
{
    // Makes 25 counters, c00 to c24, each holding its own index. "c%02d" needs 4 bytes plus the
    // terminator, which fits in 8.
    for (int i = 0; i < 25; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "c%02d", i);
        render(std::string("<jevCounter mode=setValue name=") + name + " value=" + std::to_string(i) + ">");
    }
    const std::string admin = "<jevCounter mode=admin displayLimit=10>";
    const auto offers = [](const std::string& page, const char* label) { return page.find(label) != std::string::npos; };
    // Three listings at ten rows each. Each row gives the expected presence of the back and
    // forward buttons and a counter that must appear in the listing. The second form carries the
    // forward button's value already form-encoded, as a browser would submit it.
    const struct { std::string form; bool back, forward; const char* first; } pages[] = {
        { "", false, true, ">c00<" },
        { "JEVCounter2_ListNumber=2&JEVCounter2_AdminAction=%26gt%3B%26gt%3B", true, true, ">c10<" },
        { "JEVCounter2_ListNumber=3", true, false, ">c20<" },
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.form);
        const std::string listing = render(admin, "10.0.0.1", page.form);
        EXPECT_EQ(offers(listing, "value=\"&lt;&lt;\""), page.back);
        EXPECT_EQ(offers(listing, "value=\"&gt;&gt;\""), page.forward);
        EXPECT_NE(listing.find(page.first), std::string::npos);
    }
    // Both checks look at whether c10 or c24 is listed: displayLimit=0 falls back to ten rows,
    // while 200 is capped at 50 rows, so all 25 counters are listed.
    EXPECT_EQ(render("<jevCounter mode=admin displayLimit=0>").find(">c10<"), std::string::npos) << "0 means 10 rows";
    EXPECT_NE(render("<jevCounter mode=admin displayLimit=200>").find(">c24<"), std::string::npos) << "up to 50";

    // Reset asks first; "No" changes nothing; "Yes" sets 0. A name with a quote is handled alike.
    render("<jevCounter mode=setValue name=\"it's\" value=7>");
    // %27 is the apostrophe. The confirmation must show it HTML-encoded and carry the pending
    // action in a hidden field.
    const std::string confirm = render(admin, "10.0.0.1", "JEVCounter2_AdminAction=Reset&JEVCounter2_CounterName=it%27s&JEVCounter2_ListNumber=1");
    EXPECT_NE(confirm.find("Are you sure you want to reset the it&#39;s counter?"), std::string::npos);
    EXPECT_NE(confirm.find("name=\"JEVCounter2_HiddenAction\" value=\"Reset\""), std::string::npos);
    render(admin, "10.0.0.1", "JEVCounter2_AdminAction=No&JEVCounter2_CounterName=it%27s&JEVCounter2_HiddenAction=Reset");
    EXPECT_EQ(render("<jevCounter name=\"it's\" increment=false>"), "7");
    render(admin, "10.0.0.1", "JEVCounter2_AdminAction=yes&JEVCounter2_CounterName=it%27s&JEVCounter2_HiddenAction=Reset");
    EXPECT_EQ(render("<jevCounter name=\"it's\" increment=false>"), "0");
    // Setting 42.9 stores 42, so the value is cut, not rounded.
    render(admin, "10.0.0.1", "JEVCounter2_AdminAction=Set&JEVCounter2_CounterName=it%27s&JEVCounter2_CounterValue=42.9");
    EXPECT_EQ(render("<jevCounter name=\"it's\" increment=false>"), "42");
    render(admin, "10.0.0.1", "JEVCounter2_AdminAction=Yes&JEVCounter2_CounterName=it%27s&JEVCounter2_HiddenAction=Delete");
    EXPECT_EQ(render("<jevCounter name=\"it's\" increment=false>"), "0") << "deleted, then made anew at 0";

    // Names typed into the add row are shown encoded and never become markup.
    const std::string added = render(admin, "10.0.0.1", "JEVCounter2_AdminAction=Add&JEVCounter2_CounterName=%3Cb%3E%22x&JEVCounter2_CounterValue=3&JEVCounter2_ListNumber=%22%3E");
    EXPECT_NE(added.find(">&lt;b&gt;&quot;x<input type=\"hidden\" name=\"JEVCounter2_CounterName\" value=\"&lt;b&gt;&quot;x\">"),
        std::string::npos);
    EXPECT_EQ(added.find("<b>"), std::string::npos);
    EXPECT_EQ(render("<jevCounter name='<b>\"x' increment=false>"), "3");
}

TEST_P(StoredData, ConcurrentVisitsAreAllCounted)
{
    // 8 threads with 1000 visits each give 8000. All visits come from the default address, so
    // ignoreClientIPAddress is needed; otherwise they would count once.
    constexpr int kThreads = 8, kVisits = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kVisits; ++i)
                render("<jevCounter name=busy ignoreClientIPAddress=true display=false>");
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(render("<jevCounter name=busy increment=false>"), std::to_string(kThreads * kVisits));
}

TEST_P(StoredData, DynamicListsFromSeveralSources)
{
    // Rows in order: "apple" and "c,A,b,a" show that repeats are dropped without regard to letter
    // case. Numeric order drops "x" and treats "9.0" as a repeat of 9. ListDelimiter sets the
    // output separator. Two sources are merged and an unknown one is skipped. A selected item
    // missing from the list is put first with selectedValue. Without stringDelimiter the popup has
    // no options.
    const struct { std::string page; std::string form; std::string output; } cases[] = {
        { "<jevDynamicList source=string string=\"apple,Banana,apple,cherry\">", "", "apple,Banana,cherry" },
        { "<jevDynamicList source=string string=\"c,A,b,a\" order=none>", "", "c,A,b" },
        { "<jevDynamicList source=string string=\"10,9,x,9.0,100\" order=NUMERICAL>", "", "9,10,100" },
        { "<jevDynamicList source=string string=\"a,b\" ListDelimiter=\", \">", "", "a, b" },
        { "<jevDynamicList source=string source=postArguments string=\"z\">", "f=a&g=b", "a,b,z" },
        { "<jevDynamicList source=string string=\"a;b\" stringDelimiter=\"\\059\">", "", "a,b" },
        { "<jevDynamicList source=nowhere source=string string=b>", "", "b" },
        { "<jevDynamicPopup source=string string=\"a,b\" stringDelimiter=\",\" name=p selectedItem=b>", "",
            "<select name=\"p\">\r\n<option value=\"a\">a</option>\r\n<option selected value=\"\">b</option>\r\n</select>" },
        { "<jevDynamicPopup source=string string=\"a,b\" stringDelimiter=\",\" name=p selectedItem=z selectedValue=0>", "",
            "<select name=\"p\">\r\n<option selected value=\"0\">z</option>\r\n<option value=\"a\">a</option>\r\n"
            "<option value=\"b\">b</option>\r\n</select>" },
        { "<jevDynamicPopup source=string string=\"a,b\" name=p>", "", "<select name=\"p\">\r\n</select>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(render(c.page, "10.0.0.1", c.form), c.output);
    }

    // A database field: every record's value, ordered.
    for (const char* name : { "pear", "fig", "Apple" })
        render(std::string("<jevCounter mode=setValue name=") + name + " value=1>");
    EXPECT_EQ(render("<jevDynamicList source=databaseField databaseName=__JEVDB__Counters__ fieldName=Name>"),
        "Apple,fig,pear");
    EXPECT_EQ(render("<jevDynamicList source=databaseField databaseName=__JEVDB__Counters__ fieldName=Value>"), "1");
    EXPECT_EQ(render("<jevDynamicList source=databaseField databaseName=__JEVDB__Counters__ fieldName=name>"), "")
        << "field names keep their letter case: an unknown field";
}

TEST_P(StoredData, GuestbookEntriesGoFirstBelowTheMarker)
{
    // The book has two markers. Entries go straight after the first, newest first, and the leading
    // slash of a fileLocation resolves to the same file.
    const std::string marker = "<!-- Guestbook Insertion Marker -->";
    std::ofstream(root / "book.html") << "<h1>Book</h1>" << marker << "old" << marker << "end";
    render("<jevGuestbook fileLocation=book.html>first</jevGuestbook>");
    render("<jevGuestbook fileLocation=/book.html>second</jevGuestbook>");
    EXPECT_EQ(read("book.html"), "<h1>Book</h1>" + marker + "secondfirstold" + marker + "end");
    // An empty entry leaves the file as it was.
    render("<jevGuestbook fileLocation=book.html></jevGuestbook>");
    EXPECT_EQ(read("book.html"), "<h1>Book</h1>" + marker + "secondfirstold" + marker + "end");

    std::ofstream(root / "plain.html") << "no marker";
    // Without a marker nothing is written, and the tag itself renders to nothing, leaving "xy".
    EXPECT_EQ(render("x<jevGuestbook fileLocation=plain.html>entry</jevGuestbook>y"), "xy");
    EXPECT_EQ(read("plain.html"), "no marker");

    // Installed only now, so just the three failures below are collected, in order.
    std::vector<jevhost::LogLine> errors;
    host.onLog = [&](const jevhost::LogLine& line) {
        if (line.level == jevhost::LogLevel::Error)
            errors.push_back(line);
    };
    std::ofstream(root / "locked.html") << marker;
    fs::permissions(root / "locked.html", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    render("<jevGuestbook fileLocation=locked.html>entry</jevGuestbook>");
    render("<jevGuestbook fileLocation=missing.html>entry</jevGuestbook>");
    // A path that leaves the site root is refused.
    render("<jevGuestbook fileLocation=../outside.html>entry</jevGuestbook>");
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].text.find("could not be opened"), std::string::npos);
    EXPECT_NE(errors[1].text.find("file does not exist"), std::string::npos);
    EXPECT_NE(errors[2].text.find("outside of this region"), std::string::npos);
    EXPECT_EQ(read("locked.html"), marker);
}

TEST_P(StoredData, ConcurrentGuestbookEntriesAreAllKept)
{
    const std::string marker = "<!-- Guestbook Insertion Marker -->";
    std::ofstream(root / "book.html") << marker;
    // 800 distinct entries. Each must appear exactly once, so no write was lost or doubled.
    constexpr int kThreads = 4, kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i)
                render("<jevGuestbook fileLocation=book.html>[" + std::to_string(t) + "-" + std::to_string(i)
                    + "]</jevGuestbook>");
        });
    for (auto& thread : threads)
        thread.join();
    const std::string book = read("book.html");
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEntries; ++i) {
            const std::string entry = "[" + std::to_string(t) + "-" + std::to_string(i) + "]";
            const size_t at = book.find(entry);
            ASSERT_NE(at, std::string::npos) << entry;
            EXPECT_EQ(book.find(entry, at + 1), std::string::npos) << entry << " twice";
        }
    // Per thread: ten entries of 5 bytes, ninety of 6, a hundred of 7.
    EXPECT_EQ(book.size(), marker.size() + size_t(kThreads) * (10 * 5 + 90 * 6 + 100 * 7)) << "nothing torn, nothing extra";
}

TEST_P(StoredData, AGuestbookWriteThatFailsHalfWayLeavesTheFileWhole)
{
    const std::string marker = "<!-- Guestbook Insertion Marker -->";
    const std::string original = "<h1>Book</h1>" + marker + std::string(4000, 'o');
    std::ofstream(root / "book.html") << original;
    // The child makes the write fail while the parent checks the result. The book already holds
    // more than 2048 bytes, so no full rewrite fits under the limit. With SIGXFSZ ignored, the
    // write fails with an error instead of killing the child.
    const pid_t child = fork();
    if (child == 0) {
        // Files may grow to 2 KB in this process: the new text cannot be written whole.
        // A host of its own, without the parent's database connections.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 2048, 2048 };
        setrlimit(RLIMIT_FSIZE, &limit);
        // The child always ends with _exit, which skips destructors and atexit handlers, so it
        // never tears down the fixture's folder or host that it shares with the parent.
        jevhost::Host alone;
        std::string error;
        if (!alone.load(JEV_MODULE_PATH, error))
            _exit(2);
        jevhost::RequestOptions options;
        options.site = root;
        options.page = root / "page.html";
        auto request = jevhost::buildRequest(options, error);
        alone.renderPage(*request, "<jevGuestbook fileLocation=book.html>" + std::string(100, 'e') + "</jevGuestbook>",
            jevhost::RenderOptions {});
        _exit(0);
    }
    int status = 0;
    // Exit code 2 means the module failed to load in the child. WIFEXITED fails the test if the
    // child was killed by a signal.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read("book.html"), original);
    // rfind(..., 0) tests for a ".jev-" prefix only, so any file name beginning with it fails.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().rfind(".jev-", 0), std::string::npos) << "no temporary file is left";
}

JEV_STORE_TEST_SUITE(StoredData);
