// The main of every test program: GoogleTest's, run in a home folder of the
// process's own. Nothing a test writes under ~ (logs, saved settings,
// Finder's folders) reaches the real home, and tests running side by side
// (ctest runs each case as a process of its own) never meet in it. The
// folder goes when the tests pass and stays, named, when one fails.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // A test program a test started again as a peer of its own shares the
    // starter's folder, which the starter removes.
    if (const char* shared = std::getenv("DOVRANE_TEST_HOME"); shared && *shared) {
        ::setenv("HOME", shared, 1);
        return RUN_ALL_TESTS();
    }
    std::string home =
        (std::filesystem::temp_directory_path() / "dovrane-test-home-XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) {
        std::perror(("can't make a home folder for the tests in " + home).c_str());
        return 1;
    }
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("DOVRANE_TEST_HOME", home.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    if (status == 0) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    } else {
        std::cerr << "the tests' home folder is kept: " << home << "\n";
    }
    return status;
}
