// wcstamp-refresh, the build step, run as the build tools run it: its
// command line, the client it asks, builds at once, what others can leave
// in its way, working copies whose client gives no revision number (a
// locked database, a damaged one, no client at all, the client's marker in
// the path), and the environments a build runs in.  Its units have tests of
// their own, beside them; step_routes_test runs the same step through every
// build tool.
#include <UnitTest++/UnitTest++.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_environments.h"
#include "sandbox.h"
#include "stamp_file.h"
#include "settings.h"
#include "working_copy.h"
#include "answer.h"
#include "own_files.h"
#include "templates.h"

namespace {

// The step program run with arguments (already quoted).
Outcome step(const std::string& arguments, const std::string& prefix = "")
{
	return run(prefix + quote(WCSTAMP_REFRESH) + " " + arguments);
}

// The hold another client's write transaction has on a working copy's
// database, while this lives: SQLite's exclusive lock, a write lock on the
// database file's shared range of bytes.  A client then gives up after its
// busy timeout, saying the database is locked.
struct DatabaseLock {
	explicit DatabaseLock(const std::string& database)
	    : fd(open(database.c_str(), O_RDWR | O_CLOEXEC))
	{
		struct flock range = {};
		range.l_type = F_WRLCK;
		range.l_whence = SEEK_SET;
		range.l_start = 0x40000002;  // past SQLite's pending and reserved bytes
		range.l_len = 510;
		held = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0;
	}
	~DatabaseLock()
	{
		if (fd >= 0)
			close(fd);
	}
	DatabaseLock(const DatabaseLock&) = delete;
	DatabaseLock& operator=(const DatabaseLock&) = delete;
	int fd;
	bool held;
};

const std::string noNumber = "wcstamp: the svn client gave no revision number for the working copy ";

}  // namespace

SUITE(RefreshingTheCopy)
{
	TEST_FIXTURE(Scratch, ADirectoryThatTakesNoFileIsSaid)
	{
		const Reachable reach = withinReach(WCSTAMP_REFRESH, *this);
		if (!reach.refused.empty()) {
			skipped("a copy in a read-only directory", reach.refused);
			return;
		}
		// As an ordinary user, whom permissions bind: the test's own process
		// may be root.
		const std::string locked = path("locked");
		run("mkdir -m 555 " + quote(locked));
		const Outcome outcome = run(unprivileged() + quote(reach.program) + " --working-copy " + quote(dir) + " " +
		                            quote(locked + "/copy.cpp") + " FALLBACK 1");
		CHECK_EQUAL(1, outcome.status);
		CHECK_EQUAL("wcstamp: cannot write a new " + locked + "/copy.cpp: Permission denied\n", outcome.err);
	}
}

