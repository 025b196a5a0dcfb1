#pragma once

// The 3D view of a running game. It owns every engine object and every board
// mesh: StartEngine builds the board and the map's scenery and starts the frames,
// each frame picks what lies under the pointer and draws, and the other windows
// change the board through ViewServices.

#include "EngineCore.h"
#include "Form.h"
#include "ViewServices.h"

#include <QDebug>
#include <QImage>
#include <QTimer>
#include <array>
#include <memory>
#include <set>
#include <vector>

namespace torvane {

class frmENGINE : public forms::Form, public ViewServices {
    Q_OBJECT
public:
    static constexpr int Width = 802;
    static constexpr int Height = 585;
    static constexpr int FrameMilliseconds = 16;

    frmENGINE();
    ~frmENGINE() override;

    // Public members.
    uint8_t tempSelK = 0;
    int16_t Ended = 0;
    std::shared_ptr<engine::CubeSurface> RenderSurface;
    float CameraZ = 0, CameraX = 0, CameraY = 0;
    uint8_t MScaleX = 12, MScaleZ = 12;
    bool Selector = false;

    // ViewServices.
    void StartEngine() override;
    void UpdateSettings(bool QuickCount) override;
    void SendUnit(int Kreuzung, int Spieler) override;
    void CreateBuilding(int Nummer, const std::string& Typ) override;
    void UpgradeBuilding(int Nummer, int SpNummer) override;
    void SetClickLatency(uint8_t frames) override { clickLatency_ = frames; }
    uint8_t ClickLatency() const override { return clickLatency_; }
    void SetBuildMenuActive(bool active) override { buildMenuActive_ = active; }
    bool BuildMenuActive() const override { return buildMenuActive_; }
    void SetEngineWindowRegion() override;
    void EndView() override { Ended = 1; }
    bool ViewRunning() const override { return running_; }

    void SetKreuzungFarbe(int GK, int Spielernummer);
    void LoadLevel(const std::string& LevelName);

    // One pass of the frame loop, as the frame timer runs it.
    void FramePass();
    // The key timers' ticks.
    void InputT_Timer();
    void InputT2_Timer();

    // The d3d8 window the engine presents to.
    uint32_t WindowHandle() const { return window_; }
    QTimer& FrameTimer() { return frameTimer_; }
    QTimer& InputT() { return inputT_; }
    QTimer& InputT2() { return inputT2_; }
    // The pointer in the view's pixels, as mouse moves leave it.
    void SetPointer(QPoint pointer) { pointer_ = pointer; }
    // Makes the device lost as a display change would; false without an engine.
    bool InjectDeviceLossForTest();
    // The last frame shown.
    const QImage& LastFrame() const { return frame_; }
    // What the last pass's pick met, and where the selection marker stands.
    std::shared_ptr<engine::PickResult> LastPick() const { return pick_; }
    EngineVector MarkerPosition() const { return marker_ ? marker_->GetPosition() : EngineVector{}; }

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The keys of the whole game window, whichever of its windows has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // StartEngine's steps.
    void CreateEngineObjects();
    void SetUpEngine();
    void CreateBoardMeshes();
    void SetUpStartCorners();
    void PlaceCrossroads();
    void SetUpPresetBuildings();
    void PlaceLotsAndHeadquarters();
    void StartTimers();
    void ShutDown();
    void Fail(const std::string& what);

    // The frame.
    void PickFrame();
    void PickCrossroads(const EngineVector& point, bool click);
    void PickLots(const EngineVector& point, bool click);
    void PickHeadquarters(const EngineVector& point, bool click);
    void TakeClick();
    void RenderFrame();
    void ShowHover(int64_t number, uint8_t owner);

    // The level.
    void LoadGround(const std::string& level);
    void LoadGlassCity();
    void LoadWater(const std::string& level);
    void LoadEnvironmentMap();
    void PlantTrees(const std::string& level);
    void LoadLandscapes(const std::string& level);
    void AddTree(float x, float y, float z);
    void LoadSun(const std::string& level);
    // Scenery the game can do without: a failure is logged and the level goes on.
    template <typename Make> auto Optional(const char* what, Make make) -> decltype(make()) {
        try {
            return make();
        } catch (const engine::EngineError& error) {
            qWarning().noquote() << "3D view: without" << what << "-" << error.what();
            return {};
        }
    }

    // Loads a model (path relative to the program folder, "" empties the mesh);
    // a failure is logged and leaves the mesh empty. Returns whether it loaded.
    bool LoadModel(engine::Mesh& mesh, const std::string& relativePath);
    int32_t LoadTexture(const std::string& relativeOrFull, const std::string& name, uint32_t colourKey = 0);
    void LoadLotModel(int lot, uint8_t typ, uint8_t level, uint8_t variante);
    void SetMaterialByName(engine::Mesh& mesh, const std::string& name);
    void RecolourCrossroads(int GK, int owner);
    void CountUnitsOnField();
    void FeedKey(int qtKey, bool down);
    // No key stays held once the game window has lost the keyboard.
    void ReleaseKeys();
    void WatchKeys(bool on);
    // What a key's poll reads; applies a release that waited for this poll.
    bool KeyDown(int32_t scanCode);
    // The crossroads texture of owner 0..4 ("grey", "red", ...).
    static const char* OwnerTexture(int owner);
    static bool PlayerPresent(int player);

    std::shared_ptr<engine::EngineFactory> engine_;
    std::shared_ptr<engine::EngineCore> core_;
    std::shared_ptr<engine::Scene> scene_;
    std::shared_ptr<engine::TextureFactory> textures_;
    std::shared_ptr<engine::MaterialFactory> materials_;
    std::shared_ptr<engine::LightFactory> lights_;
    std::shared_ptr<engine::Input> input_;
    std::array<std::shared_ptr<engine::Landscape>, 4> landscapes_{};
    std::shared_ptr<engine::PickResult> pick_;
    EngineVector picked_;

    std::array<std::shared_ptr<engine::Mesh>, 132> crossroads_{};
    std::array<std::shared_ptr<engine::Mesh>, 93> lots_{};
    std::array<std::shared_ptr<engine::Mesh>, 5> headquarters_{};
    std::array<std::shared_ptr<engine::Mesh>, 5> avatarBoards_{};
    std::shared_ptr<engine::Mesh> marker_;
    std::vector<std::shared_ptr<engine::Mesh>> level_; // ground, roads, decoration
    std::shared_ptr<engine::Mesh> water_;
    std::vector<std::shared_ptr<engine::Mesh>> trees_;

    uint8_t clickLatency_ = 0;
    bool buildMenuActive_ = false;
    bool running_ = false;
    bool buttonDown_ = false; // a press on the view not yet taken by a click
    // A quick click may press and release between two passes: the release then
    // waits until one pass has seen the press.
    bool pressUnseen_ = false;
    bool releaseDeferred_ = false;
    // The same for keys, each waiting for the next poll of that key.
    std::set<int32_t> keysUnseen_, releasesDeferred_;
    int selectedMap_ = 0;
    QPoint pointer_;
    uint32_t window_ = 0;
    ViewServices* previousServices_ = nullptr; // given back when the view goes
    QImage frame_;
    QTimer frameTimer_, inputT_, inputT2_;
};

} // namespace torvane
