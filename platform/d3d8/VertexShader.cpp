#include "VertexShader.h"

#include <cstring>
#include <sstream>

namespace d3d8gl {
namespace {

constexpr DWORD kEndToken = 0x0000FFFF;
constexpr DWORD kCommentOpcode = 0xFFFE;
constexpr int kConstants = 96;
constexpr int kTemps = 12;
// Bound on tokens read from a caller's stream, so a missing end token cannot run away.
constexpr size_t kMaxTokens = 1 << 16;

enum Opcode : DWORD {
    kNop = 0,
    kMov = 1,
    kAdd = 2,
    kSub = 3,
    kMad = 4,
    kMul = 5,
    kRcp = 6,
    kRsq = 7,
    kDp3 = 8,
    kDp4 = 9,
    kMin = 10,
    kMax = 11,
    kSlt = 12,
    kSge = 13,
    kExp = 14,
    kLog = 15,
    kLit = 16,
    kDst = 17,
    kFrc = 19,
    kM4x4 = 20,
    kM4x3 = 21,
    kM3x4 = 22,
    kM3x3 = 23,
    kM3x2 = 24,
    kExpp = 78,
    kLogp = 79,
};

enum RegisterType : DWORD {
    kTemp = 0,
    kInput = 1,
    kConst = 2,
    kAddress = 3,
    kRastOut = 4,
    kAttrOut = 5,
    kTexOut = 6,
};

int SourceCount(DWORD opcode) {
    switch (opcode) {
    case kMov:
    case kRcp:
    case kRsq:
    case kExp:
    case kLog:
    case kLit:
    case kFrc:
    case kExpp:
    case kLogp:
        return 1;
    case kAdd:
    case kSub:
    case kMul:
    case kDp3:
    case kDp4:
    case kMin:
    case kMax:
    case kSlt:
    case kSge:
    case kDst:
    case kM4x4:
    case kM4x3:
    case kM3x4:
    case kM3x3:
    case kM3x2:
        return 2;
    case kMad:
        return 3;
    default:
        return -1;
    }
}

struct Param {
    DWORD type = 0;
    DWORD number = 0;
    DWORD mask = 0xF;     // destination
    DWORD swizzle = 0xE4; // source: x y z w
    bool negate = false;
    bool relative = false;
};

Param Decode(DWORD token, bool destination) {
    Param p;
    p.number = token & 0x7FF;
    p.type = (token >> 28) & 7;
    if (destination) {
        p.mask = (token >> 16) & 0xF;
    } else {
        p.swizzle = (token >> 16) & 0xFF;
        p.negate = ((token >> 24) & 0xF) == 1;
        p.relative = (token & (1u << 13)) != 0;
    }
    return p;
}

const char kComponents[] = "xyzw";

class Translator {
public:
    bool Run(const DWORD* tokens, std::string& program, std::string& error);

private:
    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    bool RegisterName(const Param& p, bool destination, int offset, std::string& out);
    bool Source(const Param& p, int offset, std::string& out);
    bool ScalarSource(const Param& p, DWORD component, std::string& out);
    bool Destination(const Param& p, std::string& out);
    bool Instruction(DWORD opcode, const Param& dst, const Param* src);