SUITE(StepProgram)
{
	// A command line the step does not take (integration/step's
	// settings_test holds each) fails the build with the word it refused
	// and the usage, writes nothing, and, where its first word is no
	// wcstamp program, shows how to write it.
	TEST_FIXTURE(WorkingCopy, ACommandLineItCannotTakeIsRefused)
	{
		const std::string usage =
			"usage: wcstamp-refresh --working-copy <directory> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | "
			"REQUIRED | CLEAN] [NO-KEEP]\n"
			"                       [TEMPLATE <template> <output>]... [--working-copy <directory> <copy> ...]...\n"
			"       wcstamp-refresh --settings <file>\n"
			"       wcstamp-refresh --argument-lines <file>\n";
		svn("propset svn:ignore build .");
		writeFile(wc + "/README", "changed\n");
		const std::string before = listingWithTimes(dir);
		const Outcome refused = step(". build CLEAN", "cd " + quote(wc) + " && ");
		CHECK_EQUAL(2, refused.status);
		CHECK_EQUAL("wcstamp: \".\" is no wcstamp program, which only 0.3.0's command lines name first; name the "
		            "working copy with --working-copy: wcstamp-refresh --working-copy . build CLEAN\n" + usage,
		            refused.err);
		CHECK_EQUAL(before, listingWithTimes(dir));
		const Outcome none = step("");
		CHECK_EQUAL(2, none.status);
		CHECK_EQUAL(usage, none.err);
		// Written as it says, the same tree fails CLEAN for its change.
		const Outcome clean = step("--working-copy . build CLEAN", "cd " + quote(wc) + " && ");
		CHECK_EQUAL(1, clean.status);
		CHECK_CONTAINS(clean.err, "has local modifications");
		const Outcome settings = step("--settings " + quote(dir));
		CHECK_EQUAL(1, settings.status);
		CHECK_EQUAL("wcstamp: cannot read the settings " + dir + ": not a file\n", settings.err);
	}

	// A FALLBACK a compiler cannot take as UTF-8 fails, whatever the tree.
	TEST_FIXTURE(Scratch, AFallbackNotInUtf8FailsTheBuild)
	{
		for (const char* text : {"release \xff", "cut \xc3", "overlong \xc0\xaf", "surrogate \xed\xa0\x80"}) {
			const Outcome refused = step("--working-copy " + quote(dir) + " copy.cpp FALLBACK " + quote(text));
			CHECK_EQUAL_FOR(text, 1, refused.status);
			CHECK_EQUAL_FOR(text, "wcstamp: the FALLBACK text is not UTF-8\n", refused.err);
		}
		CHECK_EQUAL(false, exists(path("copy.cpp")));
	}

	// Each form the build tools run, 0.3.0's with a wcstamp that is never
	// run among them (one that is there: a first word that is no wcstamp is
	// refused), stamps the working copy from the client, and writes
	// nothing into it: the svninfo.cpp that wcstamp run by hand left there
	// (0.3.0's step wrote and removed one) stays as it was.
	TEST_FIXTURE(WorkingCopy, EveryFormAsksTheClient)
	{
		writeFile(wc + "/svninfo.cpp", stampFor("1"));
		writeScript(path("wcstamp"), "echo ran >" + quote(path("ran")) + "\n");
		const std::string hex = run("printf %s " + quote(wc) + " | od -An -tx1 | tr -d ' \\n'").out;
		const std::string copyHex = run("printf %s " + quote(path("copy.cpp")) + " | od -An -tx1 | tr -d ' \\n'").out;
		writeFile(path("settings"), hex + "\n" + copyHex + "\n" + "5245515549524544\n");
		const std::string forms[] = {
			"--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
			"--settings " + quote(path("settings")),
			quote(path("wcstamp")) + " " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
			"--settings " + quote(path("settings")) + " " + quote(path("wcstamp")),
		};
		const std::string before = listingWithTimes(wc);
		for (const std::string& form : forms) {
			run("rm -f " + quote(path("copy.cpp")));
			const Outcome ran = step(form);
			CHECK_EQUAL_FOR(form, 0, ran.status);
			CHECK_EQUAL_FOR(form, "", ran.out + ran.err);
			CHECK_EQUAL_FOR(form, stampText(clientRevision(wc)), readFile(path("copy.cpp")));
			CHECK_EQUAL_FOR(form, before, listingWithTimes(wc));
			CHECK_EQUAL_FOR(form, stampFor("1"), stampIn(wc));
			CHECK_EQUAL_FOR(form, false, exists(path("ran")));
		}
		// A subdirectory at another revision is stamped with its own, and a
		// relative copy is named from where the step was started.
		const Outcome sub = step("--working-copy sub ../sub.cpp", "cd " + quote(wc) + " && ");
		CHECK_EQUAL(0, sub.status);
		CHECK_EQUAL(stampText(clientRevision(wc + "/sub")), readFile(path("sub.cpp")));
	}

	// The client found through PATH's absolute entries runs, never one the
	// working copy carries, whatever PATH holds; what the client says on its
	// standard error is shown once, with the step's message.
	TEST_FIXTURE(WorkingCopy, OnlyTheSystemsClientRuns)
	{
		const std::string planted = "#!/bin/sh\necho planted >>" + quote(path("ran")) + "\necho 'Revision: 666'\n";
		run("mkdir " + quote(wc + "/bin"));
		writeScript(wc + "/svn", planted);
		writeScript(wc + "/bin/svn", planted);
		for (const char* entries : {"", ".", "bin", "./bin"}) {
			for (const std::string& at : {std::string(entries) + ":", ":" + std::string(entries)}) {
				const Outcome ran = step("--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
				                         "PATH=" + quote(at) + "\"$PATH\" ");
				CHECK_EQUAL_FOR(at, 0, ran.status);
				CHECK_EQUAL_FOR(at, stampText(clientRevision(wc)), readFile(path("copy.cpp")));
			}
		}
		CHECK_EQUAL(false, exists(path("ran")));

		// A client that says something and gives no revision.
		const std::string bin = path("talking");
		run("mkdir " + quote(bin));
		writeScript(bin + "/svn", "echo 'svn: E170013: cannot reach' >&2\necho 'on its output'\nexit 1\n");
		const Outcome required = step("--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
		                              "PATH=" + quote(bin) + ":\"$PATH\" ");
		CHECK_EQUAL(1, required.status);
		CHECK_EQUAL("wcstamp: the svn client gave no revision number for the working copy " + wc +
		            " (the stamp holds \"\"), and its stamp is REQUIRED; the client said: svn: E170013: cannot reach\n",
		            required.err);
		const Outcome plain = step("--working-copy " + quote(wc) + " " + quote(path("copy.cpp")),
		                           "PATH=" + quote(bin) + ":\"$PATH\" ");
		CHECK_EQUAL(0, plain.status);
		CHECK_EQUAL("svn: E170013: cannot reach\nwcstamp: " + wc + " is built with no revision: the svn client gave none\n",
		            plain.err);
		CHECK_EQUAL(stampText(""), readFile(path("copy.cpp")));
	}

	// Whatever the client leaves running, its output closed as a daemon's
	// is, holds neither this build nor the next; and a lock that anyone
	// takes on the working copy's svninfo.cpp delays nothing.
	TEST_FIXTURE(WorkingCopy, NothingLeftRunningOrLockedHoldsABuild)
	{
		const std::string bin = path("lingering"), pids = path("pids");
		run("mkdir " + quote(bin));
		writeScript(bin + "/svn", "sleep 60 </dev/null >/dev/null 2>&1 &\necho $! >>" + quote(pids) +
		                          "\nexec /usr/bin/svn \"$@\"\n");
		writeFile(wc + "/svninfo.cpp", stampFor("1"));
		// Anyone who can read the file can lock it: another user, where one
		// can be had and reach it.
		const std::string neighbour = outOfReach({wc + "/svninfo.cpp"}).empty() ? unprivileged() : "";
		run(neighbour + "flock --no-fork -x " + quote(wc + "/svninfo.cpp") + " sleep 60 </dev/null >/dev/null 2>&1 & echo $! >>" + quote(pids));
		for (int round = 0; round < 2; ++round) {
			const Outcome ran = step("--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
			                         "timeout 30 env PATH=" + quote(bin) + ":\"$PATH\" ");
			CHECK_EQUAL(0, ran.status);
			CHECK_EQUAL(stampText(clientRevision(wc)), readFile(path("copy.cpp")));
		}
		CHECK_EQUAL(3u, count(readFile(pids), "\n"));
		run("kill $(cat " + quote(pids) + ") 2>/dev/null; true");
	}

	// A client that gives its revision and leaves something running with
	// its output open holds no build that fills no template: the step reads
	// up to the revision, as wcstamp does, and waits only for the client.
	TEST_FIXTURE(WorkingCopy, ARevisionGivenIsNotWaitedPast)
	{
		const std::string bin = path("holding"), pids = path("pids");
		run("mkdir " + quote(bin));
		writeScript(bin + "/svn", "echo 'Revision: 5'\nsleep 60 </dev/null 2>/dev/null &\necho $! >>" + quote(pids) + "\n");
		const Outcome ran = step("--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
		                         "timeout 30 env PATH=" + quote(bin) + ":\"$PATH\" ");
		run("kill $(cat " + quote(pids) + ") 2>/dev/null; true");
		CHECK_EQUAL(0, ran.status);
		CHECK_EQUAL(stampText("5"), readFile(path("copy.cpp")));
	}

	// Two builds of one build tree at once, with a working copy and with a
	// FALLBACK: each ends with the whole, right copy, and leaves no file of
	// its own.
	TEST_FIXTURE(WorkingCopy, TwoBuildsOfOneBuildTreeAtOnce)
	{
		const std::string revision = clientRevision(wc), exported = path("exported");
		run("mkdir " + quote(exported));
		const struct {
			std::string arguments, stamp;
		} cases[] = {
			{"--working-copy " + quote(wc) + " " + quote(path("build/copy.cpp")) + " REQUIRED", stampText(revision)},
			{"--working-copy " + quote(exported) + " " + quote(path("build/copy.cpp")) + " FALLBACK 1.2", stampText("1.2")},
		};
		for (const auto& c : cases) {
			for (int round = 0; round < 30; ++round) {
				run("rm -rf " + quote(path("build")) + " && mkdir " + quote(path("build")));
				const std::string one = quote(WCSTAMP_REFRESH) + " " + c.arguments;
				const Outcome both = run("(" + one + ") & (" + one + ") & (" + one + ") & wait");
				CHECK_EQUAL_FOR(c.arguments, 0, both.status);
				CHECK_EQUAL_FOR(c.arguments, "", both.out + both.err);
				CHECK_EQUAL_FOR(c.arguments, c.stamp, readFile(path("build/copy.cpp")));
				CHECK_EQUAL_FOR(c.arguments, "copy.cpp\n", run("ls -A " + quote(path("build"))).out);
			}
		}
	}

	// Every .svn that decides nothing is said, in every setting; another
	// user's above a tree is not its working copy, so FALLBACK applies,
	// REQUIRED names it, and a plain build gets no revision rather than the
	// one the client would read there.
	TEST_FIXTURE(Scratch, ASvnThatDecidesNothingIsSaid)
	{
		if (geteuid() != 0) {
			skipped("a checkout of another user's above the tree", "only root can give a directory to another user");
			return;
		}
		const std::string shared = path("shared"), release = shared + "/about-1.2";
		run("mkdir -m 1777 " + quote(shared) + " && mkdir " + quote(shared + "/.svn") + " " + quote(release) +
		    " " + quote(release + "/.svn") + " && : >" + quote(shared + "/.svn/wc.db") + " && chown -R 65534 " +
		    quote(shared + "/.svn"));
		const std::string before = listingWithTimes(shared);
		const std::string passed = "wcstamp: " + release + "/.svn is passed over, as the client passes it: it is "
		                           "without a working copy's database (wc.db)\n";
		const std::string notIts = ": " + shared + "/.svn, which is another user's, is not its working copy\n";
		const struct {
			std::string setting, err, stamp;
			int status;
		} cases[] = {
			{"FALLBACK 1.2.0", passed + "wcstamp: " + release + " is built with its FALLBACK text" + notIts,
			 stampText("1.2.0"), 0},
			{"REQUIRED", passed + "wcstamp: " + release + " is no working copy (no .svn in it or above it but " + shared +
			             "/.svn, which is another user's), and its stamp is REQUIRED\n", "", 1},
			{"", passed + "wcstamp: " + release + " is built with no revision" + notIts, stampText(""), 0},
		};
		for (const auto& c : cases) {
			run("rm -f " + quote(path("copy.cpp")));
			const Outcome built = step("--working-copy " + quote(release) + " " + quote(path("copy.cpp")) + " " + c.setting);
			CHECK_EQUAL_FOR(c.setting, c.status, built.status);
			CHECK_EQUAL_FOR(c.setting, c.err, built.err);
			CHECK_EQUAL_FOR(c.setting, c.stamp, exists(path("copy.cpp")) ? readFile(path("copy.cpp")) : "");
			CHECK_EQUAL_FOR(c.setting, before, listingWithTimes(shared));
		}
	}

	// A tree that is no working copy is never asked about, in any setting:
	// the client would look further up, at what someone else may put there
	// meanwhile.  A plain build says that it has no revision.
	TEST_FIXTURE(Scratch, ATreeThatIsNoWorkingCopyIsNeverAsked)
	{
		const std::string bin = path("bin"), log = path("asked");
		run("mkdir " + quote(bin) + " " + quote(path("export")) + " " + quote(path("emptied")) + " " +
		    quote(path("emptied/.svn")));
		writeScript(bin + "/svn", "echo asked >>" + quote(log) + "\necho 'Revision: 7'\n");
		const struct {
			std::string tree, setting, err, stamp;
		} cases[] = {
			{"export", "", "wcstamp: " + path("export") + " is built with no revision: it is in no working copy (no .svn "
			               "in it or above it)\n", stampText("")},
			{"export", "FALLBACK 1.0", "", stampText("1.0")},
			{"emptied", "", "wcstamp: " + path("emptied") + "/.svn is passed over, as the client passes it: it is without "
			                "a working copy's database (wc.db)\nwcstamp: " + path("emptied") + " is built with no "
			                "revision: it is in no working copy (no .svn in it or above it)\n", stampText("")},
		};
		for (const auto& c : cases) {
			const Outcome built = step("--working-copy " + quote(path(c.tree)) + " " + quote(path("copy.cpp")) + " " +
			                           c.setting, "PATH=" + quote(bin) + ":\"$PATH\" ");
			CHECK_EQUAL_FOR(c.tree + c.setting, 0, built.status);
			CHECK_EQUAL_FOR(c.tree + c.setting, c.err, built.err);
			CHECK_EQUAL_FOR(c.tree + c.setting, c.stamp, readFile(path("copy.cpp")));
		}
		CHECK_EQUAL(false, exists(log));
	}

	// A line end in the working copy's path could make a line of the
	// client's answer read as the revision: FALLBACK and REQUIRED fail, a
	// plain build gets no revision.
	TEST_FIXTURE(WorkingCopy, ALineEndInTheWorkingCopysPathIsNoRevision)
	{
		for (const std::string& end : {std::string("\n"), std::string("\r")}) {
			const std::string odd = path("odd" + end + "Revision: 12345");
			REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository) + " " + quote(odd)).status);
			for (const std::string setting : {"REQUIRED", "CLEAN", "FALLBACK \"1.0\""}) {
				run("rm -f " + quote(path("copy.cpp")));
				const std::string words = setting.substr(0, 8) == "FALLBACK" ? "FALLBACK 1.0" : setting;
				const Outcome failed = step("--working-copy " + quote(odd) + " " + quote(path("copy.cpp")) + " " + words);
				CHECK_EQUAL_FOR(setting, 1, failed.status);
				CHECK_EQUAL_FOR(setting, "wcstamp: the working copy " + odd + " has a line end in its path, which the "
				                "client's answer cannot carry apart from its revision, and its stamp is " + setting +
				                "; move it\n", failed.err);
				CHECK_EQUAL_FOR(setting, false, exists(path("copy.cpp")));
			}
			const Outcome plain = step("--working-copy " + quote(odd) + " " + quote(path("copy.cpp")));
			CHECK_EQUAL(0, plain.status);
			CHECK_EQUAL("wcstamp: " + odd + " is built with no revision: it has a line end in its path\n", plain.err);
			CHECK_EQUAL(stampText(""), readFile(path("copy.cpp")));
		}
		// A file named as the working copy is none, in a tree that is no
		// working copy either.
		run("mkdir " + quote(path("export")) + " && : >" + quote(path("export/file")));
		const Outcome file = step("--working-copy " + quote(path("export/file")) + " " + quote(path("copy.cpp")) +
		                          " FALLBACK 1.0");
		CHECK_EQUAL(1, file.status);
		CHECK_EQUAL("wcstamp: cannot enter the working copy " + path("export/file") + ": Not a directory\n", file.err);
	}

	// What the client says is kept outside the build tree where it can be,
	// so a build tree that cannot be written builds while its copy is right;
	// a copy whose directory is missing says so.
	TEST_FIXTURE(WorkingCopy, ABuildTreeThatCannotBeWrittenBuildsWhileItsCopyIsRight)
	{
		const std::string build = path("build"), copy = build + "/copy.cpp";
		run("mkdir " + quote(build));
		const std::string arguments = "--working-copy " + quote(wc) + " " + quote(copy) + " REQUIRED";
		REQUIRE CHECK_EQUAL(0, step(arguments).status);
		const Outcome missing = step("--working-copy " + quote(wc) + " " + quote(path("nosuch/copy.cpp")));
		CHECK_EQUAL(1, missing.status);
		CHECK_EQUAL("wcstamp: cannot write a new " + path("nosuch/copy.cpp") + ": No such file or directory\n", missing.err);
		const Reachable reach = withinReach(WCSTAMP_REFRESH, *this);
		if (!reach.refused.empty()) {
			skipped("a build tree that cannot be written", reach.refused);
			return;
		}
		run("chmod a-w " + quote(build));
		const std::string asUser = unprivileged() + "env HOME=" + quote(dir) + " " + quote(reach.program) + " ";
		const Outcome right = run(asUser + arguments);
		CHECK_EQUAL(0, right.status);
		CHECK_EQUAL("", right.err);
		commitElsewhere();
		const Outcome moved = run(asUser + arguments);
		CHECK_EQUAL(1, moved.status);
		CHECK_EQUAL("wcstamp: cannot write a new " + copy + ": Permission denied\n", moved.err);
		run("chmod u+w " + quote(build));
	}

}

