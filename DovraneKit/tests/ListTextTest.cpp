// Names joined as the user's language joins a list.

#include "DovraneKit/ListText.h"

#include <gtest/gtest.h>

using namespace dovrane;

// The two English rows with three names differ only in the comma before "and", so the region has
// to count as well as the language. No names give empty text, and a single name comes back without
// a joining word.
TEST(ListText, JoinsByTheLocalesOwnWords) {
    struct Row {
        std::vector<std::string> items;
        const char* locale;
        const char* want;
    };
    const Row rows[] = {
        {{}, "en_GB", ""},
        {{"TextEdit"}, "en_GB", "TextEdit"},
        {{"TextEdit", "Preview"}, "en_GB", "TextEdit and Preview"},
        {{"Mail", "Notes", "Safari"}, "en_GB", "Mail, Notes and Safari"},
        {{"Mail", "Notes", "Safari"}, "en_US", "Mail, Notes, and Safari"},
        {{"Mail", "Notes"}, "de_DE", "Mail und Notes"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(text::andList(row.items, row.locale), row.want) << row.locale;
}
