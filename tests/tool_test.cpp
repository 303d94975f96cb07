// wcstamp run as a user runs it, in scratch directories, with a stand-in
// "svn" on PATH for client output that a real client would not produce.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages.h"
#include "sandbox.h"

namespace {

std::string errorLine(const char* text, int error)
{
	return std::string(text) + ": " + strerror(error) + "\n";
}

// wc is the directory to stamp, start the one the tool is started in, bin the
// tool's whole PATH, logs where a stand-in client records that it ran.
struct Tool : Scratch {
	Tool()
	    : tool(path("wcstamp")), wc(path("wc")), start(path("start")), bin(path("bin")),
	      svnLog(path("logs/svn"))
	{
		// A copy in the scratch directory, so that an unprivileged user can run it.
		CHECK_EQUAL(0, run("cp " + quote(WCSTAMP_TOOL) + " " + quote(tool)).status);
		for (const std::string& d : {wc, start, bin, path("logs")})
			mkdir(d.c_str(), 0755);
		// Writable by all: a tool that went on as an unprivileged user must
		// leave its traces here.
		chmod(start.c_str(), 0777);
		chmod(path("logs").c_str(), 0777);
		client("echo 'Revision: 7'\n");
	}

	// Why an unprivileged run cannot be tried here: that user is refused, or
	// cannot reach the tool, its client and the directories it works in
	// (the scratch directory in a private temporary one, say).
	std::string unprivilegedUnreachable() const
	{
		return outOfReach({tool, bin + "/svn", wc, start, path("logs")});
	}

	// A stand-in client that logs its arguments, then runs body (by default,
	// it prints revision 7).
	void client(const std::string& body)
	{
		writeScript(bin + "/svn", "PATH=/usr/bin:/bin\necho \"$@\" >>" + quote(svnLog) + "\n" + body);
	}

	// Runs the tool with arguments (already quoted) from start; prefix goes
	// before it, environment is extra NAME=value words.
	Outcome stamp(const std::string& arguments, const std::string& prefix = "",
	              const std::string& environment = "")
	{
		return run("cd " + quote(start) + " && " + prefix + "env -i PATH=" + quote(bin) + " " +
		           environment + " " + quote(tool) + " " + arguments);
	}

	std::string tool, wc, start, bin, svnLog;
};

}  // namespace

SUITE(CommandLine)
{
	TEST_FIXTURE(Tool, NoArgumentPrintsUsage)
	{
		const Outcome outcome = stamp("");
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL(std::string(usageMessage) + "\n", outcome.out);
		CHECK_EQUAL("", outcome.err);
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
	}

	TEST_FIXTURE(Tool, ExtraArgumentsAreIgnored)
	{
		const std::string other = path("other");
		mkdir(other.c_str(), 0755);
		const Outcome outcome = stamp(quote(wc) + " " + quote(other) + " --help");
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out + outcome.err);
		CHECK_EQUAL(stampFor("7"), stampIn(wc));
		CHECK(!exists(other + "/svninfo.cpp"));
	}

	TEST_FIXTURE(Tool, RunsSvnInfoOnce)
	{
		CHECK_EQUAL(0, stamp(quote(wc)).status);
		CHECK_EQUAL("info\n", readFile(svnLog));
	}

	TEST_FIXTURE(Tool, ShellMetacharactersInTheDirectoryNeverReachAShell)
	{
		const std::string odd = path("a b;touch pwned;$(touch pwned)`touch pwned`'\"&|<>*?");
		CHECK_EQUAL(0, mkdir(odd.c_str(), 0755));
		const Outcome outcome = stamp(quote(odd));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(stampFor("7"), stampIn(odd));
		CHECK(!exists(start + "/pwned"));
		CHECK(!exists(odd + "/pwned"));
		CHECK(!exists(dir + "/pwned"));
	}
}

