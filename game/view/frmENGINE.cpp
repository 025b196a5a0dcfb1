/*
 * Runs the 3D board view: it starts the engine, fills the scene, feeds mouse and keys to the
 * engine and shows its frames. StartEngine creates the engine objects, sets up the board step by
 * step and starts the timers last. From then on each FramePass picks and renders, and the engine's
 * frame sink puts the finished picture into frame_ for paintEvent. A close request or a failed
 * frame only sets Ended; FramePass then calls ShutDown, which releases the engine and unloads the
 * form.
 */
#include "frmENGINE.h"

#include "Board.h"
#include "BoardGeometry.h"
#include "BuildingScales.h"
#include "GameLifecycle.h"
#include "MediaPaths.h"
#include "MessageBox.h"
#include "Ownership.h"
#include "PanelServices.h"
#include "ProgramFolder.h"
#include "Random.h"
#include "Shared.h"
#include "ViewEngine.h"
#include "WindowRegistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <map>
#include <numbers>

namespace torvane {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float LandHeight = 5.0f;
constexpr float WaterLevel = -3.0f;

struct StartCorner {
    uint8_t crossroads;
    const char* texture;
    float rotation;
};
// Indexed by player number, with entry 0 as a filler: player 1 starts at crossroads 95 in red. The
// rotation, in radians, turns the player's avatar board.
constexpr std::array<StartCorner, 5> kStartCorners{{
    {0, "", 0},
    {95, "red", -Pi / 2},
    {1, "green", Pi / 2},
    {85, "blue", Pi},
    {11, "yellow", 0},
}};
constexpr std::array<EngineVector, 5> kHeadquarters{{{}, {300, 5, -280}, {-300, 5, 280}, {300, 5, 280}, {-300, 5, -280}}};
// Indexed by player like kHeadquarters; each board stands 7 units nearer the middle in z than its
// headquarters, as 273 against 280.
constexpr std::array<EngineVector, 5> kAvatarBoards{{{}, {300, 5, -273}, {-300, 5, 273}, {300, 5, 273}, {-300, 5, -273}}};
constexpr std::array<uint8_t, 4> kPowerPlantLots{1, 10, 59, 68};
constexpr std::array<uint8_t, 16> kHouseLots{11, 18, 19, 22, 25, 28, 31, 36, 41, 46, 49, 52, 55, 58, 60, 67};
constexpr std::array<uint8_t, 4> kOilLots{78, 81, 88, 91};

// The keys the view polls, by their DirectInput scan codes.
const std::map<int, int32_t>& ScanCodes() {
    // FeedKey ignores keys missing from this table, so a newly polled key needs an entry here.
    static const std::map<int, int32_t> codes{
        {Qt::Key_Tab, engine::kKeyTab},       {Qt::Key_Up, engine::kKeyUp},
        {Qt::Key_Down, engine::kKeyDown},     {Qt::Key_Left, engine::kKeyLeft},
        {Qt::Key_Right, engine::kKeyRight},   {Qt::Key_PageUp, engine::kKeyPageUp},
        {Qt::Key_PageDown, engine::kKeyPageDown},
    };
    return codes;
}

bool IsOneOf(int value, std::initializer_list<int> values) {
    for (int v : values)
        if (v == value) return true;
    return false;
}

} // namespace

const char* frmENGINE::OwnerTexture(int owner) {
    static constexpr std::array<const char*, 5> textures{"grey", "red", "green", "blue", "yellow"};
    // at() throws std::out_of_range for an owner outside 0 to 4; a negative one becomes a huge
    // index and throws too.
    return textures.at(static_cast<size_t>(owner));
}

// Player 1 counts as present whatever his type setting says.
bool frmENGINE::PlayerPresent(int player) { return player == 1 || GameSettings().PlayerType(player) != 0; }

