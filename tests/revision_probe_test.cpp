// The probe on its own: scanForRevision and extractRevision over query output
// held in a temporary stream.
#include <UnitTest++/UnitTest++.h>

#include <cstdio>
#include <string>

#include "check_for.h"
#include "revision_probe.h"
#include "sandbox.h"

namespace {

FILE* streamOf(const std::string& output)
{
	FILE* stream = tmpfile();
	fwrite(output.data(), 1, output.size(), stream);
	rewind(stream);
	return stream;
}

const char* const notFound = "(not found)";

// The revision the probe takes from output, or notFound.
std::string probe(const std::string& output)
{
	FILE* query = streamOf(output);
	char line[lineBufferSize] = {0};
	const bool found = scanForRevision(query, line);
	fclose(query);
	return found ? extractRevision(line) : notFound;
}

struct Case {
	const char* name;
	std::string output;
	std::string revision;
};

void checkCases(const Case* cases, size_t count)
{
	for (size_t i = 0; i < count; ++i)
		CHECK_EQUAL_FOR(cases[i].name, cases[i].revision, probe(cases[i].output));
}

const std::string clientOutput =
	"Path: .\n"
	"Working Copy Root Path: /home/ann/wc\n"
	"URL: file:///srv/repo/trunk\n"
	"Relative URL: ^/trunk\n"
	"Repository Root: file:///srv/repo\n"
	"Repository UUID: 4a1b8e2c-0000-4000-8000-000000000000\n"
	"Revision: 1234\n"
	"Node Kind: directory\n"
	"Schedule: normal\n"
	"Last Changed Author: ann\n"
	"Last Changed Rev: 1230\n"
	"Last Changed Date: 2026-12-01 10:00:00 +0000 (Tue, 01 Dec 2026)\n"
	"\n";

}  // namespace

SUITE(Scan)
{
	TEST(FindsTheRevisionLineOfClientOutput)
	{
		CHECK_EQUAL("1234", probe(clientOutput));
	}

	TEST(NoMarkerIsNotFound)
	{
		const Case cases[] = {
			{"empty output", "", notFound},
			{"not a working copy", "svn: E155007: '/tmp' is not a working copy\n", notFound},
			{"marker in other case", "revision: 5\nREVISION: 6\n", notFound},
			{"no blank after colon", "Revision:5\n", notFound},
			{"only other revision fields", "Last Changed Rev: 5\n", notFound},
		};
		checkCases(cases, sizeof cases / sizeof cases[0]);
	}

	TEST(OnlyTheFirstMarkerCountsAndTheRestStaysUnread)
	{
		FILE* query = streamOf("Revision: 1\nRevision: 2\n");
		char line[lineBufferSize] = {0};
		CHECK(scanForRevision(query, line));
		CHECK_EQUAL("Revision: 1\n", std::string(line));
		CHECK_EQUAL('R', fgetc(query));  // the second line is still there
		fclose(query);
	}

	TEST(ReadsChunksOfAtMost255Characters)
	{
		const std::string x245(245, 'x'), x250(250, 'x'), x255(255, 'x');
		const Case cases[] = {
			// The marker fills the first chunk to its last character; the
			// revision after it arrives in the next chunk, which is never read.
			{"marker ends chunk", x245 + "Revision: 42\n", ""},
			{"marker split across chunks", x250 + "Revision: 42\n", notFound},
			{"marker after a long line", x255 + x255 + "\nRevision: 7\n", "7"},
		};
		checkCases(cases, sizeof cases / sizeof cases[0]);
	}

	// Every line the client prints with the marker starts with it; a long
	// path's later chunks do not start a line, and the repository chooses
	// what they hold (a checkout is named after its URL).
	TEST(OnlyAChunkThatStartsALineIsACandidate)
	{
		const std::string x254(254, 'x'), x255(255, 'x'), x300(300, 'x');
		const std::string rootPath = "Working Copy Root Path: /home/ann/" + std::string(255 - 35, 'A') + "/";
		const Case cases[] = {
			{"marker at the start of a line's second chunk", x255 + "Revision: 42\n", notFound},
			{"marker inside a line's second chunk", x255 + "Path: Revision: 42\n", notFound},
			{"marker at the start of a line's third chunk", x255 + x255 + "Revision: 42\n", notFound},
			{"a line of 254 and its line feed fill the chunk", x254 + "\nRevision: 5\n", "5"},
			{"a line of 255 leaves its line feed to a chunk of its own", x255 + "\nRevision: 5\n", "5"},
			{"a carriage return ends the chunk, its line feed the next", x254 + "\r\nRevision: 5\r\n", "5"},
			{"a zero byte before the line feed", std::string("Path: a\0b\n", 10) + "Revision: 5\n", "5"},
			{"a path whose second chunk starts with the marker, then the real line",
			 "Path: .\n" + rootPath + "Revision: 4242\nURL: file:///srv/repo\nRevision: 1\n", "1"},
			{"marker in the first chunk of a long line", "Revision: 8 " + x300 + "\nRevision: 9\n",
			 "8 " + std::string(255 - 12, 'x')},
			{"the earlier colon still counts", "Path: x Revision: 5 " + x300 + "\n", "x Revision"},
		};
		REQUIRE CHECK_EQUAL(255u, rootPath.size());
		checkCases(cases, sizeof cases / sizeof cases[0]);
	}

	TEST_FIXTURE(Scratch, ReadErrorEndsTheScan)
	{
		// Output that holds the marker but cannot be read: a loop that
		// waited for the end of the output would never stop.
		const std::string name = path("output");
		writeFile(name, "Revision: 9\n");
		FILE* query = fopen(name.c_str(), "a");
		char line[lineBufferSize] = {0};
		CHECK(!scanForRevision(query, line));
		CHECK(ferror(query));
		fclose(query);
	}
}

SUITE(Extract)
{
	TEST(TakesTheFieldAfterTheFirstColonRun)
	{
		const Case cases[] = {
			{"plain", "Revision: 42\n", "42"},
			{"windows line end", "Revision: 42\r\n", "42"},
			{"no line end", "Revision: 42", "42"},
			{"further colon cuts", "Revision: 12:34\n", "12"},
			{"earlier colon", "Path: x Revision: 5\n", "x Revision"},
			{"leading colons skipped", "::Revision: 5\n", "5"},
			{"colon run is one separator", "A::Revision: 5\n", "Revision"},
			{"marker mid-line", "Note Revision: 8\n", "8"},
			{"inner characters kept", "Revision: 4 2\n", "4 2"},
			{"quote and backslash kept", "Revision: a\"b\\c\n", "a\"b\\c"},
		};
		checkCases(cases, sizeof cases / sizeof cases[0]);
	}

	TEST(TrimsBlanksTabsAndLineEndsOnly)
	{
		const Case cases[] = {
			{"all five trimmed", "Revision: \t\v\r 42 \t\v\r\n", "42"},
			{"form feed kept in front", "Revision: \f42\n", "\f42"},
			{"form feed kept behind", "Revision: 42\f \n", "42\f"},
			{"trimmed only at the ends", "Revision: 4\t\v2\n", "4\t\v2"},
			{"blank field", "Revision:    \r\n", ""},
			{"nothing after marker", "Revision: ", ""},
		};
		checkCases(cases, sizeof cases / sizeof cases[0]);
	}
}
