// wcstamp-refresh, the build step, on its own: its rules called in process
// (the working-copy test, the text rules, reading the stamp, refreshing the
// copy), and the program run as the build tools run it (its command line,
// the tool started directly, the lock on the stamp, what is no stamp).
#include <UnitTest++/UnitTest++.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "stamp_file.h"
#include "step.h"

namespace {

// The step program run with arguments (already quoted).
Outcome step(const std::string& arguments, const std::string& prefix = "")
{
	return run(prefix + quote(WCSTAMP_REFRESH) + " " + arguments);
}

struct FileStatus {
	ino_t inode;
	time_t seconds;
	long nanoseconds;
	bool operator==(const FileStatus& o) const
	{
		return inode == o.inode && seconds == o.seconds && nanoseconds == o.nanoseconds;
	}
};
FileStatus statusOf(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return FileStatus{0, 0, 0};
	return FileStatus{st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace

SUITE(WorkingCopyTest)
{
	// The nearest .svn decides, and only a directory of the tree's owner
	// counts.  Each row makes its layout under "$T" and asks about "$T/a/b".
	TEST_FIXTURE(Scratch, TheNearestSvnOfTheOwnerDecides)
	{
		const struct {
			std::string label, make;
			bool found;
			std::string ignored, why;  // relative to the row's directory
		} cases[] = {
			{"none", "", false, "", ""},
			{"in the directory", "mkdir \"$T/a/b/.svn\"", true, "", ""},
			{"in a parent", "mkdir \"$T/.svn\"", true, "", ""},
			{"a link to a directory", "mkdir \"$T/real\" && ln -s \"$T/real\" \"$T/a/.svn\"", false, "a/.svn", "a link"},
			{"a file", ": >\"$T/a/b/.svn\"", false, "a/b/.svn", "no directory"},
			{"a link nearer than a directory", "mkdir \"$T/.svn\" && ln -s /tmp \"$T/a/.svn\"", false, "a/.svn",
			 "a link"},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string top = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			if (!c.make.empty())
				REQUIRE CHECK_EQUAL(0, run("T=" + quote(top) + "; " + c.make).status);
			const WorkingCopyTest test = findWorkingCopy(top + "/a/b");
			CHECK_EQUAL_FOR(c.label, c.found, test.found);
			CHECK_EQUAL_FOR(c.label, c.ignored.empty() ? "" : top + "/" + c.ignored, test.ignored);
			CHECK_EQUAL_FOR(c.label, c.why, test.why);
		}
	}

	// Another user's .svn above a tree of this user's is no working copy of
	// it; root building a user's tree counts the user's .svn.  Only root can
	// give a directory to another user.
	TEST_FIXTURE(Scratch, AnotherUsersSvnDoesNotCount)
	{
		if (geteuid() != 0) {
			skipped("a .svn of another user's", "only root can give a directory to another user");
			return;
		}
		run("mkdir -p " + quote(path("shared/release")) + " " + quote(path("shared/.svn")) + " && chown 65534 " +
		    quote(path("shared/.svn")));
		const WorkingCopyTest foreign = findWorkingCopy(path("shared/release"));
		CHECK_EQUAL(false, foreign.found);
		CHECK_EQUAL(path("shared/.svn"), foreign.ignored);
		CHECK_EQUAL("another user's", foreign.why);

		run("mkdir -p " + quote(path("user/wc/src")) + " " + quote(path("user/wc/.svn")) + " && chown -R 65534 " +
		    quote(path("user")));
		CHECK_EQUAL(true, findWorkingCopy(path("user/wc/src")).found);
	}
}

SUITE(TextRules)
{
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

	TEST(ARevisionNumberIsDigitsOnly)
	{
		const struct {
			std::string literal;
			bool number;
		} cases[] = {
			{"1", true}, {"1234", true}, {"0", true}, {"", false}, {"12M", false}, {"4:5", false},
			{" 7", false}, {"7\\012", false}, {"\\\"7", false}, {"r7", false},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.literal, c.number, isRevisionNumber(c.literal));
	}

	// The literal of a stamp the tool wrote, with either line end; anything
	// else is no stamp.
	TEST(AStampsRevisionIsItsLiteral)
	{
		const struct {
			std::string content;
			bool stamp;
			std::string literal;
		} cases[] = {
			{stampText("1234"), true, "1234"},
			{stampText(""), true, ""},
			{"#include <wx/string.h>\r\nconst wxChar* SvnRevision = wxT(\"9\");\r\n", true, "9"},
			{stampText("say \"hi\""), true, "say \\\"hi\\\""},
			{stampText("\");"), true, "\\\");"},
			{"#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"9\");", false, ""},
			{"#include <wx/string.h>\n", false, ""},
			{"", false, ""},
			{"#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"9\");\nint more;\n", false, ""},
			{"// stamp\n#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"9\");\n", false, ""},
		};
		for (const auto& c : cases) {
			std::string literal;
			CHECK_EQUAL_FOR(c.content, c.stamp, stampRevision(c.content, literal));
			CHECK_EQUAL_FOR(c.content, c.literal, literal);
		}
	}

	TEST(SettingsCarryAnyByte)
	{
		std::vector<std::string> arguments;
		CHECK(decodeSettings("2f610a\n0a0d22\n\n", arguments));
		CHECK(arguments == (std::vector<std::string>{"/a\n", "\n\r\"", ""}));
		for (const char* bad : {"2f6", "2f61", "2F61\n", "zz\n", "2f 61\n"})
			CHECK_EQUAL_FOR(bad, false, decodeSettings(bad, arguments));
	}
}

SUITE(ReadingTheStamp)
{
	// Only a regular file of a stamp's size is a stamp; a FIFO is opened
	// without waiting for a writer and refused.
	TEST_FIXTURE(Scratch, OnlyARegularFileOfAStampsSize)
	{
		const struct {
			std::string label, make;
			StampRead read;
		} cases[] = {
			{"a stamp", "printf '" + stampText("12") + "' >\"$S\"", StampRead::Read},
			{"empty", ": >\"$S\"", StampRead::NotAStamp},
			{"larger than a stamp", "head -c 65537 /dev/zero >\"$S\"", StampRead::NotAStamp},
			{"as large as a stamp can be", "head -c 65536 /dev/zero >\"$S\"", StampRead::Read},
			{"a pipe", "mkfifo \"$S\"", StampRead::NotAStamp},
			{"a directory", "mkdir \"$S\"", StampRead::NotAStamp},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string stamp = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("S=" + quote(stamp) + "; " + c.make).status);
			File file;
			std::string why, content;
			REQUIRE CHECK_EQUAL_FOR(c.label, true, file.openExisting(stamp, why));
			CHECK_EQUAL_FOR(c.label, static_cast<int>(c.read), static_cast<int>(readStamp(file, content)));
		}
	}

	// Another writer rewriting the stamp in place, as the tool does
	// (truncated, then written), all the while: every reading is one whole
	// stamp or a change, never a torn one or "no stamp".
	TEST_FIXTURE(Scratch, AStampRewrittenWhileReadIsAChange)
	{
		const std::string stamp = path("svninfo.cpp");
		writeFile(stamp, stampText("1"));
		// Each stamp in two writes, its lines one at a time.
		std::atomic<bool> stop(false);
		std::atomic<unsigned> rewritten(0);
		std::thread writer([&] {
			for (unsigned n = 0; !stop; ++n) {
				const std::string text = stampText(n % 2 ? "22" : "1");
				const size_t cut = text.find('\n') + 1;
				const int fd = open(stamp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
				if (fd < 0 || write(fd, text.data(), cut) != static_cast<ssize_t>(cut))
					break;
				usleep(1000);  // a torn stamp for a while
				if (write(fd, text.data() + cut, text.size() - cut) != static_cast<ssize_t>(text.size() - cut))
					break;
				close(fd);
				++rewritten;
			}
		});
		File file;
		std::string why;
		int changed = 0;
		if (eventually([&] { return rewritten > 10; }) && file.openExisting(stamp, why)) {
			for (int round = 0; round < 400; ++round) {
				std::string content;
				const StampRead result = readStamp(file, content);
				if (result == StampRead::Changed) {
					++changed;
					continue;
				}
				CHECK_EQUAL(static_cast<int>(StampRead::Read), static_cast<int>(result));
				if (content != stampText("1"))
					CHECK_EQUAL(stampText("22"), content);
			}
		}
		stop = true;
		writer.join();
		CHECK_EQUAL("", why);
		CHECK(changed > 0);
	}
}

SUITE(RefreshingTheCopy)
{
	// The same bytes leave the copy alone, time stamp and all; other bytes
	// replace it; nothing is left beside it either way.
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

		// What a killed step left behind goes at the next one.
		writeFile(copy + ".new", "half");
		CHECK_EQUAL("", refreshCopy(copy, stampText("2")));
		CHECK_EQUAL("copy.cpp\n", run("ls " + quote(dir)).out);
		CHECK_EQUAL("", refreshCopy(path("-odd.cpp"), stampText("3")));
		CHECK_EQUAL(stampText("3"), readFile(path("-odd.cpp")));
	}

	// Links where the copy and its new version go are replaced, never
	// written through, even when the link's target holds the same bytes.
	TEST_FIXTURE(Scratch, LinksAreReplacedNeverWrittenThrough)
	{
		const std::string copy = path("copy.cpp"), victim = path("victim"), other = path("other");
		for (const std::string& target : {stampText("1"), std::string("precious\n")}) {
			writeFile(victim, target);
			writeFile(other, "keys\n");
			run("rm -f " + quote(copy) + " " + quote(copy + ".new") + " && ln -s " + quote(victim) + " " +
			    quote(copy) + " && ln -s " + quote(other) + " " + quote(copy + ".new"));
			CHECK_EQUAL("", refreshCopy(copy, stampText("1")));
			CHECK_EQUAL(target, readFile(victim));
			CHECK_EQUAL("keys\n", readFile(other));
			CHECK_EQUAL("", run("find " + quote(dir) + " -type l").out);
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

	TEST_FIXTURE(Scratch, ADirectoryThatTakesNoFileIsSaid)
	{
		if (!unprivilegedRefused().empty()) {
			skipped("a copy in a read-only directory", unprivilegedRefused());
			return;
		}
		// As an ordinary user, whom permissions bind: the test's own process
		// may be root.
		const std::string locked = path("locked");
		run("mkdir -m 555 " + quote(locked));
		const Outcome outcome = step("/bin/true " + quote(dir) + " " + quote(locked + "/copy.cpp") + " FALLBACK 1",
		                             unprivileged());
		CHECK_EQUAL(1, outcome.status);
		CHECK_EQUAL("wcstamp: cannot write " + locked + "/copy.cpp.new: Permission denied\n", outcome.err);
	}
}

SUITE(StepProgram)
{
	TEST_FIXTURE(Scratch, ACommandLineItCannotTakeIsRefused)
	{
		const std::string usage =
			"usage: wcstamp-refresh <wcstamp> <working copy> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | "
			"REQUIRED]\n"
			"       wcstamp-refresh --settings <file> <wcstamp>\n";
		for (const char* arguments : {"", "tool dir", "tool dir copy FALLBACK", "tool dir copy FALLBACK ''",
		                              "tool dir copy FALLBACK-FROM", "tool dir copy FALLBACK-FROM A=B",
		                              "tool dir copy REQUIRED extra", "tool dir copy PLAIN", "--settings file"}) {
			const Outcome refused = step(arguments);
			CHECK_EQUAL_FOR(arguments, 2, refused.status);
			CHECK_EQUAL_FOR(arguments, usage, refused.err);
		}
		const Outcome unset = step("tool dir copy FALLBACK-FROM WCSTAMP_UNSET_VARIABLE");
		CHECK_EQUAL(2, unset.status);
		CHECK_EQUAL("wcstamp: FALLBACK-FROM WCSTAMP_UNSET_VARIABLE: no such variable in the environment, or it is "
		            "empty\n" + usage, unset.err);
		writeFile(path("settings"), "not hex\n");
		const Outcome unreadable = step("--settings " + quote(path("settings")) + " /bin/true");
		CHECK_EQUAL(1, unreadable.status);
		CHECK_EQUAL("wcstamp: the settings " + path("settings") + " are not the step's\n", unreadable.err);
		const Outcome directory = step("--settings " + quote(dir) + " /bin/true");
		CHECK_EQUAL(1, directory.status);
		CHECK_EQUAL("wcstamp: cannot read the settings " + dir + ": not a file\n", directory.err);
	}

	// A FALLBACK a compiler cannot take as UTF-8 fails, whatever the tree.
	TEST_FIXTURE(Scratch, AFallbackNotInUtf8FailsTheBuild)
	{
		for (const char* text : {"release \xff", "cut \xc3", "overlong \xc0\xaf", "surrogate \xed\xa0\x80"}) {
			const Outcome refused = step("/bin/true " + quote(dir) + " copy.cpp FALLBACK " + quote(text));
			CHECK_EQUAL_FOR(text, 1, refused.status);
			CHECK_EQUAL_FOR(text, "wcstamp: the FALLBACK text is not UTF-8\n", refused.err);
		}
		CHECK_EQUAL(false, exists(path("copy.cpp")));
	}

	// The tool is started as a program: a path with blanks, quotes and a
	// dollar sign is run as it is, and what it prints is shown once.
	TEST_FIXTURE(WorkingCopy, TheToolRunsAsAProgram)
	{
		const std::string tool = path("my $tools \"x\"/wc'stamp");
		run("mkdir -p " + quote(path("my $tools \"x\"")) + " && cp " + quote(WCSTAMP_TOOL) + " " + quote(tool));
		const Outcome ran = step(quote(tool) + " " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED");
		CHECK_EQUAL(0, ran.status);
		CHECK_EQUAL("", ran.out + ran.err);
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(path("copy.cpp")));

		writeScript(path("failing"), "echo 'on its output'; echo 'on its errors' >&2; exit 3\n");
		const Outcome failed = step(quote(path("failing")) + " " + quote(wc) + " " + quote(path("copy.cpp")));
		CHECK_EQUAL(1, failed.status);
		CHECK_EQUAL("wcstamp could not stamp " + wc + " (status 3): on its output\non its errors\n", failed.err);
		const Outcome missing = step(quote(path("nosuch")) + " " + quote(wc) + " " + quote(path("copy.cpp")));
		CHECK_EQUAL(1, missing.status);
		CHECK_EQUAL("wcstamp: could not run " + path("nosuch") + " to stamp " + wc + ": No such file or directory\n",
		            missing.err);
		// The stamp the step made to lock goes with a tool that never ran.
		run("rm " + quote(wc + "/svninfo.cpp"));
		CHECK_EQUAL(1, step(quote(path("nosuch")) + " " + quote(wc) + " " + quote(path("copy.cpp"))).status);
		CHECK_EQUAL(false, exists(wc + "/svninfo.cpp"));
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(path("copy.cpp")));
	}

	// Another file put in the stamp's place while the tool runs (an editor
	// saving, an update of a versioned svninfo.cpp): what the step locked is
	// no longer what the tool wrote, so the build does not take it.
	TEST_FIXTURE(WorkingCopy, AStampReplacedWhileTheToolRunsIsAChange)
	{
		const std::string slow = path("slow-wcstamp"), stale = path("stale.cpp"), log = path("step.log");
		writeScript(slow, "sleep 1\nexec " + quote(WCSTAMP_TOOL) + " \"$@\"\n");
		writeFile(wc + "/svninfo.cpp", stampText("1"));
		writeFile(stale, stampText("1"));
		run("(" + quote(WCSTAMP_REFRESH) + " " + quote(slow) + " " + quote(wc) + " " + quote(path("copy.cpp")) +
		    " REQUIRED >" + quote(log) + " 2>&1; echo $? >" + quote(path("status"))  + ") &");
		usleep(300000);
		REQUIRE CHECK_EQUAL(0, run("mv " + quote(stale) + " " + quote(wc + "/svninfo.cpp")).status);
		CHECK(eventually([&] { return exists(path("status")); }));
		CHECK_EQUAL("1\n", readFile(path("status")));
		CHECK_EQUAL("wcstamp: " + wc + "/svninfo.cpp changed while it was read; build again\n", readFile(log));
		CHECK_EQUAL(false, exists(path("copy.cpp")));
	}

	// The step itself, with a tool that leaves the working copy alone: it
	// reads the stamp from a regular file of a stamp's size only, and leaves
	// the copy as it was otherwise.
	TEST_FIXTURE(WorkingCopy, OnlyARegularFileOfAStampsSizeIsTaken)
	{
		const std::string copy = path("copy.cpp"), stamp = wc + "/svninfo.cpp";
		writeFile(copy, stampText("1"));
		for (const auto& c : notStamps(*this)) {
			run("rm -rf " + quote(stamp));
			REQUIRE CHECK_EQUAL(0, run("S=" + quote(stamp) + "; " + c.make).status);
			const Outcome failed = step("/bin/true " + quote(wc) + " " + quote(copy), bounded());
			CHECK_EQUAL_FOR(c.what, 1, failed.status);
			CHECK_EQUAL_FOR(c.what, "wcstamp: " + stamp + " is not a stamp: not a regular file, or empty, or "
			                        "larger than 65536 bytes; remove it and build again\n", failed.err);
			CHECK_EQUAL_FOR(c.what, stampText("1"), readFile(copy));
		}
	}

	// Every build of the working copy locks its svninfo.cpp, so a build that
	// finds it held says so once and waits; the holder's end releases it.
	TEST_FIXTURE(WorkingCopy, ABuildWaitsForTheStampsLockAndSaysSo)
	{
		const std::string stamp = wc + "/svninfo.cpp", log = path("step.log"), done = path("step.status");
		writeFile(stamp, "");
		const int held = open(stamp.c_str(), O_RDONLY | O_CLOEXEC);
		REQUIRE CHECK(held >= 0 && flock(held, LOCK_EX) == 0);
		run("(" + quote(WCSTAMP_REFRESH) + " " + quote(WCSTAMP_TOOL) + " " + quote(wc) + " " +
		    quote(path("copy.cpp")) + " REQUIRED >" + quote(log) + " 2>&1; echo $? >" + quote(done) + ") &");
		const std::string waiting = "wcstamp: waiting for another build of " + wc + "\n";
		CHECK(eventually([&] { return readFile(log) == waiting; }));
		usleep(200000);
		CHECK_EQUAL(false, exists(done));
		close(held);
		CHECK(eventually([&] { return readFile(done) == "0\n"; }));
		CHECK_EQUAL(waiting, readFile(log));
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(path("copy.cpp")));
	}

	// A release tree unpacked below another user's checkout in a shared
	// directory: that .svn is not this tree's, so FALLBACK applies and
	// REQUIRED names it.
	TEST_FIXTURE(Scratch, AnotherUsersCheckoutAboveIsNotTheTreesWorkingCopy)
	{
		if (geteuid() != 0) {
			skipped("a checkout of another user's above the tree", "only root can give a directory to another user");
			return;
		}
		const std::string shared = path("shared"), release = shared + "/about-1.2";
		run("mkdir -m 1777 " + quote(shared) + " && mkdir " + quote(shared + "/.svn") + " " + quote(release) +
		    " && chown 65534 " + quote(shared + "/.svn"));
		const Outcome fallback = step(quote(WCSTAMP_TOOL) + " " + quote(release) + " " + quote(path("copy.cpp")) +
		                              " FALLBACK 1.2.0");
		CHECK_EQUAL(0, fallback.status);
		CHECK_EQUAL(stampText("1.2.0"), readFile(path("copy.cpp")));
		CHECK_EQUAL(false, exists(release + "/svninfo.cpp"));
		const Outcome required = step(quote(WCSTAMP_TOOL) + " " + quote(release) + " " + quote(path("copy.cpp")) +
		                              " REQUIRED");
		CHECK_EQUAL(1, required.status);
		CHECK_EQUAL("wcstamp: " + release + " is no working copy (no .svn in it or above it but " + shared +
		            "/.svn, which is another user's), and its stamp is REQUIRED\n", required.err);
		// Built plain, it gets no revision rather than the one the client
		// would read from that .svn, and the tool does not run.
		const Outcome plain = step(quote(WCSTAMP_TOOL) + " " + quote(release) + " " + quote(path("copy.cpp")));
		CHECK_EQUAL(0, plain.status);
		CHECK_EQUAL("wcstamp: " + release + " is built with no revision: " + shared + "/.svn, which is another user's, "
		            "is not its working copy\n", plain.err);
		CHECK_EQUAL(stampText(""), readFile(path("copy.cpp")));
		CHECK_EQUAL(false, exists(release + "/svninfo.cpp"));
	}
}
