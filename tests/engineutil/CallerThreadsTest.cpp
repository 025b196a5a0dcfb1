// What the engine core's own threads and callbacks meet at the library's edge: a thread
// cancelled inside an export (pthread_cancel) unwinds through it as through any other code and
// ends cancelled, the process living on; an exception the engine core's callback throws stops
// the export that called it with one line and the export's failure value.
#include "D3D8.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include "QxLibrary.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using torvane::test::QxLibrary;
using EngineCallback = void (*)(int32_t message, int32_t id, float value, void* pointer);

timespec SecondsFromNow(int seconds) {
    timespec at{};
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += seconds;
    return at;
}

bool WaitFor(sem_t& event) {
    const timespec deadline = SecondsFromNow(20);
    while (sem_timedwait(&event, &deadline) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// A thread of the engine core's, which the probe cancels.
class CallerThread {
public:
    explicit CallerThread(std::function<void()> body) : body_(std::move(body)) {
        pthread_create(&thread_, nullptr, &Run, this);
    }
    void Cancel() { pthread_cancel(thread_); }
    // True when the cancellation ended the thread; release lets one it never reached finish.
    bool EndedCancelled(const std::function<void()>& release) {
        void* result = nullptr;
        const timespec deadline = SecondsFromNow(20);
        if (pthread_timedjoin_np(thread_, &result, &deadline) != 0) {
            release();
            pthread_join(thread_, &result);
        }
        return result == PTHREAD_CANCELED;
    }

private:
    static void* Run(void* self) {
        static_cast<CallerThread*>(self)->body_();
        return nullptr;
    }
    std::function<void()> body_;
    pthread_t thread_{};
};

// The map the text-map loader reads, and the export that loads it.
struct TextMap {
    torvane::test::TempProgramFolder folder;
    std::string map = (folder / "map.proc").string();
    std::string directory = folder.path().string();

    int32_t Load(const QxLibrary& library) const {
        return library.Get<int32_t(const char*, const char*)>("D3_Load")(map.c_str(),
                                                                         directory.c_str());
    }
    void WriteSeed() const {
        std::ifstream seed(std::filesystem::path(TORVANE_SOURCE_DIR) /
                           "tests/data/textmap/seed.proc");
        folder.write("map.proc", std::string((std::istreambuf_iterator<char>(seed)),
                                             std::istreambuf_iterator<char>()));
    }
};

// Cancelled once inside D3_Load: the cancellation is pending when the thread calls it, so
// the first cancellation point there, the map's open, acts on it.
bool CancelledAtTheMapsOpen(const QxLibrary& library, const TextMap& textMap) {
    textMap.WriteSeed();
    sem_t ready, go;
    sem_init(&ready, 0, 0);
    sem_init(&go, 0, 0);
    CallerThread thread([&] {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        sem_post(&ready);
        sem_wait(&go);
        pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
        textMap.Load(library);
    });
    WaitFor(ready);
    thread.Cancel();
    sem_post(&go);
    return thread.EndedCancelled([] {});
}

// Cancelled while D3_Load waits in the read for the rest of a map that comes through a pipe.
bool CancelledAtTheMapsRead(const QxLibrary& library, const TextMap& textMap) {
    mkfifo(textMap.map.c_str(), 0600);
    CallerThread thread([&] { textMap.Load(library); });
    // The pipe opens for writing once the loader is opening it for reading.
    int writer = -1;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         writer < 0 && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(1)))
        writer = open(textMap.map.c_str(), O_WRONLY | O_NONBLOCK);
    const std::string start = "Version 1\n";
    if (writer < 0 || write(writer, start.data(), start.size()) != ssize_t(start.size()))
        return false;
    thread.Cancel();
    const bool cancelled = thread.EndedCancelled([&] { close(writer), writer = -1; });
    if (writer >= 0)
        close(writer);
    std::filesystem::remove(textMap.map);
    return cancelled;
}

// The engine core's callback, asked for a mesh under Internal_GetMesh, waits on a pipe.
sem_t gInCallback;
int gCallbackWaitsOn = -1;

