// Ending the application from the host layer: what a failed display set-up does after its
// message. The application installs its own way (the default ends the main loop).
#pragma once

#include <functional>

void postQuitMessage();
void setQuitHandler(std::function<void()> handler);