    std::ostringstream body_;
    std::string error_;
    unsigned texcoordsWritten_ = 0; // bit n: the shader writes oTn

public:
    size_t length_ = 0;
};

bool Translator::RegisterName(const Param& p, bool destination, int offset, std::string& out) {
    std::ostringstream s;
    switch (p.type) {
    case kTemp:
        if (p.number >= kTemps)
            return Fail("temporary register out of range");
        s << "R" << p.number;
        break;
    case kInput:
        if (destination || p.number >= 16)
            return Fail("input register misused");
        s << "vertex.attrib[" << p.number << "]";
        break;
    case kConst: {
        if (destination)
            return Fail("write to a constant");
        int index = int(p.number) + offset;
        if (p.relative) {
            s << "C[A0.x + " << index << "]";
        } else {
            if (index >= kConstants)
                return Fail("constant out of range");
            s << "C[" << index << "]";
        }
        break;
    }
    case kAddress:
        s << "A0";
        break;
    case kRastOut:
        if (p.number == 0)
            s << "OPOS";
        else if (p.number == 1)
            s << "OFOG"; // the fog distance is taken from the position, as for table fog
        else if (p.number == 2)
            s << "result.pointsize";
        else
            return Fail("unknown rasteriser output");
        break;
    case kAttrOut:
        if (p.number > 1)
            return Fail("unknown colour output");
        s << (p.number == 0 ? "result.color.primary" : "result.color.secondary");
        break;
    case kTexOut:
        if (p.number >= 8)
            return Fail("texture output out of range");
        s << "result.texcoord[" << p.number << "]";
        texcoordsWritten_ |= 1u << p.number;
        break;
    default:
        return Fail("unknown register type");
    }
    out = s.str();
    return true;
}

bool Translator::Source(const Param& p, int offset, std::string& out) {
    std::string name;
    if (!RegisterName(p, false, offset, name))
        return false;
    out = p.negate ? "-" + name : name;
    if (p.swizzle != 0xE4) {
        out += '.';
        for (int i = 0; i < 4; ++i)
            out += kComponents[(p.swizzle >> (2 * i)) & 3];
    }
    return true;
}

bool Translator::ScalarSource(const Param& p, DWORD component, std::string& out) {
    std::string name;
    if (!RegisterName(p, false, 0, name))
        return false;
    out = (p.negate ? "-" : "") + name + "." + kComponents[component & 3];
    return true;
}

bool Translator::Destination(const Param& p, std::string& out) {
    if (!RegisterName(p, true, 0, out))
        return false;
    if (p.mask != 0xF && p.mask != 0) {
        out += '.';
        for (int i = 0; i < 4; ++i)
            if (p.mask & (1u << i))
                out += kComponents[i];
    }
    return true;
}

bool Translator::Instruction(DWORD opcode, const Param& dst, const Param* src) {
    std::string d, a, b, c;
    if (dst.type == kAddress) {
        // mov a0.x, src: the address register takes the (floored) first component.
        if (opcode != kMov)
            return Fail("address register written by other than mov");
        if (!ScalarSource(src[0], src[0].swizzle & 3, a))
            return false;
        body_ << "ARL A0.x, " << a << ";\n";
        return true;
    }
    if (!Destination(dst, d))
        return false;
    int sources = SourceCount(opcode);
    if (sources >= 1 && !Source(src[0], 0, a))
        return false;
    if (sources >= 2 && opcode < kM4x4 && !Source(src[1], 0, b))
        return false;
    if (sources >= 3 && !Source(src[2], 0, c))
        return false;
    auto scalar = [&](const char* op) {
        // Scalar operations read the replicated component (w when none was named).
        std::string one;
        if (!ScalarSource(src[0], (src[0].swizzle >> 6) & 3, one))
            return false;
        body_ << op << " " << d << ", " << one << ";\n";
        return true;
    };
    auto matrix = [&](const char* dot, int rows) {
        for (int r = 0; r < rows; ++r) {
            std::string row;
            if (!Source(src[1], r, row))
                return false;
            body_ << dot << " T0." << kComponents[r] << ", " << a << ", " << row << ";\n";
        }
        body_ << "MOV " << d << ", T0;\n";
        return true;
    };
    switch (opcode) {
    case kMov:
        body_ << "MOV " << d << ", " << a << ";\n";
        break;
    case kAdd:
        body_ << "ADD " << d << ", " << a << ", " << b << ";\n";
        break;
    case kSub:
        body_ << "SUB " << d << ", " << a << ", " << b << ";\n";
        break;
    case kMul:
        body_ << "MUL " << d << ", " << a << ", " << b << ";\n";
        break;
    case kMad:
        body_ << "MAD " << d << ", " << a << ", " << b << ", " << c << ";\n";
        break;
    case kDp3:
        body_ << "DP3 " << d << ", " << a << ", " << b << ";\n";
        break;
    case kDp4:
        body_ << "DP4 " << d << ", " << a << ", " << b << ";\n";
        break;
    case kMin:
        body_ << "MIN " << d << ", " << a << ", " << b << ";\n";
        break;
    case kMax:
        body_ << "MAX " << d << ", " << a << ", " << b << ";\n";
        break;
    case kSlt:
        body_ << "SLT " << d << ", " << a << ", " << b << ";\n";
        break;
    case kSge:
        body_ << "SGE " << d << ", " << a << ", " << b << ";\n";
        break;
    case kDst:
        body_ << "DST " << d << ", " << a << ", " << b << ";\n";
        break;
    case kLit:
        body_ << "LIT " << d << ", " << a << ";\n";
        break;
    case kFrc:
        body_ << "FRC " << d << ", " << a << ";\n";
        break;
    case kRcp:
        return scalar("RCP");
    case kRsq:
        return scalar("RSQ");
    case kExp:
        return scalar("EX2");
    case kLog:
        return scalar("LG2");
    case kExpp:
        return scalar("EXP");
    case kLogp:
        return scalar("LOG");
    case kM4x4:
        return matrix("DP4", 4);
    case kM4x3:
        return matrix("DP4", 3);
    case kM3x4:
        return matrix("DP3", 4);
    case kM3x3:
        return matrix("DP3", 3);
    case kM3x2:
        return matrix("DP3", 2);
    default:
        return Fail("unsupported instruction " + std::to_string(opcode));
    }
    return true;
}

bool Translator::Run(const DWORD* tokens, std::string& program, std::string& error) {
    bool ok = [&] {
        if (!tokens)
            return Fail("no function");
        DWORD version = tokens[0];
        if (version != 0xFFFE0100u && version != 0xFFFE0101u)
            return Fail("not a vs.1.0 or vs.1.1 shader");
        size_t i = 1;
        while (i < kMaxTokens) {
            DWORD token = tokens[i++];
            if (token == kEndToken) {
                length_ = i;
                return true;
            }
            DWORD opcode = token & 0xFFFF;
            if (opcode == kCommentOpcode) {
                i += (token >> 16) & 0x7FFF;
                continue;
            }
            if (opcode == kNop)
                continue;
            int sources = SourceCount(opcode);
            if (sources < 0)
                return Fail("unsupported instruction " + std::to_string(opcode));
            Param dst = Decode(tokens[i++], true);
            Param src[3];
            for (int s = 0; s < sources; ++s)
                src[s] = Decode(tokens[i++], false);
            if (!Instruction(opcode, dst, src))
                return false;
        }
        return Fail("no end token");
    }();
    if (!ok) {
        error = error_;
        return false;
    }
    std::ostringstream out;
    out << "!!ARBvp1.0\n";
    out << "TEMP R0, R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, T0, OPOS, OFOG;\n";
    out << "ADDRESS A0;\n";
    out << "PARAM C[" << kConstants << "] = { program.env[0.." << kConstants - 1 << "] };\n";
    out << "MOV OPOS, {0, 0, 0, 1};\n";
    out << "MOV result.color.primary, {1, 1, 1, 1};\n";
    // Direct3D reads only the components a stage needs; OpenGL divides s and t by q, so the
    // components a shader leaves unwritten (mov oT0.xy) start as (0, 0, 0, 1).
    for (unsigned n = 0; n < 8; ++n)
        if (texcoordsWritten_ & (1u << n))
            out << "MOV result.texcoord[" << n << "], {0, 0, 0, 1};\n";
    out << body_.str();
    out << "MAD result.position.xy, OPOS.w, program.local[0], OPOS;\n";
    out << "MOV result.position.zw, OPOS;\n";
    out << "MOV result.fogcoord.x, OPOS.w;\n";
    out << "END\n";
    program = out.str();
    return true;
}

} // namespace

UINT InputSize(DWORD type) {
    switch (type) {
    case D3DVSDT_FLOAT1:
        return 4;
    case D3DVSDT_FLOAT2:
        return 8;
    case D3DVSDT_FLOAT3:
        return 12;
    case D3DVSDT_FLOAT4:
        return 16;
    case D3DVSDT_D3DCOLOR:
        return 4;
    case D3DVSDT_UBYTE4:
        return 4;
    case D3DVSDT_SHORT2:
        return 4;
    case D3DVSDT_SHORT4:
        return 8;
    default:
        return 0;
    }
}

bool ParseDeclaration(const DWORD* tokens, ShaderDeclaration& declaration) {
    declaration = ShaderDeclaration{};
    if (!tokens)
        return false;
    UINT stream = 0, offset = 0;
    for (size_t i = 0; i < kMaxTokens;) {
        DWORD token = tokens[i++];
        if (token == D3DVSD_END()) {
            declaration.tokens.assign(tokens, tokens + i);
            return true;
        }
        DWORD kind = (token & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
        switch (kind) {
        case D3DVSD_TOKEN_NOP:
            break;
        case D3DVSD_TOKEN_STREAM:
            if (token & D3DVSD_STREAMTESSMASK)
                return false;
            stream = token & D3DVSD_STREAMNUMBERMASK;
            offset = 0;
            break;
        case D3DVSD_TOKEN_STREAMDATA:
            if (token & D3DVSD_DATALOADTYPEMASK) {
                offset += 4 * ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT);
            } else {
                ShaderInput input;
                input.stream = stream;
                input.offset = offset;
                input.reg = token & D3DVSD_VERTEXREGMASK;
                input.type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
                UINT size = InputSize(input.type);
                if (size == 0 || input.reg >= 16)
                    return false;
                offset += size;
                declaration.inputs.push_back(input);
            }
            break;
        case D3DVSD_TOKEN_CONSTMEM: {
            UINT count = (token & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
            UINT address = token & D3DVSD_CONSTADDRESSMASK;
            for (UINT c = 0; c < count; ++c) {
                ShaderConstant constant;
                constant.index = address + c;
                std::memcpy(constant.value.data(), &tokens[i], 16);
                i += 4;
                if (constant.index < kConstants)
                    declaration.constants.push_back(constant);
            }
            break;
        }
        case D3DVSD_TOKEN_EXT:
            i += (token >> 24) & 0x1F;
            break;
        default:
            return false;
        }
    }
    return false;
}

bool TranslateVertexShader(const DWORD* tokens, std::string& program, std::string& error,
                           size_t* tokenCount) {
    Translator translator;
    if (!translator.Run(tokens, program, error))
        return false;
    if (tokenCount)
        *tokenCount = translator.length_;
    return true;
}

} // namespace d3d8gl