void WaitingCallback(int32_t, int32_t, float, void*) {
    sem_post(&gInCallback);
    char byte;
    while (read(gCallbackWaitsOn, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool CancelledInTheCallback(const QxLibrary& library) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    gCallbackWaitsOn = pipeEnds[0];
    sem_init(&gInCallback, 0, 0);
    library.Get<int32_t(EngineCallback)>("Engine_SetCallback")(&WaitingCallback);
    auto getMesh = library.Get<int32_t(int32_t, IUnknown**)>("Internal_GetMesh");
    CallerThread thread([&] {
        IUnknown* mesh = nullptr;
        getMesh(7, &mesh);
    });
    WaitFor(gInCallback);
    thread.Cancel();
    return thread.EndedCancelled([&] { (void)!write(pipeEnds[1], "x", 1); });
}

// One probe in a process of its own: "cancelled cleanly" and exit 0 when the thread ended
// cancelled and the library still loads a map afterwards.
int Probe(bool (*cancelled)(const QxLibrary&, const TextMap&)) {
    const QxLibrary library;
    const TextMap textMap;
    const bool ended = cancelled(library, textMap);
    textMap.WriteSeed();
    const bool livesOn = textMap.Load(library) == 1;
    if (!ended)
        std::fprintf(stderr, "not cancelled\n");
    else
        std::fprintf(stderr, livesOn ? "cancelled cleanly\n" : "cancelled, then the load failed\n");
    std::fflush(stderr);
    return ended && livesOn ? 0 : 1;
}

TEST(CallerThreadsDeathTest, AThreadCancelledInsideAnExportEndsCancelledAndTheProcessLivesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* Name;
        bool (*Cancelled)(const QxLibrary&, const TextMap&);
    } probes[] = {
        {"D3_Load at the map's open", &CancelledAtTheMapsOpen},
        {"D3_Load at the map's read", &CancelledAtTheMapsRead},
        {"Internal_GetMesh in the engine core's callback",
         [](const QxLibrary& library, const TextMap&) { return CancelledInTheCallback(library); }},
    };
    for (const auto& probe : probes)
        EXPECT_EXIT(std::_Exit(Probe(probe.Cancelled)), ::testing::ExitedWithCode(0),
                    "cancelled cleanly")
            << probe.Name;
}

// An object the engine core sends as the mesh asked for.
struct SentMesh : IUnknown {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

SentMesh gMesh;
int32_t (*gSendMesh)(IUnknown**) = nullptr;

void ThrowingCallback(int32_t, int32_t, float, void*) {
    throw std::runtime_error("the engine core's own exception");
}

void SendingCallback(int32_t, int32_t, float, void*) {
    IUnknown* mesh = &gMesh;
    gSendMesh(&mesh);
}

size_t Count(const std::string& text, const std::string& line) {
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(CallerThreadsTest, ACallbackThatThrowsStopsTheExportWithOneLineAndItsFailureValue) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    torvane::test::TempProgramFolder folder;
    library.Get<int32_t(const char*)>("StartLog")((folder / "engine.log").string().c_str());
    auto setCallback = library.Get<int32_t(EngineCallback)>("Engine_SetCallback");
    auto getMesh = library.Get<int32_t(int32_t, IUnknown**)>("Internal_GetMesh");
    gSendMesh = library.Get<int32_t(IUnknown**)>("Internal_SendMesh");

    setCallback(&ThrowingCallback);
    IUnknown* mesh = &gMesh;
    EXPECT_EQ(getMesh(3, &mesh), 0);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(Count(folder.read("engine.log"),
                    "| QXUTIL62 : Internal_GetMesh stopped: caller's callback threw\n"),
              1u);

    setCallback(&SendingCallback);
    EXPECT_EQ(getMesh(3, &mesh), 1);
    EXPECT_EQ(mesh, &gMesh);
    EXPECT_EQ(gMesh.references, 2u);
}

// The terrain's progress reports go through the same callback: one that throws leaves no
// terrain half made, and the next generation makes it whole.
TEST(CallerThreadsTest, ATerrainWhoseProgressCallbackThrowsIsNotLeftHalfMade) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";
    torvane::test::TempProgramFolder folder;
    library.Get<int32_t(const char*)>("StartLog")((folder / "engine.log").string().c_str());
    HWND window = d3d8gl::RegisterWindow(64, 64);
    D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(window, 64, 64);
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ((library.Get<HRESULT(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                   IDirect3DDevice8**, IDirect3D8**)>("QXSystem_CreateDevice")(
                  0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                  &device, &direct3d)),
              D3D_OK);
    auto setCallback = library.Get<int32_t(EngineCallback)>("Engine_SetCallback");
    auto generate = library.Get<int32_t(int32_t, const char*, int32_t, int32_t, int32_t, float,
                                        float, float, int32_t)>("Terrain_Generate");
    auto freeMemory = library.Get<int32_t(int32_t)>("Terrain_FreeMemory");
    ASSERT_EQ(library.Get<int32_t(int32_t)>("Terrain_Create")(1), 1);

    setCallback(&ThrowingCallback);
    EXPECT_EQ(generate(1, nullptr, 8, 2, 2, 0, 0, 0, 0), -1);
    EXPECT_EQ(Count(folder.read("engine.log"),
                    "| QXUTIL62 : Terrain_Generate stopped: caller's callback threw\n"),
              1u);
    EXPECT_EQ(freeMemory(1), 0) << "a terrain was left generated";

    setCallback(nullptr);
    EXPECT_EQ(generate(1, nullptr, 8, 2, 2, 0, 0, 0, 0), 1);
    EXPECT_EQ(freeMemory(1), 1);

    library.Get<int32_t()>("ReleaseAll")();
    device->Release();
    library.Get<int32_t()>("ShutDownDevice")();
    direct3d->Release();
    d3d8gl::UnregisterWindow(window);
}

} // namespace