SUITE(Directory)
{
	TEST_FIXTURE(Tool, ThatCannotBeEnteredIsReportedAndNothingRuns)
	{
		writeFile(path("plain"), "not a directory\n");
		const std::string locked = path("locked");
		mkdir(locked.c_str(), 0);
		// refused: why this system cannot run the row, which is then skipped.
		const struct {
			std::string argument;
			int error;
			std::string prefix, refused;
		} cases[] = {
			{quote(path("missing")), ENOENT, "", ""},
			{quote(path("plain")), ENOTDIR, "", ""},
			{"''", ENOENT, "", ""},
			{quote(locked), EACCES, unprivileged(), unprivilegedUnreachable()},
		};
		for (const auto& c : cases) {
			if (!c.refused.empty()) {
				skipped("a directory without the right to enter it", c.refused);
				continue;
			}
			const Outcome outcome = stamp(c.argument, c.prefix);
			CHECK_EQUAL_FOR(c.argument, 255, outcome.status);
			CHECK_EQUAL_FOR(c.argument, "", outcome.out);
			CHECK_EQUAL_FOR(c.argument, errorLine(enterFailure, c.error), outcome.err);
		}
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
	}
}

SUITE(Query)
{
	TEST_FIXTURE(Tool, WithoutMarkerGivesAnEmptyRevision)
	{
		client("echo 'Path: .'\necho \"svn: E155007: '$PWD' is not a working copy\" >&2\nexit 1\n");
		const Outcome outcome = stamp(quote(wc));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_EQUAL("svn: E155007: '" + wc + "' is not a working copy\n", outcome.err);
		CHECK_EQUAL(stampFor(""), stampIn(wc));
	}

	TEST_FIXTURE(Tool, ClientStatusIsIgnored)
	{
		client("echo 'Revision: 12'\nexit 3\n");
		const Outcome outcome = stamp(quote(wc));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(stampFor("12"), stampIn(wc));
	}

	TEST_FIXTURE(Tool, MissingClientGivesAnEmptyRevision)
	{
		unlink((bin + "/svn").c_str());
		const Outcome outcome = stamp(quote(wc));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_CONTAINS(outcome.err, "svn");
		CHECK_CONTAINS(outcome.err, "not found");
		CHECK_EQUAL(stampFor(""), stampIn(wc));
	}

	TEST_FIXTURE(Tool, ThatCannotStartLeavesTheFileAlone)
	{
		// Root is not held to the limit on processes.
		if (!unprivilegedUnreachable().empty()) {
			skipped("a query that cannot start", unprivilegedUnreachable());
			return;
		}
		// The stamp is the running user's, so that a run that opened it before
		// starting the query would empty it.
		chmod(wc.c_str(), 0777);
		REQUIRE CHECK_EQUAL(0, run(unprivileged() + "sh -c " + quote("echo 'earlier stamp' >" + quote(wc + "/svninfo.cpp"))).status);
		// A sanitized build's leak check needs a thread, which the limit forbids.
		const Outcome outcome = stamp(quote(wc), unprivileged() + "prlimit --nproc=0 ",
		                              "ASAN_OPTIONS=detect_leaks=0");
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL(std::string(executeFailure) + "\n", outcome.out);
		CHECK_EQUAL("", outcome.err);
		CHECK_EQUAL("earlier stamp\n", stampIn(wc));
		CHECK(!exists(svnLog));
	}

	TEST_FIXTURE(Tool, EndlessOutputAfterTheMarkerDoesNotHang)
	{
		client("echo 'Revision: 9'\nexec yes 'Revision: 10 and more output'\n");
		const Outcome outcome = stamp(quote(wc), "timeout 60 ");
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(stampFor("9"), stampIn(wc));
	}
}

