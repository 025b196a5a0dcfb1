#pragma once

// What the real core's objects share: the loaded library, the device on the
// view's window, the camera and the meshes to draw.

#include "D3D8.h"
#include "D3DXMath.h"
#include "EngineCore.h"
#include "QxLibrary.h"
#include "QxPickModel.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace torvane::engine::qx {

class QxMesh;
class QxCube;

struct QxContext {
    explicit QxContext(const std::string& programFolder);
    ~QxContext();

    void Log(const std::string& line) const;
    // Device on the window: 802 x 585 unless the window says otherwise, 24-bit depth.
    void CreateDevice(HWND window);
    void SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& target);
    // Draws from here on with these matrices: the library, the device and the culling planes.
    void UseCamera(const D3DXVECTOR3& from, const D3DXMATRIX& viewMatrix, const D3DXMATRIX& projectionMatrix);
    // Shows the frame; a lost device is reset and the frame after it draws again.
    void Present();
    void ResetDevice();
    // Texture filtering on the stages the core draws with, mip maps included.
    void SetFilter(D3DTEXTUREFILTERTYPE filter);
    // The ray through pixel (x, y) of the view.
    void PixelRay(int x, int y, D3DXVECTOR3& origin, D3DXVECTOR3& direction) const;
    // A texture of the library's table, with a reference the caller releases.
    IDirect3DTexture8* Texture(int32_t id) const;

    QxLibrary library;
    // The exports called for every object of every frame, looked up once.
    int32_t (*renderEntity)(int32_t, const D3DMATRIX*, const D3DMATRIX*) = nullptr;
    int32_t (*getTexture)(int32_t, IDirect3DTexture8**) = nullptr;
    std::string folder;
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    HWND window = 0;
    D3DPRESENT_PARAMETERS parameters{};
    int32_t triangles = 0;
    D3DTEXTUREFILTERTYPE filter = D3DTEXF_LINEAR;

    D3DXVECTOR3 eye{0, 0, 0};
    D3DXMATRIX view, projection;
    float fieldOfView = 90, farDistance = 1000;
    D3DCOLOR background = 0xFF000000;

    std::vector<std::weak_ptr<QxMesh>> meshes;
    std::vector<std::weak_ptr<QxCube>> cubes; // drawn again after a device reset
    std::map<std::string, int32_t> modelKeepers; // model file -> a disabled entity holding it
    std::map<std::string, std::shared_ptr<const PickModel>> pickModels; // model file -> its triangles
    std::set<int32_t> translucentMaterials;
    std::map<int32_t, float> materialAlpha;
};

} // namespace torvane::engine::qx
