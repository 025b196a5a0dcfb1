#include "Application.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

// ctest's discovery lists the tests at build time, where no runtime folder is set: Qt would
// warn and make one in /tmp. A list needs no application.
bool onlyListsTests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--gtest_list_tests")
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen"
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    std::optional<torvane::forms::Application> app;
    if (!onlyListsTests(argc, argv))
        app.emplace(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
