/*
 * Checks the preference form the module writes and the storing of its answers, against TestHost's
 * region preferences. The form is an HTML table of one checkbox per tag, three per row. Storing
 * writes "no" for each unchecked box and removes the preference of each checked one. Dispatch then
 * reads the stored values, so the last step confirms that a stored "no" stops a tag from running.
 */
#include "core/preferences.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tag_table.h"
#include "test_host.h"

namespace {

// Counts occurrences that may overlap, since each search resumes one character past the last
// match.
size_t occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(PreferenceForm, FreshRegionShowsEveryTagChecked)
{
    TestHost fake;
    ASSERT_EQ(fake.process(selector::kPreferenceForm), result::kSuccess);
    const std::string& form = fake.page;
    EXPECT_EQ(form.rfind("<table width=\"100%\" border=\"2\" cellspacing=\"1\" cellpadding=\"4\" align=\"center\">", 0), 0u);
    // With no stored preferences, all 32 boxes start checked.
    EXPECT_EQ(occurrences(form, " CHECKED>"), 32u);
    // 32 tags in rows of three give 11 rows; the last row has two tags and one &nbsp; filler cell.
    EXPECT_EQ(occurrences(form, "\r\n<tr><td width=\"33%\">"), 11u);
    EXPECT_NE(form.find("<input type=\"checkbox\" name=\"jevAuthenticate\" value=\"yes\" CHECKED>jevAuthenticate"),
        std::string::npos);
    EXPECT_NE(form.find("jevValidateData</td><td width=\"33%\">&nbsp;</td></tr>\r\n</table>"), std::string::npos);
    const std::string end = "\r\n</td>\r\n</tr>\r\n</table>";
    EXPECT_EQ(form.substr(form.size() - end.size()), end);
}

TEST(PreferenceForm, OnlyAnExactYesIsShownChecked)
{
    TestHost fake;
    fake.preferences = { { "jevDate", "No" }, { "jevTime", "no" }, { "jevList", "YES" } };
    fake.process(selector::kPreferenceForm);
    // Each of the three stored values, "YES" included, unchecks its box: 32 - 3 = 29.
    EXPECT_EQ(occurrences(fake.page, " CHECKED>"), 29u);
    EXPECT_NE(fake.page.find("name=\"jevDate\" value=\"yes\">jevDate"), std::string::npos);

    fake.page.clear();
    fake.parameters = { { "value", "20021225134501" } };
    // The form shows "No" as unchecked, yet dispatch turns a tag off only for exact "no", so the
    // tag still writes the date of a fixed timestamp.
    fake.runTag("jevDate");  // "No" still lets the tag run
    EXPECT_EQ(fake.page, "Wednesday, December 25, 2002");
}

TEST(PreferenceForm, StoringWritesNoForUncheckedAndRemovesChecked)
{
    TestHost fake;
    for (const TagEntry& tag : tagTable())
        fake.preferences[std::string(tag.name.name().text())] = "no";
    // Boxes not in the form count as unchecked, as does the empty value given for jevTime.
    fake.formArguments = { { "jevDate", "yes" }, { "jevTime", "" } };
    ASSERT_EQ(fake.process(selector::kStorePreferences), result::kSuccess);
    EXPECT_EQ(fake.preferences.count("jevDate"), 0u) << "a checked box removes the preference";
    EXPECT_EQ(fake.preferences["jevTime"], "no") << "an empty value counts as unchecked";
    EXPECT_EQ(fake.preferences.size(), 31u + 2u) << "31 tags and the two date preferences";
    // Every unchecked tag is written again even though it was already "no", plus two more values
    // that storing also writes: 31 + 2 set calls.
    EXPECT_EQ(fake.callsOf(selector::kSetRegionPreference), 31u + 2u);
    EXPECT_EQ(fake.callsOf(selector::kRemoveRegionPreference), 1u);

    fake.formArguments.clear();
    fake.process(selector::kStorePreferences);
    // An empty form leaves all 32 tags at "no", plus the two extra values.
    EXPECT_EQ(fake.preferences.size(), 32u + 2u);
    fake.forgetCalls();
    fake.runTag("jevDate");
    // With jevDate now stored as "no", dispatch writes nothing for it.
    EXPECT_EQ(fake.callsOf(selector::kWritePage), 0u);
}
