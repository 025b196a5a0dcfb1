#include "CDevice8.h"

#include <GL/glext.h>

#include <cstring>

namespace d3d8gl {

HRESULT CDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                     DWORD) {
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    VertexShaderRecord record;
    // Fixed-function processing through a declaration is not offered: a function is needed.
    if (!function || !ParseDeclaration(declaration, record.declaration) ||
        !ArbPrograms().Complete())
        return D3DERR_INVALIDCALL;
    std::string program, error;
    if (!TranslateVertexShader(function, program, error))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    while (glGetError() != GL_NO_ERROR) {
    }
    ArbPrograms().gen(1, &record.program);
    ArbPrograms().bind(GL_VERTEX_PROGRAM_ARB, record.program);
    ArbPrograms().string(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, int(program.size()),
                         program.data());
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (glGetError() != GL_NO_ERROR || errorPosition != -1) {
        ArbPrograms().del(1, &record.program);
        return D3DERR_INVALIDCALL;
    }
    *handle = nextShaderHandle_;
    nextShaderHandle_ += 2; // handles stay odd, apart from every FVF code
    vertexShaders_[*handle] = std::move(record);
    return D3D_OK;
}

HRESULT CDevice8::SetVertexShader(DWORD handle) {
    auto shader = vertexShaders_.end();
    if (handle & D3D8GL_SHADER_HANDLE_BIT) {
        shader = vertexShaders_.find(handle);
        if (shader == vertexShaders_.end())
            return D3DERR_INVALIDCALL;
    }
    if (recording_) {
        recording_->values.vertexShader = handle;
        recording_->vertexShader = true;
        return D3D_OK;
    }
    if (shader != vertexShaders_.end()) {
        // Constants of the declaration are loaded when the shader is set.
        for (const ShaderConstant& c : shader->second.declaration.constants)
            std::memcpy(vertexShaderConstants_[c.index], c.value.data(), 16);
        if (!shader->second.declaration.constants.empty())
            constantsDirty_ = true;
    }
    if (state_.vertexShader != handle) {
        state_.vertexShader = handle;
        dirty_ |= kDirtyStages;
        for (bool& stage : stageDirty_)
            stage = true;
    }
    return D3D_OK;
}

HRESULT CDevice8::GetVertexShader(DWORD* handle) {
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT CDevice8::DeleteVertexShader(DWORD handle) {
    auto shader = vertexShaders_.find(handle);
    if (shader == vertexShaders_.end())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    ArbPrograms().del(1, &shader->second.program);
    vertexShaders_.erase(shader);
    if (state_.vertexShader == handle)
        state_.vertexShader = 0;
    return D3D_OK;
}

HRESULT CDevice8::SetVertexShaderConstant(DWORD registerIndex, const void* data, DWORD count) {
    if (!data || registerIndex > 96 || count > 96 - registerIndex)
        return D3DERR_INVALIDCALL;
    std::memcpy(vertexShaderConstants_[registerIndex], data, size_t(count) * 16);
    constantsDirty_ = true;
    return D3D_OK;
}

HRESULT CDevice8::GetVertexShaderConstant(DWORD registerIndex, void* data, DWORD count) {
    if (!data || registerIndex > 96 || count > 96 - registerIndex)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, vertexShaderConstants_[registerIndex], size_t(count) * 16);
    return D3D_OK;
}

HRESULT CDevice8::GetVertexShaderDeclaration(DWORD, void*, DWORD*) {
    return D3DERR_INVALIDCALL;
}

HRESULT CDevice8::GetVertexShaderFunction(DWORD, void*, DWORD*) {
    return D3DERR_INVALIDCALL;
}

} // namespace d3d8gl
