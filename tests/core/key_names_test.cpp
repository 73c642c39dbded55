// Host key names and the default key map as the keypad dialog shows them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/runner/key_names.h"
#include "services/settings.h"

namespace {

struct NamedKey {
    int code;
    const char* name;
};

TEST(KeyNames, EveryRangeGivesConsecutiveNames) {
    const NamedKey cases[] = {
        {0x01, "LMouseBtn"}, {0x02, "RMouseBtn"}, {0x03, "Ctrl-Brk"}, {0x04, "MMouseBtn"},
        {0x08, "Backspace"}, {0x09, "Tab"},       {0x0C, "Clear"},    {0x0D, "Enter"},
        {0x10, "Shift"},     {0x11, "Control"},   {0x12, "Alt"},      {0x13, "Pause"},
        {0x14, "CapsLock"},  {0x15, "KanjiKy1"},  {0x19, "KanjiKy5"}, {0x1B, "Esc"},
        {0x1C, "KanjiKy6"},  {0x1F, "KanjiKy9"},  {0x20, "Spacebar"}, {0x21, "Page-up"},
        {0x25, "LeftArrow"}, {0x28, "DownArrow"}, {0x29, "Select"},   {0x2A, "OEMSpc1"},
        {0x2C, "PrintScr"},  {0x2F, "Help"},      {0x30, "0 key"},    {0x35, "5 key"},
        {0x39, "9 key"},     {0x41, "A key"},     {0x4D, "M key"},    {0x5A, "Z key"},
        {0x5B, "LWinkey"},   {0x5C, "RWinkey"},   {0x5D, "Appkey"},   {0x60, "Numpad 0"},
        {0x69, "Numpad 9"},  {0x6A, "Multiply"},  {0x6B, "Add"},      {0x6C, "Separator"},
        {0x6D, "Subtract"},  {0x6E, "Decimal"},   {0x6F, "Divide"},   {0x70, "F1 key"},
        {0x79, "F10 key"},   {0x87, "F24 key"},   {0x90, "NumLock"},  {0x91, "ScrollLock"},
        {0xF6, "Atention"},  {0xF7, "CrSelkey"},  {0xF8, "ExSelkey"}, {0xF9, "EraseEOF"},
        {0xFA, "Playkey"},   {0xFB, "Zoomkey"},   {0xFD, "PA1key"},   {0xFE, "Clear"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(keyName(uint8_t(c.code)), c.name) << std::hex << c.code;
}

TEST(KeyNames, CodesWithoutARowAreUndefined) {
    // Gaps between the ranges, the punctuation keys (the comma among them) and the ends.
    const int codes[] = {0x00, 0x05, 0x07, 0x0A, 0x0E, 0x1A, 0x3A, 0x40, 0x5E, 0x5F, 0x88,
                         0x8F, 0x92, 0xBA, 0xBC, 0xC0, 0xDB, 0xDF, 0xF5, 0xFC, 0xFF};
    for (int code : codes)
        EXPECT_STREQ(keyName(uint8_t(code)), "Undefined") << std::hex << code;
}

TEST(KeyNames, TheTableHas128DistinctCodesAndEveryOtherCodeIsUndefined) {
    std::set<int> codes;
    for (const auto& row : keyNameTable)
        codes.insert(row.code);
    EXPECT_EQ(codes.size(), 128u);
    int undefined = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string name = keyName(uint8_t(code));
        if (name == "Undefined")
            ++undefined;
        else
            EXPECT_TRUE(codes.count(code)) << code;
    }
    EXPECT_EQ(undefined, 128);
}

TEST(KeyNames, DefaultMapNamesAsTheDialogShowsThem) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    writeDefaultKeyMap(188);
    const KeyMap keys = readKeyMap();
    setSettingsStore(nullptr);
    EXPECT_EQ(store.getInt(kKeypad, "DRP", 0), 188);
    const char* expected[kButtonCount] = {"M key", "N key",     "G key", "H key", "V key",
                                          "B key", "E key",     "C key", "S key", "F key",
                                          "I key", "Undefined", "J key", "L key"};
    for (int i = 0; i < kButtonCount; ++i)
        EXPECT_STREQ(keyName(keys.codes[i]), expected[i]) << buttonTable[i].valueName;
}

} // namespace
