#pragma once

// A fresh, empty home folder for one test: HOME points at it while the
// fixture lives (child processes inherit it), and it is removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

class TemporaryHome : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "dovrane-home-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
        if (const char* old = std::getenv("HOME")) {
            previousHome = old;
        }
        ::setenv("HOME", home.c_str(), 1);
    }

    void TearDown() override {
        ::setenv("HOME", previousHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    std::string preferences() const { return home + "/Library/Preferences"; }

    std::string home;
    std::string previousHome;
};
