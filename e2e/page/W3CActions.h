#pragma once

// Input as WebDriver's actions describe it (the same sequences in WebDriver
// over HTTP and in WebDriver BiDi): what Firefox and WebKit are given for a
// key, a mouse button, a pen or a touch.

#include "BrowserPage.h"

#include <nlohmann/json.hpp>

#include <string>

namespace W3CActions {

// A key tapped with the modifiers (KeyModifier bits) held.
nlohmann::json KeyTap(const KeySpec& key, int modifiers);
// A press and release at a viewport point: "mouse", "pen" or "touch".
nlohmann::json PointerTap(double x, double y, const std::string& button, const std::string& pointerType);

// The left button pressed, moved in even steps and released.
nlohmann::json Drag(double fromX, double fromY, double toX, double toY, int steps);

} // namespace W3CActions