SUITE(ClientEnvironment)
{
	// The stand-in reports the locale variables it was started with as its
	// revision.  The locales that the rows name as this system's own are made
	// for the test, so that none of the others is installed.
	TEST_FIXTURE(Tool, ClientGetsUntranslatedMessagesAndACharacterSetThatConverts)
	{
		client("echo \"Revision: ${LC_ALL-none}/${LC_CTYPE-none}/${LC_MESSAGES-none}/${LANG-none}\"\n");
		const std::string locales = path("locales");
		mkdir(locales.c_str(), 0755);
		for (const char* made : {"fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR.ISO-8859-1"}) {
			const std::string name(made);
			const std::string charset = name.substr(name.find('.') + 1);
			REQUIRE CHECK_EQUAL(0, run("localedef -i " + name.substr(0, name.find('.')) + " -f " + charset + " " +
			                           quote(locales + "/" + name)).status);
		}
		const struct {
			const char* environment;
			const char* seen;
		} cases[] = {
			{"LANG=fr_FR.UTF-8 LC_MESSAGES=fr_FR.UTF-8", "none/none/C/fr_FR.UTF-8"},
			{"LC_ALL=fr_FR.UTF-8", "none/fr_FR.UTF-8/C/none"},
			{"LC_ALL=fr_FR.UTF-8 LC_CTYPE=de_DE.UTF-8", "none/fr_FR.UTF-8/C/none"},
			{"LC_ALL= LC_CTYPE=de_DE.UTF-8", "/de_DE.UTF-8/C/none"},
			// A character set of the user's own is left alone.
			{"LANG=C.UTF-8", "none/none/C/C.UTF-8"},
			{"LANG=fr_FR.ISO-8859-1", "none/none/C/fr_FR.ISO-8859-1"},
			// None, C or POSIX, or one this system lacks, is made UTF-8.
			{"", "none/C.UTF-8/C/none"},
			{"LC_ALL=", "/C.UTF-8/C/none"},
			{"LC_ALL=C", "none/C.UTF-8/C/none"},
			{"LANG=POSIX", "none/C.UTF-8/C/POSIX"},
			{"LC_CTYPE=C LANG=fr_FR.UTF-8", "none/C.UTF-8/C/fr_FR.UTF-8"},
			{"LANG=en_US.UTF-8", "none/C.UTF-8/C/en_US.UTF-8"},
			{"LC_CTYPE=UTF-8 LANG=fr_FR.UTF-8", "none/C.UTF-8/C/fr_FR.UTF-8"},
			{"LC_ALL=de_AT.UTF-8 LANG=fr_FR.UTF-8", "none/C.UTF-8/C/fr_FR.UTF-8"},
			// LC_ALL names the character set, before LC_CTYPE.
			{"LC_ALL=de_AT.UTF-8 LC_CTYPE=C.UTF-8", "none/C.UTF-8/C/none"},
		};
		for (const auto& c : cases) {
			CHECK_EQUAL(0, stamp(quote(wc), "", "LOCPATH=" + quote(locales) + " " + c.environment).status);
			CHECK_EQUAL_FOR(c.environment, stampFor(c.seen), stampIn(wc));
		}
	}

	// The client's PATH keeps the absolute entries, in their order.
	TEST_FIXTURE(Tool, ClientGetsThePathsAbsoluteEntriesOnly)
	{
		const std::string seen = path("logs/path");
		writeScript(bin + "/svn", "echo \"$PATH\" >" + quote(seen) + "\necho 'Revision: 1'\n");
		const struct {
			std::string path, seen;
		} cases[] = {
			{bin, bin},
			{":" + bin + ":", bin},
			{bin + "::relative:.:/nonexistent:./x", bin + ":/nonexistent"},
			{"/nonexistent:" + bin, "/nonexistent:" + bin},
		};
		for (const auto& c : cases) {
			CHECK_EQUAL(0, run("cd " + quote(start) + " && env -i PATH=" + quote(c.path) + " " + quote(tool) + " " +
			                   quote(wc)).status);
			CHECK_EQUAL_FOR(c.path, c.seen + "\n", readFile(seen));
		}
	}
}

