#pragma once

// Small .x files the entity tests write: a textured quad, and a pair of animated frames.
#include <string>

namespace xfixtures {

// A 2 x 2 quad in the z = 0 plane facing -z, one material with the given colours and texture.
inline std::string TexturedQuad(const std::string& texture = "tex.bmp",
                                const std::string& colour = "1;1;1;1;;",
                                const std::string& emissive = "1;1;1;;") {
    return "xof 0303txt 0032\n"
           "Frame Board {\n"
           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           " Mesh Quad {\n"
           "  4; -1;-1;0;, 1;-1;0;, 1;1;0;, -1;1;0;;\n"
           "  1; 4;3,2,1,0;;\n"
           "  MeshTextureCoords { 4; 0;1;, 1;1;, 1;0;, 0;0;; }\n"
           "  MeshMaterialList { 1; 1; 0;;\n"
           "   Material { " + colour + " 0; 0;0;0;; " + emissive +
           (texture.empty() ? "" : " TextureFilename { \"" + texture + "\"; }") +
           " }\n"
           "  }\n"
           " }\n"
           "}\n";
}

// Two frames, Arm inside Body, Arm's mesh a unit triangle; an animation set "Wave" moves Arm
// with the given keys (an AnimationKey body: type; count; keys).
inline std::string AnimatedArm(const std::string& armKeys, const std::string& extra = "") {
    return "xof 0303txt 0032\n"
           "Frame Body {\n"
           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
           " Frame Arm {\n"
           "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,9,1;; }\n"
           "  Mesh { 3; 1;0;0;, 0;1;0;, 0;0;1;; 1; 3;0,1,2;; }\n"
           " }\n"
           "}\n"
           "AnimationSet Wave {\n"
           " Animation { { Arm } AnimationKey { " + armKeys + " } }\n" + extra +
           "}\n";
}

} // namespace xfixtures
