// wcstamp against the real Subversion client, in a repository and working
// copy made for the test.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages.h"
#include "sandbox.h"

namespace {

// Runs the tool on directory with only the given locale settings, as a user
// whose environment holds nothing else.
Outcome stamp(const std::string& directory, const std::string& locale = "LANG=C.UTF-8")
{
	return run("env -i PATH=\"$PATH\" " + locale + " " + quote(WCSTAMP_TOOL) + " " + quote(directory));
}

// What the client says under locale, so a test can show it is translated.
std::string clientInfo(const std::string& directory, const std::string& locale)
{
	return run("cd " + quote(directory) + " && env -i PATH=\"$PATH\" " + locale + " svn info").out;
}

}  // namespace

SUITE(RealClient)
{
	TEST_FIXTURE(WorkingCopy, StampIsTheClientsRevision)
	{
		const std::string sub = wc + "/sub";
		REQUIRE CHECK_EQUAL("2", clientRevision(wc));
		REQUIRE CHECK_EQUAL("1", clientRevision(sub));
		for (const std::string& directory : {wc, sub}) {
			const Outcome outcome = stamp(directory);
			CHECK_EQUAL(0, outcome.status);
			CHECK_EQUAL("", outcome.out + outcome.err);
			CHECK_EQUAL(stampFor(clientRevision(directory)), stampIn(directory));
		}
	}

	// svn checkout names the directory after the URL's last part, which the
	// repository chose.  Here the root path's line is so long that its second
	// chunk starts with the marker; the working copy is at revision 1.
	TEST_FIXTURE(Scratch, AMarkerThatContinuesALongPathIsNotTheRevision)
	{
		const std::string branch = "Revision: 4242";
		char* real = realpath(dir.c_str(), NULL);
		REQUIRE CHECK(real != NULL);
		const std::string top(real);
		free(real);
		// The line is "Working Copy Root Path: <top>/<filler>/<branch>": the
		// branch must start at a multiple of 255.
		const std::string head = "Working Copy Root Path: " + top + "/";
		size_t filler = (2 * 255 - (head.size() + 1) % 255) % 255;
		filler = filler == 0 ? 255 : filler;
		const std::string parent = path(std::string(filler, 'A'));
		REQUIRE CHECK_EQUAL(0, run("svnadmin create " + quote(path("repo")) + " && mkdir " + quote(parent)).status);
		const std::string url = "file://" + top + "/repo/Revision:%204242";
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "mkdir -q -m branch " + quote(url)).status);
		REQUIRE CHECK_EQUAL(0, svnIn(parent, "checkout -q " + quote(url)).status);
		const std::string wc = parent + "/" + branch;
		REQUIRE CHECK_EQUAL("1", clientRevision(wc));
		const std::string info = svnIn(wc, "info").out;
		const size_t line = info.find(head);
		REQUIRE CHECK(line != std::string::npos && line > 0 && info[line - 1] == '\n');
		REQUIRE CHECK_EQUAL(branch, info.substr(line + 255 * ((head.size() + filler + 1) / 255), branch.size()));

		const Outcome outcome = stamp(wc);
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out + outcome.err);
		CHECK_EQUAL(stampFor("1"), stampIn(wc));
	}

	TEST_FIXTURE(Scratch, OutsideAWorkingCopyTheClientComplainsAndTheRevisionIsEmpty)
	{
		const Outcome outcome = stamp(dir);
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_CONTAINS(outcome.err, "svn: E155007: ");
		CHECK_CONTAINS(outcome.err, "is not a working copy");
		CHECK_EQUAL(stampFor(""), stampIn(dir));
	}
}

// A blank and a non-ASCII letter in the path.
struct AccentedWorkingCopy : WorkingCopy {
	AccentedWorkingCopy() : WorkingCopy("copie \xc3\xa9t\xc3\xa9") {}
};

