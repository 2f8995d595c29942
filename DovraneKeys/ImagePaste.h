#pragma once

// Pasting an image in Finder makes a file of it: when the paste key reaches
// Finder while the clipboard holds an image and no files, and the user is
// not typing, the image is written as a PNG named for the date and time into
// the front Finder window's folder (onto the Desktop when no folder window
// has the focus), and Finder selects it. Also the "--paste-image" mode.
//
// One per helper. `pasteClipboardImage` runs on the main thread and is
// quick; the Finder script, the write and the selection run on the serial
// paste queue, so two quick pastes give two files with distinct names.

#include "mac/Dispatch.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dovrane::keys {

class ImagePaste {
public:
    struct Outside {
        /// Runs one Finder script (see FinderScript.h); blocks.
        std::function<std::optional<std::string>(const std::string& script)> finderScript;
        std::function<void()> beep;
        /// The standard log.
        std::function<void(std::string_view)> log;
        /// The current time zone's identifier ("Europe/London").
        std::function<std::string()> timeZone;
        std::function<std::string()> home;
        std::function<void(std::string_view)> standardOutput;

        static Outside system();
    };

    ImagePaste(Scheduler& scheduler, Outside outside = Outside::system());

    /// True when the paste became an image save (now queued); false when it
    /// should go on as a normal paste.
    bool pasteClipboardImage();
    /// Writes PNG bytes into the front Finder window's folder, or onto the
    /// Desktop, and has Finder select the file; its path, or none. Blocks.
    std::optional<std::string> savePNG(const std::string& data, bool toDesktop);
    /// The "--paste-image" mode: the pasteboard's PNG saved, its path
    /// printed; the exit status.
    int pasteImageCommand();

private:
    mac::Queue& queue();

    Scheduler& scheduler_;
    Outside outside_;
    std::shared_ptr<mac::Queue> queue_;
};

/// PNG bytes for TIFF (or other bitmap) bytes, or nothing.
std::optional<std::string> pngFromTIFF(const std::string& data);

} // namespace dovrane::keys
