#include "services/messages.h"

#include <cstdio>

namespace {

ProgressSink* progressSink = nullptr;
MessageSink* messageSink = nullptr;

} // namespace

void setProgressSink(ProgressSink* sink) {
    progressSink = sink;
}
void setMessageSink(MessageSink* sink) {
    messageSink = sink;
}

void showMessage(const char* text) {
    if (messageSink)
        messageSink->message(text);
    else
        std::fprintf(stderr, "%s\n", text);
}

ProgressSink* currentProgressSink() {
    return progressSink;
}
