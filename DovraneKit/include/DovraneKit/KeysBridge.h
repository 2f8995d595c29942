#pragma once

// What the three programs say to each other. They share no memory: the main
// app, the keyboard helper and the Finder extension talk through system-wide
// distributed notifications, posted for immediate delivery, whose names and
// user-info members all three must spell alike. Posted key events carry a tag
// so that the keyboard helper's tap can leave the system's own events alone.
// The messages themselves, with their user info, are the records of
// KeysMessages.h.

#include <cstdint>
#include <string_view>

namespace dovrane {

namespace KeysBridge {

/// The main app's bundle identifier, also its defaults domain.
inline constexpr std::string_view appID = "uk.co.kestovan.dovrane";

// Keyboard helper to main app.
/// A lone Win tap: open the Start menu.
inline constexpr std::string_view startMenu = "uk.co.kestovan.dovrane.keys.startMenu";
/// Win with a digit: focus taskbar button `index` (1 to 9).
inline constexpr std::string_view focusButton = "uk.co.kestovan.dovrane.keys.focusButton";
/// A rule's built-in `showDesktop` action (Win+D).
inline constexpr std::string_view showDesktop = "uk.co.kestovan.dovrane.keys.showDesktop";
/// Show, step, commit or cancel the window switcher.
inline constexpr std::string_view switcher = "uk.co.kestovan.dovrane.keys.switcher";
/// A rule's window output (a `WindowAction`).
inline constexpr std::string_view window = "uk.co.kestovan.dovrane.keys.window";
/// A rule's built-in action the main app performs (a `KeyAction`).
inline constexpr std::string_view extra = "uk.co.kestovan.dovrane.keys.extra";
/// A key of keyboard capture, or its end (a `CaptureKey`).
inline constexpr std::string_view captured = "uk.co.kestovan.dovrane.keys.captured";
/// The helper runs, and whether it holds the Accessibility permission.
inline constexpr std::string_view alive = "uk.co.kestovan.dovrane.keys.alive";

// Main app to keyboard helper.
/// Start or end keyboard capture for moving and sizing a window.
inline constexpr std::string_view capture = "uk.co.kestovan.dovrane.keys.capture";
/// One of the main app's panels took the keyboard, or gave it up.
inline constexpr std::string_view keyPanel = "uk.co.kestovan.dovrane.keys.keyPanel";
/// Is the helper running? Answered with `alive`.
inline constexpr std::string_view ping = "uk.co.kestovan.dovrane.keys.ping";
/// The settings document changed; read it again.
inline constexpr std::string_view prefsChanged = "uk.co.kestovan.dovrane.prefsChanged";

// Finder extension to keyboard helper; the object is the folder's path.
inline constexpr std::string_view newTextFile = "uk.co.kestovan.dovrane.finder.newTextFile";
inline constexpr std::string_view newFolder = "uk.co.kestovan.dovrane.finder.newFolder";

} // namespace KeysBridge

/// The tags of posted key events, written into and read from the event's
/// user-data field (event field 42). Four ASCII characters read as a
/// big-endian number.
namespace EventTag {

constexpr std::int64_t fourCharCode(const char (&code)[5]) {
    std::int64_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(code[i]);
    return v;
}

/// Every key event the keyboard helper or the main app posts itself; the
/// helper's tap leaves these untouched.
inline constexpr std::int64_t dovrane = fourCharCode("DvRn");
/// Events the self-test feeds into the helper's own tap, which routes them.
inline constexpr std::int64_t selfTest = fourCharCode("DvSt");
/// Self-test events standing for another program's synthetic input: routed
/// only when their source process id is 0.
inline constexpr std::int64_t otherProcess = fourCharCode("DvOp");

} // namespace EventTag

} // namespace dovrane
