// The generated vicline_version.h: its numbers (whole numbers, which C's #if
// can compare) and its string must say the same version, and it must be the
// one the programs print for --version and the library gives.
#include <gtest/gtest.h>

#include <string>

#include "vicline.h"
#include "vicline_version.h"

namespace {

TEST(VersionHeader, StringIsTheThreeNumbersJoinedByDots) {
    const std::string joined = std::to_string(VICLINE_VERSION_MAJOR) + "." + std::to_string(VICLINE_VERSION_MINOR) +
                               "." + std::to_string(VICLINE_VERSION_PATCH);
    EXPECT_EQ(joined, VICLINE_VERSION_STRING);
}

TEST(VersionHeader, IsTheVersionTheProgramsPrint) { EXPECT_STREQ(VICLINE_VERSION_STRING, VICLINE_VERSION); }

TEST(VersionHeader, IsTheVersionTheLibraryGives) { EXPECT_STREQ(vicline_version(), VICLINE_VERSION_STRING); }

}  // namespace
