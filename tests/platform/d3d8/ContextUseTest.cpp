// A ContextUse that EGL refuses hands out no token, in a release build as in a debug one. The
// device's context is made current on one thread; EGL refuses it on any other while it is.
// GLContext is built into this test itself: the library does not export it.
#include "GLContext.h"
#include "LayerMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using d3d8gl::ContextUse;
using d3d8gl::GLContext;

std::vector<std::string> theLines;

void KeepLine(const char* line) {
    theLines.emplace_back(line);
}

// Runs a use of the context on a thread of its own, where the context cannot be current.
template <class Use> void OnAnotherThread(GLContext& gl, Use use) {
    std::thread([&] {
        const ContextUse context(gl, "Probe", false);
        use(context);
    }).join();
}

TEST(ContextUseDeathTest, ARefusedUseHandsOutNoTokenInAnyBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<GLContext> gl(GLContext::Create());
    if (!gl)
        GTEST_SKIP() << "no OpenGL context on this machine";
    d3d8gl::SetMessageSink(KeepLine);
    OnAnotherThread(*gl, [](const ContextUse& context) { EXPECT_FALSE(context); });
    ASSERT_EQ(theLines.size(), 1u);
    EXPECT_NE(theLines[0].find("D3D8 LAYER : Probe : refused"), std::string::npos) << theLines[0];
    d3d8gl::SetMessageSink(nullptr);
    EXPECT_DEATH(OnAnotherThread(*gl, [](const ContextUse& context) { context.In(); }),
                 "D3D8 LAYER : Probe : the context token was asked of a refused call");
    // On the thread where it is current the same use is not refused.
    const ContextUse here(*gl, "Probe", false);
    EXPECT_TRUE(here);
    here.In();
}

} // namespace
