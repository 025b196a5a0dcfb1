#include "world/ScriptRunner.h"

#include "resources/LibraryFixture.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string u32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

struct Constant {
    int32_t Cell;
    uint32_t Value;
};

std::string codeScript(const std::vector<int32_t>& words, const std::vector<Constant>& floats,
                       const std::vector<Constant>& integers, int32_t cells) {
    std::string s = "CODE" + u32(uint32_t(words.size())) + u32(uint32_t(floats.size())) +
                    u32(uint32_t(integers.size())) + u32(0) + u32(uint32_t(cells));
    for (int32_t w : words)
        s += u32(uint32_t(w));
    for (const auto* list : {&floats, &integers})
        for (const Constant& c : *list)
            s += u32(uint32_t(c.Cell)) + u32(c.Value) + u32(0);
    return s;
}

class ScriptRunner : public LibraryTest {
protected:
    void TearDown() override {
        qx::SetScriptStepBudget(0);
        LibraryTest::TearDown();
    }
    int32_t run(const std::string& bytes) {
        folder.write("script.cod", bytes);
        return LoadScript((folder / "script.cod").string().c_str());
    }
};

TEST_F(ScriptRunner, ArithmeticOnCells) {
    struct Case {
        int32_t opcode;
        uint32_t a, b, expected;
        bool single;
    };
    const Case cases[] = {
        {1, bits(2.5f), bits(1.25f), bits(3.75f), true},
        {2, 0x7FFFFFFF, 1, 0x80000000u, false}, // wraps at 32 bits
        {3, 0x10000, 0x10000, 0, false},
    };
    for (const Case& c : cases) {
        const std::vector<Constant> values = {{0, c.a}, {1, c.b}};
        ASSERT_EQ(run(codeScript({c.opcode, 0, 1, 2, -1, 6, 2, 3, -1}, c.single ? values : std::vector<Constant>{},
                                 c.single ? std::vector<Constant>{{2, 0}} : values, 4)),
                  1);
        EXPECT_TRUE(Logged("Flow 7 : contains " + std::to_string(int32_t(c.expected)))) << c.opcode;
    }
    EXPECT_TRUE(Logged("Flow 0, Command : 1"));
    EXPECT_TRUE(Logged("Flow 4, End Command"));
}

TEST_F(ScriptRunner, BadScriptsRunNothing) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"foreign magic", "EDOC" + codeScript({11, -1}, {}, {}, 1).substr(4)},
        {"word count past the end", codeScript({11, -1}, {}, {}, 1).replace(4, 4, u32(1000))},
        {"unknown opcode", codeScript({7, -1}, {}, {}, 1)},
        {"missing end word", codeScript({2, 0, 0, 0}, {}, {}, 1)},
        {"cell outside the table", codeScript({6, 0, 5, -1}, {}, {}, 2)},
        {"argument naming the cell the table ends at", codeScript({6, 0, 2, -1}, {}, {{0, 1}}, 2)},
        {"constant outside the table", codeScript({11, -1}, {}, {{9, 1}}, 2)},
        {"constant naming the cell the table ends at", codeScript({6, 0, 1, -1}, {}, {{2, 1}}, 2)},
        {"negative cell count", codeScript({11, -1}, {}, {}, -1)},
        {"negative cell count, no words", codeScript({}, {}, {}, -1)},
        {"jump outside the words", codeScript({50, 40, -1}, {}, {}, 1)},
        {"jump into a command", codeScript({50, 1, -1}, {}, {}, 1)},
        {"short header", "CODE"},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(run(bytes), 0) << what;
    }
    EXPECT_FALSE(Logged("Flow loading"));
    EXPECT_TRUE(Logged("SCRIPT : a constant names cell 2, outside the table of 2"));
    EXPECT_TRUE(Logged("SCRIPT : word 2 : there is no cell 2"));
    EXPECT_EQ(LoadScript((folder / "none.cod").string().c_str()), 0);
}

