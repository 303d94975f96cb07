// The stamp file writer on its own: the pieces over a temporary stream, and
// createStampFile in a scratch directory.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sandbox.h"
#include "stamp_file.h"

namespace {

std::string contentOf(FILE* stream)
{
	std::string content;
	rewind(stream);
	for (int c; (c = fgetc(stream)) != EOF;)
		content += (char)c;
	return content;
}

// The file as the run writes it: head, the revision if there is one, tail.
std::string stamp(const std::string* revision)
{
	FILE* out = tmpfile();
	CHECK(writeHead(out));
	if (revision)
		CHECK(writeRevision(out, *revision));
	CHECK(writeTail(out));
	const std::string content = contentOf(out);
	fclose(out);
	return content;
}

// Runs the test body with a scratch directory as the current one.
struct InScratch : Scratch {
	InScratch() : previous(getcwd(NULL, 0)) { CHECK_EQUAL(0, chdir(dir.c_str())); }
	~InScratch()
	{
		CHECK_EQUAL(0, chdir(previous));
		free(previous);
	}
	char* previous;
};

}  // namespace

SUITE(StampContent)
{
	TEST(TwoLinesAroundTheRevision)
	{
		const std::string revision = "1234";
		CHECK_EQUAL("#include <wx/string.h>\n"
		            "const wxChar* SvnRevision = wxT(\"1234\");\n",
		            stamp(&revision));
	}

	TEST(NoRevisionGivesAnEmptyLiteral)
	{
		const std::string empty;
		CHECK_EQUAL("#include <wx/string.h>\n"
		            "const wxChar* SvnRevision = wxT(\"\");\n",
		            stamp(NULL));
		CHECK_EQUAL(stamp(NULL), stamp(&empty));
	}

	// The revision may come from a path the repository named: it stays
	// inside the literal, whatever it holds.
	TEST(RevisionIsWrittenAsTheLiteralsContents)
	{
		const struct {
			const char* name;
			std::string revision, literal;
		} cases[] = {
			{"digits", "1234567890", "1234567890"},
			{"letters, blanks and punctuation", "r7 (trunk) #1 'a' %s%d%n", "r7 (trunk) #1 'a' %s%d%n"},
			{"quote", "a\"b", "a\\\"b"},
			{"backslash", "a\\b", "a\\\\b"},
			{"question mark, against trigraphs", "?" "?=?" "?/", "\\?\\?=\\?\\?/"},
			{"a literal ended and code after it", "x\");int pwn=system(\"id\");//",
			 "x\\\");int pwn=system(\\\"id\\\");//"},
			{"tab, line feed, carriage return", "a\tb\nc\r", "a\\011b\\012c\\015"},
			{"form feed and vertical tab", "\f7\v", "\\0147\\013"},
			{"control character before a digit", "\x01" "7", "\\0017"},
			{"escape and DEL", "\x1b[0m\x7f", "\\033[0m\\177"},
			{"bytes from 0x80 up", "r\xc3\xa9v\x80\xff", "r\\u00e9v\\200\\377"},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.name, stampFor(c.literal), stamp(&c.revision));
	}

	// A source character set other than UTF-8 reads bytes from 0x80 up its
	// own way (a double-byte one takes a lead byte and the backslash after it
	// as one character): the literal is plain ASCII.
	TEST(BytesFrom0x80UpAreWrittenAsEscapes)
	{
		const struct {
			const char* name;
			std::string revision, literal;
		} cases[] = {
			{"two bytes", "r\xc3\xa9v", "r\\u00e9v"},
			{"the first of two bytes", "\xc2\x80", "\\u0080"},
			{"the last of two bytes", "\xdf\xbf", "\\u07ff"},
			{"three bytes", "\xe2\x82\xac", "\\u20ac"},
			{"the first of three bytes", "\xe0\xa0\x80", "\\u0800"},
			{"the last before the surrogates", "\xed\x9f\xbf", "\\ud7ff"},
			{"the first after the surrogates", "\xee\x80\x80", "\\ue000"},
			{"the last of three bytes", "\xef\xbf\xbf", "\\uffff"},
			{"four bytes", "\xf0\x9f\x98\x80", "\\U0001f600"},
			{"the first of four bytes", "\xf0\x90\x80\x80", "\\U00010000"},
			{"the last character", "\xf4\x8f\xbf\xbf", "\\U0010ffff"},
			{"digits after a character", "\xc3\xa9" "12", "\\u00e912"},
			{"a lone continuation byte", "\x80" "7", "\\2007"},
			{"a sequence cut by a letter", "\xe2\x82x", "\\342\\202x"},
			{"a sequence cut by the end", "\xf0\x9f\x98", "\\360\\237\\230"},
			{"a lead byte before a character", "\xc3\xc3\xa9", "\\303\\u00e9"},
			{"overlong two bytes", "\xc0\xaf\xc1\xbf", "\\300\\257\\301\\277"},
			{"overlong three bytes", "\xe0\x9f\xbf", "\\340\\237\\277"},
			{"overlong four bytes", "\xf0\x8f\xbf\xbf", "\\360\\217\\277\\277"},
			{"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
			{"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
			{"no lead byte of any length", "\xf5\x80\xfe\xff", "\\365\\200\\376\\377"},
			{"a double-byte lead before a quote", "\x83\"", "\\203\\\""},
			{"a double-byte lead before a backslash", "\x83\\", "\\203\\\\"},
		};
		// stampText is what the build step writes, the writers what the tool does.
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.name, c.literal, stampLiteral(c.revision));
			CHECK_EQUAL_FOR(c.name, stampFor(c.literal), stamp(&c.revision));
			CHECK_EQUAL_FOR(c.name, stampFor(c.literal), stampText(c.revision));
		}
	}

	// The rule the escapes above go by, which the build step holds a FALLBACK
	// text and its settings files to.
	TEST(Utf8IsShortestFormsOfScalarValues)
	{
		const struct {
			std::string text;
			bool utf8;
		} cases[] = {
			{"", true},
			{"release 1.0", true},
			{"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", true},
			{"\xf4\x8f\xbf\xbf", true},
			{"\x7f\n\r\t", true},
			{"release \xff", false},
			{"cut \xc3", false},
			{"cut \xe2\x82", false},
			{"lone \x80", false},
			{"overlong \xc0\xaf", false},
			{"overlong \xe0\x80\xaf", false},
			{"surrogate \xed\xa0\x80", false},
			{"past U+10FFFF \xf4\x90\x80\x80", false},
			{"\xc3\x28", false},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.text, c.utf8, isUtf8(c.text));
	}

	TEST(WritersReportAFailedWrite)
	{
		FILE* readOnly = fopen("/dev/null", "r");
		CHECK(!writeHead(readOnly));
		CHECK(!writeRevision(readOnly, "5"));
		CHECK(!writeTail(readOnly));
		fclose(readOnly);
	}
}

SUITE(StampFile)
{
	TEST_FIXTURE(InScratch, CreatesSvninfoCppInTheCurrentDirectory)
	{
		FILE* out = createStampFile();
		REQUIRE CHECK(out != NULL);
		CHECK(writeHead(out) && writeTail(out));
		CHECK_EQUAL(0, fclose(out));
		CHECK_EQUAL(stampFor(""), readFile(path("svninfo.cpp")));
	}

	TEST_FIXTURE(InScratch, EmptiesAnExistingFile)
	{
		writeFile(path("svninfo.cpp"), std::string(1000, 'x'));
		FILE* out = createStampFile();
		REQUIRE CHECK(out != NULL);
		CHECK(writeTail(out));
		CHECK_EQUAL(0, fclose(out));
		CHECK_EQUAL("\");\n", readFile(path("svninfo.cpp")));
	}

	TEST_FIXTURE(InScratch, FailsWhenTheNameIsADirectory)
	{
		CHECK_EQUAL(0, mkdir(path("svninfo.cpp").c_str(), 0755));
		CHECK(createStampFile() == NULL);
	}
}
