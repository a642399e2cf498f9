// The shell's character translation of key-downs: the table, Caps Lock, shift,
// the numeric pad and the sign-extended characters.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

constexpr int kNone = 1000;  // the key types no character

struct Case {
    bool capsLock;  // one Caps Lock key-down (and up) first
    bool shift;     // a shift key held
    int key;
    int expected;  // g_lastChar with g_charAvailable 1, or kNone
};

}  // namespace

TEST_F(ShellTest, CharacterTranslationTable) {
    const Case cases[] = {
        {
            false,
            false,
            '3',
            '3',
        },
        {true, false, '3', '"'},
        {true, false, '1', kNone},
        {false, false, '1', '1'},
        {false, true, '0', -32},  // E0 hex, sign-extended
        {false, true, '2', -23},  // E9 hex
        {false, true, '7', -24},  // E8 hex
        {false, true, '9', -25},  // E7 hex
        {false, true, '4', '\''},
        {false, true, '5', '('},
        {false, true, '6', '-'},
        {false, true, '8', kNone},
        {false, false, '8', '8'},
        {false, false, VK_OEM_4, VK_OEM_4},
        {false, true, VK_OEM_4, ')'},
        {false, false, VK_OEM_2, ':'},
        {false, true, VK_OEM_2, '/'},
        {false, false, VK_OEM_PLUS, '='},
        {false, true, VK_OEM_PLUS, '+'},
        {false, false, VK_OEM_COMMA, ','},
        {false, true, VK_OEM_COMMA, '?'},
        {false, false, VK_OEM_PERIOD, '.'},
        {true, false, VK_OEM_PERIOD, ';'},
        {false, false, VK_DECIMAL, '.'},  // a numeric-pad key that does type
        {false, true, VK_DECIMAL, ';'},
        {false, false, VK_OEM_8, '!'},
        {false, true, VK_OEM_8, '!'},
        {false, false, VK_NUMPAD0, '0'},
        {false, true, VK_NUMPAD9, '9'},
        {false, false, VK_TAB, kNone},
        {false, false, VK_PRIOR, kNone},
        {false, false, VK_NEXT, kNone},
        {false, false, VK_END, kNone},
        {false, false, VK_HOME, kNone},
        {false, false, VK_LSHIFT, kNone},
        {false, false, 'A', 'A'},  // letters are their upper-case codes
        {true, true, 'Q', 'Q'},
        {false, false, VK_SPACE, VK_SPACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "key " << c.key << " caps " << c.capsLock << " shift " << c.shift);
        SetUp();
        if (c.capsLock) {
            KeyDown(VK_CAPITAL);
            KeyUp(VK_CAPITAL);
        }
        if (c.shift) KeyDown(VK_SHIFT);
        KeyDown(c.key);
        if (c.expected == kNone) {
            EXPECT_EQ(g_charAvailable, 0);
        } else {
            EXPECT_EQ(g_charAvailable, 1);
            EXPECT_EQ(g_lastChar, c.expected);
        }
        TearDown();
    }
}

TEST_F(ShellTest, CapsLockTogglesAndTypesItsKeyCode) {
    KeyDown(VK_CAPITAL);
    EXPECT_EQ(g_capsLock, 1);
    EXPECT_EQ(g_lastChar, VK_CAPITAL);
    EXPECT_EQ(g_charAvailable, 1);
    KeyUp(VK_CAPITAL);
    KeyDown('3');
    EXPECT_EQ(g_lastChar, '"');
    KeyDown(VK_CAPITAL);  // off again
    EXPECT_EQ(g_capsLock, 0);
    KeyDown('3');
    EXPECT_EQ(g_lastChar, '3');
}

TEST_F(ShellTest, NumericPadOperatorsAndFunctionKeysTypeNothing) {
    for (int key : {VK_MULTIPLY, VK_ADD, VK_SUBTRACT, VK_DIVIDE, VK_F1, VK_F12, VK_F23}) {
        SCOPED_TRACE(key);
        KeyDown(key);
        EXPECT_EQ(g_lastChar, key);
        EXPECT_EQ(g_charAvailable, 0);
    }
}