// Words name cells by index, so a script may use a few cells far apart in a large table.
TEST_F(ScriptRunner, SparseCellsLoadAndRun) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* result;
    };
    const Case cases[] = {
        {"cell 7 of 8 with two constants", codeScript({2, 0, 1, 7, -1}, {}, {{0, 5}, {1, 6}}, 8),
         "Flow 3 : contains 11"},
        {"cell 2^31 - 2 of 2^31 - 1", codeScript({6, 0, 0x7FFFFFFE, -1}, {}, {{0, 42}}, 0x7FFFFFFF),
         "Flow 2 : contains 42"},
        {"an unused cell after the named ones", codeScript({6, 0, 1, -1}, {}, {{0, 9}}, 3),
         "Flow 2 : contains 9"},
        // The table size is the script's own: nothing needs it to reach any named cell.
        {"cell 7 of 9 with two constants", codeScript({2, 0, 1, 7, -1}, {}, {{0, 5}, {1, 6}}, 9),
         "Flow 3 : contains 11"},
        {"9 words on cells 0 to 2 of 12",
         codeScript({2, 0, 1, 2, -1, 6, 2, 0, -1}, {}, {{0, 3}, {1, 4}}, 12),
         "Flow 7 : contains 7"},
        {"3 cells of 20", codeScript({3, 0, 1, 2, -1}, {}, {{0, 6}, {1, 7}}, 20),
         "Flow 3 : contains 42"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.bytes), 1) << c.what;
        EXPECT_TRUE(Logged(c.result)) << c.what;
    }
    EXPECT_TRUE(Logged("Flow 2, Argument change 0 pt 2147483646"));
}

// The header alone: a table of 2^31 - 1 cells that no word or constant names is an empty script.
TEST_F(ScriptRunner, BareHeaderWithTheLargestTableIsAnEmptyScript) {
    const std::string bytes = codeScript({}, {}, {}, 0x7FFFFFFF);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(run(bytes), 1);
    EXPECT_TRUE(Logged("Flow loading"));
    EXPECT_TRUE(Logged("Transform Flow into Machine data"));
    EXPECT_EQ(Log().find("Flow 0"), std::string::npos);
    EXPECT_EQ(Log().find("SCRIPT :"), std::string::npos);
}

TEST_F(ScriptRunner, EndlessLoopStopsAtTheBudget) {
    qx::SetScriptStepBudget(1000);
    EXPECT_EQ(run(codeScript({50, 0, -1}, {}, {}, 0)), 1);
    EXPECT_TRUE(Logged("stopped after 1000 commands"));
}

// Hides the display for one test, so the script window stays headless on any machine.
class WithoutDisplay {
public:
    WithoutDisplay() {
        if (const char* name = std::getenv("DISPLAY"))
            saved_ = name;
        unsetenv("DISPLAY");
    }
    ~WithoutDisplay() {
        if (!saved_.empty())
            setenv("DISPLAY", saved_.c_str(), 1);
    }

private:
    std::string saved_;
};

TEST_F(ScriptRunner, WindowClearAndPresentHeadless) {
    REQUIRE_DEVICE();
    WithoutDisplay headless;
    IDirect3DDevice8* before = qx::CurrentDevice();
    const ULONG held = before->AddRef();
    ASSERT_EQ(run(codeScript({10, 0, 1, -1, 11, -1, 12, -1}, {}, {{0, 320}, {1, 240}}, 2)), 1);
    IDirect3DDevice8* scripted = qx::CurrentDevice();
    ASSERT_NE(scripted, nullptr);
    EXPECT_NE(scripted, before);
    EXPECT_TRUE(Logged("the script's device replaces the library's device"));
    EXPECT_EQ(before->Release(), held - 2); // the library let go of the old device
    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(scripted->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 240u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(Logged("Flow " + std::to_string(i) + " : contains")) << i;
    EXPECT_TRUE(Logged("Flow 1 : contains 320"));
    EXPECT_EQ(qx::LastScriptWindowKind(), qx::ScriptWindowKind::Headless);
}

TEST_F(ScriptRunner, WindowOnTheDisplayWhenThereIsOne) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display (run under xvfb-run to test the script's own window)";
    REQUIRE_DEVICE();
    ASSERT_EQ(run(codeScript({10, 0, 1, -1, 11, -1, 12, -1, 12, -1}, {}, {{0, 320}, {1, 240}}, 2)),
              1);
    EXPECT_EQ(qx::LastScriptWindowKind(), qx::ScriptWindowKind::OnDisplay);
    EXPECT_NE(qx::CurrentDevice(), nullptr);
    EXPECT_FALSE(Logged("Error !!"));
}

} // namespace
