// The desktop tests' world: a private Xvfb, the real application object in-process with a
// quit that only counts, temporary config and home directories, modal dialogs answered
// through wx's testing hooks (never waited on), and screen grabs.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/testing.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/emulator_app.h"
#include "app/skin_window.h"

namespace gui {

class TestApp : public CEmulatorApp {
  public:
    void postQuitMessage() override { ++quitCount; }
    int quitCount = 0;
};

TestApp& app();
std::filesystem::path configHome();
std::filesystem::path tempDir();

// Runs the event loop until pred holds (true) or the time is up (false). Waiting for a
// window system event, not measuring speed: the limit is generous.
bool waitFor(const std::function<bool()>& pred,
             std::chrono::milliseconds limit = std::chrono::seconds(10));
// Lets pending events and paints through.
void settle(int rounds = 5);

// The screen's pixels (8-bit RGB) in a rectangle of screen coordinates.
wxImage grabScreen(const wxRect& area);

// Writes a file of bytes.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// A cartridge image of size bytes (a multiple of 1024) whose header carries the fields;
// the reset vector holds a branch to itself.
std::vector<uint8_t> makeImage(size_t size, const std::string& title, const std::string& maker,
                               const std::string& code, uint8_t version);
// Built demo cartridge.
std::filesystem::path demoImage();

// Expects one modal dialog of type T; the callback looks at it and gives ShowModal's result.
template <class T> class Expect : public wxExpectModalBase<T, Expect<T>> {
  public:
    explicit Expect(std::function<int(T*)> onShown) : onShown_(std::move(onShown)) {}

  protected:
    int OnInvoked(T* dialog) const override { return onShown_(dialog); }

  private:
    std::function<int(T*)> onShown_;
};

// Expects a message box with exactly this text, answered with OK.
inline Expect<CMessageBox> expectMessage(const wxString& text) {
    return Expect<CMessageBox>([text](CMessageBox* box) {
               EXPECT_EQ(box->message(), text);
               EXPECT_EQ(box->GetTitle(), "Korrin");
               return wxID_OK;
           })
        .Describe("message box \"" + text + "\"");
}

// Every test starts with an empty store, no main window and no quit posted.
class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the main window with one of the style and waits until it is on the screen.
    CSkinWindow* openWindow(int style);
    // Clicks (press and release) at a client point of the main window.
    void clickAt(CSkinWindow* window, const wxPoint& client);
    // Opens the main window's menu and clicks the item with the command.
    void clickMenuItem(CSkinWindow* window, int command);
};

} // namespace gui
