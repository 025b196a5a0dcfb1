#include "CDevice8.h"
#include "OutOfMemory.h"

#include <GL/glext.h>

#include <cstring>

namespace d3d8gl {

HRESULT CDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                     DWORD) {
    if (!handle)
        return D3DERR_INVALIDCALL;
    *handle = 0;
    return CatchOutOfMemory([&] { return MakeVertexShader(declaration, function, *handle); });
}

HRESULT CDevice8::MakeVertexShader(const DWORD* declaration, const DWORD* function, DWORD& handle) {
    VertexShaderRecord record;
    // Fixed-function processing through a declaration is not offered: a function is needed.
    if (!function || !ParseDeclaration(declaration, record.declaration) || !ArbProgramsOffered())
        return D3DERR_INVALIDCALL;
    std::string program, error;
    size_t length = 0;
    if (!TranslateVertexShader(function, program, error, &length))
        return D3DERR_INVALIDCALL;
    record.function.assign(function, function + length);
    const ContextUse context = UseContext("CreateVertexShader");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    const InContext& in = context.In();
    // The record's place before its GL program: running out of memory then leaves no program.
    const auto placed = vertexShaders_.try_emplace(nextShaderHandle_).first;
    while (glGetError() != GL_NO_ERROR) {
    }
    ArbPrograms(in).gen(1, &record.program);
    ArbPrograms(in).bind(GL_VERTEX_PROGRAM_ARB, record.program);
    ArbPrograms(in).string(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, int(program.size()),
                           program.data());
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    if (glGetError() != GL_NO_ERROR || errorPosition != -1) {
        ArbPrograms(in).del(1, &record.program);
        vertexShaders_.erase(placed);
        return D3DERR_INVALIDCALL;
    }
    placed->second = std::move(record);
    handle = nextShaderHandle_;
    nextShaderHandle_ += 2; // handles stay odd, apart from every FVF code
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
    const ContextUse context = UseContext("DeleteVertexShader");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    ArbPrograms(context.In()).del(1, &shader->second.program);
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

namespace {

// Direct3D's two-step copy: without room, the size alone; with too little, MOREDATA.
HRESULT CopyTokens(const std::vector<DWORD>& tokens, void* data, DWORD* sizeOfData) {
    if (!sizeOfData)
        return D3DERR_INVALIDCALL;
    DWORD bytes = DWORD(tokens.size() * sizeof(DWORD));
    if (!data) {
        *sizeOfData = bytes;
        return D3D_OK;
    }
    if (*sizeOfData < bytes) {
        *sizeOfData = bytes;
        return D3DERR_MOREDATA;
    }
    std::memcpy(data, tokens.data(), bytes);
    *sizeOfData = bytes;
    return D3D_OK;
}

} // namespace

HRESULT CDevice8::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) {
    auto shader = vertexShaders_.find(handle);
    if (shader == vertexShaders_.end())
        return D3DERR_INVALIDCALL;
    return CopyTokens(shader->second.declaration.tokens, data, sizeOfData);
}

HRESULT CDevice8::GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) {
    auto shader = vertexShaders_.find(handle);
    if (shader == vertexShaders_.end())
        return D3DERR_INVALIDCALL;
    return CopyTokens(shader->second.function, data, sizeOfData);
}

} // namespace d3d8gl
