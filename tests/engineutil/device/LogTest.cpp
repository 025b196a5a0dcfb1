#include "device/Log.h"
#include "device/Clock.h"
#include "device/Paths.h"
#include "device/QxDevice.h"

#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::tm FixedTime() {
    std::tm time{};
    time.tm_year = 2004 - 1900;
    time.tm_mon = 2; // March
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    return time;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qx::TheLog = qx::LogState{};
        qx::SetWallClock(FixedTime);
        logPath = (folder / "log.txt").string();
    }
    void TearDown() override {
        qx::SetWallClock(nullptr);
        qx::TheLog = qx::LogState{};
    }
    std::string Log() const { return folder.read("log.txt"); }

    torvane::test::TempProgramFolder folder;
    std::string logPath;
};

TEST_F(LogTest, BannerAndLinesAreWrittenByteForByte) {
    ASSERT_EQ(StartLog(logPath.c_str()), 1);
    EXPECT_EQ(AddLog("MATERIAL FACTORY : %s", "All materials unloaded."), 1);
    const std::string stamp = "03-05-2004 14:07:09 | ";
    EXPECT_EQ(Log(), stamp + "########################\n" +               //
                         stamp + "# QXUTIL62 initialized #\n" +           //
                         stamp + "########################\n" +           //
                         stamp + "QXUTIL62 : Version 6 Revision 100 \n" + //
                         stamp + "QXUTIL62 File Path " + qx::LibraryFilePath() + "\n" + stamp +
                         "MATERIAL FACTORY : All materials unloaded.\n");
}

TEST_F(LogTest, AppendsAndStartsAgainAfterEndWithANewBanner) {
    folder.write("log.txt", "old line\n");
    EXPECT_EQ(AddLog("before the start"), 1);
    ASSERT_EQ(StartLog(logPath.c_str()), 1);
    EndLog();
    EXPECT_EQ(AddLog("after the end"), 1);
    ASSERT_EQ(StartLog(logPath.c_str()), 1);

    std::string log = Log();
    EXPECT_EQ(log.rfind("old line\n", 0), 0u);
    EXPECT_EQ(log.find("before the start"), std::string::npos);
    EXPECT_EQ(log.find("after the end"), std::string::npos);
    auto first = log.find("# QXUTIL62 initialized #");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("# QXUTIL62 initialized #", first + 1), std::string::npos);
}

TEST_F(LogTest, RefusesWhenSwitchedOffOrEmpty) {
    ASSERT_EQ(StartLog(logPath.c_str()), 1);
    EXPECT_EQ(AddLog("%s", "x"), 1);
    const char* empty = "";
    EXPECT_EQ(AddLog(empty), 0);
    DebugManager_Enable(0, 0);
    EXPECT_EQ(AddLog("switched off"), 0);
    EXPECT_EQ(StartLog(logPath.c_str()), 0);
    EXPECT_EQ(Log().find("switched off"), std::string::npos);
}

TEST_F(LogTest, LongMessageIsCutTo511CharactersWithItsLineEnd) {
    ASSERT_EQ(StartLog(logPath.c_str()), 1);
    folder.write("log.txt", "");
    AddLog("%s", std::string(600, 'x').c_str());
    std::string log = Log();
    ASSERT_EQ(log.size(), 511u);
    EXPECT_EQ(log.back(), '\n');
    EXPECT_EQ(log.substr(22, 10), std::string(10, 'x'));
}

TEST_F(LogTest, NullPathLogsToTheWorkingFolder) {
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    ASSERT_EQ(StartLog(nullptr), 1);
    std::filesystem::current_path(previous);
    std::string log = folder.read("qx3d_debug.txt");
    EXPECT_NE(log.find("| QXUTIL62 : Version 6 Revision 100 \n"), std::string::npos);
}

TEST_F(LogTest, DebuggerOutputGetsTheSameLine) {
    DebugManager_Enable(0, 1);
    qx::TheLog.LogStarted = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AddLog("VIEWPORT MANAGER : %d", 7), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "03-05-2004 14:07:09 | VIEWPORT MANAGER : 7\n");
    EXPECT_FALSE(folder.exists("log.txt"));
}

// A tally names the first three problems, each cut to its last 64 characters, and marks the
// rest.
TEST(ProblemTally, NamesTheFirstThreeAndCountsAll) {
    const std::string longName = std::string(36, 'x') + std::string(64, 'y');
    const struct {
        std::vector<std::string> Noted;
        std::string Names;
    } cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b", "c"}, "a, b, c"},
        {{"a", "b", "c", "d", "e"}, "a, b, c, ..."},
        {{longName, "b"}, "..." + std::string(64, 'y') + ", b"},
    };
    for (const auto& c : cases) {
        qx::ProblemTally tally;
        for (const std::string& name : c.Noted)
            tally.Note(name.c_str());
        EXPECT_EQ(tally.Count(), int32_t(c.Noted.size()));
        EXPECT_EQ(tally.Names(), c.Names);
    }
}

// One problem gets its line exactly, as callers match it; more add their count and first names.
TEST_F(LogTest, ATallyTellsOneProblemByItsOwnLineAndMoreWithTheirCount) {
    ASSERT_EQ(StartLog(logPath.c_str()), 1);
    const struct {
        std::vector<std::string> Noted;
        std::string Line;
    } cases[] = {
        {{}, ""},
        {{"tex0"}, "03-05-2004 14:07:09 | T : Couldn't load tex0 (code 7)\n"},
        {{"tex0", "tex1", "tex2", "tex3"},
         "03-05-2004 14:07:09 | T : Couldn't load tex0 (code 7) (4 in all: tex0, tex1, tex2, "
         "...)\n"},
    };
    for (const auto& c : cases) {
        const size_t before = Log().size();
        qx::ProblemTally tally;
        int32_t code = 7;
        for (const std::string& name : c.Noted)
            tally.Note(name.c_str(), code++);
        tally.Tell("T : Couldn't load %s (code %d)", tally.First(), tally.FirstCode());
        EXPECT_EQ(Log().substr(before), c.Line);
    }
}

} // namespace
