// Every GL call of the layer runs with one of the device's contexts current. The helpers that
// make GL calls take an InContext, which only a ContextUse hands out, so calling one outside a
// ContextUse does not compile; this reads the layer's sources for a function that makes a GL
// call with neither the token nor a ContextUse of its own, which the compiler cannot see.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The functions, by their first line, that make a GL call with neither an InContext parameter
// nor a ContextUse in their body up to the call. Functions start at column 0, as the layer's
// formatting puts them; comments are left out.
std::vector<std::string> UnguardedGLCalls(const std::string& source) {
    static const std::regex glCall(R"((^|[^\w.>:])gl[A-Z]\w*\s*\()");
    static const std::regex comment("//.*");
    std::vector<std::string> lines;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);)
        lines.push_back(std::regex_replace(line, comment, ""));
    std::vector<std::string> unguarded;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_search(lines[i], glCall))
            continue;
        size_t start = i;
        while (start > 0 && !(std::isalpha(static_cast<unsigned char>(lines[start][0])) ||
                              lines[start][0] == '_'))
            --start;
        std::string upToCall;
        for (size_t j = start; j <= i; ++j)
            upToCall += lines[j] + "\n";
        const std::string signature = upToCall.substr(0, upToCall.find('{'));
        const bool guarded = signature.find("InContext") != std::string::npos ||
                             upToCall.find("ContextUse") != std::string::npos ||
                             upToCall.find("UseContext(") != std::string::npos;
        if (!guarded && (unguarded.empty() || unguarded.back() != lines[start]))
            unguarded.push_back(lines[start]);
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
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        ++files;
        for (const std::string& function : UnguardedGLCalls(text.str()))
            ADD_FAILURE() << name << ": " << function;
    }
    EXPECT_GT(files, 10) << "the layer's sources were not found in " << layer;
}

} // namespace
