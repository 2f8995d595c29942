// The settings form's rows and labels: notes that come and go, and labels
// that answer the same sizes as Qt's own after any change of what they show.

#include "ui/Form.h"

#include "FakeDesktop.h"

#include <QApplication>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace dovrane::ui {
namespace {

using testing::FakeDesktop;

int shownWindows() {
    int shown = 0;
    for (const QWidget* window : QApplication::topLevelWidgets())
        shown += window->isVisible() ? 1 : 0;
    return shown;
}

bool showsNote(const QWidget& row, const QString& text) {
    for (const QLabel* label : row.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible())
            return true;
    return false;
}

TEST(FormRow, ANoteComesAndGoesOnTheRowWithoutAWindowOfItsOwn) {
    FakeDesktop desktop;
    const Palette& palette = desktop.toolkit.palette;
    const int before = shownWindows();
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* plain = new FormRow(palette, "Plain", std::nullopt, nullptr);
    auto* noted = new FormRow(palette, "Noted", "Made with a note.", nullptr);
    // Once, the note's label was shown before the row took it: a window.
    EXPECT_EQ(shownWindows(), before);
    column->addWidget(plain);
    column->addWidget(noted);
    holder.show();
    EXPECT_TRUE(showsNote(*noted, "Made with a note."));

    plain->setNote("Given once on screen.");
    EXPECT_TRUE(showsNote(*plain, "Given once on screen."));
    plain->setNote(std::nullopt);
    EXPECT_FALSE(showsNote(*plain, "Given once on screen."));
    noted->setNote("Changed.");
    EXPECT_TRUE(showsNote(*noted, "Changed."));
    EXPECT_FALSE(showsNote(*noted, "Made with a note."));
}

TEST(FormLabel, AnswersQtsOwnSizesAfterEveryChange) {
    FakeDesktop desktop;
    const Palette& palette = desktop.toolkit.palette;
    QLabel* label = formLabel(palette, "Short", 13);
    // The same label as Qt measures it, changed alike at each step.
    QLabel reference("Short");
    reference.setFont(systemFont(13));
    reference.setWordWrap(true);
    const std::pair<const char*, std::function<void(QLabel&)>> steps[] = {
        {"as made", [](QLabel&) {}},
        {"longer text",
         [](QLabel& l) { l.setText("A longer text that wraps onto a few lines when narrow"); }},
        {"larger font", [](QLabel& l) { l.setFont(systemFont(20)); }},
        {"margins", [](QLabel& l) { l.setContentsMargins(10, 4, 10, 4); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"no wrapping", [](QLabel& l) { l.setWordWrap(false); }},
        {"text back", [](QLabel& l) { l.setText("Short"); }},
    };
    for (const auto& [name, change] : steps) {
        change(*label);
        change(reference);
        EXPECT_EQ(label->sizeHint(), reference.sizeHint()) << name;
        EXPECT_EQ(label->minimumSizeHint(), reference.minimumSizeHint()) << name;
        for (int width : {60, 140, 400})
            EXPECT_EQ(label->heightForWidth(width), reference.heightForWidth(width))
                << name << " at " << width;
    }
    delete label;
}

} // namespace
} // namespace dovrane::ui
