/*
 * Drives ImagePaste against a simulated Finder and pasteboard and checks which clipboard contents
 * become a PNG file, what it is called and where it lands. A typical test puts bytes on the
 * pasteboard, calls an entry point of `paste`, then looks at the files on disk, the returned value
 * and what the callbacks collected. Files from pasteClipboardImage are checked only after
 * `loop.runUntilIdle()`, while savePNG and pasteImageCommand are checked as soon as they return.
 */
#include "FinderWorld.h"
#include "ImagePaste.h"
#include "mac/Pasteboard.h"

#include <QBuffer>
#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dovrane::keys {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The picture is 3 by 2 pixels so that isPNG can recognise it by size after a conversion. A failed
// save marks the test as failed but doesn't stop it; whatever bytes were written are still
// returned.
std::string encoded(const char* format) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

class ImagePasteTest : public FinderWorld {
protected:
    ImagePasteTest() {
        // 2027-01-15 08:00:00 UTC
        loop.manualClock().setWallTime(1'800'000'000.0);
    }

    ImagePaste::Outside outside() {
        ImagePaste::Outside o;
        o.finderScript = [this](const std::string& s) { return script(s); };
        o.beep = [this] { ++beeps; };
        o.log = [this](std::string_view line) { log.emplace_back(line); };
        // Paris is one hour ahead of UTC in January, so the clock's 08:00:00 becomes 09.00.00 in
        // the file names. A name built from UTC would not match.
        o.timeZone = [] { return std::string("Europe/Paris"); };
        o.home = [this] { return home; };
        o.standardOutput = [this](std::string_view text) { out += text; };
        return o;
    }

    void clipboard(std::initializer_list<std::pair<std::string, std::string>> items) {
        mac::NSPasteboard::clearContents();
        for (const auto& [type, bytes] : items)
            mac::NSPasteboard::setData(bytes, type);
    }

    // A missing file, or one shorter than eight bytes, leaves zeros in `head` and fails the
    // signature check. The size check then makes Qt decode the picture.
    static bool isPNG(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string head(8, '\0');
        in.read(head.data(), 8);
        return head == "\x89PNG\r\n\x1a\n" &&
               QImage(QString::fromStdString(path)).size() == QSize(3, 2);
    }

    ImagePaste paste{loop, outside()};
    int beeps = 0;
    std::vector<std::string> log;
    std::string out;
};

// Both pastes are accepted before the loop runs and the clock isn't moved between them, so they
// want the same name. The later file must get the suffix 2 instead of replacing the first.
TEST_F(ImagePasteTest, APastedTIFFIsSavedAsAPNGNamedFromTheClock) {
    clipboard({{"public.tiff", encoded("TIFF")}});
    EXPECT_TRUE(paste.pasteClipboardImage());
    EXPECT_TRUE(paste.pasteClipboardImage());
    loop.runUntilIdle();
    const std::string first = home + "/Docs/Screenshot 2027-01-15 at 09.00.00.png";
    const std::string second = home + "/Docs/Screenshot 2027-01-15 at 09.00.00 2.png";
    EXPECT_TRUE(isPNG(first));
    EXPECT_TRUE(isPNG(second)) << "a second paste in the same second";
    EXPECT_EQ(call("finder.selection"), Json::array({second}));
    EXPECT_THAT(loop.serialQueueLabels(), ElementsAre("uk.co.kestovan.dovrane.keys.paste"));
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(ImagePasteTest, PastesThatStayPlainPastes) {
    const std::string png = encoded("PNG");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> items;
        std::string role;
    };
    // The first two cases carry a valid PNG, so the refusal has to come from the file URL or the
    // focused role.
    const Case cases[] = {
        {"a copied file with its icon",
         {{"public.file-url", "file:///x"}, {"public.png", png}},
         ""},
        {"typing a name", {{"public.png", png}}, "AXTextField"},
        {"text only", {{"public.utf8-plain-text", "hi"}}, ""},
        {"TIFF that is no image", {{"public.tiff", "not an image"}}, ""},
    };
    for (const Case& c : cases) {
        mac::NSPasteboard::clearContents();
        for (const auto& [type, bytes] : c.items)
            mac::NSPasteboard::setData(bytes, type);
        world.setFocusedRole(finderPid, c.role);
        EXPECT_FALSE(paste.pasteClipboardImage()) << c.what;
    }
    world.setFocusedRole(finderPid, "");
    sim::App other;
    other.bundleID = "com.apple.TextEdit";
    world.activate(world.addApp(other));
    EXPECT_FALSE(paste.pasteClipboardImage()) << "another app in front";
    loop.runUntilIdle();
    EXPECT_EQ(scripts, 0);
}

TEST_F(ImagePasteTest, WithoutAFolderWindowTheImageGoesOntoTheDesktop) {
    loadFinder(Json::object(), true);
    clipboard({{"public.png", encoded("PNG")}});
    EXPECT_TRUE(paste.pasteClipboardImage());
    loop.runUntilIdle();
    EXPECT_TRUE(isPNG(home + "/Desktop/Screenshot 2027-01-15 at 09.00.00.png"));
}

TEST_F(ImagePasteTest, AFrontWindowWithoutAFolderSavesNothing) {
    loadFinder({{"windows", {{{"title", "Info"}}}}});
    EXPECT_FALSE(paste.savePNG(encoded("PNG"), false).has_value());
    EXPECT_THAT(log,
                ElementsAre("DovraneKeys: paste image: the front Finder window shows no folder"));
    EXPECT_EQ(beeps, 1);
}

TEST_F(ImagePasteTest, ThePasteImageModeTakesPNGOnly) {
    clipboard({{"public.tiff", encoded("TIFF")}});
    EXPECT_EQ(paste.pasteImageCommand(), 1);
    EXPECT_TRUE(fs::is_empty(home + "/Docs"));

    clipboard({{"public.png", encoded("PNG")}});
    EXPECT_EQ(paste.pasteImageCommand(), 0);
    // `out` gathers all text since the test began, so equality also shows that the refused TIFF
    // run printed nothing.
    EXPECT_EQ(out, home + "/Docs/Screenshot 2027-01-15 at 09.00.00.png\n");
}

} // namespace
} // namespace dovrane::keys
