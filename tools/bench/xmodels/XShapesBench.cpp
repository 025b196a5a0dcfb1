// Shapes of .x file that made a loader look an element up in a list of what came before, each
// loaded at n elements and at 10 n (GrowthRatio.h): frames named by animations and bones,
// bones on the corners of faces, objects of templates no one knows, templates of many members.
// A load that grows in a straight line shows a ratio of about 10; one that scanned, about 100.
#include "GrowthRatio.h"
#include "LibraryDevice.h"
#include "models/XModels.h"
#include "resources/Materials.h"

#include "XFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kHead = "xof 0303txt 0032\n";
const std::string kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;;";

std::string repeated(const std::string& text, int64_t times) {
    std::string out;
    out.reserve(text.size() * size_t(times));
    for (int64_t i = 0; i < times; ++i)
        out += text;
    return out;
}

std::string numbered(const char* format, int64_t count) {
    std::string out;
    char item[160];
    for (int64_t i = 0; i < count; ++i) {
        std::snprintf(item, sizeof item, format, static_cast<long long>(i));
        out += item;
    }
    return out;
}

// The text written to a file of its own, for the model loader.
std::string fileOf(const std::string& name, int64_t n, const std::string& text) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "xmodels_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (name + std::to_string(n) + ".x")).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Loads the file into a model, checks it, and frees it with the materials it made.
template <class Check> bool loadModel(const std::string& path, Check check) {
    const int32_t index = qx::LoadXFile(path.c_str(), 0);
    if (index < 0)
        return false;
    const qx::ActorModelX& model = qx::TheXModels.Records[index];
    const bool done = check(model);
    for (int32_t g = 0; g < model.MeshGroups.Size(); ++g)
        MaterialFactory_DeleteMaterial(model.MeshGroups[g]->Material);
    qx::DeleteXModel(index);
    return done;
}

std::unique_ptr<xfile::File> readFile(const std::string& text) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    return xfile::File::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, templates);
}

// n unnamed frames and an animation naming a frame the file does not have n times.
void BM_XAnimationFrameReferences(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return fileOf("references", n,
                          kHead + repeated("Frame { }\n", n) + "AnimationSet { Animation {" +
                              repeated(" { Missing }", n) + " } }\n");
        },
        [](const std::string& path) {
            return loadModel(path, [](const qx::ActorModelX& m) {
                return m.Frames.Size() > 0 && m.AnimationSets.Size() == 1 &&
                       m.AnimationSets[0]->Animations[0]->Frame == nullptr;
            });
        });
}
BENCHMARK(BM_XAnimationFrameReferences)->Arg(3000)->Unit(benchmark::kMillisecond);

// n unnamed frames and a triangle with n bones that name no frame.
void BM_XBonesWithoutFrames(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return fileOf("bones", n,
                          kHead + repeated("Frame { }\n", n) +
                              "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" +
                              repeated(" SkinWeights { \"Missing\"; 0;;; " + kIdentity + " }\n", n) + "}\n");
        },
        [](const std::string& path) {
            return loadModel(path, [](const qx::ActorModelX& m) {
                return m.MeshContainers.Size() == 1 && m.MeshContainers[0]->BoneCount > 0;
            });
        });
}
BENCHMARK(BM_XBonesWithoutFrames)->Arg(3000)->Unit(benchmark::kMillisecond);

// A triangle whose three corners n bones move: skinned in software, its face counted.
void BM_XBonesOnOneFace(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return std::make_pair(n, fileOf("facebones", n,
                                            kHead + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" +
                                                repeated(" SkinWeights { \"B\"; 3; 0,1,2; 1,1,1; " +
                                                             kIdentity + " }\n",
                                                         n) +
                                                "}\n"));
        },
        [](const std::pair<int64_t, std::string>& input) {
            return loadModel(input.second, [&](const qx::ActorModelX& m) {
                return m.MeshContainers.Size() == 1 && m.MeshContainers[0]->Method == 2 &&
                       m.MeshContainers[0]->Influences == input.first;
            });
        });
}
BENCHMARK(BM_XBonesOnOneFace)->Arg(5000)->Unit(benchmark::kMillisecond);