frmENGINE::frmENGINE() {
    resize(Width, Height);
    // Without tracking, Qt sends move events only while a button is held, and pointer_ would go
    // stale.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setInterval(FrameMilliseconds);
    connect(&frameTimer_, &QTimer::timeout, this, &frmENGINE::FramePass);
    inputT_.setInterval(FrameMilliseconds);
    connect(&inputT_, &QTimer::timeout, this, &frmENGINE::InputT_Timer);
    inputT2_.setInterval(FrameMilliseconds);
    connect(&inputT2_, &QTimer::timeout, this, &frmENGINE::InputT2_Timer);
}

frmENGINE::~frmENGINE() {
    WatchKeys(false);
    // The old service is put back only if this form is still the registered one, so a service set
    // later is not overwritten. After Form_Unload has done this, the test normally fails and
    // nothing happens.
    if (GetViewServices() == this) SetViewServices(previousServices_);
    if (window_) d3d8gl::UnregisterWindow(window_);
}

void frmENGINE::Form_Load() {
    SetEngineWindowRegion();
    Place(196, 64);
    window_ = d3d8gl::RegisterWindow(Width, Height);
    d3d8gl::SetFrameSink(window_, [this](HWND, const d3d8gl::FrameView& view) {
        // The picture keeps the frame's storage instead of a copy of its pixels.
        using Storage = std::shared_ptr<const std::vector<uint32_t>>;
        // QImage does not own the pixels it is given. A shared_ptr on the heap therefore travels
        // with it as the cleanup argument and is deleted when the last copy of the image goes,
        // which lets go of the storage.
        frame_ = QImage(reinterpret_cast<const uchar*>(view.pixels), view.width, view.height,
                        QImage::Format_ARGB32, [](void* kept) { delete static_cast<Storage*>(kept); },
                        new Storage(view.storage));
        update();
    });
    previousServices_ = SetViewServices(this);
}

void frmENGINE::Form_Unload() {
    WatchKeys(false);
    frameTimer_.stop();
    inputT_.stop();
    inputT2_.stop();
    if (GetViewServices() == this) SetViewServices(previousServices_);
}

void frmENGINE::SetEngineWindowRegion() {
    QRegion shape(0, 0, Width, Height);
    // (left, top, right, bottom), right and bottom outside.
    for (const QRect& hole : {QRect(QPoint(631, 401), QPoint(802, 584)), QRect(QPoint(750, 379), QPoint(802, 400))})
        shape -= QRegion(hole);
    // Parts outside the mask are neither drawn nor sent mouse events, so clicks in the cut-out
    // corner reach whatever lies beneath the view.
    setMask(shape);
}

// ---- StartEngine -----------------------------------------------------------

void frmENGINE::StartEngine() {
    // running_ is set only at the end of a start, so core_ is what stops a second call while the
    // first is still under way.
    if (running_ || core_) return;
    try {
        engine_ = MakeEngine();
        CreateEngineObjects();
        // window_ is set in Form_Load, so the form must be loaded before SetUpEngine passes the
        // window to InitWindowed.
        Show();
        CameraY = 120;
        SetUpEngine();
        CreateBoardMeshes();
        SetUpStartCorners();
        PlaceCrossroads();
        SetUpPresetBuildings();
        PlaceLotsAndHeadquarters();
        LoadLevel(GameSettings().GetMapName(GameSettings().SelectedMap));
    } catch (const std::exception& error) {
        // Engine errors inside LoadModel and LoadTexture are caught there and do not get this far,
        // so a model or picture that fails to load does not stop the start.
        Fail(error.what());
        return;
    }
    StartTimers();
    CountUnitsOnField();
}

void frmENGINE::CreateEngineObjects() {
    core_ = engine_->CreateEngineCore();
    scene_ = engine_->CreateScene();
    textures_ = engine_->CreateTextureFactory();
    materials_ = engine_->CreateMaterialFactory();
}

