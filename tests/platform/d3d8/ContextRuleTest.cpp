// Every GL call of the layer runs with one of the device's contexts current. The helpers that
// make GL calls, the ARB program entry points among them, take an InContext, which only a
// ContextUse known not refused hands out, so calling one without it does not compile; this reads
// the layer's sources for a GL call the compiler cannot see: one in a function that neither takes
// the token nor holds a ContextUse that was checked, in a scope still open, before the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadLayerSource(const std::string& name) {
    std::ifstream file(std::filesystem::path(TORVANE_SOURCE_DIR) / "platform" / "d3d8" / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Comments, strings and characters left out, so that their braces and calls count for nothing.
std::vector<std::string> CodeLines(const std::string& source) {
    static const std::regex comment("//.*");
    static const std::regex literal(R"("(\\.|[^"\\])*"|'(\\.|[^'\\])*')");
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(std::regex_replace(line, literal, "\"\""), comment, ""));
    return lines;
}

// What the walk through one function meets, in the order of the text.
enum class Event { Open, Close, End, GLCall, TokenTaken, Declared, CheckedIf, RefusedIf };

struct Found {
    size_t at;
    Event event;
    std::string name; // of the ContextUse, where the event names one
};

std::vector<Found> EventsOf(const std::string& line) {
    static const std::regex glCall(R"((^|[^\w.>:])(gl[A-Z]\w*|ArbPrograms)\s*\()");
    static const std::regex token(R"((\w+)\s*(\.|->)\s*In\s*\(\s*\))");
    static const std::regex declared(R"(ContextUse\s*>?\s+(\w+)\s*[=;({])");
    static const std::regex checkedIf(R"(\bif\s*\(\s*(?:const\s+ContextUse\s+)?(\w+)\s*[)=])");
    static const std::regex refusedIf(R"(\bif\s*\(\s*!\s*\*?\s*(\w+)\s*\))");
    std::vector<Found> found;
    auto each = [&](const std::regex& pattern, Event event, int group) {
        for (auto m = std::sregex_iterator(line.begin(), line.end(), pattern);
             m != std::sregex_iterator(); ++m)
            found.push_back({size_t(m->position(group)), event, group ? (*m)[group].str() : ""});
    };
    each(glCall, Event::GLCall, 2);
    each(token, Event::TokenTaken, 1);
    each(declared, Event::Declared, 1);
    each(checkedIf, Event::CheckedIf, 1);
    each(refusedIf, Event::RefusedIf, 1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '{')
            found.push_back({i, Event::Open, ""});
        else if (line[i] == '}')
            found.push_back({i, Event::Close, ""});
        else if (line[i] == ';')
            found.push_back({i, Event::End, ""});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.at < b.at; });
    return found;
}

// The uses of one function: which names are ContextUses, and where each was found not refused.
// A use checked by `if (!use) ... exit` is good from the end of that statement to the end of the
// scope the check stands in; one declared or tested in `if (use)` is good inside that statement.
class UsesInScope {
public:
    void Open() {
        ++depth_;
        for (Guard& guard : guards_)
            if (guard.awaitsBlock && guard.depth == depth_ - 1) {
                guard.awaitsBlock = false;
                guard.depth = depth_;
            }
        for (Pending& check : refusedChecks_)
            if (check.depth == depth_ - 1 && !check.braced)
                check.braced = true;
    }
    void Close() {
        --depth_;
        std::erase_if(guards_, [&](const Guard& g) { return !g.awaitsBlock && g.depth > depth_; });
        std::erase_if(declared_, [&](const auto& d) { return d.second > depth_; });
        ActivateRefusedChecks(true);
    }
    void End() {
        std::erase_if(guards_, [&](const Guard& g) { return g.awaitsBlock && g.depth == depth_; });
        ActivateRefusedChecks(false);
    }
    void Declared(const std::string& name) { declared_[name] = depth_; }
    void CheckedIf(const std::string& name) {
        if (declared_.count(name))
            guards_.push_back({name, depth_, true});
    }
    void RefusedIf(const std::string& name) {
        if (declared_.count(name))
            refusedChecks_.push_back({name, depth_, false});
    }
    bool Good(const std::string& name = "") const {
        for (const Guard& guard : guards_)
            if (name.empty() || guard.name == name)
                return true;
        return false;
    }

private:
    struct Guard {
        std::string name;
        int depth;
        bool awaitsBlock; // good inside the statement's block, which has not opened yet
    };
    struct Pending {
        std::string name;
        int depth;
        bool braced; // the refused branch is a block
    };
    // A refused branch ends with a statement at the check's depth, or its block's close.
    void ActivateRefusedChecks(bool closed) {
        std::erase_if(refusedChecks_, [&](const Pending& check) {
            if (check.depth != depth_ || check.braced != closed)
                return check.depth > depth_;
            guards_.push_back({check.name, depth_, false});
            return true;
        });
    }

