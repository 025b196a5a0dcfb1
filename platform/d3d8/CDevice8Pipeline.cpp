/*
 * Brings OpenGL's fixed-function state into line with the Direct3D 8 state held in state_, just
 * before a draw. PrepareDraw is the entry: it reads the dirty_ bits and the vertex layout, then
 * runs the Apply methods in an order that matters, since several of them borrow the model-view
 * matrix and ask for it to be reloaded. What GL already holds is remembered in sent_ and a few
 * other members, so unchanged state costs no GL calls; GL state changed without updating those
 * records would leave them false. LimitLightsToRange and SetupArrays are not called from
 * PrepareDraw: they handle what depends on one draw's vertices, the lights in reach and the array
 * pointers.
 */
#include "CBuffer8.h"
#include "CDevice8.h"
#include "CTexture8.h"
#include "GLStateMapping.h"
#include "TextureCombiner.h"
#include "VertexLayout.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace d3d8gl {

// ---------------------------------------------------------------------------------------------
// Bringing GL up to date

void CDevice8::PrepareDraw(const InContext& in, const VertexLayout& layout) {
    BindDrawTarget(in);
    bool pretransformed = layout.pretransformed;
    // Pretransformed vertices need other matrices, viewport and clip planes than 3D ones, so a
    // switch between the two kinds redoes these even with no dirty bit set. A 2D overlay drawn
    // after a scene loads identity matrices, and the next 3D draw puts the real ones back.
    bool modeChanged = int(pretransformed) != lastPretransformed_;
    if (dirty_ & kDirtyRenderStates)
        ApplyRenderStates(in);
    if ((dirty_ & kDirtyClipPlanes) || modeChanged)
        ApplyClipPlanes(in, pretransformed);
    bool lit = ApplyLighting(in, layout);
    lightingOn_ = lit;
    if ((dirty_ & kDirtyViewport) || modeChanged)
        ApplyViewport(in, pretransformed);
    // The viewport bit counts here too, because the projection contains a shift measured in pixels
    // of the viewport.
    if ((dirty_ & (kDirtyProjection | kDirtyViewport)) || modeChanged)
        ApplyProjection(in, pretransformed);
    // Has to come after the clip planes and the lights: both load the view matrix alone into the
    // model-view and set kDirtyTransforms, which this test then picks up. Run earlier, the draw
    // would lose its world matrix.
    if ((dirty_ & kDirtyTransforms) || modeChanged)
        ApplyModelView(in, pretransformed);
    if (dirty_ & kDirtyStages)
        sent_.arrays = {}; // which units read coordinates may have changed
    if (dirty_ & kDirtyTextures) {
        // An upload bound its texture to whichever unit was active.
        for (int stage = 0; stage < glTextureUnits_; ++stage) {
            // ~0u stands for a texture name that matches no real binding, so ApplyStage binds
            // again. Target 0 differs from both real targets as well, so the texture enables are
            // also resent.
            sent_.stages[stage].binding = TextureBinding{~0u, 0};
            stageDirty_[stage] = true;
        }
    }
    if (dirty_ & (kDirtyStages | kDirtyTextures)) {
        for (int stage = 0; stage < glTextureUnits_; ++stage) {
            // Sampler and stage have separate flags, so a filter change does not re-examine the
            // unit's environment, and a new texture does not resend the filters.
            if (samplerDirty_[stage]) {
                ApplySampler(in, stage);
                samplerDirty_[stage] = false;
            }
            if (stageDirty_[stage]) {
                ApplyStage(in, stage);
                stageDirty_[stage] = false;
            }
        }
    }
    ApplyTextureMatrices(in, layout);
    const DWORD* rs = state_.renderStates;
    // Without GL lighting the vertex's specular colour is added after texturing only if
    // GL_COLOR_SUM is on. In lit draws the specular term comes from GL's lighting, so the switch
    // stays off there.
    bool colorSum = (!rs[D3DRS_LIGHTING] || pretransformed) && rs[D3DRS_SPECULARENABLE] &&
                    layout.hasSpecular;
    if (int(colorSum) != sent_.colorSum) {
        if (colorSum)
            glEnable(GL_COLOR_SUM);
        else
            glDisable(GL_COLOR_SUM);
        sent_.colorSum = int(colorSum);
    }
    lastPretransformed_ = int(pretransformed);
    // Lights and material wait for the next lit draw.
    dirty_ &= kDirtyTarget | (lit ? 0u : unsigned(kDirtyLights | kDirtyMaterial));
}

