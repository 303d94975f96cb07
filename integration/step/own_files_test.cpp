// The step's own files: names no other step takes, and the copy replaced
// whole, only when its bytes change, never through a link.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "own_files.h"
#include "sandbox.h"
#include "stamp_file.h"

SUITE(OwnNames)
{
	// Names of a step's own files: beside the copy, and no two alike for two
	// steps, or for one step's next attempt.
	TEST(TemporaryNamesAreEachStepsOwn)
	{
		CHECK_EQUAL("/b/copy.cpp.41-0.new", temporaryName("/b/copy.cpp", 41, 0));
		const std::string names[] = {temporaryName("c", 1, 0), temporaryName("c", 1, 1), temporaryName("c", 10, 0),
		                             temporaryName("c", 11, 0), temporaryName("c", 1, 10), temporaryName("c", 0, 0)};
		for (size_t i = 0; i < sizeof names / sizeof *names; ++i)
			for (size_t j = i + 1; j < sizeof names / sizeof *names; ++j)
				CHECK(names[i] != names[j]);
	}
}

SUITE(RefreshingTheCopy)
{
	// The same bytes leave the copy alone, time stamp and all; other bytes
	// replace it; nothing is left beside it either way, and what a killed
	// step left under the name this step would take first is passed over.
	TEST_FIXTURE(Scratch, ReplacedOnlyWhenItsBytesChange)
	{
		const std::string copy = path("copy.cpp");
		CHECK_EQUAL("", refreshCopy(copy, stampText("1")));
		CHECK_EQUAL(stampText("1"), readFile(copy));
		const FileStatus first = statusOf(copy);
		usleep(20000);
		CHECK_EQUAL("", refreshCopy(copy, stampText("1")));
		CHECK(first == statusOf(copy));
		CHECK_EQUAL("", refreshCopy(copy, stampText("2")));
		CHECK_EQUAL(stampText("2"), readFile(copy));
		CHECK_EQUAL("copy.cpp\n", run("ls " + quote(dir)).out);

		const std::string left = temporaryName(copy, processId(), 0);
		writeFile(left, "half");
		CHECK_EQUAL("", refreshCopy(copy, stampText("3")));
		CHECK_EQUAL(stampText("3"), readFile(copy));
		CHECK_EQUAL("half", readFile(left));
		CHECK_EQUAL("", refreshCopy(path("-odd.cpp"), stampText("3")));
		CHECK_EQUAL(stampText("3"), readFile(path("-odd.cpp")));
	}

	// Links where the copy and this step's new version go are replaced or
	// passed over, never written through, even when the link's target holds
	// the same bytes.
	TEST_FIXTURE(Scratch, LinksAreReplacedNeverWrittenThrough)
	{
		const std::string copy = path("copy.cpp"), victim = path("victim"), other = path("other");
		const std::string fresh = temporaryName(copy, processId(), 0);
		for (const std::string& target : {stampText("1"), std::string("precious\n")}) {
			writeFile(victim, target);
			writeFile(other, "keys\n");
			run("rm -f " + quote(copy) + " " + quote(fresh) + " && ln -s " + quote(victim) + " " + quote(copy) +
			    " && ln -s " + quote(other) + " " + quote(fresh));
			CHECK_EQUAL("", refreshCopy(copy, stampText("1")));
			CHECK_EQUAL(target, readFile(victim));
			CHECK_EQUAL("keys\n", readFile(other));
			CHECK_EQUAL(fresh + "\n", run("find " + quote(dir) + " -type l").out);
			CHECK_EQUAL(stampText("1"), readFile(copy));
		}
	}

	// A pipe or a device named as the copy is the system's, not a copy to
	// replace.
	TEST_FIXTURE(Scratch, OnlyAFileOrALinkIsReplaced)
	{
		const std::string fifo = path("pipe.cpp");
		REQUIRE CHECK_EQUAL(0, run("mkfifo " + quote(fifo)).status);
		CHECK_EQUAL(fifo + " is not a file the build can replace; name another copy, or remove it",
		            refreshCopy(fifo, stampText("1")));
		CHECK_EQUAL("fifo\n", run("stat -c %F " + quote(fifo)).out);
		CHECK_EQUAL("pipe.cpp\n", run("ls " + quote(dir)).out);
	}
}