SUITE(ClientLoader)
{
	// The loader's and the C library's search lists keep their absolute
	// entries; an empty or relative one names the working copy, where the
	// client runs.  A locale that the working copy carries is not even
	// looked at by the tool.
	TEST_FIXTURE(Tool, ClientGetsTheLoadersAbsoluteEntriesOnly)
	{
		const std::string seen = path("logs/loader");
		client("for v in LD_LIBRARY_PATH LD_PRELOAD LD_AUDIT GCONV_PATH LOCPATH; do\n"
		       "\teval \"[ -z \\\"\\${$v+set}\\\" ] || echo \\\"$v=\\$$v\\\"\"\n"
		       "done >" + quote(seen) + "\necho \"LC_CTYPE=$LC_CTYPE\" >>" + quote(seen) + "\necho 'Revision: 1'\n");
		REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(wc + "/loc") + " && cp -R /usr/lib/locale/C.utf8 " +
		                           quote(wc + "/loc/xx_XX.UTF-8")).status);
		const struct {
			std::string environment, seen;
		} cases[] = {
			{"LD_LIBRARY_PATH=:/usr/local/lib", "LD_LIBRARY_PATH=/usr/local/lib\n"},
			{"LD_LIBRARY_PATH=/usr/local/lib:", "LD_LIBRARY_PATH=/usr/local/lib\n"},
			{"LD_LIBRARY_PATH=/usr/local/lib::/usr/lib", "LD_LIBRARY_PATH=/usr/local/lib:/usr/lib\n"},
			{"LD_LIBRARY_PATH=.", ""},
			{"LD_LIBRARY_PATH=", ""},
			{"LD_LIBRARY_PATH='/usr/local/lib;lib;/opt/lib'", "LD_LIBRARY_PATH=/usr/local/lib:/opt/lib\n"},
			{"LD_LIBRARY_PATH=/usr/local/lib:/opt/lib", "LD_LIBRARY_PATH=/usr/local/lib:/opt/lib\n"},
			{"LD_PRELOAD=./libx.so", ""},
			{"LD_PRELOAD=libx.so", ""},
			{"LD_PRELOAD='/opt/a.so lib/b.so:/opt/c.so  ./d.so'", "LD_PRELOAD=/opt/a.so:/opt/c.so\n"},
			{"LD_AUDIT=./audit.so", ""},
			{"LD_AUDIT=/opt/audit.so:audit.so", "LD_AUDIT=/opt/audit.so\n"},
			{"GCONV_PATH=gconv:/usr/lib/gconv:", "GCONV_PATH=/usr/lib/gconv\n"},
			{"GCONV_PATH=.", ""},
			{"LOCPATH=/usr/lib/locale::loc", "LOCPATH=/usr/lib/locale\n"},
			// The working copy's own locale would do; unread, it leaves the
			// client without a character set, so it is given UTF-8.
			{"LOCPATH=loc LANG=xx_XX.UTF-8", ""},
		};
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.environment, 0, stamp(quote(wc), "", c.environment).status);
			CHECK_EQUAL_FOR(c.environment, c.seen + "LC_CTYPE=C.UTF-8\n", readFile(seen));
		}
	}
}