// True when a group's states differ from what GL was last sent for them (or GL's part is
// unknown); the group then counts as sent.
bool CDevice8::RenderGroupChanged(unsigned group,
                                  std::initializer_list<D3DRENDERSTATETYPE> states) {
    // A group whose bit is missing from sent_.renderGroups counts as changed whatever its values,
    // which is how a forced resend works. A true result records the states at once, so the caller
    // must then send the whole group. A state listed in two groups would look already sent to the
    // second one.
    const DWORD* rs = state_.renderStates;
    bool changed = !(sent_.renderGroups & group);
    for (D3DRENDERSTATETYPE s : states)
        changed = changed || rs[s] != sent_.renderStates[s];
    if (!changed)
        return false;
    for (D3DRENDERSTATETYPE s : states)
        sent_.renderStates[s] = rs[s];
    sent_.renderGroups |= group;
    return true;
}

// Render states are sent by group, and only the groups whose states changed: objects drawn in a
// row set and reset the same few states around each draw.
void CDevice8::ApplyRenderStates(const InContext& in) {
    // Each block below sends its whole group, even if a single state in it changed, since
    // RenderGroupChanged has already marked all of them as sent.
    const DWORD* rs = state_.renderStates;
    if (RenderGroupChanged(kDepthGroup, {D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE})) {
        // Any value other than D3DZB_FALSE turns the test on, so a W-buffer request gets the
        // ordinary depth test.
        if (rs[D3DRS_ZENABLE] != D3DZB_FALSE)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }

    // Direct3D names the winding as seen on the screen (y down); the front of a GL polygon is
    // counter-clockwise in GL's window coordinates, which the upper-left origin turns over.
    if (RenderGroupChanged(kCullGroup, {D3DRS_CULLMODE})) {
        // The front face is GL_CW in both culling cases and only the culled side changes:
        // D3DCULL_CW drops the front, and the default, which covers D3DCULL_CCW, drops the back.
        switch (rs[D3DRS_CULLMODE]) {
        case D3DCULL_NONE:
            glDisable(GL_CULL_FACE);
            break;
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
            glCullFace(GL_FRONT);
            break;
        default:
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
            glCullFace(GL_BACK);
            break;
        }
    }
    if (RenderGroupChanged(kRasterGroup, {D3DRS_FILLMODE, D3DRS_SHADEMODE})) {
        switch (rs[D3DRS_FILLMODE]) {
        case D3DFILL_POINT:
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            break;
        case D3DFILL_WIREFRAME:
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            break;
        default:
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            break;
        }
        glShadeModel(rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    }

    if (RenderGroupChanged(kAlphaTestGroup,
                           {D3DRS_ALPHATESTENABLE, D3DRS_ALPHAFUNC, D3DRS_ALPHAREF})) {
        if (rs[D3DRS_ALPHATESTENABLE])
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        // The reference is a byte in Direct3D and a fraction in GL: 128 becomes 128 / 255, about
        // 0.502. Bits above the low eight are ignored.
        glAlphaFunc(CompareFunc(rs[D3DRS_ALPHAFUNC]), float(rs[D3DRS_ALPHAREF] & 255) / 255.0f);
    }

    if (RenderGroupChanged(kBlendGroup, {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                                         D3DRS_BLENDOP})) {
        if (rs[D3DRS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]);
        GLenum dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        // The two BOTH modes are given as a source factor but fix both factors, so they replace
        // whatever D3DRS_DESTBLEND asked for.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA)
            src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
        else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA)
            src = GL_ONE_MINUS_SRC_ALPHA, dst = GL_SRC_ALPHA;
        glBlendFunc(src, dst);
        glBlendEquation(BlendEquation(rs[D3DRS_BLENDOP]));
    }

    if (RenderGroupChanged(kFogGroup, {D3DRS_FOGENABLE, D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE,
                                       D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY,
                                       D3DRS_FOGCOLOR, D3DRS_RANGEFOGENABLE}))
        ApplyFog(in);

    if (RenderGroupChanged(kStencilGroup, {D3DRS_STENCILENABLE, D3DRS_STENCILFUNC, D3DRS_STENCILREF,
                                           D3DRS_STENCILMASK, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
                                           D3DRS_STENCILPASS, D3DRS_STENCILWRITEMASK})) {
        if (rs[D3DRS_STENCILENABLE])
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                      rs[D3DRS_STENCILMASK]);
        glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                    StencilOp(rs[D3DRS_STENCILPASS]));
        // In GL this mask limits glClear as well as drawing, as do the depth and colour masks set
        // in this method.
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }

    if (RenderGroupChanged(kColorWriteGroup, {D3DRS_COLORWRITEENABLE})) {
        // Alpha is written only when targetAlpha_ is set too, whatever the render state asks.
        // targetAlpha_ is not among the states compared, so the group's bit in sent_.renderGroups
        // has to be cleared for a change of it to get through here.
        DWORD write = rs[D3DRS_COLORWRITEENABLE];
        glColorMask(write & D3DCOLORWRITEENABLE_RED ? GL_TRUE : GL_FALSE,
                    write & D3DCOLORWRITEENABLE_GREEN ? GL_TRUE : GL_FALSE,
                    write & D3DCOLORWRITEENABLE_BLUE ? GL_TRUE : GL_FALSE,
                    (write & D3DCOLORWRITEENABLE_ALPHA) && targetAlpha_ ? GL_TRUE : GL_FALSE);
    }

    // Direct3D 8's depth bias is a small integer (0-16) pulling geometry towards the viewer.
    if (RenderGroupChanged(kBiasGroup, {D3DRS_ZBIAS})) {
        float bias = float(rs[D3DRS_ZBIAS]);
        // GL has a separate offset switch for filled, line and point polygons, so all three are
        // set and the bias holds in every fill mode. Negative offsets pull towards the viewer: a
        // bias of 4 gives a slope factor of -2 and -4 units.
        if (bias != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
            glPolygonOffset(-bias * 0.5f, -bias);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
    }

    if (RenderGroupChanged(kLightModelGroup,
                           {D3DRS_AMBIENT, D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS})) {
        float ambient[4];
        ColorToFloats(rs[D3DRS_AMBIENT], ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, rs[D3DRS_LOCALVIEWER] ? 1 : 0);
        if (rs[D3DRS_NORMALIZENORMALS])
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
    }
    // The state is a DWORD carrying a float, hence AsFloat. GL rejects a size of zero or less, and
    // the lower bound of 1 keeps such values from reaching it.
    if (RenderGroupChanged(kPointGroup, {D3DRS_POINTSIZE}))
        glPointSize(std::max(1.0f, AsFloat(rs[D3DRS_POINTSIZE])));
}

