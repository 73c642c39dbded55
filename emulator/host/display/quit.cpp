#include "host/display/quit.h"

#include <wx/app.h>

namespace {
std::function<void()> quitHandler;
}

void setQuitHandler(std::function<void()> handler) {
    quitHandler = std::move(handler);
}

void postQuitMessage() {
    if (quitHandler)
        quitHandler();
    else if (wxTheApp)
        wxTheApp->ExitMainLoop();
}
