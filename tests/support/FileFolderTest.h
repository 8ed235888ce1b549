// Test helper (GoogleTest): a test in a temporary folder of its own, and the reason of a file
// error message, which must name the path the way the system shows it.
#pragma once

#include "tests/support/TemporaryFolder.h"
#include "varnello/system/DisplayPath.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

class FileFolderTest : public testing::Test {
protected:
    std::string PathOf(std::string_view name) const { return dir_.PathOf(name); }
    TemporaryFolder dir_;
};

// What follows the quoted path in `error` ("cannot save \"<path>\": <reason>"); a failure is
// recorded when the path is not named or no reason follows.
inline std::string ReasonAfterPath(const std::string& error, const std::string& path) {
    const std::size_t at = error.find("\": ");
    EXPECT_NE(error.find(varnello::DisplayPath(path)), std::string::npos) << error;
    EXPECT_NE(at, std::string::npos) << error;
    return at == std::string::npos ? std::string() : error.substr(at + 3);
}
