// Save states from the main windows: ten slots per image (Shift+F1-F10 save, F1-F10 load,
// "Save State" and "Load State" in the menu use the slot chosen last), a short notice in
// the window title, a message when a file is refused.
#include <filesystem>
#include <memory>
#include <string>

#include "app/skin_window.h"
#include "host/runner/state_io.h"
#include "host/runner/state_slots.h"

namespace {

// How long the notice stays in the title.
constexpr int kNoticeMilliseconds = 3000;

} // namespace

void CSkinWindow::bindStateCommands() {
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { stateCommand(event.GetId()); }, ID_SAVE_STATE,
        ID_LOAD_STATE_SLOT_FIRST + kStateSlots - 1);
    noticeTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (GetTitle() == noticeTitle_) SetTitle(titleBeforeNotice_);
        },
        noticeTimer_.GetId());
}

// Handles the save-state commands; false for any other command.
bool CSkinWindow::stateCommand(int id) {
    if (id == ID_SAVE_STATE) {
        saveStateSlot(stateSlot_);
    } else if (id == ID_LOAD_STATE) {
        loadStateSlot(stateSlot_);
    } else if (id >= ID_SAVE_STATE_SLOT_FIRST && id < ID_SAVE_STATE_SLOT_FIRST + kStateSlots) {
        saveStateSlot(id - ID_SAVE_STATE_SLOT_FIRST + 1);
    } else if (id >= ID_LOAD_STATE_SLOT_FIRST && id < ID_LOAD_STATE_SLOT_FIRST + kStateSlots) {
        loadStateSlot(id - ID_LOAD_STATE_SLOT_FIRST + 1);
    } else {
        return false;
    }
    return true;
}

// Both state commands need a loaded image; the slot chosen becomes the menu's slot.
bool CSkinWindow::chooseStateSlot(int slot) {
    if (!machine_) return false;
    if (!machine_->loaded) {
        showMessage("First, Open a ROM.");
        return false;
    }
    stateSlot_ = slot;
    return true;
}

void CSkinWindow::saveStateSlot(int slot) {
    if (!chooseStateSlot(slot)) return;
    const std::string path = stateSlotPath(machine_->core().info().sha1, slot);
    std::string error = "no folder for states (neither XDG_DATA_HOME nor HOME is set)";
    if (!path.empty()) {
        // Taken between two batches; the file is written here, so the emulation thread
        // waits only for the copy.
        std::vector<uint8_t> state;
        machine_->atBatchBoundary([&] { state = machine_->core().saveState(); });
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (writeStateFile(path, state, error)) {
            showTitleNotice(wxString::Format("State %d saved", slot));
            return;
        }
    }
    showMessage(wxString::Format("Save State %d: ", slot) + wxString::FromUTF8(error));
}

void CSkinWindow::loadStateSlot(int slot) {
    if (!chooseStateSlot(slot)) return;
    const std::string path = stateSlotPath(machine_->core().info().sha1, slot);
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        showTitleNotice(wxString::Format("State %d is empty", slot));
        return;
    }
    // Read and checked completely here; the console changes only once all of it passed.
    std::string error;
    const std::unique_ptr<korrin::CheckedState> state =
        readConsoleStateFile(machine_->core(), path, error);
    if (!state) {
        showMessage(wxString::Format("Load State %d: ", slot) + wxString::FromUTF8(error));
        return;
    }
    machine_->loadState(*state);
    showTitleNotice(wxString::Format("State %d loaded", slot));
}

// "<title> - State 3 saved" for a few seconds, then the title as it was, unless something
// else has set a title meanwhile.
void CSkinWindow::showTitleNotice(const wxString& notice) {
    showOverlay(notice); // the title bar is hidden in the skinned windows and full screen
    if (!noticeTimer_.IsRunning() || GetTitle() != noticeTitle_) titleBeforeNotice_ = GetTitle();
    noticeTitle_ = titleBeforeNotice_ + " - " + notice;
    SetTitle(noticeTitle_);
    noticeTimer_.StartOnce(kNoticeMilliseconds);
}
