/*
 * Gives each database test an empty store: either an SQLite file path inside the test's folder, or
 * the URI of a newly created database on the PostgreSQL test cluster. The cluster's socket folder
 * is read from the file named socket in the folder given by JEV_TEST_POSTGRES. Every failure is
 * recorded as a test failure and answered with an empty string.
 */
#include "test_stores.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace jevtest {

namespace {

std::string clusterSocketFolder()
{
    const char* state = std::getenv("JEV_TEST_POSTGRES");
    if (state == nullptr) {
        ADD_FAILURE() << "JEV_TEST_POSTGRES is not set: run the tests through ctest, which starts the PostgreSQL "
                         "test cluster (tests/postgres/cluster.sh)";
        return {};
    }
    std::string folder;
    // Reads the first whitespace-delimited word; an absent or empty file leaves folder empty,
    // which the check below reports.
    std::ifstream(std::filesystem::path(state) / "socket") >> folder;
    if (folder.empty())
        ADD_FAILURE() << "no PostgreSQL test cluster was started in " << state;
    return folder;
}

std::string uriOf(const std::string& database, const std::string& socketFolder)
{
    return "postgresql://jev@/" + database + "?host=" + socketFolder;
}

}  // namespace

std::string freshPostgresDatabase()
{
    static std::atomic<int> made { 0 };
    const std::string folder = clusterSocketFolder();
    if (folder.empty())
        return {};
    // The process id plus a per-process counter keeps names apart across parallel test processes
    // and repeated calls, e.g. jevtest_4242_0 then jevtest_4242_1.
    const std::string name = "jevtest_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    std::unique_ptr<PGconn, void (*)(PGconn*)> admin(PQconnectdb(uriOf("postgres", folder).c_str()), PQfinish);
    if (PQstatus(admin.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "the PostgreSQL test cluster does not answer: " << PQerrorMessage(admin.get());
        return {};
    }
    PGresult* created = PQexec(admin.get(), ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(created) == PGRES_COMMAND_OK;
    PQclear(created);
    if (!ok) {
        ADD_FAILURE() << "cannot create a test database: " << PQerrorMessage(admin.get());
        return {};
    }
    return uriOf(name, folder);
}

std::string freshStore(StoreKind kind, const std::filesystem::path& folder)
{
    return kind == StoreKind::sqlite ? (folder / "site.sqlite").string() : freshPostgresDatabase();
}

}  // namespace jevtest