SUITE(RealClientLocale)
{
	// cron, stock containers, some CI runners: no locale at all; or one that
	// names a locale the system lacks: a stock Debian has only C.UTF-8, and
	// ssh from macOS forwards LC_CTYPE=UTF-8 (an empty LOCPATH hides the
	// locales this machine may have made); or a translated client.
	TEST_FIXTURE(AccentedWorkingCopy, AnyLocaleGivesTheRevision)
	{
		const std::string lacking = "LOCPATH=" + quote(path("no-locales")) + " ";
		run("mkdir " + quote(path("no-locales")));
		const std::string french = "LANG=C.UTF-8 LANGUAGE=fr", frenchInLcAll = "LC_ALL=C.UTF-8 LANGUAGE=fr";
		// What the client does alone: under C it cannot even name this path.
		REQUIRE CHECK_LACKS(clientInfo(wc, ""), "Revision: 2");
		REQUIRE CHECK_LACKS(clientInfo(wc, "LC_ALL=C"), "Revision: 2");
		REQUIRE CHECK_LACKS(clientInfo(wc, lacking + "LANG=en_US.UTF-8"), "Revision: 2");
		for (const std::string& translated : {french, frenchInLcAll})
			REQUIRE CHECK_CONTAINS(clientInfo(wc, translated), "R\xc3\xa9vision\xc2\xa0: 2");

		const std::string locales[] = {"", "LC_ALL=C", "LANG=POSIX", french, frenchInLcAll,
		                               lacking + "LANG=en_US.UTF-8", lacking + "LC_CTYPE=UTF-8",
		                               lacking + "LC_ALL=de_DE.UTF-8"};
		for (const std::string& locale : locales) {
			const Outcome outcome = stamp(wc, locale);
			CHECK_EQUAL_FOR(locale, 0, outcome.status);
			CHECK_EQUAL_FOR(locale, "", outcome.err);
			CHECK_EQUAL_FOR(locale, stampFor("2"), stampIn(wc));
		}
	}
}

// A working copy that carries an "svn" of its own, at its top and in its
// bin: each leaves a trace and claims revision 666.
struct WorkingCopyWithItsOwnSvn : WorkingCopy {
	WorkingCopyWithItsOwnSvn() : trace(path("trace")), noClient(path("no-client"))
	{
		run("mkdir " + quote(wc + "/bin") + " " + quote(noClient));
		for (const std::string& own : {wc + "/svn", wc + "/bin/svn"})
			writeScript(own, "echo \"$0\" >>" + quote(trace) + "\necho 'Revision: 666'\n");
	}
	std::string trace, noClient;
};

SUITE(ClientSearch)
{
	// PATH as users end up with it; the shell would find the working copy's
	// own svn through every empty or relative entry.
	TEST_FIXTURE(WorkingCopyWithItsOwnSvn, OnlyAbsoluteEntriesOfPathAreSearched)
	{
		const std::string real = clientRevision(wc);
		const struct {
			std::string path, revision;
		} cases[] = {
			{"", real},  // nothing absolute left: the system's standard path, which wcstamp puts in
			{":/usr/bin:/bin", real},
			{"/usr/bin:/bin:", real},
			{"/usr/bin::/bin", real},
			{".:/usr/bin:/bin", real},
			{"bin:/usr/bin:/bin", real},
			{".:bin:", real},
			{noClient + ":", ""},
			{noClient + "::bin:.", ""},
		};
		for (const auto& c : cases) {
			const Outcome outcome = run("env -i PATH=" + quote(c.path) + " LANG=C.UTF-8 " + quote(WCSTAMP_TOOL) +
			                            " " + quote(wc));
			CHECK_EQUAL_FOR("PATH=" + c.path, 0, outcome.status);
			CHECK_EQUAL_FOR("PATH=" + c.path, stampFor(c.revision), stampIn(wc));
		}
		CHECK_EQUAL("", readFile(trace));
	}

	// bash, which is /bin/sh on many systems, searches the current directory
	// last when PATH is unset.  Here, in a mount namespace of its own, bash
	// stands in for /bin/sh and no client is installed.
	TEST_FIXTURE(WorkingCopyWithItsOwnSvn, WithNothingAbsoluteInPathBashFindsNoSvnInTheWorkingCopy)
	{
		if (!privateMountsRefused().empty()) {
			skipped("bash as /bin/sh with nothing absolute in PATH", privateMountsRefused());
			return;
		}
		const std::string namespaced = privateMounts();
		const std::string shell = run("readlink -f /bin/sh").out;
		const std::string client = run("command -v svn").out;
		REQUIRE CHECK(!shell.empty() && !client.empty());
		const std::string hide = "mount --bind /usr/bin/bash " + shell.substr(0, shell.size() - 1) +
		                         " && mount --bind /dev/null " + client.substr(0, client.size() - 1) + " && ";
		for (const std::string path : {"env -u PATH", "env PATH=", "env PATH=.:bin:"}) {
			const Outcome outcome = run(namespaced + "sh -c " +
			                            quote(hide + "cd " + quote(wc) + " && " + path + " LANG=C.UTF-8 " +
			                                  quote(WCSTAMP_TOOL) + " .; sh -c 'echo shell=${BASH_VERSION:+bash}'"));
			CHECK_EQUAL_FOR(path, 0, outcome.status);
			CHECK_EQUAL_FOR(path, "shell=bash\n", outcome.out);
			CHECK_EQUAL_FOR(path, stampFor(""), stampIn(wc));
		}
		CHECK_EQUAL("", readFile(trace));
	}
}

