// main() of the desktop tests: listing the tests needs no display; running them starts a
// private Xvfb and the application object first.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "../support/xvfb.h"
#include "app/popup_menu.h"
#include "gui_support.h"

namespace gui {

namespace {

TestApp* theApp = nullptr;

// The last line of defence: a modal dialog that no test expected is reported and closed
// at once instead of waiting for a person.
class UnexpectedDialogHook : public wxModalDialogHook {
  protected:
    int Enter(wxDialog* dialog) override {
        wxString what = dialog->GetTitle();
        if (auto* box = dynamic_cast<CMessageBox*>(dialog)) what += ": " + box->message();
        ADD_FAILURE() << "unexpected modal dialog " << what.utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};
UnexpectedDialogHook unexpectedDialogs;
std::filesystem::path root;

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        xvfb_.SetUp();
        ASSERT_FALSE(xvfb_.display().empty());
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korrin-gui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "files");
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);

        wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                              const wxString& cond, const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << "wx assertion in " << func << ": " << cond << " " << msg;
        });
        unexpectedDialogs.Register();
        theApp = new TestApp;
        wxApp::SetInstance(theApp);
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        theApp->selectStore();
    }

    void TearDown() override {
        if (theApp) {
            theApp->ProcessIdle();
            while (!wxTopLevelWindows.empty())
                delete wxTopLevelWindows.GetFirst()->GetData();
            wxEntryCleanup();
            theApp = nullptr;
        }
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
        xvfb_.TearDown();
    }

  private:
    testing_support::XvfbEnvironment xvfb_;
};

} // namespace

TestApp& app() {
    return *theApp;
}

std::filesystem::path configHome() {
    return root / "config";
}

std::filesystem::path tempDir() {
    return root / "files";
}

void settle(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        settle(1);
    }
    return pred();
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> makeImage(size_t size, const std::string& title, const std::string& maker,
                               const std::string& code, uint8_t version) {
    std::vector<uint8_t> image(size, 0);
    auto put = [&](size_t fromEnd, const std::string& text, size_t width) {
        for (size_t i = 0; i < text.size() && i < width; ++i)
            image[size - fromEnd + i] = static_cast<uint8_t>(text[i]);
    };
    put(0x220, title, 20);
    put(0x207, maker, 2);
    put(0x205, code, 4);
    image[size - 0x201] = version;
    // Reset vector: "br 0", a loop on itself.
    image[size - 16] = 0x00;
    image[size - 15] = 0x8A;
    return image;
}

std::filesystem::path demoImage() {
    return std::filesystem::path(KORRIN_BINARY_DIR) / "demo.vb";
}

void GuiTest::SetUp() {
    std::error_code ignored;
    std::filesystem::remove_all(configHome(), ignored);
    app().selectStore(); // a fresh, empty store
    app().readThreadSettings();
    app().quitCount = 0;
}

void GuiTest::TearDown() {
    app().ProcessIdle();
    while (!wxTopLevelWindows.empty())
        delete wxTopLevelWindows.GetFirst()->GetData();
    settle(2);
}

CSkinWindow* GuiTest::openWindow(int style) {
    if (!app().createMainWindow(style)) return nullptr;
    CSkinWindow* window = app().mainWindow();
    waitFor([&] { return window->IsShownOnScreen(); });
    settle(5);
    return window;
}

void GuiTest::clickAt(CSkinWindow* window, const wxPoint& client) {
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(client));
    settle(3);
    sim.MouseDown();
    settle(3);
    sim.MouseUp();
    settle(5);
}

void GuiTest::clickMenuItem(CSkinWindow* window, int command) {
    clickAt(window, window->layout().menuZone.GetTopLeft() + wxPoint(3, 3));
    ASSERT_TRUE(waitFor([&] { return window->lastMenu() && window->lastMenu()->IsShown(); }));
    CPopupMenuWindow* menu = window->lastMenu();
    int index = -1;
    for (size_t i = 0; i < menuCommands.size(); ++i)
        if (menuCommands[i].id == command) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    const wxRect item = menu->itemRect(index);
    wxUIActionSimulator sim;
    sim.MouseMove(menu->ClientToScreen(item.GetPosition() + wxPoint(item.width / 2, 5)));
    settle(3);
    sim.MouseClick();
    settle(5);
}

} // namespace gui

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new gui::GuiEnvironment);
    return RUN_ALL_TESTS();
}