void CDevice8::ApplyFog(const InContext&) {
    const DWORD* rs = state_.renderStates;
    // The table mode wins when both modes are set, and the vertex mode is used only when the table
    // mode is D3DFOG_NONE. A fog that is enabled with neither mode set is switched off below.
    DWORD fogMode =
        rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
    if (!rs[D3DRS_FOGENABLE] || fogMode == D3DFOG_NONE) {
        // Returning without sending the colour and distances is harmless although the group now
        // counts as sent: turning fog on means changing one of the group's own states, which sends
        // everything. A colour set while fog is off thus arrives with the enable.
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GLint(FogMode(fogMode)));
    glFogf(GL_FOG_START, AsFloat(rs[D3DRS_FOGSTART]));
    glFogf(GL_FOG_END, AsFloat(rs[D3DRS_FOGEND]));
    glFogf(GL_FOG_DENSITY, AsFloat(rs[D3DRS_FOGDENSITY]));
    float color[4];
    ColorToFloats(rs[D3DRS_FOGCOLOR], color);
    glFogfv(GL_FOG_COLOR, color);
    // Fog is computed from the fragment's distance for table and vertex modes alike, not from a
    // fog coordinate supplied with the vertices.
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
    // With the extension, range fog measures the true distance from the eye and plain fog the
    // depth along the view axis. Without it D3DRS_RANGEFOGENABLE has no effect.
    if (hasFogDistance_)
        glFogi(GL_FOG_DISTANCE_MODE_NV,
               rs[D3DRS_RANGEFOGENABLE] ? GL_EYE_RADIAL_NV : GL_EYE_PLANE_ABSOLUTE_NV);
}

void CDevice8::ApplyClipPlanes(const InContext&, bool pretransformed) {
    // Pretransformed vertices have no world position to test against the planes, so a mask of 0
    // switches every plane off for them.
    DWORD enabled = pretransformed ? 0 : state_.renderStates[D3DRS_CLIPPLANEENABLE];
    glMatrixMode(GL_MODELVIEW);
    // glClipPlane converts a plane with the inverse of the model-view matrix current at the call.
    // With the world matrix included, the planes would move along with the object drawn.
    glLoadMatrixf(&state_.view._11);
    for (int i = 0; i < kMaxClipPlanes; ++i) {
        if (enabled & (1u << i)) {
            // Planes are given in world space: sent with the view alone on the stack.
            GLdouble plane[4] = {state_.clipPlanes[i][0], state_.clipPlanes[i][1],
                                 state_.clipPlanes[i][2], state_.clipPlanes[i][3]};
            glClipPlane(GL_CLIP_PLANE0 + i, plane);
            glEnable(GL_CLIP_PLANE0 + i);
        } else {
            glDisable(GL_CLIP_PLANE0 + i);
        }
    }
    // The model-view now holds the view without the world matrix; this makes PrepareDraw reload
    // it.
    dirty_ |= kDirtyTransforms;
}