void frmENGINE::SetUpEngine() {
    core_->SetSearchDirectory(ProgramFolder().string());
    core_->InitWindowed(window_, true);
    core_->EnableOption(false);
    core_->SetOptionValue(2, 0.8f);

    const std::string& quality = GameSettings().TexQuali;
    // Any other quality text leaves the engine's texture mode as it is.
    if (quality == "32 Bit") textures_->SetTextureMode(1);
    if (quality == "16 Bit") textures_->SetTextureMode(0);
    if (quality == "Better") textures_->SetTextureMode(3);
    if (quality == "Compressed") textures_->SetTextureMode(2);

    scene_->SetViewFrustum(90, 1000);
    scene_->SetCamera(CameraX, CameraY, CameraZ, 0, 0, 0);
    scene_->EnableOption(true);
    scene_->LoadShaderFile(media::ShaderFile());

    // There is no input object before this point, which is why the mouse and key handlers test
    // input_ first.
    input_ = engine_->CreateInput();
    lights_ = engine_->CreateLightFactory();
    lights_->CreatePointLight({0, 800, -800}, 0.1f, 0.1f, 0.1f, 1500, "ambiente", 0);
    lights_->EnableLight(1, true);
}

void frmENGINE::CreateBoardMeshes() {
    // The mesh arrays use the board's numbering from 1; element 0 stays null and must not be
    // dereferenced.
    for (int c = 1; c <= KreuzungCount; ++c) crossroads_[c] = scene_->CreateMesh("");
    for (int b = 1; b <= BauplatzCount; ++b) lots_[b] = scene_->CreateMesh("");
    for (int h = 1; h <= 4; ++h) headquarters_[h] = scene_->CreateMesh("");
    for (int a = 1; a <= 4; ++a) avatarBoards_[a] = scene_->CreateMesh("");

    materials_->CreateColorMaterial(1, 0, 1, 0.8f, 1, "pink");
    materials_->CreateColorMaterial(0, 1, 1, 0.8f, 1, "cyan");
    // The textures are registered under their colour names, by which SetUpStartCorners and
    // PlaceCrossroads look them up, so this has to run before both.
    for (int owner = 0; owner <= 4; ++owner) LoadTexture(media::CrossroadsTexture(owner), OwnerTexture(owner));

    marker_ = scene_->CreateMesh("");
    LoadModel(*marker_, media::MarkerModel());
    marker_->SetScale(12, 0.3f, 12);
    // These two repeat the marker's x and z scale from the line above and must change with it.
    MScaleX = 12, MScaleZ = 12;
    SetMaterialByName(*marker_, "pink");
}

void frmENGINE::SetUpStartCorners() {
    engine::EngineGlobals& globals = engine_->Globals();
    for (int n = 1; n <= 4; ++n) {
        const StartCorner& corner = kStartCorners[n];
        engine::Mesh& start = *crossroads_[corner.crossroads];
        LoadModel(start, media::CrossroadsModel());
        // The corner of an absent player turns grey and ownerless, and his win part is set to 0.
        // The continue leaves his headquarters and avatar board meshes without a model.
        if (!PlayerPresent(n)) {
            start.SetTexture(globals.GetTextureIndex("grey"), -1);
            Kreuzungen[corner.crossroads].Besitzer = 0;
            GameState().SetWinPart(n, 0);
            continue;
        }
        start.SetTexture(globals.GetTextureIndex(corner.texture), -1);
        Kreuzungen[corner.crossroads].Besitzer = n;
        // The win part selects the headquarters stage: 2 loads firmensitz_stufe2.x.
        LoadModel(*headquarters_[n], media::HeadquartersModel(GameState().GetWinPart(n)));
        headquarters_[n]->SetScale(scales::Small.x, scales::Small.y, scales::Small.z);
        const std::string avatar = "ava" + std::to_string(n);
        // Without its picture the board shows the player's colour.
        const bool pictured = LoadTexture(GameSettings().PlayerAvatarPath(n), avatar) > 0;
        engine::Mesh& board = *avatarBoards_[n];
        LoadModel(board, media::AvatarBoardModel(n));
        board.SetTexture(globals.GetTextureIndex(pictured ? avatar : corner.texture), -1);
        board.SetScale(0.5f, 0.5f, 0.5f);
        board.SetRotation(0, corner.rotation, 0);
    }
}

