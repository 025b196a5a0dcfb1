#include "device/Log.h"
#include "device/QxDevice.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

void CrashWithLog(const std::string& logPath, int signal) {
    StartLog(logPath.c_str());
    StartErrorHandler();
    std::raise(signal);
}

class CrashHandlerTest : public ::testing::TestWithParam<int> {};

TEST_P(CrashHandlerTest, LogsTheSignalAndEndsWithIt) {
    torvane::test::TempProgramFolder folder;
    std::string logPath = (folder / "crash.txt").string();
    int signal = GetParam();
    EXPECT_EXIT(CrashWithLog(logPath, signal), ::testing::KilledBySignal(signal), "");
    std::string log = folder.read("crash.txt");
    EXPECT_NE(log.find("| CRASH HANDLER : Actived.\n"), std::string::npos);
    EXPECT_NE(log.find("| CRASH : CRASH AVOIDED BUT WAS HERE : error code : " +
                       std::to_string(signal) + "\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashHandlerTest, ::testing::Values(SIGSEGV, SIGFPE, SIGABRT));

TEST(CrashHandlerRemovalTest, RestoresThePreviousHandler) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    StartErrorHandler();
    struct sigaction during {};
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    EndErrorHandler();
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