SUITE(CleanWorkingCopies)
{
	// Real working copies built with CLEAN, each row its own, all at
	// revision 2 to start with: the clean tree builds with it; then each
	// change fails with its message, the copy left as it was; and once
	// undone (an update, a revert, a switch back, a commit), the same tree
	// builds again.  A row's tree is the working copy, or the directory in
	// it that it names.
	TEST(EachChangeFailsAndBuildsOnceUndone)
	{
		const auto modified = [](const std::string& says) {
			return "has local modifications (svnversion says " + says + "): commit or revert them, or build without CLEAN";
		};
		const auto switched = [](const std::string& says) {
			return "has switched subtrees (" + says + "): switch them back, or build without CLEAN";
		};
		const std::string branch = "svn copy -q -m branch ^/sub ^/branch && svn switch -q ^/branch sub";
		const struct {
			std::string label, make, tree;
			std::vector<std::string> wrong;  // each line after "the working copy <tree> "
			std::string undo, after;         // the revision it then builds with
		} cases[] = {
			{"one file modified", "echo more >>README", "", {modified("2M")}, "svn revert -q README", "2"},
			{"one file added", "echo new >new && svn add -q new", "", {modified("2M")}, "svn revert -q new", "2"},
			{"one file deleted", "svn rm -q README", "", {modified("2M")}, "svn revert -q README", "2"},
			{"a property changed", "svn propset -q note x sub", "", {modified("2M")}, "svn revert -q sub", "2"},
			{"committed without update", "echo more >>README && svn commit -q -m more", "",
			 {"is at mixed revisions 2:3: run svn update"}, "svn update -q", "3"},
			{"a subdirectory updated to an older revision", "svn update -q -r 1 sub", "",
			 {"is at mixed revisions 1:2: run svn update"}, "svn update -q", "2"},
			{"a subdirectory switched to a branch", branch + " && svn update -q", "", {switched("3S")},
			 "svn switch -q ^/sub sub", "3"},
			{"all three at once", branch + " && echo more >>README", "",
			 {"is at mixed revisions 2:3: run svn update", modified("2:3MS"), switched("2:3MS")},
			 "svn revert -q README && svn switch -q ^/sub sub && svn update -q", "3"},
			{"sparse, one file modified", "svn update -q --set-depth empty sub && echo more >>README", "",
			 {modified("2MP")}, "svn revert -q README", "2"},
			{"a copy not committed", "svn copy -q sub copied", "copied",
			 {"is a local addition, copy or move, not committed (svnversion says \"Uncommitted local addition, copy or "
			  "move\"): commit it, or build without CLEAN"},
			 "svn commit -q -m 'the copy' && svn update -q", "3"},
		};
		for (const auto& c : cases) {
			WorkingCopy w;
			w.svn("update -q");
			const std::string copy = w.path("copy.cpp"), tree = c.tree.empty() ? w.wc : w.wc + "/" + c.tree;
			const auto build = [&](const std::string& directory) {
				return step("--working-copy " + quote(directory) + " " + quote(copy) + " CLEAN");
			};
			const Outcome clean = build(w.wc);
			CHECK_EQUAL_FOR(c.label, 0, clean.status);
			CHECK_EQUAL_FOR(c.label, "", clean.err);
			CHECK_EQUAL_FOR(c.label, stampText("2"), readFile(copy));
			const FileStatus built = statusOf(copy);

			REQUIRE CHECK_EQUAL_FOR(c.label, "", run("cd " + quote(w.wc) + " && " + c.make).err);
			std::string message;
			for (const std::string& line : c.wrong)
				message += "wcstamp: the working copy " + tree + " " + line + "\n";
			const Outcome fails = build(tree);
			CHECK_EQUAL_FOR(c.label, 1, fails.status);
			CHECK_EQUAL_FOR(c.label, message, fails.err);
			CHECK_EQUAL_FOR(c.label, stampText("2"), readFile(copy));
			CHECK_EQUAL_FOR(c.label, true, built == statusOf(copy));
			CHECK_EQUAL_FOR(c.label, "copy.cpp\n", run("ls " + quote(w.dir) + " | grep copy").out);

			REQUIRE CHECK_EQUAL_FOR(c.label, "", run("cd " + quote(w.wc) + " && " + c.undo).err);
			const Outcome again = build(tree);
			CHECK_EQUAL_FOR(c.label, 0, again.status);
			CHECK_EQUAL_FOR(c.label, "", again.err);
			CHECK_EQUAL_FOR(c.label, stampText(c.after), readFile(copy));
		}
	}

	// What CLEAN lets through: a sparse checkout, whose checked-out part is
	// at one revision and unchanged; an external, a working copy of its own,
	// modified or at another revision, which svnversion does not walk into
	// (the external itself does say it).
	TEST_FIXTURE(WorkingCopy, ASparseCheckoutAndAnExternalBuild)
	{
		svn("update -q");
		const std::string copy = path("copy.cpp");
		const auto build = [&] { return step("--working-copy " + quote(wc) + " " + quote(copy) + " CLEAN"); };
		const struct {
			std::string label, make, revision, external;  // what svnversion says in ext, where one is
		} cases[] = {
			{"sparse", "svn update -q --set-depth empty sub", "2", ""},
			{"sparse, then whole again", "svn update -q --set-depth infinity sub", "2", ""},
			{"an external", "svn propset -q svn:externals '^/sub ext' . && svn commit -q -m ext && svn update -q", "3",
			 "3"},
			{"an external, modified", "echo more >>ext/notes", "3", "3M"},
			{"an external at another revision", "svn revert -q ext/notes && svn update -q -r 1 ext", "3", "1"},
		};
		for (const auto& c : cases) {
			REQUIRE CHECK_EQUAL_FOR(c.label, "", run("cd " + quote(wc) + " && " + c.make).err);
			const Outcome built = build();
			CHECK_EQUAL_FOR(c.label, 0, built.status);
			CHECK_EQUAL_FOR(c.label, "", built.err);
			CHECK_EQUAL_FOR(c.label, stampText(c.revision), readFile(copy));
			if (!c.external.empty())
				CHECK_EQUAL_FOR(c.label, c.external + "\n", run("cd " + quote(wc + "/ext") + " && svnversion").out);
		}
		CHECK_EQUAL("3P\n", run("cd " + quote(wc) + " && svn update -q --set-depth empty sub && svnversion").out);
	}

	// A tree that moves between "svn info" and svnversion (another build's
	// update, here done by an svnversion of the test's that then runs the
	// real one) fails, and the next build takes the new revision.
	TEST_FIXTURE(WorkingCopy, ATreeThatMovesMeanwhileFails)
	{
		svn("update -q");
		const std::string other = path("other"), bin = path("bin"), copy = path("copy.cpp");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository) + " " + quote(other) +
		                                  " && echo more >>other/README && svn commit -q -m more other").status);
		const std::string real = run("command -v svnversion").out;
		run("mkdir " + quote(bin));
		writeScript(bin + "/svnversion", "svn update -q >/dev/null\nexec " + real);
		const std::string arguments = "--working-copy " + quote(wc) + " " + quote(copy) + " CLEAN";
		const Outcome moved = step(arguments, "PATH=" + quote(bin) + ":\"$PATH\" ");
		CHECK_EQUAL(1, moved.status);
		CHECK_EQUAL("wcstamp: the working copy " + wc + " moved from revision 2 to 3 while it was checked (svnversion "
		            "says 3): build again\n", moved.err);
		CHECK_EQUAL(false, exists(copy));
		const Outcome again = step(arguments);
		CHECK_EQUAL(0, again.status);
		CHECK_EQUAL(stampText("3"), readFile(copy));
	}

	// Only CLEAN runs svnversion; without one on PATH, CLEAN says it needs
	// it, with what the shell said, and leaves the copy as it was, while the
	// other modes build as before.
	TEST_FIXTURE(WorkingCopy, OnlyCleanRunsSvnversion)
	{
		svn("update -q");
		const std::string bin = path("bin"), log = path("ran"), copy = path("copy.cpp");
		run("mkdir " + quote(bin));
		writeScript(bin + "/svnversion", "echo ran >>" + quote(log) + "\necho 2\n");
		const std::string modes[] = {"", "REQUIRED", "FALLBACK 1.0"};
		for (const std::string& mode : modes) {
			const Outcome built = step("--working-copy " + quote(wc) + " " + quote(copy) + " " + mode,
			                           "PATH=" + quote(bin) + ":\"$PATH\" ");
			CHECK_EQUAL_FOR(mode, 0, built.status);
			CHECK_EQUAL_FOR(mode, stampText("2"), readFile(copy));
		}
		CHECK_EQUAL(false, exists(log));
		CHECK_EQUAL(0, step("--working-copy " + quote(wc) + " " + quote(copy) + " CLEAN",
		                    "PATH=" + quote(bin) + ":\"$PATH\" ").status);
		CHECK_EQUAL("ran\n", readFile(log));

		const std::string without = "PATH=" + quote(searchPathWithout("svnversion", *this)) + " ";
		REQUIRE CHECK_EQUAL("", run(without + "command -v svnversion").out);
		const FileStatus before = statusOf(copy);
		const Outcome clean = step("--working-copy " + quote(wc) + " " + quote(copy) + " CLEAN", without);
		CHECK_EQUAL(1, clean.status);
		const std::string needs = "wcstamp: CLEAN needs the client's svnversion, which gave no answer for the working "
		                          "copy " + wc + "; the client said: ";
		CHECK_EQUAL(needs, clean.err.substr(0, needs.size()));
		// dash says "svnversion: not found", bash "svnversion: command not found".
		const std::string said = clean.err.substr(std::min(needs.size(), clean.err.size()));
		CHECK_CONTAINS(said, "svnversion");
		CHECK_CONTAINS(said, "not found");
		CHECK_EQUAL(1u, count(clean.err, "\n"));
		CHECK_EQUAL(true, before == statusOf(copy));
		commitElsewhere();
		for (const std::string& mode : modes) {
			const Outcome built = step("--working-copy " + quote(wc) + " " + quote(copy) + " " + mode, without);
			CHECK_EQUAL_FOR(mode, 0, built.status);
			CHECK_EQUAL_FOR(mode, "", built.err);
			CHECK_EQUAL_FOR(mode, stampText("3"), readFile(copy));
		}
	}
}