void frmENGINE::PlaceCrossroads() {
    const int32_t grey = engine_->Globals().GetTextureIndex("grey");
    for (int c = 1; c <= KreuzungCount; ++c) {
        engine::Mesh& mesh = *crossroads_[c];
        // The four start corners got their model and colour in SetUpStartCorners, which must run
        // first; treating them here as well would paint them grey again.
        if (!IsOneOf(c, {1, 11, 85, 95})) {
            LoadModel(mesh, media::CrossroadsModel());
            mesh.SetTexture(grey, -1);
        }
        const EngineVector at = GetKreuzungPosition(c);
        // Land crossroads are numbered before the water ones, so the number alone decides between
        // height 5 and height -3.
        const bool land = c <= LandKreuzungen;
        mesh.SetPosition(at.x, land ? LandHeight : WaterLevel, at.z);
        Kreuzungen[c].Land = land;
        mesh.SetScale(0.5f, 0.25f, 0.5f);
        mesh.SetMaterial(0, -1);
        // These special scales replace the general one set above, so they must come after it. The
        // first list stretches the piece along z, the range below along x, and crossroads 48,
        // between the two halves of that range, gets both.
        if (IsOneOf(c, {6, 16, 26, 37, 59, 70, 80, 90})) mesh.SetScale(0.5f, 0.25f, 1.5f);
        if ((c >= 43 && c <= 47) || (c >= 49 && c <= 53)) mesh.SetScale(1.5f, 0.25f, 0.5f);
        if (c == 48) mesh.SetScale(1.5f, 0.25f, 1.5f);
    }
}

void frmENGINE::SetUpPresetBuildings() {
    for (uint8_t lot : kPowerPlantLots) LoadModel(*lots_[lot], media::BuildingModel(TypKraftwerk, 1));
    for (uint8_t lot : kHouseLots) {
        // Rnd gives a value from 0 up to but not including 1: 0.6 makes 2.4, cut to 2, so variant
        // 3. The result stays within 1 to 4.
        const auto variant = static_cast<uint8_t>(1 + static_cast<int>(4 * Rnd()));
        LoadModel(*lots_[lot], media::BuildingModel(TypWohnhaus, 1, variant));
        // Stored with the lot because a house's model and scale at later levels depend on its
        // variant.
        Bauplaetze[lot].Variante = variant;
    }
    for (uint8_t lot : kOilLots) LoadModel(*lots_[lot], media::BuildingModel(TypOelplattform, 1));
}

void frmENGINE::PlaceLotsAndHeadquarters() {
    for (int b = 1; b <= BauplatzCount; ++b) {
        engine::Mesh& mesh = *lots_[b];
        const EngineVector at = GetBauplatzPosition(b);
        mesh.SetPosition(at.x, b <= LandBauplaetze ? LandHeight : WaterLevel, at.z);
        // The same lots as in kPowerPlantLots; change both lists together.
        const EngineVector scale = IsOneOf(b, {1, 10, 59, 68}) ? scales::PresetPowerPlant : scales::Small;
        mesh.SetScale(scale.x, scale.y, scale.z);
    }
    ShowBauplatzBesitzer();
    for (int h = 1; h <= 4; ++h) {
        headquarters_[h]->SetPosition(kHeadquarters[h].x, kHeadquarters[h].y, kHeadquarters[h].z);
        avatarBoards_[h]->SetPosition(kAvatarBoards[h].x, kAvatarBoards[h].y, kAvatarBoards[h].z);
    }
}

