#pragma once

// Real users' files that importers and parsers must survive. They live
// outside the repository, in testdata/real-world of the shared folder: the
// build's DOVRANE_SHARED_DIR (../shared beside the checkout), unless
// $DOVRANE_SHARED_DIR names another. A clone on its own skips the tests that
// read them, naming the folder; with $DOVRANE_REQUIRE_SHARED_DATA set (as CI
// sets it) its absence fails them instead, so that they never skip unseen.
//
//   TEST(Importer, ReadsRealFiles) {
//       DOVRANE_REAL_WORLD_FOLDER(folder, "karabiner");
//       for (const auto& entry : std::filesystem::directory_iterator(folder)) ...

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string_view>

namespace dovrane::testdata {

/// testdata/real-world/<name> of the shared folder, whether it exists or not.
inline std::filesystem::path realWorldFolder(std::string_view name) {
    const char* shared = std::getenv("DOVRANE_SHARED_DIR");
    const std::filesystem::path root = shared && *shared ? shared : DOVRANE_SHARED_DIR;
    return root / "testdata/real-world" / name;
}

inline bool realWorldRequired() {
    const char* required = std::getenv("DOVRANE_REQUIRE_SHARED_DATA");
    return required && *required && std::string_view(required) != "0";
}

} // namespace dovrane::testdata

/// Declares `var`, the real-world folder `name`; when it is absent, skips the
/// test (or fails it where the data is required) with one line naming it.
#define DOVRANE_REAL_WORLD_FOLDER(var, name)                                                       \
    const std::filesystem::path var = ::dovrane::testdata::realWorldFolder(name);                  \
    if (!std::filesystem::is_directory(var)) {                                                     \
        if (::dovrane::testdata::realWorldRequired())                                              \
            FAIL() << "no real users' files in " << var.string();                                  \
        GTEST_SKIP() << "no real users' files in " << var.string()                                 \
                     << " (set DOVRANE_SHARED_DIR to the folder holding testdata)";                \
    }
