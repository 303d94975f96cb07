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

	TEST(RevisionIsWrittenByteForByte)
	{
		const std::string revisions[] = {"a\"b\\c", "100%s%d%n", "\f7\t"};
		for (const std::string& revision : revisions)
			CHECK_EQUAL(stampFor(revision), stamp(&revision));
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