SUITE(NoRevisionNumber)
{
	// A working copy whose database another client holds locked: the client
	// waits out its busy timeout and says the database is locked.  FALLBACK
	// is not for this, and REQUIRED names it, each with what the client
	// said and the last good copy left as it was; a plain build goes on with
	// the empty stamp and shows what the client said.  The three run at
	// once under one lock, which the timeout is waited out for once.
	TEST_FIXTURE(WorkingCopy, ALockedDatabaseFailsUnlessPlain)
	{
		const struct {
			std::string setting;
			int status;
			std::string err;  // how its standard error starts
		} cases[] = {
			{"FALLBACK release", 1,
			 noNumber + wc + " (the stamp holds \"\"), and its stamp is FALLBACK \"release\"; the client said: svn: E"},
			{"REQUIRED", 1, noNumber + wc + " (the stamp holds \"\"), and its stamp is REQUIRED; the client said: svn: E"},
			{"", 0, "svn: E"},
		};
		const size_t rows = sizeof cases / sizeof *cases;
		const auto copy = [&](size_t row) { return path("copy-" + std::to_string(row) + ".cpp"); };
		std::string all;
		for (size_t row = 0; row < rows; ++row) {
			const std::string arguments = "--working-copy " + quote(wc) + " " + quote(copy(row)) + " " + cases[row].setting;
			REQUIRE CHECK_EQUAL_FOR(cases[row].setting, 0, step(arguments).status);
			all += "(" + quote(WCSTAMP_REFRESH) + " " + arguments + " 2>" + quote(copy(row) + ".err") + "; echo $? >" +
			       quote(copy(row) + ".status") + ") & ";
		}
		// A new revision, which no record of those builds can keep.
		commitElsewhere();
		std::vector<FileStatus> good;
		for (size_t row = 0; row < rows; ++row)
			good.push_back(statusOf(copy(row)));
		DatabaseLock lock(wc + "/.svn/wc.db");
		REQUIRE CHECK_EQUAL(true, lock.held);
		REQUIRE CHECK_EQUAL(0, run(bounded() + "sh -c " + quote(all + "wait")).status);
		for (size_t row = 0; row < rows; ++row) {
			const auto& c = cases[row];
			const std::string err = readFile(copy(row) + ".err");
			CHECK_EQUAL_FOR(c.setting, std::to_string(c.status) + "\n", readFile(copy(row) + ".status"));
			CHECK_EQUAL_FOR(c.setting, c.err, err.substr(0, c.err.size()));
			CHECK_CONTAINS(labelled(c.setting, err), "database is locked");
			if (c.status != 0) {
				CHECK_EQUAL_FOR(c.setting, stampText("2"), readFile(copy(row)));
				CHECK_EQUAL_FOR(c.setting, true, good[row] == statusOf(copy(row)));
			} else {
				CHECK_CONTAINS(labelled(c.setting, err), "wcstamp: " + wc + " is built with no revision: the svn client "
				                                         "gave none\n");
				CHECK_EQUAL_FOR(c.setting, stampText(""), readFile(copy(row)));
			}
		}
	}

	// A working copy whose client cannot read it (its database is not one),
	// a build machine without the client (the shell says it found none),
	// and a directory added and not yet committed (the client says
	// nothing): FALLBACK and REQUIRED fail with what the client or the
	// shell said, and the last good copy stays; a plain build goes on with
	// the empty stamp and shows what was said.
	TEST_FIXTURE(WorkingCopy, WhatTheClientOrTheShellSaidIsShown)
	{
		svn("mkdir -q added");
		const std::string copy = path("copy.cpp"), database = readFile(wc + "/.svn/wc.db"), revision = clientRevision(wc);
		const std::string noClient = "PATH=" + quote(searchPathWithout("svn", *this)) + " ";
		REQUIRE CHECK_EQUAL("", run(noClient + "sh -c 'command -v svn'").out);
		const struct {
			std::string label, tree, setting, as;
			bool damaged;
			std::string err;  // how its standard error starts; a failure where the setting is one
		} cases[] = {
			{"no client", wc, "REQUIRED", noClient, false,
			 noNumber + wc + " (the stamp holds \"\"), and its stamp is REQUIRED; the client said: sh: "},
			{"no client", wc, "FALLBACK 1.0", noClient, false,
			 noNumber + wc + " (the stamp holds \"\"), and its stamp is FALLBACK \"1.0\"; the client said: sh: "},
			{"no client", wc, "", noClient, false, "sh: "},
			{"damaged", wc, "REQUIRED", "", true,
			 noNumber + wc + " (the stamp holds \"\"), and its stamp is REQUIRED; the client said: svn: E"},
			{"damaged", wc, "FALLBACK 1.0", "", true,
			 noNumber + wc + " (the stamp holds \"\"), and its stamp is FALLBACK \"1.0\"; the client said: svn: E"},
			{"damaged", wc, "", "", true, "svn: E"},
			{"added", wc + "/added", "REQUIRED", "", false,
			 noNumber + wc + "/added (the stamp holds \"\"), and its stamp is REQUIRED; the client said nothing\n"},
		};
		for (const auto& c : cases) {
			const std::string label = c.label + ", " + c.setting;
			writeFile(wc + "/.svn/wc.db", database);
			run("rm -f " + quote(copy));
			REQUIRE CHECK_EQUAL_FOR(label, 0, step("--working-copy " + quote(wc) + " " + quote(copy) + " REQUIRED").status);
			const FileStatus good = statusOf(copy);
			if (c.damaged)
				writeFile(wc + "/.svn/wc.db", "not a database\n");
			const Outcome built = step("--working-copy " + quote(c.tree) + " " + quote(copy) + " " + c.setting, c.as);
			CHECK_EQUAL_FOR(label, c.setting.empty() ? 0 : 1, built.status);
			CHECK_EQUAL_FOR(label, c.err, built.err.substr(0, c.err.size()));
			if (c.setting.empty()) {
				CHECK_EQUAL_FOR(label, stampText(""), readFile(copy));
				CHECK_CONTAINS(labelled(label, built.err), "wcstamp: " + c.tree + " is built with no revision: the svn "
				                                           "client gave none\n");
			} else {
				CHECK_EQUAL_FOR(label, stampText(revision), readFile(copy));
				CHECK_EQUAL_FOR(label, true, good == statusOf(copy));
				CHECK_EQUAL_FOR(label, 1u, count(built.err, "\n"));
			}
			// What the shell says of svn: not found, or a PATH entry it may not search.
			if (!c.as.empty())
				CHECK_CONTAINS(labelled(label, built.err), ": svn: ");
		}
		writeFile(wc + "/.svn/wc.db", database);
	}

	// A checkout whose path holds the client's marker, so that a line of
	// the client's answer that names the path reads as a revision that is
	// none: FALLBACK and REQUIRED fail naming what the stamp would hold,
	// and write nothing; a plain build stamps that text, as a literal that
	// holds it.
	TEST_FIXTURE(WorkingCopy, AMarkerInThePathIsNoRevisionNumber)
	{
		const std::string odd = path("a\");int pwn=system(\"id>PWNED\");const char*y=(\"Revision: 7");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository) + " " + quote(odd)).status);
		const std::string copy = path("copy.cpp");
		for (const std::string setting : {"REQUIRED", "FALLBACK \"release\""}) {
			const std::string words = setting == "REQUIRED" ? setting : "FALLBACK release";
			const Outcome failed = step("--working-copy " + quote(odd) + " " + quote(copy) + " " + words);
			const std::string starts = noNumber + odd + " (the stamp holds \"", ends = "\"), and its stamp is " +
			                                                                          setting + "; the client said nothing\n";
			CHECK_EQUAL_FOR(setting, 1, failed.status);
			CHECK_EQUAL_FOR(setting, starts, failed.err.substr(0, starts.size()));
			CHECK_EQUAL_FOR(setting, ends, failed.err.substr(failed.err.size() - std::min(ends.size(), failed.err.size())));
			CHECK_EQUAL_FOR(setting, false, exists(copy));
		}
		const Outcome plain = step("--working-copy " + quote(odd) + " " + quote(copy));
		CHECK_EQUAL(0, plain.status);
		CHECK_CONTAINS(readFile(copy), "system(\\\"id>PWNED\\\")");
		CHECK_LACKS(readFile(copy), "system(\"id");
		CHECK_EQUAL(false, exists(path("PWNED")));
	}
}