void frmENGINE::StartTimers() {
    // FramePass returns at once while this is false, so it is set before the frame timer starts.
    running_ = true;
    if (GameLifecycle* lifecycle = GetGameLifecycle()) lifecycle->ViewStarted();
    WatchKeys(true);
    inputT_.start();
    inputT2_.start();
    frameTimer_.start();
}

// Also serves a start that broke off halfway: ShutDown may reset pointers that were never filled.
void frmENGINE::Fail(const std::string& what) {
    qWarning().noquote() << "3D view:" << QString::fromStdString(what);
    forms::MsgBox("The 3D view could not start: " + what);
    ShutDown();
}

void frmENGINE::ShutDown() {
    // The key filter and timers stop first, so that no key or tick reaches objects that are being
    // released.
    WatchKeys(false);
    frameTimer_.stop();
    inputT_.stop();
    inputT2_.stop();
    running_ = false;
    // Meshes before the core, the core before the library goes.
    trees_.clear();
    level_.clear();
    water_.reset();
    marker_.reset();
    crossroads_.fill(nullptr);
    lots_.fill(nullptr);
    headquarters_.fill(nullptr);
    avatarBoards_.fill(nullptr);
    landscapes_.fill(nullptr);
    RenderSurface.reset();
    pick_.reset();
    input_.reset();
    lights_.reset();
    materials_.reset();
    textures_.reset();
    scene_.reset();
    core_.reset();
    engine_.reset();
    // The lifecycle hears of the end only after the engine is gone.
    if (GameLifecycle* lifecycle = GetGameLifecycle()) lifecycle->ViewEnded();
    // Comes last because nothing of the form may be used once it is unloaded.
    Unload();
}

void frmENGINE::FramePass() {
    if (!running_) return;
    try {
        PickFrame();
        RenderFrame();
    } catch (const std::exception& error) {
        qWarning().noquote() << "3D view: the frame failed:" << error.what();
        // One failed frame ends the view; otherwise the same error could come back on each tick.
        Ended = 1;
    }
    // The teardown waits until picking and rendering have returned, so no engine object is
    // released while a frame still uses it.
    if (Ended == 1) ShutDown();
}

bool frmENGINE::InjectDeviceLossForTest() {
    if (!engine_) return false;
    engine_->InjectDeviceLoss();
    return true;
}

// ---- Loading helpers -------------------------------------------------------

bool frmENGINE::LoadModel(engine::Mesh& mesh, const std::string& relativePath) {
    try {
        // An empty path is passed on empty; joined to the program folder it would name the folder
        // itself.
        mesh.LoadXFile(relativePath.empty() ? std::string() : (ProgramFolder() / relativePath).string(), true, true);
        return true;
    } catch (const engine::EngineError& error) {
        qWarning().noquote() << "3D view: no model:" << error.what();
        return false;
    }
}

// Returns the factory's result, or 0 for an empty file name or an engine error. SetUpStartCorners
// relies on the 0 to fall back from a player's picture to his colour.
int32_t frmENGINE::LoadTexture(const std::string& file, const std::string& name, uint32_t colourKey) {
    if (file.empty()) return 0;
    const std::filesystem::path given(file);
    const std::filesystem::path path = given.is_absolute() ? given : ProgramFolder() / given;
    try {
        return textures_->LoadTexture(path.string(), name, -1, -1, colourKey, true, true);
    } catch (const engine::EngineError& error) {
        qWarning().noquote() << "3D view: no texture:" << error.what();
        return 0;
    }
}

void frmENGINE::SetMaterialByName(engine::Mesh& mesh, const std::string& name) {
    mesh.SetMaterial(engine_->Globals().GetMaterialIndex(name), -1);
}

// ---- Window events ---------------------------------------------------------

void frmENGINE::closeEvent(QCloseEvent* event) {
    // Only a request: the event is refused so that the window stays until the next FramePass sees
    // Ended and shuts down in order.
    Ended = 1;
    event->ignore();
}

