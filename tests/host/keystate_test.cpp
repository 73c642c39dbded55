#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/hardware.h"
#include "services/settings.h"
#include "host/keystate.h"
#include "support/console_access.h"
#include "support/xvfb.h"

namespace {

auto* xvfb = ::testing::AddGlobalTestEnvironment(new testing_support::XvfbEnvironment);

int xdotool(const std::string& args) {
    return std::system(("xdotool " + args).c_str());
}

class KeyStateTest : public ::testing::Test, protected ConsoleHolder, public ConsoleAccess {
  protected:
    KeyStateTest() : ConsoleAccess(*owned) {}
    void SetUp() override {
        if (testing_support::XvfbEnvironment::missing())
            GTEST_SKIP() << "Xvfb is not installed: no X server to hold keys on";
        ASSERT_TRUE(openKeyState());
    }
    void TearDown() override {
        xdotool("keyup a comma Left KP_5 F12 shift");
        closeKeyState();
    }
    // Key samples last a millisecond; give each change time to show.
    static bool down(uint8_t vk) {
        usleep(2000);
        return hostKeyStateDown(vk);
    }
};

TEST_F(KeyStateTest, SeesKeysHeldOnTheServer) {
    struct Case {
        const char* key;
        uint8_t vk;
    } cases[] = {{"a", 'A'},     {"comma", 188}, {"Left", 0x25},
                 {"KP_5", 0x65}, {"F12", 0x7B},  {"shift", 0x10}};
    for (const auto& c : cases) {
        EXPECT_FALSE(down(c.vk)) << c.key;
        ASSERT_EQ(xdotool(std::string("keydown ") + c.key), 0);
        EXPECT_TRUE(down(c.vk)) << c.key;
        EXPECT_FALSE(down('Q')) << c.key;
        ASSERT_EQ(xdotool(std::string("keyup ") + c.key), 0);
        EXPECT_FALSE(down(c.vk)) << c.key;
    }
}

TEST_F(KeyStateTest, FeedsTheKeypadRegister) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    writeDefaultKeyMap(commaVirtualKey());
    setActiveKeyMap(readKeyMap());
    hostKeyDown = hostKeyStateDown;
    EXPECT_EQ(commaVirtualKey(), 188); // the server's US layout
    usleep(2000);
    EXPECT_EQ(readKeypad(), 0x0002);
    xdotool("keydown b comma"); // Start and right pad down
    usleep(2000);
    EXPECT_EQ(readKeypad(), 0x9002);
    xdotool("keyup b comma");
    hostKeyDown = nullptr;
    setSettingsStore(nullptr);
}

TEST(KeyStateWithoutDisplay, EveryKeyIsUp) {
    closeKeyState();
    EXPECT_FALSE(openKeyState(":999"));
    EXPECT_FALSE(hostKeyStateDown('A'));
}

} // namespace
