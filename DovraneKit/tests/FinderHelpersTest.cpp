/*
 * Checks the decisions behind the Finder shortcuts: choosing a free name, turning a cut and paste
 * into a move, and saving a pasted image as a file. Names in use come in as a predicate and the
 * pasteboard as counts and type names, so the tests need neither real files nor a real pasteboard.
 * Both paste paths also take the role of an interface element, because in a text field the paste
 * belongs to the text. FinderCut keeps state between calls: the count its last cut left pending.
 */
#include "DovraneKit/FinderHelpers.h"

#include <gtest/gtest.h>
#include <set>

using namespace dovrane;

namespace {

NameTaken takenAmong(std::set<std::string> names) {
    // The set is moved into the returned function, which owns it from then on. Names match
    // exactly, case included.
    return [names = std::move(names)](const std::string& n) { return names.count(n) > 0; };
}

// 5 March 2024 07:08:09 UTC.
const auto march5 = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours{7} +
                    std::chrono::minutes{8} + std::chrono::seconds{9};

} // namespace

TEST(FinderExplorer, TextRoles) {
    EXPECT_FALSE(FinderExplorer::isText(std::nullopt));
    EXPECT_FALSE(FinderExplorer::isText(""));
    EXPECT_FALSE(FinderExplorer::isText("AXStaticText"));
    // Roles are compared with their case, so this spelling is no text field.
    EXPECT_FALSE(FinderExplorer::isText("axtextfield"));
    for (const char* role : {"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"})
        EXPECT_TRUE(FinderExplorer::isText(role)) << role;
}

TEST(FinderExplorer, NewNamesSkipTakenOnesFromTwo) {
    EXPECT_EQ(FinderExplorer::newName("New folder", std::nullopt, takenAmong({})), "New folder");
    EXPECT_EQ(FinderExplorer::newName("New folder", std::nullopt, takenAmong({"New folder"})),
              "New folder (2)");
    EXPECT_EQ(FinderExplorer::newName("New folder", std::nullopt,
                                      takenAmong({"New folder", "New folder (2)"})),
              "New folder (3)");
    EXPECT_EQ(FinderExplorer::newName("New Text Document", "txt", takenAmong({})),
              "New Text Document.txt");
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(FinderExplorer::newName("New Text Document", "txt",
                                      takenAmong({"New Text Document.txt", "New Text Document"})),
              "New Text Document (2).txt");
    // An empty extension is not the same as an absent one: the dot is still added.
    EXPECT_EQ(FinderExplorer::newName("a", "", takenAmong({})), "a.");
}

TEST(FinderCut, CutThenPasteMovesOnceOutsideTextFields) {
    FinderCut nothingCopied;
    // The two numbers are the counts before and after the cut; equal ones mean that nothing was
    // copied, so no move is armed.
    nothingCopied.cut(5, 5);
    EXPECT_EQ(nothingCopied.pending, std::nullopt);
    EXPECT_FALSE(nothingCopied.pasteMoves(5, std::nullopt));

    FinderCut c;
    c.cut(5, 6);
    // In a text field the paste does not move anything and leaves the cut armed, so a later paste
    // outside it still can. That later paste clears the cut, which is why the move happens only
    // once.
    EXPECT_FALSE(c.pasteMoves(6, "AXTextField"));
    EXPECT_EQ(c.pending, 6);
    EXPECT_TRUE(c.pasteMoves(6, "AXList"));
    EXPECT_EQ(c.pending, std::nullopt);
    EXPECT_FALSE(c.pasteMoves(6, "AXList"));

    FinderCut copiedSince;
    copiedSince.cut(5, 6);
    // The count has gone from 6 to 7, so something newer than the cut is on the pasteboard and the
    // paste must not move the old files.
    EXPECT_FALSE(copiedSince.pasteMoves(7, std::nullopt));
    EXPECT_EQ(copiedSince.pending, 6);
    copiedSince.cut(7, 7); // a cut that copied nothing clears the old one
    EXPECT_EQ(copiedSince.pending, std::nullopt);
}

TEST(FinderPaste, SavesImagesOnlyInFinderAndNotOverFiles) {
    const std::vector<std::string> png{"public.png"};
    EXPECT_TRUE(FinderPaste::shouldSave(png, "com.apple.finder", std::nullopt));
    EXPECT_TRUE(FinderPaste::shouldSave({"public.utf8-plain-text", "public.tiff"},
                                        "com.apple.finder", "AXList"));
    EXPECT_FALSE(FinderPaste::shouldSave(png, "com.apple.Safari", std::nullopt));
    EXPECT_FALSE(FinderPaste::shouldSave(png, std::nullopt, std::nullopt));
    EXPECT_FALSE(FinderPaste::shouldSave(png, "com.apple.Finder", std::nullopt));
    // A file reference beside the image means that the paste is about files, so no picture is
    // written.
    EXPECT_FALSE(FinderPaste::shouldSave({"public.png", "public.file-url"}, "com.apple.finder",
                                         std::nullopt));
    EXPECT_FALSE(FinderPaste::shouldSave({"NSFilenamesPboardType", "public.tiff"},
                                         "com.apple.finder", std::nullopt));
    EXPECT_FALSE(FinderPaste::shouldSave(png, "com.apple.finder", "AXTextField"));
    EXPECT_FALSE(FinderPaste::shouldSave({}, "com.apple.finder", std::nullopt));
    EXPECT_FALSE(FinderPaste::shouldSave({"public.jpeg"}, "com.apple.finder", std::nullopt));
}

TEST(FinderPaste, ScreenshotNamesUseTheZonesWallClock) {
    EXPECT_EQ(FinderPaste::fileName(march5, "UTC", takenAmong({})),
              "Screenshot 2024-03-05 at 07.08.09.png");
    // The plain name and the one with 2 are both taken, so the count goes on to 3; here the number
    // has no brackets.
    EXPECT_EQ(FinderPaste::fileName(march5, "UTC",
                                    takenAmong({"Screenshot 2024-03-05 at 07.08.09.png",
                                                "Screenshot 2024-03-05 at 07.08.09 2.png"})),
              "Screenshot 2024-03-05 at 07.08.09 3.png");
    // The same instant, in New York (UTC-5 in March before the change) and
    // in Kolkata (UTC+5:30).
    EXPECT_EQ(FinderPaste::fileName(march5, "America/New_York", takenAmong({})),
              "Screenshot 2024-03-05 at 02.08.09.png");
    // 19:08:09 UTC plus 5:30 is 00:38:09, so the date moves on to the 6th as well.
    EXPECT_EQ(
        FinderPaste::fileName(march5 + std::chrono::hours{12}, "Asia/Kolkata", takenAmong({})),
        "Screenshot 2024-03-06 at 00.38.09.png");
    // Summer time: 1 July 12:00 UTC is 14:00 in Paris.
    const auto july =
        std::chrono::sys_days{std::chrono::year{2024} / 7 / 1} + std::chrono::hours{12};
    EXPECT_EQ(FinderPaste::fileName(july, "Europe/Paris", takenAmong({})),
              "Screenshot 2024-07-01 at 14.00.00.png");
}
