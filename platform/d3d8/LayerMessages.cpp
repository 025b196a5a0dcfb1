#include "LayerMessages.h"

#include <atomic>
#include <cstdio>

namespace d3d8gl {
namespace {

std::atomic<MessageSink> theSink{nullptr};

} // namespace

void SetMessageSink(MessageSink sink) {
    theSink = sink;
}

void ReportLayerMessage(const char* line) {
    if (MessageSink sink = theSink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

} // namespace d3d8gl