// n triangles on one corner, which one bone names n times.
void BM_XRepeatedInfluence(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return fileOf("repeated", n,
                          kHead + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; " + std::to_string(n) + ";" +
                              repeated(" 3;0,1,2;,", n - 1) + " 3;0,1,2;;\n SkinWeights { \"B\"; " +
                              std::to_string(n) + ";" + repeated(" 0,", n - 1) + " 0;" +
                              repeated(" 1,", n - 1) + " 1; " + kIdentity + " }\n}\n");
        },
        [](const std::string& path) {
            return loadModel(path, [](const qx::ActorModelX& m) {
                return m.MeshContainers.Size() == 1 && m.MeshContainers[0]->Mesh &&
                       m.MeshContainers[0]->Mesh->GetNumFaces() > 1;
            });
        });
}
BENCHMARK(BM_XRepeatedInfluence)->Arg(3000)->Unit(benchmark::kMillisecond);

// n triangles on one corner, which n bones move: a skin whose faces' bones would be counted
// n times n, refused.
void BM_XBonesOnASharedCorner(benchmark::State& state) {
    if (!bench::LibraryDevice(64, 64))
        return state.SkipWithError("no device");
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return fileOf("sharedcorner", n,
                          kHead + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; " + std::to_string(n) + ";" +
                              repeated(" 3;0,1,2;,", n - 1) + " 3;0,1,2;;\n" +
                              repeated(" SkinWeights { \"B\"; 1; 0; 1; " + kIdentity + " }\n", n) + "}\n");
        },
        [](const std::string& path) { return qx::LoadXFile(path.c_str(), 0) < 0; });
}
BENCHMARK(BM_XBonesOnASharedCorner)->Arg(3000)->Unit(benchmark::kMillisecond);

// n templates of the file's own and n objects of a template no one declares.
void BM_XObjectsOfAnUnknownTemplate(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return kHead + numbered("template t%06lld { <00000000-0000-0000-0000-000000000000> }\n", n) +
                   repeated("zzzzzzz { }\n", n);
        },
        [](const std::string& text) {
            auto file = readFile(text);
            return file && file->SkippedObjects().size() == 1 && file->SkippedObjects()[0].Count > 0;
        });
}
BENCHMARK(BM_XObjectsOfAnUnknownTemplate)->Arg(2000)->Unit(benchmark::kMillisecond);

// Objects of n templates no one knows, one each.
void BM_XUnknownTemplates(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0), [](int64_t n) { return kHead + numbered("u%06lld { }\n", n); },
        [](const std::string& text) {
            auto file = readFile(text);
            return file && file->SkippedObjects().size() > 1 && file->SkippedObjects().back().Count == 1;
        });
}
BENCHMARK(BM_XUnknownTemplates)->Arg(5000)->Unit(benchmark::kMillisecond);

// n declarations alike in their first 40 characters: the reader's cache of declarations read
// before compared each with every one it held of that beginning.
void BM_XDeclarationsBeginningAlike(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return kHead + numbered("template Tppppppppppppppppppppppppppppppppppppppppp%06lld"
                                    " { <00000000-0000-0000-0000-000000000000> DWORD a; }\n",
                                    n) +
                   "Tppppppppppppppppppppppppppppppppppppppppp000000 { 1; }\n";
        },
        [](const std::string& text) {
            auto file = readFile(text);
            return file && file->Objects().size() == 1;
        });
}
BENCHMARK(BM_XDeclarationsBeginningAlike)->Arg(2000)->Unit(benchmark::kMillisecond);

// A template of n members, counts of one name and as many arrays they size, and ten objects.
void BM_XArraysSizedByName(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            return kHead + "template Big { <0badf00d-1234-1234-1234-123456789abc>\n" +
                   repeated(" DWORD c;", n / 2) + repeated(" array DWORD a[c];", n / 2) + " }\n" +
                   repeated("Big {" + repeated(" 0;", n / 2) + " }\n", 10);
        },
        [](const std::string& text) {
            auto file = readFile(text);
            return file && file->Objects().size() == 10;
        });
}
BENCHMARK(BM_XArraysSizedByName)->Arg(2000)->Unit(benchmark::kMillisecond);

// A template of n members, as above, declared again under ten names with its GUID.
void BM_XTemplateSpelledAgain(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            const std::string body = " { <0badf00d-1234-1234-1234-123456789abd>\n" +
                                     repeated(" DWORD c;", n / 2) + repeated(" array DWORD a[c];", n / 2) +
                                     " }\n";
            std::string text = kHead + "template Big" + body;
            for (int i = 0; i < 10; ++i)
                text += "template Again" + std::to_string(i) + body;
            return text + "Again9 {" + repeated(" 0;", n / 2) + " }\n";
        },
        [](const std::string& text) {
            auto file = readFile(text);
            return file && file->Objects().size() == 1 && file->Objects()[0]->GetTypeName() == "Big";
        });
}
BENCHMARK(BM_XTemplateSpelledAgain)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
