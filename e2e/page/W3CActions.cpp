/*
 * Builds the JSON for WebDriver's actions command without sending anything or keeping state. Each
 * builder returns an array holding one input source, whose steps the driver performs in order.
 */
#include "W3CActions.h"

#include <cmath>

namespace W3CActions {

namespace {

// WebDriver's own code points for the modifier keys.
const struct {
    int Bit;
    const char* Key;
} Modifiers[] = {
    { ModifierShift, "\xee\x80\x88" },
    { ModifierCtrl, "\xee\x80\x89" },
    { ModifierAlt, "\xee\x80\x8a" },
    { ModifierMeta, "\xee\x80\xbd" },
};

// "left" has no branch of its own: it gets 0, as does any name not listed here.
int ButtonNumber(const std::string& button)
{
    if (button == "middle")
        return 1;
    if (button == "right")
        return 2;
    if (button == "back")
        return 3;
    if (button == "forward")
        return 4;
    return 0;
}

} // namespace

// Modifiers go down before the key and come up after it, so the key is tapped while they are held.
// Shift with Ctrl gives six steps: Shift down, Ctrl down, key down, key up, Shift up, Ctrl up.
nlohmann::json KeyTap(const KeySpec& key, int modifiers)
{
    nlohmann::json steps = nlohmann::json::array();
    for (const auto& modifier : Modifiers)
        if (modifiers & modifier.Bit)
            steps.push_back({ { "type", "keyDown" }, { "value", modifier.Key } });
    steps.push_back({ { "type", "keyDown" }, { "value", key.WebDriverKey } });
    steps.push_back({ { "type", "keyUp" }, { "value", key.WebDriverKey } });
    for (const auto& modifier : Modifiers)
        if (modifiers & modifier.Bit)
            steps.push_back({ { "type", "keyUp" }, { "value", modifier.Key } });
    return nlohmann::json::array({ { { "type", "key" }, { "id", "keyboard" }, { "actions", steps } } });
}

nlohmann::json PointerTap(double x, double y, const std::string& button, const std::string& pointerType)
{
    // Whole CSS pixels: not every engine takes a fraction.
    const int atX = int(std::floor(x));
    // floor rounds down on both sides of zero, where a plain cast would turn -0.5 into 0.
    const int atY = int(std::floor(y));
    const int number = ButtonNumber(button);
    const nlohmann::json steps = nlohmann::json::array({
        { { "type", "pointerMove" }, { "x", atX }, { "y", atY }, { "origin", "viewport" }, { "duration", 0 } },
        { { "type", "pointerDown" }, { "button", number } },
        { { "type", "pointerUp" }, { "button", number } },
    });
    // The pointer type doubles as the source's id, which keeps mouse, pen and touch apart as
    // separate sources.
    return nlohmann::json::array({ { { "type", "pointer" }, { "id", pointerType },
        { "parameters", { { "pointerType", pointerType } } }, { "actions", steps } } });
}

nlohmann::json Drag(double fromX, double fromY, double toX, double toY, int steps)
{
    const auto move = [](double x, double y) {
        return nlohmann::json { { "type", "pointerMove" }, { "x", int(std::floor(x)) }, { "y", int(std::floor(y)) },
            { "origin", "viewport" }, { "duration", 0 } };
    };
    // The pointer moves to the start before the button goes down, so the press lands there and not
    // where the pointer was last.
    nlohmann::json actions = nlohmann::json::array({ move(fromX, fromY), { { "type", "pointerDown" }, { "button", 0 } } });
    // Each point is computed from the unrounded ends, so rounding does not add up. From 0 to 100
    // in 4 steps x goes 25, 50, 75, 100; with 0 steps the loop is skipped and nothing is divided.
    for (int step = 1; step <= steps; ++step)
        actions.push_back(move(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps));
    actions.push_back({ { "type", "pointerUp" }, { "button", 0 } });
    return nlohmann::json::array({ { { "type", "pointer" }, { "id", "mouse" },
        { "parameters", { { "pointerType", "mouse" } } }, { "actions", actions } } });
}

} // namespace W3CActions
