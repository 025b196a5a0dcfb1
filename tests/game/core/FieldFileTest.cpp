/*
 * Checks the quoted, comma-separated text format from both sides, and the file functions beneath
 * it. Parsing tests feed literal text to the reader, field by field or record by record; writer
 * tests compare exact bytes and read hostile values back. The file tests work in a temporary
 * folder and look at encoding, whole replacement, permissions and leftover temporary files.
 */
#include "FieldFile.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

using torvane::Field;
using torvane::FieldReader;
using torvane::RecordWriter;
using torvane::fieldSafe;
using torvane::readTextFile;
using torvane::readWholeFile;

namespace {

// Keeps only the texts and drops the ok mark, so malformed fields need their own test below. An
// empty field still counts; only an empty optional ends the loop.
std::vector<std::string> allFields(const std::string& text) {
    FieldReader reader(text);
    std::vector<std::string> fields;
    while (auto field = reader.next())
        fields.push_back(field->text);
    return fields;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct ReadCase {
    const char* name;
    std::string input;
    std::vector<std::string> fields;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class FieldReading : public testing::TestWithParam<ReadCase> {};

TEST_P(FieldReading, YieldsTheExpectedFields) {
    EXPECT_EQ(allFields(GetParam().input), GetParam().fields);
}

// Blank lines yield nothing, while a comma always promises another field: "a,\r\nb" gives "a", ""
// and "b". Blanks are trimmed around unquoted text only.
INSTANTIATE_TEST_SUITE_P(
    Syntax, FieldReading,
    testing::Values(
        ReadCase{"QuotedPairCrLf", "\"musicvolume\",\"50\"\r\n", {"musicvolume", "50"}},
        ReadCase{"CommaInsideQuotes", "\"a, b\",c\r\n", {"a, b", "c"}},
        ReadCase{"UnquotedToLineEnd", "one\r\ntwo\r\n", {"one", "two"}},
        ReadCase{"UnquotedWithCommaSplits", "Hello, world\r\n", {"Hello", "world"}},
        ReadCase{"BlanksAroundUnquotedDropped", "  12 ,\t x y \r\n", {"12", "x y"}},
        ReadCase{"BlanksInsideQuotesKept", "\" a \"\r\n", {" a "}},
        ReadCase{"LfOnly", "\"a\"\n\"b\"\n", {"a", "b"}},
        ReadCase{"LoneCr", "\"a\"\r\"b\"", {"a", "b"}},
        ReadCase{"NoFinalLineEnd", "\"a\",\"b\"", {"a", "b"}},
        ReadCase{"BlankLinesSkipped", "\r\n\"a\"\r\n\r\n  \r\n\"b\"\r\n\r\n", {"a", "b"}},
        ReadCase{"EmptyQuotedField", "\"\"\r\n\"x\"\r\n", {"", "x"}},
        ReadCase{"NothingBetweenCommas", "a,,b\r\n", {"a", "", "b"}},
        ReadCase{"CommaBeforeLineEnd", "a,\r\nb\r\n", {"a", "", "b"}},
        ReadCase{"Utf8Kept", "\"börse\",\"ölplattform\"\r\n", {"börse", "ölplattform"}},
        ReadCase{"EmptyInput", "", {}}),
    [](const auto& info) { return info.param.name; });

// A malformed field is returned with ok false instead of stopping the reader. An unclosed quote
// ends at the line end, and junk after a closing quote reaches only to the comma, so "b" reads
// normally.
TEST(FieldReader, MarksUnclosedQuoteAndJunkAfterQuote) {
    FieldReader reader("\"open\r\n\"a\"x,\"b\"\r\n");
    auto open = reader.next();
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->ok);
    EXPECT_EQ(open->text, "open");
    auto junk = reader.next();
    ASSERT_TRUE(junk);
    EXPECT_FALSE(junk->ok);
    auto good = reader.next();
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->ok);
    EXPECT_EQ(good->text, "b");
    EXPECT_FALSE(reader.next());
}

// Old DOS editors end a file with 0x1A, some straight after the last closing
// quote; there it ends the field and the record, elsewhere it is a byte like others.
TEST(FieldReader, DosEndByteAfterAClosingQuoteEndsTheField) {
    // The literal is split before the "d" because a hex escape takes every hex digit that follows.
    // Inside the quotes of "c" and in the unquoted "d" the byte stays part of the text.
    FieldReader reader("\"a\"\x1A\"b\" \x1A\r\n\"c\x1A\"\x1A"
                       "d\x1A,\"e\"\x1A");
    const std::vector<std::vector<std::string>> records = {{"a"}, {"b"}, {"c\x1A"}, {"d\x1A", "e"}};
    for (const auto& expected : records) {
        std::vector<std::string> texts;
        for (const Field& field : reader.nextRecord()) {
            EXPECT_TRUE(field.ok) << field.text;
            texts.push_back(field.text);
        }
        EXPECT_EQ(texts, expected);
    }
    EXPECT_TRUE(reader.atEnd());
}

// The blank line between the records is skipped rather than returned as an empty record, because
// an empty record is the sign that the text has ended.
TEST(FieldReader, ReadsRecordByLine) {
    FieldReader reader("\"00950\",\"Ann, B\",12\r\n\r\n\"01200\",\"Bo\",7\r\nbad\r\n");
    auto first = reader.nextRecord();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].text, "Ann, B");
    // The quoted mark lets a caller tell the number 12 from the text "12".
    EXPECT_FALSE(first[2].quoted);
    EXPECT_EQ(reader.nextRecord().size(), 3u);
    EXPECT_EQ(reader.nextRecord().size(), 1u);
    EXPECT_TRUE(reader.nextRecord().empty());
    EXPECT_TRUE(reader.atEnd());
}