void frmENGINE::paintEvent(QPaintEvent* event) {
    // Until the first frame arrives there is no picture, so the form paints itself.
    if (frame_.isNull()) return Form::paintEvent(event);
    QPainter(this).drawImage(rect(), frame_);
}

void frmENGINE::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position().toPoint();
    if (PanelServices* panels = GetPanelServices()) panels->ShowQuickInfo(pointer_.x() + 123, pointer_.y() + 80);
    buildMenuActive_ = false;
}

void frmENGINE::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pointer_ = event->position().toPoint();
    buttonDown_ = true;
    // The engine's input is polled, so a press and release between two polls would go unnoticed.
    // This flag marks a press not yet seen, and mouseReleaseEvent then notes the release in
    // releaseDeferred_ instead of passing it on.
    pressUnseen_ = true;
    if (input_) input_->SetButtonState(1, true);
}

void frmENGINE::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    buttonDown_ = false;
    if (pressUnseen_) {
        releaseDeferred_ = true;
        return;
    }
    if (input_) input_->SetButtonState(1, false);
}

// Passes a key change to the engine's input, but holds a release back while the press has not been
// polled. KeyDown carries the postponed release out.
void frmENGINE::FeedKey(int qtKey, bool down) {
    auto found = ScanCodes().find(qtKey);
    if (found == ScanCodes().end() || !input_) return;
    const int32_t code = found->second;
    if (down) {
        keysUnseen_.insert(code);
        // A new press cancels a release still waiting; otherwise KeyDown would let go of a key
        // that is held again.
        releasesDeferred_.erase(code);
    } else if (keysUnseen_.count(code) > 0) {
        releasesDeferred_.insert(code);
        return;
    }
    input_->SetKeyState(code, down);
}

// Polls a key and marks its press as seen. After a quick tap the first call returns true and then
// carries out the postponed release, so the next call returns false. The state must be read before
// that release. input_ must exist.
bool frmENGINE::KeyDown(int32_t scanCode) {
    const bool down = input_->IsKeyPressed(scanCode);
    keysUnseen_.erase(scanCode);
    if (releasesDeferred_.erase(scanCode) > 0) input_->SetKeyState(scanCode, false);
    return down;
}

void frmENGINE::ReleaseKeys() {
    // Both sets are emptied as well, so that no old press or postponed release carries over to the
    // next key.
    keysUnseen_.clear();
    releasesDeferred_.clear();
    if (!input_) return;
    for (const auto& [qtKey, code] : ScanCodes()) input_->SetKeyState(code, false);
}

void frmENGINE::WatchKeys(bool on) {
    QCoreApplication* application = QCoreApplication::instance();
    // The destructor also comes through here, possibly after the application object has gone.
    if (!application) return;
    // Qt ignores the removal of a filter that is not installed, so ShutDown, Form_Unload and the
    // destructor can each switch it off.
    if (on)
        application->installEventFilter(this);
    else
        application->removeEventFilter(this);
}

// The engine's keyboard belongs to the game window as a whole, not to the view's
// focus: a key sent to any of its windows counts. A key event that no window
// takes passes each parent on its way, so one press may be fed more than once.
bool frmENGINE::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A held key can send repeated release and press pairs; feeding them would make it look
        // tapped again and again. A press fed twice by way of the parents only sets the same state
        // again.
        if (!key->isAutoRepeat()) FeedKey(key->key(), type == QEvent::KeyPress);
    } else if (type == QEvent::WindowDeactivate && watched == window()) {
        // Once the window loses activation, releases may go to another window, and keys held at
        // that moment would stay down in the engine.
        ReleaseKeys();
    }
    // The filter only listens; the key still reaches the widget it was sent to.
    return Form::eventFilter(watched, event);
}

// Tab switches the selection mode here; it must not move the focus away.
bool frmENGINE::focusNextPrevChild(bool) { return false; }

} // namespace torvane
