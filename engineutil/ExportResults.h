#pragma once

// What every export answers when it has done its work, and what it answers instead when its
// function throws: its failure value, one it never answers when it works, so that a caller can
// tell the two apart. One row an export, in ExportResults.inc:
//   QX_RESULTS(export, what it answers when it works, its failure value)
// The guards (ExportGuards.cpp) answer the failure value; an export without a row does not
// build, and ExportResultsTest holds every failure value against its row's answers.
namespace qx {

// What an export answers when it has done its work; its own refusals (a bad id, a file it
// cannot read) are left out, and so may be its failure value.
enum class Answers {
    One,          // 1
    Zero,         // 0, S_OK among them
    YesOrNo,      // 1 or 0, both answers: a hit or none, visible or not, found or not
    FromZero,     // a count, or an id or index from 0
    FromOne,      // an id from 1: textures, lights, viewports, windows
    FromMinusOne, // an index from 0, or -1 for none
    OutPointer,   // the caller's own pointer, handed back
    Anything,     // whatever it was given or computes: it cannot fail and has no failure value
    Nothing,      // no result
};

// The failure value of the exports that answer Anything or Nothing.
struct NoFailure {};
inline constexpr NoFailure kNoFailure{};

// An export's row: kAnswers and kFailure. Only the rows define it.
template <auto Export> struct ExportResults;

template <auto Export> inline constexpr bool kHasResults = requires {
    ExportResults<Export>::kAnswers;
};

} // namespace qx

// Makes the row of an export, at global scope after its declaration.
#define QX_RESULTS(name, answers, failure)                                                         \
    template <> struct qx::ExportResults<&::name> {                                                \
        static constexpr qx::Answers kAnswers = qx::Answers::answers;                              \
        static constexpr auto kFailure = failure;                                                  \
    };