TEST(RecordWriter, WritesQuotedAndNumberFieldsWithCrLf) {
    RecordWriter writer;
    writer.quoted("language").quoted("English").endRecord();
    writer.quoted("00950").quoted("Ann").number(12).endRecord();
    EXPECT_EQ(writer.text(), "\"language\",\"English\"\r\n\"00950\",\"Ann\",12\r\n");
}

// Each double quote becomes an apostrophe and CR and LF a blank each, so the value cannot close
// its own field. Commas may stay, since they are harmless between quotes.
TEST(RecordWriter, ValuesCannotForgeFieldsOrRecords) {
    RecordWriter writer;
    writer.quoted("evil\",\"musicvolume\"\r\n\"x").endRecord();
    FieldReader reader(writer.text());
    auto record = reader.nextRecord();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_TRUE(record[0].ok);
    EXPECT_EQ(record[0].text, "evil','musicvolume'  'x");
    EXPECT_TRUE(reader.atEnd());
}

TEST(RecordWriter, ControlBytesInValuesBecomeBlanks) {
    // The explicit length 6 carries the text past its zero byte, and the literal is split so that
    // "c" does not join the escape before it.
    EXPECT_EQ(fieldSafe(std::string("a\0b\x1b" "c\x7f", 6)), "a b c ");
}

TEST(TextFiles, UnreadableReadsAsMissingAndAnsiAsWindows1252) {
    torvane::test::TempProgramFolder folder;
    // A directory under the file's name makes reading fail without depending on the rights of the
    // user who runs the test.
    std::filesystem::create_directory(folder / "folder.txt");
    EXPECT_FALSE(readWholeFile(folder / "folder.txt"));
    EXPECT_FALSE(readTextFile(folder / "folder.txt"));
    folder.write("ansi.txt", "Gr\xFC\xDF" "e \x80");
    // Bytes that are not valid UTF-8 are taken as Windows-1252, so 0x80 becomes the euro sign.
    // Valid UTF-8, as in the second file, comes back unchanged.
    EXPECT_EQ(readTextFile(folder / "ansi.txt"), "Gr\u00fc\u00dfe \u20ac");
    folder.write("utf8.txt", "Gr\u00fc\u00dfe");
    EXPECT_EQ(readTextFile(folder / "utf8.txt"), "Gr\u00fc\u00dfe");
}

TEST(AtomicFiles, WriteReplacesWholeAndAppendKeepsOldContent) {
    torvane::test::TempProgramFolder folder;
    auto file = folder / "menu.trv";
    ASSERT_TRUE(torvane::writeFileAtomic(file, "one\r\n"));
    ASSERT_TRUE(torvane::appendFileAtomic(file, "two\r\n"));
    EXPECT_EQ(folder.read("menu.trv"), "one\r\ntwo\r\n");
    ASSERT_TRUE(torvane::writeFileAtomic(file, "new\r\n"));
    EXPECT_EQ(*torvane::readWholeFile(file), "new\r\n");
    // One entry in the folder means that no temporary file was left beside the finished one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(AtomicFiles, FailedWriteKeepsNothingBehind) {
    torvane::test::TempProgramFolder folder;
    EXPECT_FALSE(torvane::writeFileAtomic(folder / "missing-dir" / "x.ini", "data"));
    EXPECT_FALSE(torvane::readWholeFile(folder / "missing-dir" / "x.ini"));
}

} // namespace

// Replacing a file by rename needs rights on its folder only, not on the file. The read-only bit
// must therefore be honoured explicitly, and the old bits 0640 must be carried over to the new
// content.
TEST(AtomicFiles, KeepPermissionBitsAndLeaveReadOnlyFilesAlone) {
    torvane::test::TempProgramFolder folder;
    const auto file = folder / "menu.trv";
    folder.write("menu.trv", "old");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    ASSERT_TRUE(torvane::writeFileAtomic(file, "new"));
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    EXPECT_FALSE(torvane::writeFileAtomic(file, "newer"));
    EXPECT_EQ(folder.read("menu.trv"), "new");
}

// A file is removed only if its name is a listed name, then ".tmp-", then digits. The "x" suffix
// and the unlisted notes.txt both keep their files, so a user's own files are not swept away.
TEST(AtomicFiles, StaleTempFilesOfOurFilesAreRemoved) {
    torvane::test::TempProgramFolder folder;
    for (const char* name : {"menu.trv.tmp-123", "configuration.ini.tmp-9", "menu.trv.tmp-x",
                             "notes.txt.tmp-5", "menu.trv"})
        folder.write(name, "x");
    torvane::removeStaleTempFiles(folder.path(), {"menu.trv", "configuration.ini"});
    EXPECT_FALSE(folder.exists("menu.trv.tmp-123"));
    EXPECT_FALSE(folder.exists("configuration.ini.tmp-9"));
    EXPECT_TRUE(folder.exists("menu.trv.tmp-x"));
    EXPECT_TRUE(folder.exists("notes.txt.tmp-5"));
    EXPECT_TRUE(folder.exists("menu.trv"));
}
