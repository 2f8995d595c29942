/*
 * Turns an image on the pasteboard into a new PNG file and asks Finder to select it.
 * pasteClipboardImage decides on the calling thread whether the paste becomes an image save, reads
 * the bytes and the focused window, and queues savePNG on a serial queue; pasteImageCommand calls
 * savePNG directly. savePNG picks the folder, gets a name from FinderPaste and writes through
 * writeNew, which refuses a name already in use. Finder scripts, beeps, logging, time zone, home
 * folder and printing go through outside_.
 */
#include "ImagePaste.h"

#include "AXRead.h"
#include "DovraneKit/FinderHelpers.h"
#include "FinderActions.h"
#include "FinderScript.h"
#include "Log.h"
#include "mac/Accessibility.h"
#include "mac/Beep.h"
#include "mac/FileManager.h"
#include "mac/Pasteboard.h"
#include "mac/Workspace.h"

#include <QBuffer>
#include <QImage>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unicode/timezone.h>
#include <unistd.h>

namespace dovrane::keys {

using namespace mac;
namespace fs = std::filesystem;

namespace {

/// Writes `data` to a new file at `path`; an error's description.
std::optional<std::string> writeNew(const std::string& path, const std::string& data) {
    // O_EXCL makes the open fail when anything already has this name, so a file that appears
    // between the name check in savePNG and this call gives an error and is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked: if it takes 4096 of 10000, the next round starts at
    // offset 4096 and asks for 5904.
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is taken before close and unlink, as either may change errno. The
            // partial file is then removed.
            const std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        return std::strerror(errno);
    return std::nullopt;
}

} // namespace

std::optional<std::string> pngFromTIFF(const std::string& data) {
    QImage image;
    // No format is passed, so QImage works it out from the bytes; this is why bitmaps other than
    // TIFF convert too.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()),
                            static_cast<int>(data.size())))
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png.toStdString();
}

ImagePaste::Outside ImagePaste::Outside::system() {
    Outside o;
    o.finderScript = &keys::finderScript;
    o.beep = [] { NSBeep(); };
    o.log = standardLog;
    o.timeZone = [] {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        std::string text;
        zone->getID(id).toUTF8String(text);
        return text;
    };
    o.home = [] { return NSHomeDirectory(); };
    o.standardOutput = [](std::string_view text) {
        [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
    };
    return o;
}

ImagePaste::ImagePaste(Scheduler& scheduler, Outside outside)
    : scheduler_(scheduler)
    , outside_(std::move(outside)) {}

Queue& ImagePaste::queue() {
    // Made on the first clipboard paste and then reused, so that saves stay in order on one queue.
    if (!queue_)
        queue_ = scheduler_.makeSerialQueue("uk.co.kestovan.dovrane.keys.paste", QoS::defaultQoS);
    return *queue_;
}

bool ImagePaste::pasteClipboardImage() {
    const auto front = NSWorkspace::frontmostApplication();
    std::optional<AXUIElement> app;
    std::optional<std::string> role;
    if (front) {
        app = AXUIElementCreateApplication(front->processIdentifier);
        role = FinderActions::focusedRole(front->processIdentifier);
    }
    const std::optional<std::string> bundleID = front ? front->bundleIdentifier : std::nullopt;
    if (!FinderPaste::shouldSave(NSPasteboard::types(), bundleID, role))
        return false;

    std::optional<std::string> data = NSPasteboard::data("public.png");
    if (!data)
        if (const auto tiff = NSPasteboard::data("public.tiff"))
            data = pngFromTIFF(*tiff);
    if (!data)
        return false;

    // Finder's desktop is no standard window: the image goes onto it.
    bool toDesktop = true;
    // The Desktop stays the choice when there is no front app or no focused window can be read. A
    // missing subrole also means the Desktop, since an empty optional is unequal to the string.
    if (app)
        if (const auto window = axRead<AXUIElement>(*app, "AXFocusedWindow"))
            toDesktop = axRead<std::string>(*window, "AXSubrole") != "AXStandardWindow";
    // The block holds a plain this, so the object must outlive the saves it has queued.
    queue().async([this, data = std::move(*data), toDesktop] { savePNG(data, toDesktop); });
    return true;
}

std::optional<std::string> ImagePaste::savePNG(const std::string& data, bool toDesktop) {
    fs::path folder;
    if (toDesktop)
        folder = fs::path(outside_.home()) / "Desktop";
    else if (const auto shown =
                 outside_.finderScript("return POSIX path of (target of Finder window 1 as alias)");
             shown && !shown->empty())
        folder = *shown;
    else {
        outside_.log("DovraneKeys: paste image: the front Finder window shows no folder");
        outside_.beep();
        return std::nullopt;
    }

    const auto taken = [&](const std::string& name) {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as taken, just as O_EXCL
        // would refuse it. A failed lookup counts as free and leaves the error to writeNew.
        return fs::exists(fs::symlink_status(folder / name, error));
    };
    const auto now = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(scheduler_.clock().wallTime())));
    const std::string path = (folder / FinderPaste::fileName(now, outside_.timeZone(), taken))
                                 .lexically_normal()
                                 .string();
    if (const auto error = writeNew(path, data)) {
        outside_.log("DovraneKeys: paste image: " + *error);
        outside_.beep();
        return std::nullopt;
    }
    // The script's result is ignored: the file is written by now, so its path is returned even if
    // the selection fails.
    outside_.finderScript("set selection to {(POSIX file \"" + scriptLiteral(path) +
                          "\" as alias)}");
    return path;
}

int ImagePaste::pasteImageCommand() {
    // PNG only: this mode converts nothing.
    const auto data = NSPasteboard::data("public.png");
    if (!data)
        return 1;
    // Runs on the calling thread, so the path is known before it is printed. Passing false means
    // there is no fallback to the Desktop: without a Finder folder the status is 1.
    const auto path = savePNG(*data, false);
    if (!path)
        return 1;
    outside_.standardOutput(*path + "\n");
    return 0;
}

} // namespace dovrane::keys