bool CDevice8::ApplyLighting(const InContext& in, const VertexLayout& layout) {
    const DWORD* rs = state_.renderStates;
    bool lighting = rs[D3DRS_LIGHTING] && !layout.pretransformed;
    if (int(lighting) != sent_.lighting) {
        if (lighting)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        sent_.lighting = int(lighting);
    }
    // An unlit draw stops here with the light and material bits untouched, and the false result
    // tells PrepareDraw to keep them for later.
    if (!lighting)
        return false;
    if (dirty_ & kDirtyLights)
        ApplyLights(in);
    // Only D3DMCS_COLOR1, the vertex's diffuse colour, is followed; any other source leaves that
    // term to the material. GL tracks the vertex colour through a single mode, so emission is
    // chosen only when neither diffuse nor ambient follows the vertex. Mode 0 means no tracking.
    bool fromVertex = rs[D3DRS_COLORVERTEX] && layout.hasDiffuse;
    bool diffuse = fromVertex && rs[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    bool ambient = fromVertex && rs[D3DRS_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    bool emissive = fromVertex && rs[D3DRS_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    GLenum mode = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE
                  : diffuse          ? GL_DIFFUSE
                  : ambient          ? GL_AMBIENT
                  : emissive         ? GL_EMISSION
                                     : 0;
    // GL's colour material overwrites the material, so a change of source resends it.
    if ((dirty_ & kDirtyMaterial) || mode != colorMaterialMode_ || colorMaterialMode_ != 0)
        ApplyMaterial(in, mode);
    return true;
}

void CDevice8::ApplyMaterial(const InContext&, GLenum colorMaterialMode) {
    // Tracking must be off while the material is sent, as GL ignores glMaterial for a property
    // that follows the current colour.
    glDisable(GL_COLOR_MATERIAL);
    const D3DMATERIAL8& m = state_.material;
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &m.Diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &m.Ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &m.Emissive.r);
    static const float black[4] = {0, 0, 0, 0};
    // GL has no switch for specular light alone, so a black specular material stands in for
    // D3DRS_SPECULARENABLE being off.
    bool specular = state_.renderStates[D3DRS_SPECULARENABLE] != 0;
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? &m.Specular.r : black);
    // GL accepts exponents from 0 to 128 and raises an error beyond them, so a power of 200 is
    // sent as 128.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
    if (colorMaterialMode) {
        // The mode is chosen before enabling, because enabling copies the current colour at once
        // into whichever property the mode names.
        glColorMaterial(GL_FRONT_AND_BACK, colorMaterialMode);
        glEnable(GL_COLOR_MATERIAL);
    }
    colorMaterialMode_ = colorMaterialMode;
}

void CDevice8::ApplyLights(const InContext&) {
    glMatrixMode(GL_MODELVIEW);
    // GL transforms a light's position and direction by the model-view current at the call. Lights
    // are given in world space, so the view alone must be loaded.
    glLoadMatrixf(&state_.view._11);
    int used = 0;
    rangedLights_.clear();
    for (const auto& [index, slot] : state_.lights) {
        // Enabled lights are packed into consecutive GL lights in the container's order, and those
        // past kMaxActiveLights are dropped. With slots 0, 3 and 7 enabled, they become GL lights
        // 0, 1 and 2.
        if (!slot.enabled || used >= kMaxActiveLights)
            continue;
        const D3DLIGHT8& l = slot.light;
        // Records the GL index before used is raised below, so that LimitLightsToRange can find
        // the light again. Directional lights have no position and are never limited.
        if (l.Type != D3DLIGHT_DIRECTIONAL)
            rangedLights_.push_back({used, l.Position, l.Range});
        GLenum id = GL_LIGHT0 + used++;
        glEnable(id);
        glLightfv(id, GL_DIFFUSE, &l.Diffuse.r);
        glLightfv(id, GL_SPECULAR, &l.Specular.r);
        glLightfv(id, GL_AMBIENT, &l.Ambient.r);
        if (l.Type == D3DLIGHT_DIRECTIONAL) {
            // Direct3D gives the direction the light travels; GL the direction towards it.
            float position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
            glLightfv(id, GL_POSITION, position);
            // A GL light keeps its old parameters, so the cone and attenuation left by a spot or
            // point light that used this index before are reset. A cutoff of 180 means no cone.
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
            glLightf(id, GL_LINEAR_ATTENUATION, 0.0f);
            glLightf(id, GL_QUADRATIC_ATTENUATION, 0.0f);
            continue;
        }
        float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
        glLightfv(id, GL_POSITION, position);
        // GL divides by the sum of the attenuation terms; with all three zero, a constant of 1
        // avoids the division by zero and leaves the light at full strength.
        bool noAttenuation =
            l.Attenuation0 == 0.0f && l.Attenuation1 == 0.0f && l.Attenuation2 == 0.0f;
        glLightf(id, GL_CONSTANT_ATTENUATION, noAttenuation ? 1.0f : l.Attenuation0);
        glLightf(id, GL_LINEAR_ATTENUATION, l.Attenuation1);
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        if (l.Type == D3DLIGHT_SPOT) {
            float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
            glLightfv(id, GL_SPOT_DIRECTION, direction);
            // Phi is the full angle of the outer cone in radians, GL's cutoff the half angle in
            // degrees: a Phi of 1.5708 gives 45. GL takes 0 to 90 here, apart from the special
            // 180.
            float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
            glLightf(id, GL_SPOT_CUTOFF, cutoff);
            glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
            glLightf(id, GL_SPOT_CUTOFF, 180.0f);
        }
    }
    for (int i = used; i < kMaxActiveLights; ++i)
        glDisable(GL_LIGHT0 + i);
    // One bit per GL light: three lights in use give (1 << 3) - 1 = 7. enabledLights_ keeps the
    // full set, while litLights_ follows what GL has switched on and may be narrowed for a draw by
    // LimitLightsToRange.
    enabledLights_ = litLights_ = (1u << used) - 1;
    dirty_ |= kDirtyTransforms;
}

// GL lights have no range. A draw whose vertices all lie beyond a light's range gets that light
// switched off, as Direct3D leaves every one of them unlit; a draw partly in range keeps it.
// Vertices in a buffer have their box kept by the buffer; those in the caller's memory are
// walked on every draw, as they may change unseen.
void CDevice8::LimitLightsToRange(const InContext&, const VertexSource& source, UINT lo, UINT hi) {
    // Relies on rangedLights_ and enabledLights_ as ApplyLights left them, so the lights must have
    // been applied before this runs.
    float low[3], high[3];
    if (source.store) {
        const BufferStore::PositionBox& box = source.store->Box(source.base, source.stride, lo, hi);
        std::memcpy(low, box.low, sizeof low);
        std::memcpy(high, box.high, sizeof high);
    } else {
        BoxAroundPositions(source.vertices, source.stride, lo, hi, low, high);
    }
    // The box's corners in world space, and the world box around them.
    const D3DMATRIX& w = state_.world[0];
    float worldLow[3] = {1e30f, 1e30f, 1e30f}, worldHigh[3] = {-1e30f, -1e30f, -1e30f};
    // The three bits of the corner number pick low or high on each axis: corner 5, binary 101,
    // takes high x, low y and high z. Transforming all eight keeps the world box around the
    // vertices under rotation too. It may be larger than needed, which errs towards keeping a
    // light.
    for (int corner = 0; corner < 8; ++corner) {
        float c[3] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                      corner & 4 ? high[2] : low[2]};
        for (int k = 0; k < 3; ++k) {
            float value = c[0] * w.m[0][k] + c[1] * w.m[1][k] + c[2] * w.m[2][k] + w.m[3][k];
            worldLow[k] = std::min(worldLow[k], value);
            worldHigh[k] = std::max(worldHigh[k], value);
        }
    }
    unsigned wanted = enabledLights_;
    for (const RangedLight& light : rangedLights_) {
        const float at[3] = {light.position.x, light.position.y, light.position.z};
        float distance2 = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Distance from the light to the box along one axis, zero when the light lies within
            // its extent. For a box from 0 to 4 and a light at 10 it is max(-10, 0, 6) = 6; with a
            // range of 5 and no distance on the other axes, 36 > 25 drops the light. Comparing
            // squares saves the root.
            float d = std::max({worldLow[k] - at[k], 0.0f, at[k] - worldHigh[k]});
            distance2 += d * d;
        }
        if (distance2 > light.range * light.range)
            wanted &= ~(1u << light.glIndex);
    }
    for (int i = 0; i < kMaxActiveLights; ++i) {
        unsigned bit = 1u << i;
        // Starts from enabledLights_ on each call but touches only lights whose switch differs
        // from litLights_, so a light dropped for one draw comes back for the next one in its
        // reach.
        if ((wanted & bit) != (litLights_ & bit)) {
            if (wanted & bit)
                glEnable(GL_LIGHT0 + i);
            else
                glDisable(GL_LIGHT0 + i);
        }
    }
    litLights_ = wanted;
}