SUITE(BuildEnvironments)
{
	// The step keeps its files beside its copy, so nothing of a build's
	// environment (build_environments.h has them) gets a file or stops it:
	// in each, the step run from a build directory as the builds run it,
	// with REQUIRED, which always asks the client, writes the copy afresh
	// and nothing else beside it.
	TEST_FIXTURE(WorkingCopy, NoEnvironmentGetsAFile)
	{
		const std::vector<BuildEnvironment> environments = buildEnvironments(*this);
		const std::string build = path("build"), copy = build + "/copy.cpp";
		run("mkdir " + quote(build));
		const std::string revision = clientRevision(wc);
		for (const auto& e : environments) {
			if (!refusedHere(e).empty()) {
				skipped(e.label, refusedHere(e));
				continue;
			}
			REQUIRE CHECK_EQUAL_FOR(e.label, 0, plant(e, *this).status);
			const std::string before = environmentListing(*this), tree = listing(wc);
			run("rm -f " + quote(copy));
			const Outcome ran = run("cd " + quote(build) + " && " + inEnvironment(e, *this, "") +
			                        quote(WCSTAMP_REFRESH) + " --working-copy " + quote(wc) + " " + quote(copy) +
			                        " REQUIRED");
			CHECK_EQUAL_FOR(e.label, 0, ran.status);
			// The client may warn of a home it cannot use; the step has nothing to say.
			CHECK_LACKS(ran.err, "wcstamp: ");
			CHECK_EQUAL_FOR(e.label, stampText(revision), readFile(copy));
			CHECK_EQUAL_FOR(e.label, "copy.cpp\n", run("ls -A " + quote(build)).out);
			CHECK_EQUAL_FOR(e.label, before, environmentListing(*this));
			CHECK_EQUAL_FOR(e.label, false, exists(wc + "/cache"));
			// Nor the working copy: with no home of its own, the client makes
			// its configuration where it runs.
			CHECK_EQUAL_FOR(e.label, tree, listing(wc));
		}
	}
}

