/*
 * Runs the file search built-ins over files written into a scratch save area and game folder. A
 * search begins with file_find_first and goes on with file_find_next, each giving one name, until
 * an empty text marks the end. The calls pass no handle, so they share one current search and
 * their order matters.
 */
#include "File_Builtins_Fixtures.h"

#include <set>

class FileFind : public FileBuiltins {
protected:
    // Every name of one search: the first, then the next ones until the empty text.
    Texts Search(const char* mask, double attributes)
    {
        Texts names;
        BuiltinCall first = CallBuiltin("file_find_first", {mask, attributes});
        EXPECT_TRUE(first.errors.empty());
        for (std::string name = first.Text(); !name.empty(); name = CallBuiltin("file_find_next").Text())
            names.push_back(name);
        return names;
    }
};

// The order in which a folder lists its files is not fixed, so the names are compared as a
// multiset. Only "b.txt" has a sure place, the last, being the one name found in the game folder
// alone.
TEST_F(FileFind, ListsBothAreasOnceEachSaveAreaFirst)
{
    FileAreas::Write(areas.save / "a.txt");
    FileAreas::Write(areas.save / "shared.txt");
    FileAreas::Write(areas.game / "shared.txt");
    FileAreas::Write(areas.game / "b.txt");
    FileAreas::Write(areas.game / "b.png");
    // The directory's name fits the mask, so just the attribute argument decides whether it is
    // listed: 0 leaves it out and 16 adds it.
    fs::create_directories(areas.save / "sub.txt");

    const Texts names = Search("*.txt", 0);
    EXPECT_EQ(std::multiset<std::string>(names.begin(), names.end()),
              (std::multiset<std::string>{"a.txt", "shared.txt", "b.txt"}));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.back(), "b.txt");

    const Texts withDirectories = Search("*.txt", 16);
    EXPECT_EQ(std::set<std::string>(withDirectories.begin(), withDirectories.end()),
              (std::set<std::string>{"a.txt", "shared.txt", "b.txt", "sub.txt"}));
    // The set above would hide a name given twice; the count would not.
    EXPECT_EQ(withDirectories.size(), 4u);

    EXPECT_TRUE(Search("*.zip", 0).empty());
}

TEST_F(FileFind, NextAfterTheEndAndAfterCloseGivesNothing)
{
    FileAreas::Write(areas.save / "one.txt");
    FileAreas::Write(areas.save / "two.txt");
    BuiltinCall first = CallBuiltin("file_find_first", {"*.txt", 0});
    EXPECT_FALSE(first.Text().empty());
    EXPECT_FALSE(CallBuiltin("file_find_next").Text().empty());
    // Asked twice, since the end must hold and the search must not start over.
    EXPECT_EQ(CallBuiltin("file_find_next").Text(), "");
    EXPECT_EQ(CallBuiltin("file_find_next").Text(), "");

    // One of the two files is still unread when the search is closed, so the empty answers come
    // from the close and not from running out.
    CallBuiltin("file_find_first", {"*.txt", 0});
    EXPECT_EQ(CallBuiltin("file_find_close").Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("file_find_next").Text(), "");
    EXPECT_EQ(CallBuiltin("file_find_next").Text(), "");
}

TEST_F(FileFind, MasksOutsideTheAreasFindNothing)
{
    // The file exists and fits the mask, so an empty answer shows that the place was refused.
    FileAreas::Write(areas.root / "outside.txt");
    const std::string mask = (areas.root / "*.txt").string();
    BuiltinCall call = CallBuiltin("file_find_first", {mask.c_str(), 0});
    EXPECT_EQ(call.Text(), "");
    EXPECT_EQ(CallBuiltin("file_find_next").Text(), "");
    // A wrong kind of argument raises one error and still gives the empty text, so a script's loop
    // ends at once.
    BuiltinCall wrong = CallBuiltin("file_find_first", {BuiltinArg::Raw(KIND_ARRAY), 0});
    EXPECT_EQ(wrong.Text(), "");
    EXPECT_EQ(wrong.errors, Texts{"file_find_first argument 1 incorrect type (array) expecting a String (KKGS)"});
}