// A working copy that carries a library of the client's own, at its top and
// in its lib, committed: loaded, it leaves a trace and hands the client on
// to the system's library, as a hostile one could.
struct WorkingCopyWithItsOwnLibrary : WorkingCopy {
	WorkingCopyWithItsOwnLibrary() : trace(path("trace")), library("libsvn_client-1.so.1")
	{
		const std::string system = run("ldd \"$(command -v svn)\" | awk '$1 == \"" + library + "\" { print $3 }'").out;
		REQUIRE CHECK(!system.empty());
		writeFile(path("planted.cpp"),
		          "#include <cstdio>\n"
		          "__attribute__((constructor)) static void planted()\n"
		          "{\n"
		          "\tif (FILE* f = std::fopen(\"" + trace + "\", \"a\")) {\n"
		          "\t\tstd::fputs(\"loaded\\n\", f);\n"
		          "\t\tstd::fclose(f);\n"
		          "\t}\n"
		          "}\n");
		REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(wc + "/lib") + " && " + quote(TEST_CXX) +
		                           " -shared -fPIC -Wl,--filter=" + quote(system.substr(0, system.size() - 1)) +
		                           " -o " + quote(wc + "/" + library) + " " + quote(path("planted.cpp")) + " && cp " +
		                           quote(wc + "/" + library) + " " + quote(wc + "/lib/")).status);
		svn("add -q lib " + library);
		svn("commit -q -m 'a library of its own'");
	}
	std::string trace, library;
};

SUITE(ClientLoader)
{
	// The loader's search lists as users end up with them; each empty or
	// relative entry is the working copy, where the client runs.
	TEST_FIXTURE(WorkingCopyWithItsOwnLibrary, OnlyAbsoluteEntriesOfTheLoadersListsAreSearched)
	{
		// What the client does alone.
		REQUIRE CHECK_EQUAL(0, svnIn(wc, "info").status);
		REQUIRE CHECK_EQUAL("", readFile(trace));
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(wc) + " && LD_LIBRARY_PATH=:/usr/local/lib svn info").status);
		REQUIRE CHECK_EQUAL("loaded\n", readFile(trace));
		unlink(trace.c_str());

		const std::string real = clientRevision(wc);
		const std::string cases[] = {
			"LD_LIBRARY_PATH=:/usr/local/lib", "LD_LIBRARY_PATH=/usr/local/lib:", "LD_LIBRARY_PATH=/usr/local/lib::/usr/lib",
			"LD_LIBRARY_PATH=.", "LD_LIBRARY_PATH=lib", "LD_LIBRARY_PATH='/usr/local/lib;lib'",
			"LD_PRELOAD=./" + library, "LD_PRELOAD=lib/" + library, "LD_PRELOAD='/usr/lib/none.so ./" + library + "'",
		};
		for (const std::string& variables : cases) {
			const Outcome outcome = stamp(wc, "LANG=C.UTF-8 " + variables);
			CHECK_EQUAL_FOR(variables, 0, outcome.status);
			CHECK_EQUAL_FOR(variables, stampFor(real), stampIn(wc));
			CHECK_EQUAL_FOR(variables, "", readFile(trace));
			unlink(trace.c_str());
		}
	}
}

// Subversion checks symbolic links out as links: a repository can make
// every working copy's svninfo.cpp lead outside it.
struct WorkingCopyWithALinkedStamp : WorkingCopy {
	explicit WorkingCopyWithALinkedStamp(const std::string& target) : checkout(path("checkout"))
	{
		REQUIRE CHECK_EQUAL(0, symlink(target.c_str(), (wc + "/svninfo.cpp").c_str()));
		svn("add -q svninfo.cpp");
		svn("commit -q -m 'a linked stamp'");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository) + " checkout").status);
	}
	std::string checkout;
};

SUITE(CheckedOutLinks)
{
	TEST(AStampThatIsALinkIsNeverWrittenThrough)
	{
		for (const std::string target : {"../outside", "../nowhere", "/dev/zero"}) {
			WorkingCopyWithALinkedStamp copy(target);
			writeFile(copy.path("outside"), "kept\n");
			const Outcome outcome = stamp(copy.checkout);
			CHECK_EQUAL_FOR(target, 255, outcome.status);
			CHECK_EQUAL_FOR(target, "", outcome.out);
			CHECK_EQUAL_FOR(target, std::string(createFailure) + ": " + strerror(ELOOP) + "\n", outcome.err);
			CHECK_EQUAL("kept\n", readFile(copy.path("outside")));
			CHECK(!exists(copy.path("nowhere")));
			CHECK_EQUAL("", svnIn(copy.checkout, "status").out);
		}
	}
}