    int depth_ = 0;
    std::map<std::string, int> declared_;
    std::vector<Guard> guards_;
    std::vector<Pending> refusedChecks_;
};

// The functions, by their first line, that make a GL call (an ARB program call too) or take a
// use's token where neither an InContext parameter nor a use found not refused covers it.
// Functions start at column 0, as the layer's formatting puts them.
std::vector<std::string> UnguardedGLCalls(const std::string& source) {
    const std::vector<std::string> lines = CodeLines(source);
    std::vector<std::string> unguarded;
    std::string first, signature;
    bool inBody = false, takesToken = false;
    UsesInScope uses;
    for (const std::string& line : lines) {
        if (!line.empty() &&
            (std::isalpha(static_cast<unsigned char>(line[0])) || line[0] == '_')) {
            first = line;
            signature.clear();
            inBody = takesToken = false;
            uses = UsesInScope();
        }
        for (const Found& f : EventsOf(line)) {
            if (!inBody && f.event != Event::Open)
                continue;
            switch (f.event) {
            case Event::Open:
                if (!inBody) {
                    signature += line.substr(0, f.at);
                    takesToken = signature.find("InContext") != std::string::npos;
                    inBody = true;
                }
                uses.Open();
                break;
            case Event::Close:
                uses.Close();
                break;
            case Event::End:
                uses.End();
                break;
            case Event::Declared:
                uses.Declared(f.name);
                break;
            case Event::CheckedIf:
                uses.CheckedIf(f.name);
                break;
            case Event::RefusedIf:
                uses.RefusedIf(f.name);
                break;
            case Event::GLCall:
            case Event::TokenTaken:
                if (!takesToken && !uses.Good(f.event == Event::TokenTaken ? f.name : "") &&
                    (unguarded.empty() || unguarded.back() != first))
                    unguarded.push_back(first);
                break;
            }
        }
        if (!inBody)
            signature += line + "\n";
    }
    return unguarded;
}

TEST(ContextRule, TheCheckFindsAGLCallWithoutTokenOrContextUse) {
    const std::string source = "void Guarded(const InContext&, GLuint t) {\n"
                               "    glBindTexture(GL_TEXTURE_2D, t);\n"
                               "}\n"
                               "\n"
                               "HRESULT Device::Clear() {\n"
                               "    const ContextUse context = UseContext(\"Clear\");\n"
                               "    if (!context)\n"
                               "        return D3DERR_NOTAVAILABLE;\n"
                               "    glClear(GL_COLOR_BUFFER_BIT); // glFlush() in a comment\n"
                               "    return D3D_OK;\n"
                               "}\n"
                               "\n"
                               "void Unguarded(GLuint t) {\n"
                               "    // glFinish() in a comment is no call\n"
                               "    glDeleteTextures(1, &t);\n"
                               "}\n";
    EXPECT_EQ(UnguardedGLCalls(source), std::vector<std::string>{"void Unguarded(GLuint t) {"});
}

