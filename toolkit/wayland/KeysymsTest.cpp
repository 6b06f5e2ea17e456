// The keysym table: each key the toolkit names comes out as its code, and the
// keysyms just past the ends of each run (letters, digits, function keys)
// come out as no key at all, so that a run one too long or too short shows.

#include "Keysyms.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Checks VirtualKeyFromKeysym against a list of rows, each pairing a keysym with the code it must
// give. INSTANTIATE_TEST_SUITE_P turns each row into a test of its own, the single test body reads
// its row through GetParam, and the row's name labels both the test and any failure printed. The
// rows share no state and may stand in any order, so covering another key takes only another row.
struct KeysymCase {
    // Becomes the end of the test's name, as in Keys/KeysymTable.GivesTheToolkitsKeyCode/LowerA,
    // so it must be unique in the list and hold only letters, digits and underscores.
    const char* Name;
    uint32_t Keysym;
    uint16_t Key;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeysymCase; without it a failure would show the row as raw bytes.
void PrintTo(const KeysymCase& test, std::ostream* out) { *out << test.Name; }

class KeysymTable : public ::testing::TestWithParam<KeysymCase> { };

TEST_P(KeysymTable, GivesTheToolkitsKeyCode)
{
    EXPECT_EQ(Wayland::VirtualKeyFromKeysym(GetParam().Keysym), GetParam().Key);
}

// Letters and digits are expected as characters, which also pins LetterA to 'A' and Digit0 to '0':
// for LowerZ the table adds z - a = 25 to LetterA and must reach 'Z'. F12 is likewise F1 + 11, so
// the toolkit's function keys must be consecutive.
INSTANTIATE_TEST_SUITE_P(Keys, KeysymTable,
    ::testing::Values(KeysymCase { "Space", XKB_KEY_space, VirtualKey::Space }, KeysymCase { "LowerA", XKB_KEY_a, 'A' },
        KeysymCase { "LowerZ", XKB_KEY_z, 'Z' }, KeysymCase { "UpperA", XKB_KEY_A, 'A' },
        KeysymCase { "UpperZ", XKB_KEY_Z, 'Z' }, KeysymCase { "Digit0", XKB_KEY_0, '0' },
        KeysymCase { "Digit9", XKB_KEY_9, '9' }, KeysymCase { "F1", XKB_KEY_F1, VirtualKey::F1 },
        KeysymCase { "F12", XKB_KEY_F12, VirtualKey::F1 + 11 },
        KeysymCase { "Return", XKB_KEY_Return, VirtualKey::Return },
        KeysymCase { "KeypadEnter", XKB_KEY_KP_Enter, VirtualKey::Return },
        KeysymCase { "Tab", XKB_KEY_Tab, VirtualKey::Tab },
        KeysymCase { "ShiftTab", XKB_KEY_ISO_Left_Tab, VirtualKey::Tab },
        KeysymCase { "BackSpace", XKB_KEY_BackSpace, VirtualKey::Back },
        KeysymCase { "Escape", XKB_KEY_Escape, VirtualKey::Escape },
        KeysymCase { "Pause", XKB_KEY_Pause, VirtualKey::Pause },
        KeysymCase { "LeftShift", XKB_KEY_Shift_L, VirtualKey::Shift },
        KeysymCase { "RightShift", XKB_KEY_Shift_R, VirtualKey::Shift },
        KeysymCase { "LeftControl", XKB_KEY_Control_L, VirtualKey::Control },
        KeysymCase { "RightControl", XKB_KEY_Control_R, VirtualKey::Control },
        KeysymCase { "LeftAlt", XKB_KEY_Alt_L, VirtualKey::Menu },
        KeysymCase { "RightAlt", XKB_KEY_Alt_R, VirtualKey::Menu },
        KeysymCase { "PageUp", XKB_KEY_Prior, VirtualKey::Prior },
        KeysymCase { "PageDown", XKB_KEY_Next, VirtualKey::Next },
        KeysymCase { "Home", XKB_KEY_Home, VirtualKey::Home }, KeysymCase { "End", XKB_KEY_End, VirtualKey::End },
        KeysymCase { "Left", XKB_KEY_Left, VirtualKey::Left }, KeysymCase { "Up", XKB_KEY_Up, VirtualKey::Up },
        KeysymCase { "Right", XKB_KEY_Right, VirtualKey::Right }, KeysymCase { "Down", XKB_KEY_Down, VirtualKey::Down },
        KeysymCase { "Insert", XKB_KEY_Insert, VirtualKey::Insert },
        KeysymCase { "Delete", XKB_KEY_Delete, VirtualKey::Delete },
        // Just outside each run, and keys the toolkit has no code for.
        KeysymCase { "BeforeLowerA", XKB_KEY_grave, VirtualKey::Unknown },
        KeysymCase { "AfterLowerZ", XKB_KEY_braceleft, VirtualKey::Unknown },
        KeysymCase { "BeforeUpperA", XKB_KEY_at, VirtualKey::Unknown },
        KeysymCase { "AfterUpperZ", XKB_KEY_bracketleft, VirtualKey::Unknown },
        KeysymCase { "BeforeDigit0", XKB_KEY_slash, VirtualKey::Unknown },
        KeysymCase { "AfterDigit9", XKB_KEY_colon, VirtualKey::Unknown },
        KeysymCase { "BeforeF1", XKB_KEY_KP_Equal, VirtualKey::Unknown },
        KeysymCase { "F13", XKB_KEY_F13, VirtualKey::Unknown },
        KeysymCase { "KeypadDigit", XKB_KEY_KP_1, VirtualKey::Unknown },
        KeysymCase { "LetterWithDiaeresis", XKB_KEY_adiaeresis, VirtualKey::Unknown },
        KeysymCase { "Super", XKB_KEY_Super_L, VirtualKey::Unknown },
        KeysymCase { "NoSymbol", XKB_KEY_NoSymbol, VirtualKey::Unknown }),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

} // namespace