void CDevice8::ApplyViewport(const InContext&, bool pretransformed) {
    const D3DVIEWPORT8& vp = state_.viewport;
    glScissor(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
    // Pretransformed positions are placed relative to the whole target, so GL's viewport covers
    // all of it and the depth range is left at 0 to 1. The scissor box set above still holds the
    // Direct3D viewport's rectangle.
    if (pretransformed) {
        glViewport(0, 0, GLsizei(renderTarget_->Width()), GLsizei(renderTarget_->Height()));
        glDepthRange(0.0, 1.0);
    } else {
        glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
    }
}

void CDevice8::ApplyProjection(const InContext&, bool pretransformed) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (!pretransformed) {
        const D3DVIEWPORT8& vp = state_.viewport;
        // Moves the picture by kPixelCentreShift pixels. Clip space is 2 units across the
        // viewport, so in one 640 wide a pixel is 2 / 640 = 0.003125. Multiplied in before the
        // projection, the shift acts on its result and scales with w, so it stays the same on
        // screen at any depth.
        glTranslatef(2.0f * kPixelCentreShift / float(vp.Width),
                     -2.0f * kPixelCentreShift / float(vp.Height), 0.0f);
        // Row-major matrices for row vectors read as GL's column-major ones for column vectors.
        glMultMatrixf(&state_.projection._11);
    }
    glMatrixMode(GL_MODELVIEW);
}

