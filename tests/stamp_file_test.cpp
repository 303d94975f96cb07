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
			{"bytes from 0x80 up", "r\xc3\xa9v\x80\xff", "r\xc3\xa9v\x80\xff"},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.name, stampFor(c.literal), stamp(&c.revision));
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