SUITE(Templates)
{
	// Each keyword from the client's answers about a real working copy,
	// as it is committed, at mixed revisions, modified, switched, and
	// exported with FALLBACK; the stamp and the templates agree.
	TEST_FIXTURE(WorkingCopy, EachKeywordIsWhatTheClientSays)
	{
		const std::string in = path("v.h.in"), out = path("b/v.h"), copy = path("b/copy.cpp");
		writeFile(in, "@REVISION@|@REVISION_16@|@REVISION_HIGH@|@REVISION_LOW@|@LAST_CHANGED_REVISION@|"
		              "@LAST_CHANGED_DATE@|@URL_C@|@RELATIVE_URL@|@TREE_VERSION@|@MODIFIED@@MIXED@@SWITCHED@\n");
		run("mkdir " + quote(path("b")));
		const auto item = [&](const std::string& what) {
			const std::string said = run("cd " + quote(wc) + " && svn info --show-item " + what).out;
			return said.substr(0, said.find_last_not_of("\r\n") + 1);
		};
		const auto filled = [&](const std::string& mode) {
			const Outcome built = step("--working-copy " + quote(wc) + " " + quote(copy) + " " + mode + " TEMPLATE " +
			                           quote(in) + " " + quote(out));
			CHECK_EQUAL_FOR(mode, 0, built.status);
			CHECK_EQUAL_FOR(mode, "", built.err);
			return readFile(out);
		};
		const auto expected = [&](const std::string& tree, const std::string& flags) {
			const std::string revision = clientRevision(wc), date = item("last-changed-date");
			return revision + "|" + revision + "|0|" + revision + "|" + item("last-changed-revision") + "|" +
			       date.substr(0, 19) + "Z|" + item("url") + "|" + item("relative-url") + "|" + tree + "|" + flags + "\n";
		};
		// The fixture's working copy: at 2, its sub at 1.
		CHECK_EQUAL(expected("1:2", "010"), filled(""));
		CHECK_EQUAL(stampText("2"), readFile(copy));
		svn("update -q");
		CHECK_EQUAL(expected("2", "000"), filled("REQUIRED"));
		writeFile(wc + "/README", "modified\n");
		CHECK_EQUAL(expected("2M", "100"), filled(""));
		svn("revert -q README");
		svn("copy -q -m branch " + quote("file://" + repository + "/sub") + " " + quote("file://" + repository + "/other"));
		svn("switch -q " + quote("file://" + repository + "/other") + " sub");
		CHECK_EQUAL(expected("2:3S", "011"), filled(""));
		CHECK_CONTAINS(readFile(out), "|^/|");

		run("svn export -q " + quote(wc) + " " + quote(path("exported")));
		const Outcome exported = step("--working-copy " + quote(path("exported")) + " " + quote(copy) +
		                              " FALLBACK 1.0-beta TEMPLATE " + quote(in) + " " + quote(out));
		CHECK_EQUAL(0, exported.status);
		CHECK_EQUAL("1.0-beta|||||||||\n", readFile(out));
		CHECK_CONTAINS(exported.err, "wcstamp: " + out + " is filled with @REVISION_16@, @REVISION_HIGH@, "
		                             "@REVISION_LOW@, @LAST_CHANGED_REVISION@, @LAST_CHANGED_DATE@, @URL@, "
		                             "@RELATIVE_URL@, @TREE_VERSION@, @MODIFIED@, @MIXED@ and @SWITCHED@ empty: "
		                             "nothing gave them for " + path("exported") + "\n");
		CHECK_EQUAL(stampText("1.0-beta"), readFile(copy));
	}

	// A template of "svn info"'s keywords is kept while the record matches,
	// and filled again when it is edited, or its output is changed; one
	// that uses svnversion's is filled on every build.
	TEST_FIXTURE(WorkingCopy, ATemplateIsKeptUntilEdited)
	{
		svn("update -q");
		const std::string in = path("v.h.in"), out = path("v.h"), copy = path("copy.cpp");
		writeFile(in, "#define REVISION @REVISION@\n");
		const auto build = [&](const std::string& source) {
			return step("--working-copy " + quote(wc) + " " + quote(copy) + " TEMPLATE " + quote(source) + " " +
			            quote(out), "WCSTAMP_VERBOSE=1 ");
		};
		// The database's times must be old enough to be trusted.
		run("sleep 2.2");
		CHECK_CONTAINS(build(in).err, "records what the client's answer depends on");
		CHECK_CONTAINS(build(in).err, "keeps its stamp");
		writeFile(in, "#define REVISION @REVISION@ /* edited */\n");
		CHECK_CONTAINS(build(in).err, "asks the client: what its stamp depends on is not what was recorded");
		CHECK_EQUAL("#define REVISION 2 /* edited */\n", readFile(out));
		CHECK_CONTAINS(build(in).err, "keeps its stamp");
		writeFile(out, "changed\n");
		CHECK_CONTAINS(build(in).err, "asks the client");
		CHECK_EQUAL("#define REVISION 2 /* edited */\n", readFile(out));
		writeFile(path("tree.h.in"), "#define TREE \"@TREE_VERSION@\"\n");
		for (int time = 0; time < 2; ++time)
			CHECK_CONTAINS(build(path("tree.h.in")).err, "asks the client on every build: a template uses "
			                                             "svnversion's keywords");
		CHECK_EQUAL("#define TREE \"2\"\n", readFile(out));
	}

	// A template that cannot be filled fails the build with why, and
	// nothing is written, neither its output nor the copy.
	TEST_FIXTURE(WorkingCopy, ABadTemplateWritesNothing)
	{
		svn("update -q");
		run("mkdir " + quote(path("b")));
		const std::string good = path("good.h.in"), copy = path("b/copy.cpp");
		writeFile(good, "@REVISION@\n");
		writeFile(path("unknown.in"), "a\n@REVISON@\n");
		writeFile(path("open.in"), "mail@example.org\n");
		writeFile(path("nul.in"), std::string("a\0b", 3));
		writeFile(path("latin1.in"), "caf\xe9\n");
		writeFile(path("big.in"), std::string(templateLimit + 1, 'x'));
		writeFile(path("fallback.in"), "@REVISION@\n");
		run("ln -s good.h.in " + quote(path("link.in")) + " && mkfifo " + quote(path("fifo.in")));
		const struct {
			std::string name, mode, failure;
		} cases[] = {
			{"unknown.in", "", "the template $ has an unknown keyword @REVISON@ at line 2"},
			{"open.in", "", "the template $ has an @ at line 1 that opens no keyword (an @ of its own is written @@)"},
			{"nul.in", "", "the template $ holds a NUL byte, which no text does"},
			{"latin1.in", "", "the template $ is not UTF-8"},
			{"big.in", "", "the template $ is larger than 262144 bytes"},
			{"link.in", "", "the template $ is a link, which the step does not follow: name the file it leads to"},
			{"fifo.in", "", "the template $ is not a regular file"},
			{"none.in", "", "cannot read the template $: No such file or directory"},
		};
		const std::string before = listingWithTimes(dir);
		for (const auto& c : cases) {
			std::string failure = c.failure;
			failure.replace(failure.find('$'), 1, path(c.name));
			const Outcome built = step("--working-copy " + quote(wc) + " " + quote(copy) + " " + c.mode + " TEMPLATE " +
			                           quote(good) + " " + quote(path("b/good.h")) + " TEMPLATE " + quote(path(c.name)) +
			                           " " + quote(path("b/bad.h")));
			CHECK_EQUAL_FOR(c.name, 1, built.status);
			CHECK_EQUAL_FOR(c.name, "wcstamp: " + failure + "\n", built.err);
			CHECK_EQUAL_FOR(c.name, before, listingWithTimes(dir));
		}
		// A value the template cannot take where it puts it fails the same.
		const Outcome bare = step("--working-copy " + quote(path("b")) + " " + quote(copy) + " FALLBACK '1.0 beta' "
		                          "TEMPLATE " + quote(good) + " " + quote(path("b/good.h")));
		CHECK_EQUAL(1, bare.status);
		CHECK_CONTAINS(bare.err, "wcstamp: the template " + good + " uses @REVISION@ at line 1 bare, and its value "
		                         "\"1.0 beta\" holds more than");
		CHECK_EQUAL(before, listingWithTimes(dir));
	}
}
