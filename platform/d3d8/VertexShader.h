// Direct3D 8 vertex shaders: the declaration (which stream bytes feed which input register) and
// the vs.1.1 function, translated to an ARB vertex program. Pure functions; no GL here.
#pragma once

#include "D3D8Types.h"

#include <array>
#include <string>
#include <vector>

namespace d3d8gl {

struct ShaderInput {
    UINT stream = 0;
    UINT offset = 0;
    UINT reg = 0;
    DWORD type = 0; // D3DVSDT_*
};

struct ShaderConstant {
    UINT index = 0;
    std::array<float, 4> value{};
};

struct ShaderDeclaration {
    std::vector<ShaderInput> inputs;
    std::vector<ShaderConstant> constants;
    std::vector<DWORD> tokens; // the declaration as given, its end token included
};

// Bytes of one input of a declaration type; 0 for an unknown type.
UINT InputSize(DWORD type);

// False for a declaration this layer cannot feed (tessellator streams, unknown tokens).
bool ParseDeclaration(const DWORD* tokens, ShaderDeclaration& declaration);

// The ARB vertex program for a vs.1.0/1.1 token stream, or false with the reason. The program
// reads the shader's constants from program.env[0..95] and shifts the position by
// program.local[0].xy times w (the pixel-centre shift of the viewport).
// tokenCount, when given, receives the length of the token stream, its end token included.
bool TranslateVertexShader(const DWORD* tokens, std::string& program, std::string& error,
                           size_t* tokenCount = nullptr);

} // namespace d3d8gl
