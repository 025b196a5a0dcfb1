#pragma once

// Sequences whose failing steps are skipped so the next step still runs (the
// start-up, the launch of a game): the failure becomes a log line.

#include <QDebug>
#include <exception>

namespace torvane {

template <class Step> void skipOnFailure(const char* sequence, const char* what, Step step) {
    try {
        step();
    } catch (const std::exception& error) {
        qWarning() << sequence << what << "failed:" << error.what();
    }
}

} // namespace torvane
