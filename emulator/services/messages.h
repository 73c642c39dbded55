// How the program tells the user something and shows the progress of a long operation:
// a message box and a progress window on the desktop, standard error in the tools.
#pragma once

// How a long operation shows its progress (the desktop shows a progress window).
class ProgressSink {
  public:
    virtual ~ProgressSink() = default;
    virtual void begin(const char* caption, const char* text, int range) = 0;
    virtual void step(const char* label) = 0; // the bar steps once, the label changes
    virtual void end() = 0;
};

// How the program tells the user something (a message box on the desktop, stderr in tools).
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void message(const char* text) = 0;
};

void setProgressSink(ProgressSink* sink); // nullptr: no progress shown
ProgressSink* currentProgressSink();
void setMessageSink(MessageSink* sink);   // nullptr: messages go to standard error
void showMessage(const char* text);
