#include "RawGLBoard.h"

#include "D3DXMath.h"
#include "RawGLTarget.h"
#include "XText.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>

namespace bench {

namespace {

// One model: interleaved position, normal, texture coordinates, in runs per material.
struct Model {
    std::vector<float> vertices;
    struct Run {
        GLint first;
        GLsizei count;
        std::string texture;
        std::array<float, 4> diffuse;
    };
    std::vector<Run> runs;
};

Model BuildModel(const torvane::test::XModel& x, const std::filesystem::path& folder) {
    Model model;
    for (size_t m = 0; m < std::max<size_t>(x.materials.size(), 1); ++m) {
        const GLint first = static_cast<GLint>(model.vertices.size() / 8);
        for (size_t f = 0; f < x.faces.size(); ++f) {
            if (!x.faceMaterials.empty() && static_cast<size_t>(x.faceMaterials[f]) != m)
                continue;
            const auto& face = x.faces[f];
            D3DXVECTOR3 a = x.positions[face[0]], b = x.positions[face[1]],
                        c = x.positions[face[2]];
            D3DXVECTOR3 ab = b - a, ac = c - a, normal;
            D3DXVec3Cross(&normal, &ab, &ac);
            D3DXVec3Normalize(&normal, &normal);
            for (int corner : face) {
                const D3DXVECTOR3& p = x.positions[corner];
                const D3DXVECTOR2 uv =
                    corner < static_cast<int>(x.uvs.size()) ? x.uvs[corner] : D3DXVECTOR2(0, 0);
                model.vertices.insert(model.vertices.end(),
                                      {p.x, p.y, p.z, normal.x, normal.y, normal.z, uv.x, uv.y});
            }
        }
        const std::string texture =
            m < x.materials.size() && !x.materials[m].texture.empty()
                ? (folder / std::filesystem::path(x.materials[m].texture).filename()).string()
                : std::string();
        std::array<float, 4> diffuse{1, 1, 1, 1};
        if (m < x.materials.size())
            std::copy(std::begin(x.materials[m].diffuse), std::end(x.materials[m].diffuse),
                      diffuse.begin());
        model.runs.push_back(
            {first, static_cast<GLsizei>(model.vertices.size() / 8) - first, texture, diffuse});
    }
    return model;
}

// As the library loads a picture: texels of the colour key become transparent.
GLuint LoadTexture(const std::string& file, uint32_t colourKey) {
    QImage image(QString::fromStdString(file));
    if (image.isNull())
        return 0;
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (colourKey != 0)
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (colourKey & 0xFFFFFF))
                    line[x] &= 0xFFFFFF;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width(), image.height(), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, image.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

} // namespace

struct RawGLBoard::State {
    State(int w, int h) : target(w, h), width(w), height(h) {}
    RawGLTarget target;
    int width, height;
    std::map<std::string, Model> models;
    std::map<std::string, GLuint> textures;
    const BoardRecord* record = nullptr;
    int triangles = 0;

