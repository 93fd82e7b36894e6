/*
 * Runs the site database against each store kind, both through a host that renders pages and
 * through the database service called directly with selectors. Site variables must survive a new
 * host, and a variables database of the wrong layout must be reported. Search text must parse into
 * plain conditions only, and concurrent renders must lose no write. A closed handle must be
 * refused, and a preference changed by another process must apply to the very next render.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "database_service.h"
#include "jevhost.h"
#include "support/temporary_folder.h"
#include "test_stores.h"
#include "search_expression.h"

namespace fs = std::filesystem;

namespace {

// SetUp asks for a store of the parameter's kind under root and keeps its location for newHost and
// for the tests that open the service themselves.
class SiteDatabase : public ::testing::TestWithParam<jevtest::StoreKind> {
protected:
    void SetUp() override
    {
        location = jevtest::freshStore(GetParam(), root);
    }

    // A fresh host on the site's database, as one run of the program would be.
    std::unique_ptr<jevhost::Host> newHost()
    {
        auto host = std::make_unique<jevhost::Host>();
        std::string error;
        EXPECT_TRUE(host->load(JEV_MODULE_PATH, error)) << error;
        EXPECT_TRUE(host->openDatabase(location, error)) << error;
        // Every logged line is kept in order, so tests can check the last message or scan all of
        // them.
        host->onLog = [this](const jevhost::LogLine& line) { log.push_back(line.text); };
        return host;
    }

    std::string render(jevhost::Host& host, const std::string& page)
    {
        std::string error;
        jevhost::RequestOptions options;
        // Only the site folder is set, because the page text is passed in directly and no page
        // file is needed.
        options.site = root;
        auto request = jevhost::buildRequest(options, error);
        return host.renderPage(*request, page, jevhost::RenderOptions {}).body;
    }

    const jevtest::TemporaryFolder folder { "jevhost-db" };
    const fs::path root = folder.path();
    std::string location;
    std::vector<std::string> log;
};

uint32_t call(jevhost::DatabaseService& service, uint32_t selector, uint32_t* handle, const std::string& text = "",
    uint32_t* extra = nullptr)
{
    // The service takes a writable buffer and its size, so the text is copied. size also counts
    // the 0 byte that std::string keeps after its data, so "Name" gives 5.
    std::string copy = text;
    uint32_t size = uint32_t(copy.size() + 1);
    return service.call(selector, handle, reinterpret_cast<uint8_t*>(copy.data()), &size, nullptr, nullptr, extra);
}

}  // namespace

TEST_P(SiteDatabase, SiteVariablesOutliveTheRun)
{
    {
        // The first host is gone before the second is made, so the values read below come from the
        // store and not from memory.
        auto host = newHost();
        EXPECT_EQ(render(*host, "<jevSet name=\"it's\" scope=\"site\">first</jevSet><jevSet name=b scope=SITE> 2 </jevSet>"), "");
        EXPECT_EQ(render(*host, "<jevSet name=\"it's\" scope=\"site\">second</jevSet>"), "");
    }
    auto host = newHost();
    EXPECT_EQ(render(*host, "<jevGet name=\"it's\" scope=\"site\">"), "second");
    // The \t escape of the delimiter gives a tab. Each entry is name, colon, value, and the second
    // set of it's replaced its value without adding an entry.
    EXPECT_EQ(render(*host, "<jevGet scope=site mode=returnAll delimiter=\"\\t\">"), "it's: second\tb: 2");
    EXPECT_EQ(render(*host, "<jevGet scope=site mode=returnAllValues>"), "second,2");
    EXPECT_EQ(render(*host, "<jevGet name=none scope=site defaultValue=dflt>"), "dflt");
    EXPECT_EQ(render(*host, "<jevGet name=b scope=sight defaultValue=page>"), "page") << "a misspelt scope is the page";
}

TEST_P(SiteDatabase, ThreeFieldsGiveTheLayoutReport)
{
    {
        jevhost::DatabaseService service;
        std::string error;
        ASSERT_TRUE(service.open(location, error)) << error;
        uint32_t handle = 0;
        uint32_t mode = 3;
        // The variables database is created by hand before any host runs, with the three fields
        // below, so the host finds a layout it was not given.
        ASSERT_EQ(call(service, selector::kDatabaseOpen, &handle, "__JEVDB__Variables__", &mode), 0u);
        for (const char* field : { "Name", "Value", "Extra" }) {
            uint32_t descriptor = 0x00070000;
            ASSERT_EQ(call(service, selector::kFieldAdd, &handle, field, &descriptor), 0u);
        }
        ASSERT_EQ(call(service, selector::kDatabaseClose, &handle), 0u);
    }
    auto host = newHost();
    EXPECT_EQ(render(*host, "<jevGet name=x scope=site defaultValue=fallback>"), "fallback");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "The \"__JEVDB__Variables__\" database is not the proper database layout for jevGet use. "
                          "Delete the \"__JEVDB__Variables__\" database and jevGet will recreate it automatically.");
}

TEST_P(SiteDatabase, SearchTextNeverBecomesSql)
{
    // Accepted texts are empty or blank text, a Name = 'quoted' condition with doubled quotes
    // inside it, and an ORDER BY of a field, either alone or after a condition. Each refused case
    // adds OR, a semicolon, an unquoted or unterminated value, LIKE, or a condition with no field
    // name.
    const struct { const char* text; bool accepted; } cases[] = {
        { "", true }, { "  ", true }, { "Name = 'x'", true }, { "Name='it''s'", true }, { "ORDER BY Name", true },
        { "order by Value", true }, { "Name = 'x' ORDER BY Value", true },
        { "Name = 'x' OR 1=1", false }, { "Name = 'x'; DROP TABLE jev_fields", false }, { "Name = x", false },
        { "Name = 'x", false }, { "1=1", false }, { "ORDER BY Name; DELETE", false }, { "Name LIKE '%'", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jevhost::parseSearchExpression(c.text).has_value(), c.accepted);
    }

    auto host = newHost();
    render(*host, "<jevSet name=keep scope=site>safe</jevSet>");
    jevhost::DatabaseService service;
    std::string error;
    ASSERT_TRUE(service.open(location, error));
    uint32_t handle = 0;
    uint32_t mode = 2;
    ASSERT_EQ(call(service, selector::kDatabaseOpen, &handle, "__JEVDB__Variables__", &mode), 0u);
    // The statement after the semicolon makes the whole search fail, so nothing runs.
    EXPECT_NE(call(service, selector::kSearchExecute, &handle, "Name = 'x'; DROP TABLE \"db:__JEVDB__Variables__\""), 0u);
    EXPECT_NE(call(service, selector::kSearchExecute, &handle, "Missing = 'x'"), 0u) << "unknown fields are refused";
    // The doubled quotes keep the whole text one literal value for Name. No record has that name,
    // so the count below is 0.
    ASSERT_EQ(call(service, selector::kSearchExecute, &handle, "Name = 'x'' OR ''1''=''1'"), 0u);
    // Starting at 99 makes a call that leaves count untouched fail the check.
    uint32_t count = 99;
    call(service, selector::kRecordCount, &handle, "", &count);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(call(service, selector::kDatabaseClose, &handle), 0u);
    // The variable set before still reads back, so none of the searches changed the table.
    EXPECT_EQ(render(*host, "<jevGet name=keep scope=site>"), "safe");
}

TEST_P(SiteDatabase, ConcurrentSetsAndGetsLoseNothing)
{
    auto host = newHost();
    render(*host, "<jevSet name=warmup scope=site>x</jevSet>");
    constexpr int kThreads = 8;
    constexpr int kPairs = 1000;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPairs; ++i) {
                // Names carry the thread number, so no two threads share a name. i % 50 gives each
                // thread 50 names, and each name is set 20 times.
                const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i % 50);
                const std::string value = std::to_string(i);
                // The set and the get happen in one render. A get that returns another value, or
                // none, counts as a mismatch.
                const std::string out = render(*host, "<jevSet name=" + name + " scope=site>" + value
                    + "</jevSet><jevGet name=" + name + " scope=site>");
                mismatches[t] += out != value;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Contention must not show up as a failure to open the store in any logged line.
    for (const std::string& line : log)
        EXPECT_EQ(line.find("unable to open"), std::string::npos) << line;
    // v3_7 was last set by thread 3 at i = 957, the largest i below 1000 with i % 50 == 7.
    EXPECT_EQ(render(*host, "<jevGet name=v3_7 scope=site>"), "957");
    const std::string names = render(*host, "<jevGet scope=site mode=returnAllNames>");
    // 8 threads × 50 names plus warmup make 401 names, joined by 400 commas. A second record for
    // any name would add a comma.
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), kThreads * 50) << "one record per name";
}

JEV_STORE_TEST_SUITE(SiteDatabase);

TEST_P(SiteDatabase, AHandleClosedWhileInUseIsNeverUsedAfterItsEnd)
{
    jevhost::DatabaseService service;
    std::string error;
    ASSERT_TRUE(service.open(location, error)) << error;
    for (int round = 0; round < 50; ++round) {
        uint32_t handle = 0;
        uint32_t mode = 2;
        // Each of the 50 rounds opens a new handle and closes it while another thread searches on
        // it, which gives the race many chances to land.
        ASSERT_EQ(call(service, selector::kDatabaseOpen, &handle, "Races", &mode), 0u);
        uint32_t descriptor = 0x00070000;
        call(service, selector::kFieldAdd, &handle, "Name", &descriptor);
        std::atomic<bool> closed { false };
        std::thread user([&] {
            // Answers turn into refusals once the handle is gone; nothing runs on a closed one.
            while (!closed)
                call(service, selector::kSearchExecute, &handle, "ORDER BY Name");
        });
        // The user thread keeps calling with the same handle variable through the close and after
        // it.
        EXPECT_EQ(call(service, selector::kDatabaseClose, &handle), 0u);
        closed = true;
        user.join();
        // Once closed, the handle is refused.
        EXPECT_NE(call(service, selector::kSearchExecute, &handle, ""), 0u);
    }
}

TEST_P(SiteDatabase, APreferenceChangedByAnotherProcessAppliesAtOnce)
{
    auto host = newHost();
    const std::string page = "[<jevDate value=20021225134501>]";
    EXPECT_EQ(render(*host, page), "[Wednesday, December 25, 2002]");
    const auto setInAnotherProcess = [this](const std::string& value) {
        // The child opens the same store with a host of its own, with no module loaded, and
        // changes only the jevDate preference. _exit ends the child without running the exit
        // handlers it inherited from the test process.
        const pid_t child = fork();
        if (child == 0) {
            jevhost::Host other;
            std::string error;
            if (!other.openDatabase(location, error))
                _exit(2);
            other.state().setPreference("jevDate", value);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // Exit code 2 means the child could not open the store.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    setInAnotherProcess("no");
    EXPECT_EQ(render(*host, page), "[]") << "the copy in memory noticed the change";
    // A second render checks that the change stays in force, not only for the first render after
    // it.
    EXPECT_EQ(render(*host, page), "[]");
    setInAnotherProcess("yes");
    EXPECT_EQ(render(*host, page), "[Wednesday, December 25, 2002]");
}
