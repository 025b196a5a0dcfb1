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

// A strip of three quads from x = -1.5 to 1.5 skinned to three bones: the left quad (material
// 0, red) to B0 and B1, the middle and right quads (material 1, green) to all three, the inner
// vertices half and half. The animation lifts B1 by 0.6 and lowers B2 by 0.6.
inline std::string SkinnedStrip() {
    return "xof 0303txt 0032\n"
           "Frame Body { Mesh Strip {\n"
           " 8; -1.5;-0.5;0;, -0.5;-0.5;0;, 0.5;-0.5;0;, 1.5;-0.5;0;,\n"
           "    -1.5;0.5;0;, -0.5;0.5;0;, 0.5;0.5;0;, 1.5;0.5;0;;\n"
           " 3; 4;4,5,1,0;, 4;5,6,2,1;, 4;6,7,3,2;;\n"
           " MeshNormals { 1; 0;0;-1;; 3; 4;0,0,0,0;, 4;0,0,0,0;, 4;0,0,0,0;; }\n"
           " MeshMaterialList { 2; 3; 0,1,1;;\n"
           "  Material { 1;0;0;1;; 0; 0;0;0;; 1;0;0;; }\n"
           "  Material { 0;1;0;1;; 0; 0;0;0;; 0;1;0;; } }\n"
           " XSkinMeshHeader { 3; 3; 3; }\n"
           " SkinWeights { \"B0\"; 4; 0,4,1,5; 1,1,0.5,0.5;"
           " 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
           " SkinWeights { \"B1\"; 4; 1,5,2,6; 0.5,0.5,0.5,0.5;"
           " 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
           " SkinWeights { \"B2\"; 4; 2,6,3,7; 0.5,0.5,1,1;"
           " 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
           "} }\n"
           "Frame B0 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n"
           "Frame B1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n"
           "Frame B2 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }\n"
           "AnimationSet Bend {\n"
           " Animation { { B1 } AnimationKey { 2; 2; 0;3;0,0.6,0;;, 10;3;0,0.6,0;;; } }\n"
           " Animation { { B2 } AnimationKey { 2; 2; 0;3;0,-0.6,0;;, 10;3;0,-0.6,0;;; } }\n"
           "}\n";
}

} // namespace xfixtures
