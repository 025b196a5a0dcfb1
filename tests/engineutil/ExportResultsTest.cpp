// Each export's row (engineutil/ExportResults.inc) against itself: the failure value its guard
// answers when its function throws is never an answer it gives when it works, so a caller
// cannot take a call stopped at the library's edge for one that did its work.
#include "ExportResults.h"
#include "QxExportHeaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <type_traits>

#include "ExportResults.inc"

namespace {

template <class Result, class... Arguments> Result resultOf(Result (*)(Arguments...));
template <class Result, class... Arguments> Result resultOf(Result (*)(Arguments..., ...));

struct Row {
    const char* Name;
    qx::Answers Answers;
    std::optional<int64_t> Failure; // a pointer as 0 for null, 1 for any other
};

// The row as the guard reads it: its failure value in the export's own result type.
template <auto Export> Row RowOf(const char* name) {
    using Results = qx::ExportResults<Export>;
    using Result = decltype(resultOf(Export));
    Row row{name, Results::kAnswers, std::nullopt};
    if constexpr (std::is_pointer_v<Result>)
        row.Failure = static_cast<Result>(Results::kFailure) != nullptr;
    else if constexpr (!std::is_same_v<decltype(Results::kFailure), const qx::NoFailure>)
        row.Failure = int64_t(static_cast<Result>(Results::kFailure));
    return row;
}

#undef QX_RESULTS
#define QX_RESULTS(name, answers, failure) RowOf<&::name>(#name),
const Row kRows[] = {
#include "ExportResults.inc"
};

bool AnsweredWhenItWorks(qx::Answers answers, int64_t value) {
    switch (answers) {
    case qx::Answers::One:
        return value == 1;
    case qx::Answers::Zero:
        return value == 0;
    case qx::Answers::YesOrNo:
        return value == 0 || value == 1;
    case qx::Answers::FromZero:
        return value >= 0;
    case qx::Answers::FromOne:
        return value >= 1;
    case qx::Answers::FromMinusOne:
        return value >= -1;
    case qx::Answers::OutPointer:
        return value != 0;
    case qx::Answers::Anything:
        return true;
    case qx::Answers::Nothing:
        return false;
    }
    return true;
}

TEST(ExportResults, NoExportAnswersItsFailureValueWhenItWorks) {
    ASSERT_GT(std::size(kRows), 400u);
    for (const Row& row : kRows) {
        if (!row.Failure)
            continue;
        EXPECT_FALSE(AnsweredWhenItWorks(row.Answers, *row.Failure))
            << row.Name << " answers " << *row.Failure
            << " when it works, and the same when its function threw";
    }
}

} // namespace