SUITE(OutputFile)
{
	TEST_FIXTURE(Tool, IsReplacedOnEveryRun)
	{
		client("echo 'Revision: 5'\n");
		const std::string file = wc + "/svninfo.cpp";
		const std::string earlier[] = {std::string(1000, 'x'), stampFor("5")};
		for (const std::string& content : earlier) {
			writeFile(file, content);
			const struct utimbuf longAgo = {946684800, 946684800};  // 2000-01-01
			utime(file.c_str(), &longAgo);
			CHECK_EQUAL(0, stamp(quote(wc)).status);
			CHECK_EQUAL(stampFor("5"), stampIn(wc));
			struct stat st;
			CHECK(stat(file.c_str(), &st) == 0 && st.st_mtime > 946684800);
		}
	}

	// A new stamp is readable as the directory's other files are: created
	// with 0666 less the umask, as programs create files.
	TEST_FIXTURE(Tool, ANewStampHasTheModeTheUmaskLeaves)
	{
		const std::string file = wc + "/svninfo.cpp";
		const struct {
			const char* umask;
			const char* mode;
		} cases[] = {{"022", "0644"}, {"077", "0600"}, {"002", "0664"}};
		for (const auto& c : cases) {
			unlink(file.c_str());
			CHECK_EQUAL_FOR(c.umask, 0, stamp(quote(wc), "umask " + std::string(c.umask) + " && ").status);
			struct stat st;
			char mode[8] = "none";
			if (stat(file.c_str(), &st) == 0)
				snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
			CHECK_EQUAL_FOR(std::string("umask ") + c.umask, c.mode, std::string(mode));
		}
		// One that is there keeps its own.
		writeFile(file, "earlier\n");
		chmod(file.c_str(), 0604);
		CHECK_EQUAL(0, stamp(quote(wc), "umask 077 && ").status);
		struct stat st;
		CHECK(stat(file.c_str(), &st) == 0 && (st.st_mode & 07777) == 0604);
		CHECK_EQUAL(stampFor("7"), stampIn(wc));
	}

	// The client is waited for after the stamp is written: a run killed
	// then must not leave an empty file behind.  timeout kills the tool
	// alone (--foreground): killing its own process group, timeout among
	// them, would have the shell that started it print "Killed" on the
	// test's terminal.  The client, still there, is ended here.
	TEST_FIXTURE(Tool, ARunKilledWhileTheClientLingersLeavesTheWholeStamp)
	{
		const std::string pid = path("logs/pid");
		client("echo $$ >" + quote(pid) + "\necho 'Revision: 42'\nexec sleep 10\n");
		const Outcome outcome = stamp(quote(wc), "timeout --foreground -s KILL 1.5 ");
		CHECK_EQUAL(128 + 9, outcome.status);
		CHECK_EQUAL(stampFor("42"), stampIn(wc));
		REQUIRE CHECK(exists(pid));
		CHECK_EQUAL_FOR("the client lingered", 0, run("kill \"$(cat " + quote(pid) + ")\"").status);
	}

	// The client is waited for on the way out as well: one that lingers has
	// ended when the tool has.
	TEST_FIXTURE(Tool, AStampThatCannotBeCreatedEndsTheRunOnceTheClientHas)
	{
		const std::string pid = path("logs/pid");
		client("echo $$ >" + quote(pid) + "\necho 'Revision: 42'\nexec sleep 3\n");
		mkdir((wc + "/svninfo.cpp").c_str(), 0755);
		const Outcome outcome = stamp(quote(wc), "timeout 60 ");
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL(errorLine(createFailure, EISDIR), outcome.err);
		REQUIRE CHECK(exists(pid));
		CHECK_EQUAL("ended\n", run("kill -0 \"$(cat " + quote(pid) + ")\" 2>/dev/null && echo lingers || echo ended").out);
	}

	// Each row sets the working copy up and says how the tool runs in it, and
	// why this system cannot run it, if it cannot.
	TEST_FIXTURE(Tool, ThatCannotBeWrittenIsReported)
	{
		const std::string stampFile = wc + "/svninfo.cpp";
		// A disk that fills up: a tmpfs of one page over the working copy, in
		// a mount namespace of the test's own.
		const std::string fullDisk = privateMounts() + "sh -c " +
			quote("mount -t tmpfs -o size=4k tmpfs " + quote(wc) + " && head -c 4096 /dev/zero >" +
			      quote(wc + "/fill") + " && exec \"$@\"") + " sh ";
		const struct {
			const char* name;
			std::string setUp, prefix, message;
			bool leavesNoFile;
			std::string refused;
		} cases[] = {
			{"a directory in its place", "mkdir " + quote(stampFile), "",
			 errorLine(createFailure, EISDIR), false, ""},
			{"an unwritable directory", "chmod 555 " + quote(wc), unprivileged(),
			 errorLine(createFailure, EACCES), true, unprivilegedUnreachable()},
			{"a full disk", "true", fullDisk, errorLine(writeFailure, ENOSPC), false, privateMountsRefused()},
			// Opened for update, a FIFO would take the stamp and keep nothing.
			{"a FIFO in its place", "mkfifo " + quote(stampFile), "", errorLine(createFailure, EINVAL),
			 false, ""},
		};
		for (const auto& c : cases) {
			if (!c.refused.empty()) {
				skipped(c.name, c.refused);
				continue;
			}
			REQUIRE CHECK_EQUAL(0, run("rm -rf " + quote(wc) + " " + quote(svnLog) + " && mkdir " + quote(wc) + " && " +
			                           c.setUp).status);
			const Outcome outcome = stamp(quote(wc), c.prefix);
			CHECK_EQUAL_FOR(c.name, 255, outcome.status);
			CHECK_EQUAL_FOR(c.name, "", outcome.out);
			CHECK_EQUAL_FOR(c.name, c.message, outcome.err);
			if (c.leavesNoFile)
				CHECK_EQUAL_FOR(c.name, false, exists(stampFile));
		}
	}
}
