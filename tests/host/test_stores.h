// The stores every database test runs against: an SQLite file beside the test's pages, and a
// database of its own on the PostgreSQL test cluster that the test command starts (the folder
// named by JEV_TEST_POSTGRES holds the name of the cluster's socket folder).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace jevtest {

enum class StoreKind { sqlite, postgres };

inline void PrintTo(StoreKind kind, std::ostream* out) { *out << (kind == StoreKind::sqlite ? "sqlite" : "postgres"); }

inline std::string storeKindName(const ::testing::TestParamInfo<StoreKind>& info)
{
    return info.param == StoreKind::sqlite ? "sqlite" : "postgres";
}

// A new, empty store for one test; the test fails (never skips) when the cluster is missing.
std::string freshStore(StoreKind kind, const std::filesystem::path& folder);

// The URI of a new, empty database on the test cluster, or "" after a failure of the test.
std::string freshPostgresDatabase();

}  // namespace jevtest

#define JEV_STORE_TEST_SUITE(suite)                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Stores, suite, ::testing::Values(jevtest::StoreKind::sqlite, jevtest::StoreKind::postgres), \
        jevtest::storeKindName)