// The matrix mode is always the model view's between the layer's own calls.
void CDevice8::ApplyModelView(const InContext&, bool pretransformed) {
    if (pretransformed) {
        // With the projection at identity as well, the positions reach clip space just as
        // SetupArrays supplies them.
        glLoadIdentity();
        return;
    }
    // World then view, for row vectors; one load instead of a load and a product in GL.
    const D3DMATRIX& w = state_.world[0];
    const D3DMATRIX& v = state_.view;
    D3DMATRIX modelView;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            modelView.m[r][c] = w.m[r][0] * v.m[0][c] + w.m[r][1] * v.m[1][c] +
                                w.m[r][2] * v.m[2][c] + w.m[r][3] * v.m[3][c];
    glLoadMatrixf(&modelView._11);
}

void CDevice8::ApplySampler(const InContext&, int stage) {
    const DWORD* ts = state_.stageStates[stage];
    // Filtering and addressing live in one sampler object per stage, not in the texture, so a
    // texture used by two stages can be filtered differently in each.
    GLuint sampler = samplers_[stage];
    DWORD minFilter = ts[D3DTSS_MINFILTER], mipFilter = ts[D3DTSS_MIPFILTER];
    if (hasAnisotropy_) {
        bool anisotropic =
            minFilter == D3DTEXF_ANISOTROPIC || ts[D3DTSS_MAGFILTER] == D3DTEXF_ANISOTROPIC;
        // A degree of 1 means no anisotropy and is sent explicitly, as the sampler would otherwise
        // keep an earlier setting. A requested 0 becomes 1 and a 64 becomes 16.
        float degree =
            anisotropic ? float(std::clamp<DWORD>(ts[D3DTSS_MAXANISOTROPY], 1, 16)) : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, degree);
    }
    // The comparison also takes in D3DTEXF_ANISOTROPIC, which ranks above linear. With no mip
    // filter the plain GL_LINEAR or GL_NEAREST remains and mipmaps go unused.
    bool linear = minFilter >= D3DTEXF_LINEAR;
    GLenum min = linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        min = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mipFilter >= D3DTEXF_LINEAR)
        min = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        ts[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(ts[D3DTSS_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(ts[D3DTSS_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(ts[D3DTSS_ADDRESSW])));
    float border[4];
    ColorToFloats(ts[D3DTSS_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(ts[D3DTSS_MIPMAPLODBIAS]));
    // Direct3D names the most detailed level allowed, which is GL's lowest level of detail: a
    // value of 2 keeps levels 0 and 1 out of use.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ts[D3DTSS_MAXMIPLEVEL]));
}

// A unit's environment is sent in parts, each only when it differs from what the unit holds:
// draws in a row mostly change the texture alone, or nothing.
void CDevice8::ApplyStage(const InContext& in, int stage) {
    const DWORD* ts = state_.stageStates[stage];
    SentStage& sent = sent_.stages[stage];
    bool selected = false;
    // Makes the unit active on first need, so a stage with nothing to send causes no GL call at
    // all. Each block that talks to GL below must call it first.
    auto select = [&selected, stage] {
        if (!selected)
            glActiveTexture(GL_TEXTURE0 + stage);
        selected = true;
    };
    if (!StageActive(stage)) {
        if (sent.known && !sent.active)
            return;
        select();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_TEXTURE_GEN_R);
        glBindSampler(GLuint(stage), 0);
        // Forgetting the whole record makes the stage count as fresh when it is next used, and
        // everything about it is then sent again.
        sent = SentStage{};
        sent.known = true;
        return;
    }
    bool fresh = !sent.known || !sent.active;
    if (fresh) {
        select();
        glBindSampler(GLuint(stage), samplers_[stage]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    }
    // A stage without a texture reads white, so MODULATE passes the diffuse colour on.
    TextureBinding binding = BindingOf(textures_[stage]);
    if (!binding.texture)
        binding = {whiteTexture_, GL_TEXTURE_2D};
    if (fresh || binding.target != sent.binding.target) {
        select();
        // GL prefers an enabled cube map to a 2D texture on the same unit, so the other target is
        // switched off or it could hide the one wanted.
        bool cube = binding.target == GL_TEXTURE_CUBE_MAP;
        glDisable(cube ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP);
        glEnable(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    }
    if (fresh || binding.texture != sent.binding.texture || binding.target != sent.binding.target) {
        select();
        glBindTexture(binding.target, binding.texture);
    }
    sent.binding = binding;

    // Without a texture, selecting the texture passes the current colour on, and other
    // operations read white: untextured geometry keeps its vertex colour and alpha.
    bool untextured = textures_[stage] == nullptr;
    // The which argument ties each operand to its own select operation: the first is replaced only
    // under SELECTARG1, the second only under SELECTARG2. The replacement is a plain
    // D3DTA_CURRENT, without the modifier bits the operand carried.
    auto selectedArg = [untextured](DWORD op, DWORD arg, DWORD which) {
        bool texture = (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
        return untextured && texture && op == which ? DWORD(D3DTA_CURRENT) : arg;
    };
    // The colour part and the alpha part, each sent when it changed.
    auto sendPart = [&](D3DTEXTURESTAGESTATETYPE opState, D3DTEXTURESTAGESTATETYPE arg1,
                        D3DTEXTURESTAGESTATETYPE arg2, D3DTEXTURESTAGESTATETYPE arg0, bool forAlpha,
                        Combiner& held) {
        DWORD op = ts[opState];
        // The comparison is between finished combiners, not Direct3D states, so different settings
        // that come to the same combiner send nothing.
        Combiner wanted = MakeCombiner(op, selectedArg(op, ts[arg1], D3DTOP_SELECTARG1),
                                       selectedArg(op, ts[arg2], D3DTOP_SELECTARG2), ts[arg0],
                                       stage, forAlpha, hasModulateAdd_);
        if (fresh || !(wanted == held)) {
            select();
            SendCombiner(in, wanted, forAlpha);
            held = wanted;
        }
    };
    sendPart(D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_COLORARG0, false,
             sent.color);
    sendPart(D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_ALPHAARG0, true,
             sent.alpha);
    // Direct3D has one texture factor for the device, GL one environment colour per unit, so each
    // unit remembers the factor it was last given.
    DWORD factor = state_.renderStates[D3DRS_TEXTUREFACTOR];
    if (fresh || factor != sent.factor) {
        select();
        float floats[4];
        ColorToFloats(factor, floats);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, floats);
        sent.factor = factor;
    }
    // The upper half of the index says how coordinates are generated, the lower half which vertex
    // set to read. 0x00010001 therefore gives a generation of 0x00010000; the set number is used
    // by SetupArrays.
    DWORD generation = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
    if (fresh || generation != sent.generation) {
        select();
        ApplyTexGen(in, generation);
        sent.generation = generation;
    }
    sent.known = sent.active = true;
}

// Texture coordinates generated from camera-space vectors, on the active unit.
void CDevice8::ApplyTexGen(const InContext&, DWORD generation) {
    static const GLenum coords[3] = {GL_S, GL_T, GL_R};
    static const GLenum gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
    if (generation == 0) {
        for (GLenum gen : gens)
            glDisable(gen);
        return;
    }
    GLint mode = generation == D3DTSS_TCI_CAMERASPACENORMAL     ? GL_NORMAL_MAP
                 : generation == D3DTSS_TCI_CAMERASPACEPOSITION ? GL_EYE_LINEAR
                                                                : GL_REFLECTION_MAP;
    // The stages are applied after the model-view has been loaded, so the matrix is saved here and
    // restored below; otherwise the draw would go out with an identity matrix.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity(); // eye planes are taken as given: camera-space position as-is
    for (int i = 0; i < 3; ++i) {
        glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, mode);
        if (mode == GL_EYE_LINEAR) {
            // Each plane picks out one axis: S gets (1, 0, 0, 0) and so reads camera-space x, T
            // reads y and R reads z. Q is not generated and comes from the constant coordinate set
            // in SetupArrays.
            float plane[4] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f,
                              0.0f};
            glTexGenfv(coords[i], GL_EYE_PLANE, plane);
        }
        glEnable(gens[i]);
    }
    glPopMatrix();
}

// Identity matrices, by far the most common, are sent only when a stage's matrix was another.
void CDevice8::ApplyTextureMatrices(const InContext&, const VertexLayout& layout) {
    bool textureMode = false;
    auto selectStage = [&textureMode](int stage) {
        if (!textureMode)
            glMatrixMode(GL_TEXTURE);
        textureMode = true;
        glActiveTexture(GL_TEXTURE0 + stage);
    };
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        // Stops at the first inactive stage; matrices of later units are left as they are.
        if (!StageActive(stage))
            break;
        const DWORD* ts = state_.stageStates[stage];
        DWORD flags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        UINT count = flags & 0xFF;
        unsigned bit = 1u << stage;
        // A count of zero means the transform is disabled, and pretransformed vertices use their
        // coordinates untouched. The bit in identityTextureMatrices tells whether the unit already
        // holds an identity.
        if (count == 0 || layout.pretransformed) {
            if (!(sent_.identityTextureMatrices & bit)) {
                selectStage(stage);
                glLoadIdentity();
                sent_.identityTextureMatrices |= bit;
            }
            continue;
        }
        selectStage(stage);
        sent_.identityTextureMatrices &= ~bit;
        const D3DMATRIX& m = state_.textureMatrices[stage];
        DWORD index = ts[D3DTSS_TEXCOORDINDEX];
        bool generated = (index & 0xFFFF0000u) != 0;
        UINT set = index & 0xFFFF;
        // The number of coordinates decides how the matrix is rearranged, so it depends on the
        // vertex layout as well as on the stage states. Generated coordinates have three, and a
        // set the vertex lacks is treated as two.
        UINT dims = generated ? 3 : (set < layout.texSets ? layout.texDims[set] : 2);
        D3DMATRIX t = m;
        if (dims == 2) {
            // Direct3D extends (u, v) with a 1 in the third place, GL with a 1 in the fourth.
            for (int c = 0; c < 4; ++c) {
                // GL receives (u, v, 0, 1), so the row Direct3D multiplies by its 1, the third,
                // has to become the fourth. An offset of 0.25 in the third row's first column then
                // still moves u by 0.25. The emptied third row would meet only the 0.
                t.m[3][c] = m.m[2][c];
                t.m[2][c] = 0.0f;
            }
        }
        bool projected = (flags & D3DTTFF_PROJECTED) != 0;
        for (int r = 0; r < 4; ++r) {
            // GL divides by the fourth coordinate, Direct3D by the last one counted. For a
            // projected count of 3 the third column is copied into the fourth, so q equals the
            // third result. Without projection the column becomes (0, 0, 0, 1), which keeps q at 1
            // and the division without effect.
            if (projected)
                t.m[r][3] = t.m[r][std::min<UINT>(count, 4) - 1];
            else
                t.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
        glLoadMatrixf(&t._11);
    }
    if (textureMode)
        glMatrixMode(GL_MODELVIEW);
}

void CDevice8::SetupArrays(const InContext&, const VertexLayout& layout, const uint8_t* vertexZero,
                           UINT stride, const float* screenPositions) {
    // With a buffer bound, vertexZero is an offset into it in a pointer's clothes (often 0):
    // the fields' addresses are summed as integers, as sums on a null pointer are undefined.
    auto field = [vertexZero](size_t offset) {
        return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(vertexZero) + offset);
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    if (screenPositions) {
        // The screen positions are tightly packed groups of four floats in client memory, so no
        // buffer may be bound or GL would read the pointer as an offset. The buffer stays unbound
        // for the fields below, so vertexZero must be a real address in this case.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexPointer(4, GL_FLOAT, 0, screenPositions);
    } else {
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), vertexZero);
    }
    if (layout.hasNormal) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride), field(layout.normalOffset));
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        // Vertices without a normal use GL's current one; at zero length it takes no diffuse
        // light, instead of picking up a normal left by an earlier draw.
        glNormal3f(0.0f, 0.0f, 0.0f);
    }
    if (layout.hasDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        // A D3DCOLOR lies in memory as blue, green, red, alpha, which GL reads directly when
        // GL_BGRA is given as the size.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), field(layout.diffuseOffset));
        sent_.whiteColour = false; // the array leaves the current colour undefined
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        if (!sent_.whiteColour)
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        sent_.whiteColour = true;
    }
    if (layout.hasSpecular) {
        glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride),
                                field(layout.specularOffset));
    } else {
        glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
        glSecondaryColor3f(0.0f, 0.0f, 0.0f);
    }
    // Units past the last active stage are only switched off, and only when they were on.
    int clientUnit = 0;
    // Assumes client unit 0 is selected on entry, which the last line of this method restores for
    // the next call.
    auto selectUnit = [&clientUnit](int stage) {
        if (clientUnit != stage)
            glClientActiveTexture(GL_TEXTURE0 + stage);
        clientUnit = stage;
    };
    for (int stage = 0; stage < glTextureUnits_; ++stage) {
        DWORD index = state_.stageStates[stage][D3DTSS_TEXCOORDINDEX];
        UINT set = index & 0xFFFF;
        // The set number is independent of the stage: stage 1 with index 0 reads the same
        // coordinates as a stage 0 with index 0. A set the vertex lacks, or generated coordinates,
        // leaves the array off.
        bool fromVertex = (index & 0xFFFF0000u) == 0 && set < layout.texSets;
        bool active = StageActive(stage);
        unsigned bit = 1u << stage;
        if (active && fromVertex) {
            selectUnit(stage);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(GLint(layout.texDims[set]), GL_FLOAT, GLsizei(stride),
                              field(layout.texOffset[set]));
            sent_.texCoordArrays |= bit;
            continue;
        }
        if (sent_.texCoordArrays & bit) {
            selectUnit(stage);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            sent_.texCoordArrays &= ~bit;
        }
        // An active unit without an array still needs a defined coordinate. The 1 in the last
        // place feeds the translation row built in ApplyTextureMatrices and is the q of generated
        // coordinates.
        if (active)
            glMultiTexCoord4f(GL_TEXTURE0 + stage, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    selectUnit(0);
}

} // namespace d3d8gl