    GLuint Texture(const std::string& file) {
        if (file.empty())
            return 0;
        auto [at, added] = textures.try_emplace(file, 0);
        if (added) {
            auto key = record->colourKeys.find(file);
            at->second = LoadTexture(file, key == record->colourKeys.end() ? 0 : key->second);
        }
        return at->second;
    }
    GLuint TextureById(int32_t id) {
        auto found = record->textureFiles.find(id);
        return found == record->textureFiles.end() ? 0 : Texture(found->second);
    }
};

RawGLBoard::RawGLBoard(const BoardRecord& record, int width, int height)
    : s_(std::make_unique<State>(width, height)) {
    s_->record = &record;
    if (!s_->target.Ready())
        return;
    s_->target.Enter();
    for (const auto& mesh : record.meshes) {
        if (mesh->model.empty() || s_->models.count(mesh->model))
            continue;
        const std::filesystem::path path(mesh->model);
        if (auto x = torvane::test::readX(path)) {
            Model model = BuildModel(*x, path.parent_path());
            for (const Model::Run& run : model.runs)
                s_->Texture(run.texture);
            s_->models.emplace(mesh->model, std::move(model));
        }
    }
    for (const auto& [id, file] : record.textureFiles)
        s_->Texture(file);
    s_->target.Leave();
}

RawGLBoard::~RawGLBoard() = default;

bool RawGLBoard::Ready() const {
    return s_->target.Ready();
}

int RawGLBoard::Triangles() const {
    return s_->triangles;
}

void RawGLBoard::DrawFrame(const torvane::EngineVector& eye, const torvane::EngineVector& target,
                           std::vector<uint32_t>& pixels) {
    State& s = *s_;
    s.target.Enter();
    s.triangles = 0;
    glClearColor(0, 0.6f, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Direct3D's left-handed matrices; clip z from [0, 1] to OpenGL's [-1, 1].
    D3DXMATRIX view, projection, depth;
    const D3DXVECTOR3 from(eye.x, eye.y, eye.z), to(target.x, target.y, target.z), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &from, &to, &up);
    D3DXMatrixPerspectiveFovLH(&projection, static_cast<float>(M_PI / 2),
                               float(s.width) / float(s.height), 1, 1000);
    D3DXMatrixIdentity(&depth);
    depth._33 = 2, depth._43 = -1;
    D3DXMatrixMultiply(&projection, &projection, &depth);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection._11);
    glMatrixMode(GL_MODELVIEW);

    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHT0);
    glLoadMatrixf(&view._11);
    const GLfloat sun[] = {0, 150, -800, 1}, white[] = {1, 1, 1, 1},
                  ambient[] = {0.4f, 0.4f, 0.4f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    // The library's states for X entities: always blended, alpha tested at 8; what the
    // entities leave set stays on for the water and the billboards after them.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 8 / 255.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    for (const auto& mesh : s.record->meshes) {
        auto found = mesh->model.empty() ? s.models.end() : s.models.find(mesh->model);
        if (found == s.models.end())
            continue;
        D3DXMATRIX scale, rotation, world, modelView;
        D3DXMatrixScaling(&scale, mesh->scale.x, mesh->scale.y, mesh->scale.z);
        D3DXMatrixRotationYawPitchRoll(&rotation, mesh->rotation.y, mesh->rotation.x,
                                       mesh->rotation.z);
        D3DXMatrixMultiply(&world, &scale, &rotation);
        world._41 = mesh->position.x, world._42 = mesh->position.y, world._43 = mesh->position.z;
        D3DXMatrixMultiply(&modelView, &world, &view);
        glLoadMatrixf(&modelView._11);
        const Model& model = found->second;
        SetLitTexturedArrays(model.vertices.data());
        for (const Model::Run& run : model.runs) {
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, run.diffuse.data());
            glBindTexture(GL_TEXTURE_2D, mesh->texture > 0 ? s.TextureById(mesh->texture)
                                                           : s.Texture(run.texture));
            glDrawArrays(GL_TRIANGLES, run.first, run.count);
            s.triangles += run.count / 3;
        }
    }

    // The water grid: one strip per row, flat, as the core draws it.
    glLoadMatrixf(&view._11);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glDisable(GL_CULL_FACE);
    std::vector<float> strip;
    for (const auto& mesh : s.record->meshes) {
        if (!mesh->water)
            continue;
        glBindTexture(GL_TEXTURE_2D, s.TextureById(mesh->texture));
        const int n = mesh->cells + 1;
        for (int z = 0; z < mesh->cells; ++z) {
            strip.clear();
            for (int x = 0; x < n; ++x)
                for (int row : {z + 1, z})
                    strip.insert(strip.end(), {mesh->corner.x + x * mesh->scale.x, mesh->corner.y,
                                               mesh->corner.z + row * mesh->scale.z, 0, 1, 0,
                                               float(x), float(row)});
            SetLitTexturedArrays(strip.data());
            glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(strip.size() / 8));
            s.triangles += 2 * mesh->cells;
        }
    }

    // Billboards: camera-facing pictures, one draw each, alpha tested.
    glDisable(GL_LIGHTING);
    glAlphaFunc(GL_GREATER, 32 / 255.0f);
    glDisableClientState(GL_NORMAL_ARRAY);
    for (const auto& mesh : s.record->meshes) {
        if (!mesh->billboard)
            continue;
        glBindTexture(GL_TEXTURE_2D, s.TextureById(mesh->texture));
        D3DXVECTOR3 toEye(eye.x - mesh->position.x, 0, eye.z - mesh->position.z);
        if (D3DXVec3LengthSq(&toEye) < 1e-6f)
            toEye = D3DXVECTOR3(0, 0, -1);
        D3DXVec3Normalize(&toEye, &toEye);
        const float half = mesh->width * mesh->scale.x / 2, top = mesh->height * mesh->scale.y;
        const float rx = toEye.z * half, rz = -toEye.x * half;
        const float vTop = mesh->height < 0 ? 1.0f : 0.0f, vBase = 1 - vTop;
        const auto& p = mesh->position;
        const float quad[] = {p.x - rx, p.y,      p.z - rz,  0,        vBase, p.x - rx, p.y + top,
                              p.z - rz, 0,        vTop,      p.x + rx, p.y,   p.z + rz, 1,
                              vBase,    p.x + rx, p.y + top, p.z + rz, 1,     vTop};
        glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), quad);
        glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), quad + 3);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        s.triangles += 2;
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glEnableClientState(GL_NORMAL_ARRAY);

    pixels.resize(size_t(s.width) * s.height);
    glReadPixels(0, 0, s.width, s.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    s.target.Leave();
}

} // namespace bench