// Each shape of a GL call out of place, put into a copy of a layer source, is found in the
// function it was put into (the layer's sources as they stand pass: the test below).
TEST(ContextRule, EachMisplacedGLCallInACopyOfTheLayerIsFound) {
    struct Shape {
        const char* what;
        const char* file;
        const char* anchor; // the text is put in right after it
        const char* text;
        const char* function; // where it is found
    };
    const Shape shapes[] = {
        {"an ARB program call in a function without token or use", "CDevice8Shaders.cpp",
         "    if (recording_) {\n        recording_->values.vertexShader = handle;\n",
         "        ArbPrograms().bind(GL_VERTEX_PROGRAM_ARB, 0);\n",
         "HRESULT CDevice8::SetVertexShader(DWORD handle) {"},
        {"an ARB program call before the use is checked", "CDevice8Shaders.cpp",
         "    const ContextUse context = UseContext(\"DeleteVertexShader\");\n",
         "    ArbPrograms(context.In()).del(1, &shader->second.program);\n",
         "HRESULT CDevice8::DeleteVertexShader(DWORD handle) {"},
        {"a GL call after the use's scope has closed", "CDevice8Targets.cpp",
         "            return D3DERR_NOTAVAILABLE;\n    }\n", "    glFlush();\n",
         "HRESULT CDevice8::EndScene() {"},
        {"a GL call after the use's scope has closed, the function's own going on", "CDevice8.cpp",
         "            glDeleteSamplers(glTextureUnits_, samplers_);\n        }\n    }\n",
         "    glFinish();\n", "CDevice8::~CDevice8() {"},
        {"a GL call before the use is checked", "CDevice8Targets.cpp",
         "    const ContextUse context = UseContext(\"Clear\");\n",
         "    glDisable(GL_SCISSOR_TEST);\n",
         "HRESULT CDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, "
         "float z,"},
        {"the token handed to a helper before the use is checked", "CDevice8Targets.cpp",
         "    const ContextUse context = UseContext(\"Clear\");\n",
         "    BindDrawTarget(context.In());\n",
         "HRESULT CDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, "
         "float z,"},
        {"a GL call in the branch taken when the use is refused", "CBuffer8.cpp",
         "    if (!context) {\n", "        glFlush();\n", "HRESULT BufferStore::Unlock() {"},
        {"a GL call after the block of an if that holds the use", "CTexture8.cpp",
         "        glDeleteTextures(1, &glTexture_);\n    }\n", "    glFlush();\n",
         "TextureLevels::~TextureLevels() {"},
        {"a GL call after the block of an if that checked the use, in the use's scope",
         "CDevice8.cpp", "            glDeleteSamplers(glTextureUnits_, samplers_);\n        }\n",
         "        glFinish();\n", "CDevice8::~CDevice8() {"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::string copy = ReadLayerSource(shape.file);
        ASSERT_TRUE(UnguardedGLCalls(copy).empty());
        const size_t at = copy.find(shape.anchor);
        ASSERT_NE(at, std::string::npos) << shape.file << " no longer holds the place to put it";
        copy.insert(at + std::strlen(shape.anchor), shape.text);
        EXPECT_EQ(UnguardedGLCalls(copy), std::vector<std::string>{shape.function});
    }
}

// GLContext's own code makes the contexts current and is left out.
TEST(ContextRule, EveryGLCallOfTheLayerHasTheTokenOrAContextUse) {
    const std::filesystem::path layer =
        std::filesystem::path(TORVANE_SOURCE_DIR) / "platform" / "d3d8";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(layer)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if ((extension != ".cpp" && extension != ".h") || name.rfind("GLContext", 0) == 0)
            continue;
        ++files;
        for (const std::string& function : UnguardedGLCalls(ReadLayerSource(name)))
            ADD_FAILURE() << name << ": " << function;
    }
    EXPECT_GT(files, 10) << "the layer's sources were not found in " << layer;
}

} // namespace
