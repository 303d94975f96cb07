// The stamp kept while the working copy's database is unchanged: the
// record's rules called in process (what it holds, which variables, the
// file systems, when it is trusted), and the step program run with the real
// client, through a stand-in first on PATH that counts its runs and then
// runs the real one.  Each row a working copy of its own: unchanged, the
// second build starts no client; after each change that can move what the
// client answers, the next build stamps the client's answer.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "record.h"
#include "sandbox.h"
#include "stamp_file.h"

namespace {

// The client sleeps after an update until its files' times have moved on;
// these tests wait for the record's margin themselves, once.
const bool quickClient = setenv("SVN_I_LOVE_CORRUPTED_WORKING_COPIES_SO_DISABLE_SLEEP_FOR_TIMESTAMPS", "yes", 1) == 0;

std::string lastLineOf(const std::string& text)
{
	const std::string trimmed = text.substr(0, text.find_last_not_of("\n") + 1);
	return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

}  // namespace

namespace {

// Working copies of one repository, each stamped by the step into a copy of
// its own, with a stand-in first on PATH that counts the client's runs and
// then runs the real client.  Made before the first build: the record names
// the client.
struct Kept : WorkingCopy {
	Kept() : bin(path("bin")), runs(path("runs")), home(path("home"))
	{
		// Not a check of the test's: a fixture that cannot have it fails.
		if (!quickClient)
			throw std::runtime_error("cannot turn the client's wait after an update off");
		realClient = lastLineOf(run("command -v svn").out);
		run("mkdir -m 777 " + quote(bin) + " " + quote(home));
		writeScript(bin + "/svn", counting());
		writeFile(runs, "");
		chmod(runs.c_str(), 0666);
	}
	std::string counting(const std::string& extra = "") const
	{
		return "echo ran >>" + quote(runs) + "\n" + extra + "exec " + quote(realClient) + " \"$@\"\n";
	}
	// A new checkout at revision (HEAD when empty).
	std::string checkout(const std::string& name, const std::string& revision = "") const
	{
		const std::string at = path(name);
		const Outcome made = svnIn(dir, "checkout -q " + (revision.empty() ? "" : "-r " + revision + " ") +
		                                    quote("file://" + repository) + " " + quote(at));
		if (made.status != 0)
			throw std::runtime_error("svn checkout: " + made.err);
		return at;
	}
	// Waits once, for every working copy made so far, until its database's
	// times are older than the record's margin.
	static void settle() { usleep(2200000); }
	// What the client has run so far.
	size_t ran() const { return count(readFile(runs), "\n"); }
	// The environment a build gives the step, made from none: what the
	// caller exports (LC_ALL, LANGUAGE, WCSTAMP_VERBOSE) neither moves the
	// record nor fakes a change of it.
	std::string environment(const std::string& more = "") const
	{
		return "env -i HOME=" + quote(home) + " LANG=C.UTF-8 PATH=" + quote(bin) + ":\"$PATH\" TMPDIR=\"$TMPDIR\" " +
		       more + " ";
	}
	// The step (program) run on tree into copy with the words after it, in
	// environment, with as before it all (unprivileged(), say).
	Outcome step(const std::string& tree, const std::string& copy, const std::string& words = "",
	             const std::string& environment = "", const std::string& as = "",
	             const std::string& program = WCSTAMP_REFRESH) const
	{
		return run(as + (environment.empty() ? this->environment() : environment) + quote(program) +
		           " --working-copy " + quote(tree) + " " + quote(copy) + " " + words);
	}
	std::string bin, runs, home, realClient;
};

}  // namespace

SUITE(KeptWhileUnchanged)
{
	// Unchanged, the second build starts no client and leaves the copy as it
	// is, in a plain build and with FALLBACK; the record is beside the copy,
	// and nothing is written into the working copy.
	TEST_FIXTURE(Kept, ASecondBuildStartsNoClient)
	{
		const std::string other = checkout("other");
		settle();
		const std::string before = listingWithTimes(wc);
		const struct {
			std::string tree, words;
		} cases[] = {{wc, ""}, {other, "FALLBACK 1.0"}, {wc + "/sub", ""}};
		int n = 0;
		for (const auto& c : cases) {
			const std::string copy = path("copy-" + std::to_string(++n) + ".cpp"), label = c.tree + " " + c.words;
			const size_t first = ran();
			const Outcome asked = step(c.tree, copy, c.words);
			CHECK_EQUAL_FOR(label, 0, asked.status);
			CHECK_EQUAL_FOR(label, "", asked.err);
			CHECK_EQUAL_FOR(label, first + 1, ran());
			CHECK_EQUAL_FOR(label, stampText(clientRevision(c.tree)), readFile(copy));
			CHECK_EQUAL_FOR(label, true, exists(copy + ".record"));
			const std::string copyBefore = run("stat -c '%i %y %z' " + quote(copy)).out;
			for (int again = 0; again < 3; ++again) {
				const Outcome kept = step(c.tree, copy, c.words);
				CHECK_EQUAL_FOR(label, 0, kept.status);
				CHECK_EQUAL_FOR(label, "", kept.out + kept.err);
			}
			CHECK_EQUAL_FOR(label, first + 1, ran());
			CHECK_EQUAL_FOR(label, copyBefore, run("stat -c '%i %y %z' " + quote(copy)).out);
		}
		CHECK_EQUAL(before, listingWithTimes(wc));
	}

	// A release build asks on every build, and so does NO-KEEP; none of them
	// records, and a record left from a build that kept is removed.
	TEST_FIXTURE(Kept, ReleaseBuildsAndNoKeepAskEveryTime)
	{
		// At one revision, as CLEAN needs.
		REQUIRE CHECK_EQUAL("", run("cd " + quote(wc) + " && svn update -q").err);
		settle();
		const std::string copy = path("copy.cpp");
		for (const char* words : {"REQUIRED", "CLEAN", "NO-KEEP", "FALLBACK 1.0 NO-KEEP", "NO-KEEP REQUIRED"}) {
			REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
			REQUIRE CHECK_EQUAL(true, exists(copy + ".record"));
			const size_t first = ran();
			for (int build = 1; build <= 3; ++build) {
				const Outcome asked = step(wc, copy, words);
				CHECK_EQUAL_FOR(words, 0, asked.status);
				CHECK_EQUAL_FOR(words, "", asked.err);
				CHECK_EQUAL_FOR(words, first + build, ran());
				CHECK_EQUAL_FOR(words, false, exists(copy + ".record"));
			}
			CHECK_EQUAL_FOR(words, stampText(clientRevision(wc)), readFile(copy));
		}
	}

	// A record that is not the step's, cut short, of another version, or
	// anything but a file of its own is a miss, never an error: the client
	// is asked, and the record made again, never through a link.
	TEST_FIXTURE(Kept, ARecordThatIsNotTheStepsIsAMiss)
	{
		settle();
		const std::string copy = path("copy.cpp"), record = copy + ".record", elsewhere = path("elsewhere");
		REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
		const std::string good = readFile(record);
		REQUIRE CHECK_CONTAINS(good, "\nprogram 5:" WCSTAMP_VERSION "\n");
		std::string older = good, earlierMeaning = good;
		older.replace(older.find("program 5:"), 15, "program 5:0.3.9");
		// The record's own version, which moves within one release of the
		// program when what a record means changes.
		const std::string head = good.substr(0, good.find('\n'));
		REQUIRE CHECK_EQUAL("wcstamp-refresh record " + std::to_string(recordVersion), head);
		earlierMeaning.replace(0, head.size(), "wcstamp-refresh record " + std::to_string(recordVersion - 1));
		const struct {
			std::string label, make;
		} cases[] = {
			{"not the step's", "echo 'Revision: 7' >\"$F\""},
			{"empty", ": >\"$F\""},
			{"cut short", "head -c " + std::to_string(good.size() - 1) + " " + quote(record) + " >\"$F.cut\" && mv \"$F.cut\" \"$F\""},
			{"longer", "echo more >>\"$F\""},
			{"of another version", "printf %s " + quote(older) + " >\"$F\""},
			{"of an earlier meaning", "printf %s " + quote(earlierMeaning) + " >\"$F\""},
			{"a link to the record", "cp \"$F\" " + quote(elsewhere) + " && ln -sf " + quote(elsewhere) + " \"$F\""},
			{"a directory", "rm \"$F\" && mkdir \"$F\""},
			{"a pipe", "rm \"$F\" && mkfifo \"$F\""},
		};
		for (const auto& c : cases) {
			run("rm -rf " + quote(record) + " " + quote(elsewhere));
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, step(wc, copy).status);
			REQUIRE CHECK_EQUAL_FOR(c.label, good, readFile(record));
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("F=" + quote(record) + "; " + c.make).status);
			const size_t first = ran();
			const Outcome missed = step(wc, copy, "", "", bounded());
			CHECK_EQUAL_FOR(c.label, 0, missed.status);
			CHECK_EQUAL_FOR(c.label, "", missed.err);
			CHECK_EQUAL_FOR(c.label, first + 1, ran());
			CHECK_EQUAL_FOR(c.label, stampText(clientRevision(wc)), readFile(copy));
			if (exists(elsewhere))
				CHECK_EQUAL_FOR(c.label, good, readFile(elsewhere));
		}
		// Made again once a file can take its name, and kept.
		run("rm -rf " + quote(record));
		REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
		const size_t first = ran();
		CHECK_EQUAL(0, step(wc, copy).status);
		CHECK_EQUAL(first, ran());
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(copy));
	}

	// An answer that cannot be trusted is never recorded: the client asks
	// on every build when it says something on its standard error, and when
	// it gives no revision number (a directory added and not committed).
	TEST_FIXTURE(Kept, AnAnswerThatCannotBeTrustedIsNeverRecorded)
	{
		svn("mkdir -q added");
		const std::string talking = path("talking");
		run("mkdir -m 777 " + quote(talking));
		writeScript(talking + "/svn", counting("echo 'svn: warning: W123456: a word of its own' >&2\n"));
		settle();
		const struct {
			std::string label, tree, environment, err;
		} cases[] = {
			{"something said", wc, environment("PATH=" + quote(talking) + ":\"$PATH\""),
			 "svn: warning: W123456: a word of its own\n"},
			{"no revision number", wc + "/added", "",
			 "wcstamp: " + wc + "/added is built with no revision: the svn client gave none\n"},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string copy = path("copy-" + std::to_string(++n) + ".cpp");
			const size_t first = ran();
			for (int build = 1; build <= 3; ++build) {
				const Outcome asked = step(c.tree, copy, "", c.environment);
				CHECK_EQUAL_FOR(c.label, 0, asked.status);
				CHECK_EQUAL_FOR(c.label, c.err, asked.err);
				CHECK_EQUAL_FOR(c.label, first + build, ran());
				CHECK_EQUAL_FOR(c.label, false, exists(copy + ".record"));
			}
		}
	}

	// A copy that no longer holds the recorded bytes is written again.
	TEST_FIXTURE(Kept, ACopyChangedSinceIsWrittenAgain)
	{
		settle();
		const std::string copy = path("copy.cpp");
		const struct {
			std::string label, make;
		} cases[] = {
			{"other bytes", "printf 'edited' >\"$C\""},
			{"removed", "rm \"$C\""},
			{"a link to the same bytes", "cp \"$C\" \"$C.same\" && ln -sf \"$C.same\" \"$C\""},
			{"the same bytes and more", "printf '// more' >>\"$C\""},
		};
		for (const auto& c : cases) {
			REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
			REQUIRE CHECK_EQUAL(true, exists(copy + ".record"));
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("C=" + quote(copy) + "; " + c.make).status);
			const size_t first = ran();
			CHECK_EQUAL_FOR(c.label, 0, step(wc, copy).status);
			CHECK_EQUAL_FOR(c.label, first + 1, ran());
			CHECK_EQUAL_FOR(c.label, stampText(clientRevision(wc)), readFile(copy));
			CHECK_EQUAL_FOR(c.label, "regular file\n", run("stat -c %F " + quote(copy)).out);
		}
	}

	// A build from a terminal and the next from an IDE whose PATH differs by
	// an entry that finds no other client share the record; one whose PATH
	// finds another client misses it.
	TEST_FIXTURE(Kept, APathThatFindsTheSameClientKeepsTheRecord)
	{
		const std::string copy = path("copy.cpp"), empty = path("empty"), other = path("other");
		run("mkdir -m 777 " + quote(empty) + " " + quote(other));
		writeScript(other + "/svn", counting("# another client\n"));
		settle();
		REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
		REQUIRE CHECK_EQUAL(1u, ran());
		const struct {
			std::string label, path;
			size_t runs;
		} cases[] = {
			{"an entry more that holds no client", quote(empty) + ":" + quote(bin) + ":\"$PATH\"", 1},
			{"an entry more after the client", quote(bin) + ":" + quote(empty) + ":\"$PATH\"", 1},
			{"the client's entry twice", quote(bin) + ":" + quote(bin) + ":\"$PATH\"", 1},
			{"another client first", quote(other) + ":" + quote(bin) + ":\"$PATH\"", 2},
		};
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.label, 0, step(wc, copy, "", environment("PATH=" + c.path)).status);
			CHECK_EQUAL_FOR(c.label, c.runs, ran());
		}
	}

	// A client reached through a link on PATH (as /usr/local/bin/svn often
	// is) is recorded by the file it leads to: that file replaced behind the
	// link, the link as it was, is a miss.
	TEST_FIXTURE(Kept, AClientReplacedBehindItsLinkIsAMiss)
	{
		const std::string linked = path("linked"), real = path("real"), copy = path("copy.cpp");
		run("mkdir -m 777 " + quote(linked) + " " + quote(real) + " && ln -s " + quote(real + "/svn") + " " +
		    quote(linked + "/svn"));
		writeScript(real + "/svn", counting());
		settle();
		const std::string environment = this->environment("PATH=" + quote(linked) + ":\"$PATH\"");
		REQUIRE CHECK_EQUAL(0, step(wc, copy, "", environment).status);
		REQUIRE CHECK_EQUAL(0, step(wc, copy, "", environment).status);
		REQUIRE CHECK_EQUAL(1u, ran());
		const std::string link = run("stat -c '%i %y %z' " + quote(linked + "/svn")).out;
		writeScript(real + "/svn.new", counting("# another client\n"));
		run("mv " + quote(real + "/svn.new") + " " + quote(real + "/svn"));
		REQUIRE CHECK_EQUAL(link, run("stat -c '%i %y %z' " + quote(linked + "/svn")).out);
		CHECK_EQUAL(0, step(wc, copy, "", environment).status);
		CHECK_EQUAL(2u, ran());
	}

	// A revision of seven digits, as a repository of millions of commits
	// has (the client here is a stand-in that says so), is kept as a short
	// one is: the copy is read whole, however long a stamp is.
	TEST_FIXTURE(Kept, ALongRevisionIsKeptToo)
	{
		const std::string large = path("large"), copy = path("copy.cpp");
		run("mkdir -m 777 " + quote(large));
		writeScript(large + "/svn", "echo ran >>" + quote(runs) + "\necho 'Revision: 1234567'\n");
		settle();
		const std::string environment = this->environment("PATH=" + quote(large) + ":\"$PATH\"");
		REQUIRE CHECK_EQUAL(0, step(wc, copy, "", environment).status);
		CHECK_EQUAL(stampText("1234567"), readFile(copy));
		CHECK_EQUAL(0, step(wc, copy, "", environment).status);
		CHECK_EQUAL(1u, ran());
	}

	// WCSTAMP_VERBOSE says, in a line, that the stamp was kept, or why the
	// client ran and why nothing was recorded; without it the step says
	// nothing more than before.
	TEST_FIXTURE(Kept, VerboseSaysWhy)
	{
		settle();
		const std::string copy = path("copy.cpp"), verbose = environment("WCSTAMP_VERBOSE=1");
		const std::string named = "wcstamp: " + wc;
		CHECK_EQUAL(named + " asks the client: no record of its last answer\n" + named +
		            " records what the client's answer depends on, for the next build\n",
		            step(wc, copy, "", verbose).err);
		CHECK_EQUAL(named + " keeps its stamp: its working copy's database is unchanged since the client last "
		            "answered\n", step(wc, copy, "", verbose).err);
		CHECK_EQUAL(named + " asks the client on every build: its stamp is REQUIRED\n",
		            step(wc, copy, "REQUIRED", verbose).err);
		CHECK_EQUAL(named + " asks the client on every build: NO-KEEP is set\n", step(wc, copy, "NO-KEEP", verbose).err);
		REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
		CHECK_EQUAL("", step(wc, copy, "", environment("WCSTAMP_VERBOSE=")).err);
		REQUIRE CHECK_EQUAL(0, step(wc, copy).status);
		writeFile(copy + ".record", "not a record\n");
		commitElsewhere();
		CHECK_EQUAL(named + " asks the client: what its stamp depends on is not what was recorded\n" + named +
		            " records nothing for the next build: its working copy's database changed less than 2 s ago\n",
		            step(wc, copy, "", verbose).err);
		// The record that missed is gone, though nothing took its place.
		CHECK_EQUAL(false, exists(copy + ".record"));
		CHECK_EQUAL("", step(wc, copy).err);
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(copy));
	}

	// In a build directory that others can write (mode 1777), a copy and a
	// record that another user put there are not kept, though the record
	// matches and that user's own build would keep them: the client is asked,
	// and the copy replaced.  Only root can act as another user.
	TEST_FIXTURE(Kept, AnotherUsersCopyAndRecordAreNeverKept)
	{
		const Reachable other =
			geteuid() != 0 ? Reachable{"", "only root can act as another user"} : withinReach(WCSTAMP_REFRESH, *this);
		if (!other.refused.empty()) {
			skipped("a copy and a record of another user's", other.refused);
			return;
		}
		const std::string shared = path("shared"), copy = shared + "/copy.cpp", record = copy + ".record";
		run("mkdir -m 1777 " + quote(shared));
		settle();
		REQUIRE CHECK_EQUAL(0, step(wc, copy, "", "", unprivileged(), other.program).status);
		// The other user's record, made to match a copy of its own choosing.
		const std::string made = readFile(record), planted = stampText("7");
		const size_t field = made.rfind("\ncopy ") + 1;
		writeFile(path("planted.cpp"), planted);
		writeFile(path("planted.record"),
		          made.substr(0, field) + "copy " + std::to_string(planted.size()) + ":" + planted + "\n");
		REQUIRE CHECK_EQUAL(0, run(unprivileged() + "sh -c " + quote("cat " + quote(path("planted.cpp")) + " >" +
		                                                              quote(copy) + " && cat " +
		                                                              quote(path("planted.record")) + " >" +
		                                                              quote(record))).status);
		const size_t first = ran();
		REQUIRE CHECK_EQUAL(0, step(wc, copy, "", "", unprivileged(), other.program).status);
		REQUIRE CHECK_EQUAL(first, ran());
		const Outcome owner = step(wc, copy, "", environment("WCSTAMP_VERBOSE=1"));
		CHECK_EQUAL(0, owner.status);
		CHECK_CONTAINS(owner.err, "asks the client: its copy or its record is another user's\n");
		CHECK_EQUAL(first + 1, ran());
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(copy));
	}
}

SUITE(ChangesMissTheRecord)
{
	// Each change that can move what the client answers, made after a build
	// that recorded and one that kept: the next build asks the client and
	// stamps its answer.  Each row has a working copy of its own ($W, the
	// stamped tree in it $T) and another at revision 1 ($O), all made before
	// the one wait; $B is the directory of the counting client, $R the
	// repository.
	TEST_FIXTURE(Kept, EachChangeIsStampedRight)
	{
		const bool sqlite = run("python3 -c 'import sqlite3'").status == 0;
		const std::string another = path("another-bin");
		run("mkdir -m 777 " + quote(another));
		writeScript(another + "/svn", counting());
		const std::string at = "M=$(stat -c %y \"$W/.svn/wc.db\") J=$(stat -c %y \"$W/.svn/wc.db-journal\") && ";
		const std::string back = " && touch -m -d \"$M\" \"$W/.svn/wc.db\" && touch -m -d \"$J\" \"$W/.svn/wc.db-journal\"";
		const struct {
			std::string label, tree, make, after;  // after: the environment's words that change
			bool asAnotherUser;
		} cases[] = {
			{"an update to another revision", "", "svn update -q -r1 \"$W\"", "", false},
			{"an update and back", "", "svn update -q -r1 \"$W\" && svn update -q \"$W\"", "", false},
			{"a property committed on the root", "",
			 "cd \"$W\" && svn propset -q p v . && svn commit -q -m p && svn update -q", "", false},
			{"a switch", "", "svn switch -q --ignore-ancestry -r1 \"file://$R/sub\" \"$W\"", "", false},
			{"a relocation", "", "ln -s \"$R\" \"$W.repo\" && svn relocate \"file://$W.repo\" \"$W\"", "", false},
			{"another working copy copied into place", "", "rm -rf \"$W\" && cp -a \"$O\" \"$W\"", "", false},
			{"another working copy moved into place", "", "rm -rf \"$W\" && mv \"$O\" \"$W\"", "", false},
			{"another client first on PATH", "", "", "PATH=" + quote(another) + ":" + quote(bin) + ":\"$PATH\"", false},
			{"the client replaced in place", "", "cp \"$B/svn\" \"$W.svn\" && echo '# replaced' >>\"$W.svn\" && cat \"$W.svn\" >\"$B/svn\"",
			 "", false},
			{"LANG changed", "", "", "LANG=C.utf8", false},
			{"LC_ALL set", "", "", "LC_ALL=C.UTF-8", false},
			{"a checkout nested at the stamped directory", "sub",
			 "svn checkout -q -r1 \"file://$R/sub\" \"$W.nested\" && mv \"$W.nested/.svn\" \"$W/sub/.svn\"", "", false},
			{"WAL mode", "",
			 "python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute(\"pragma journal_mode=wal\").fetchall()' "
			 "\"$W/.svn/wc.db\"",
			 "", false},
			{"an update, the modification times put back", "", at + "svn update -q -r1 \"$W\"" + back, "", false},
			{"an update of a read-only .svn of another user's", "",
			 "chmod -R u+w \"$W\" && svn update -q -r1 \"$W\" && chmod -R a-w \"$W\"", "", true},
		};
		// The row of another user's: root gives its working copy away, and
		// that user must reach the step and the working copies.
		const Reachable asUser =
			geteuid() != 0 ? Reachable{"", "only root can build as another user"} : withinReach(WCSTAMP_REFRESH, *this);
		std::vector<std::string> copies, others;
		for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
			copies.push_back(checkout("wc-" + std::to_string(n)));
			others.push_back(checkout("other-" + std::to_string(n), "1"));
			if (cases[n].asAnotherUser)
				run("chmod -R a-w " + quote(copies.back()));
		}
		settle();
		for (size_t n = 0; n < sizeof cases / sizeof *cases; ++n) {
			const auto& c = cases[n];
			if (c.label == "WAL mode" && !sqlite) {
				skipped(c.label, "python3 has no sqlite3 module here");
				continue;
			}
			if (c.asAnotherUser && !asUser.refused.empty()) {
				skipped(c.label, asUser.refused);
				continue;
			}
			const std::string w = copies[n], tree = c.tree.empty() ? w : w + "/" + c.tree;
			const std::string build = path("build-" + std::to_string(n)), copy = build + "/copy.cpp";
			run("mkdir -m 777 " + quote(build));
			const std::string as = c.asAnotherUser ? unprivileged() : "";
			const std::string program = c.asAnotherUser ? asUser.program : WCSTAMP_REFRESH;
			const size_t first = ran();
			const Outcome recorded = step(tree, copy, "", "", as, program);
			CHECK_EQUAL_FOR(c.label, 0, recorded.status);
			CHECK_EQUAL_FOR(c.label, "", recorded.err);
			const Outcome kept = step(tree, copy, "", "", as, program);
			CHECK_EQUAL_FOR(c.label, 0, kept.status);
			CHECK_EQUAL_FOR(c.label, first + 1, ran());
			CHECK_EQUAL_FOR(c.label, stampText(clientRevision(tree)), readFile(copy));

			const Outcome changed = run("W=" + quote(w) + " O=" + quote(others[n]) + " B=" + quote(bin) + " R=" +
			                            quote(repository) + "; " + (c.make.empty() ? ":" : c.make));
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, changed.status);
			if (changed.status != 0)
				CHECK_EQUAL(c.label, changed.err);
			const Outcome asked = step(tree, copy, "", environment(c.after), as, program);
			CHECK_EQUAL_FOR(c.label, 0, asked.status);
			CHECK_EQUAL_FOR(c.label, first + 2, ran());
			CHECK_EQUAL_FOR(c.label, stampText(clientRevision(tree)), readFile(copy));
		}
	}

	// A .svn without a database in the stamped directory is passed over, but
	// not by the client when it holds an older client's entries file: the
	// client then refuses the tree, though the database above is unchanged.
	// While a .svn is passed over, the client is asked and nothing recorded.
	TEST_FIXTURE(Kept, ADotSvnPassedOverAsksTheClient)
	{
		settle();
		const std::string tree = wc + "/sub", copy = path("copy.cpp");
		const size_t first = ran();
		REQUIRE CHECK_EQUAL(0, step(tree, copy).status);
		REQUIRE CHECK_EQUAL(0, step(tree, copy).status);
		REQUIRE CHECK_EQUAL(first + 1, ran());
		REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(tree + "/.svn") + " && echo 12 >" + quote(tree + "/.svn/entries")).status);
		for (int build = 1; build <= 2; ++build) {
			const Outcome asked = step(tree, copy);
			CHECK_EQUAL(0, asked.status);
			CHECK_EQUAL(first + 1 + build, ran());
			CHECK(asked.err.find("E155016") != std::string::npos);
			CHECK_EQUAL(stampText(""), readFile(copy));
			CHECK_EQUAL(false, exists(copy + ".record"));
		}
	}
}

namespace {

// The lines of a script that mount what the words say at mount, and what
// the script then says on its output, and nothing else, where the mount is
// refused (no loop device in a container or a user namespace, a file system
// that a user namespace may not mount).
const std::string mountRefused = "the mount is refused\n";
std::string mounting(const std::string& words, const std::string& mount)
{
	return "mkdir " + quote(mount) + " || exit 1\nmount " + words + " " + quote(mount) + " || { printf %s " +
	       quote(mountRefused) + "; exit 1; }\n";
}

}  // namespace

SUITE(CoarseTimes)
{
	// On an ext4 made with 1-second time stamps (which still says ext4), a
	// working copy updated back and forth within a second, with the client's
	// own wait after an update off: every build stamps the revision the
	// client gives.  Nothing is recorded there, even once the times are
	// older than the margin: an update within the recorded second (or one
	// after the clock was set back, whatever the margin) can leave them as
	// they were.  The image is made and mounted where only the test sees it.
	TEST_FIXTURE(Kept, UpdatesWithinTheMarginAreStampedRight)
	{
		const std::string what = "a working copy on an ext4 with 1-second times";
		if (!privateMountsRefused().empty()) {
			skipped(what, privateMountsRefused());
			return;
		}
		const std::string image = path("ext4.img"), mount = path("mnt"), copy = path("copy.cpp");
		const std::string step = environment() + quote(WCSTAMP_REFRESH) + " --working-copy \"$M/wc\" " + quote(copy);
		const std::string revision = "sed -n 's/.*wxT(\"\\(.*\\)\").*/\\1/p' " + quote(copy);
		const std::string script =
			"truncate -s 32M " + quote(image) + " && " + quote(MKFS_EXT4) + " -q -F -I 128 " + quote(image) +
			" >/dev/null || exit 1\n" +
			mounting("-o loop " + quote(image), mount) +
			"M=" + quote(mount) + "\n"
			"trap 'umount \"$M\"' EXIT\n"
			"set -e\n"
			"stat -f -c %T \"$M\"\n"
			"svn checkout -q " + quote("file://" + repository) + " \"$M/wc\"\n"
			"for round in 1 2 3 4 5 6 7 8 9 10; do\n"
			"  svn update -q -r1 \"$M/wc\" && " + step + " && " + revision + "\n"
			"  svn update -q -r2 \"$M/wc\" && " + step + " && " + revision + "\n"
			"done\n"
			"sleep 2.2\n" +
			environment("WCSTAMP_VERBOSE=1") + quote(WCSTAMP_REFRESH) + " --working-copy \"$M/wc\" " + quote(copy) +
			" 2>&1 | sed 's/^[^:]*: [^ ]* //'\n"
			"before=$(wc -l <" + quote(runs) + ")\n" +
			step + "\n"
			"echo asked again: $(( $(wc -l <" + quote(runs) + ") - before )) run\n";
		const Outcome made = run(bounded() + privateMounts() + "sh -c " + quote(script));
		if (made.out == mountRefused) {
			skipped(what, made.err.empty() ? "it cannot be mounted here" : lastLineOf(made.err));
			return;
		}
		std::string expected = "ext2/ext3\n";
		for (int round = 0; round < 10; ++round)
			expected += "1\n2\n";
		CHECK_EQUAL(0, made.status);
		CHECK_EQUAL(expected + "asks the client: no record of its last answer\nrecords nothing for the next build: its "
		            "working copy's database has times of whole seconds, as a file system of coarse times keeps them\n"
		            "asked again: 1 run\n", made.out);
		CHECK_EQUAL("", made.err);
	}

	// On a file system that is not on the list (ramfs here, which no
	// working copy is kept on), nothing is recorded: every build asks the
	// client, and says why where asked to.
	TEST_FIXTURE(Kept, AFileSystemNotOnTheListRecordsNothing)
	{
		const std::string what = "a working copy on ramfs";
		if (!privateMountsRefused().empty()) {
			skipped(what, privateMountsRefused());
			return;
		}
		const std::string mount = path("mnt"), copy = path("copy.cpp");
		const std::string tail = quote(WCSTAMP_REFRESH) + " --working-copy \"$M/wc\" " + quote(copy);
		const std::string step = environment() + tail, verbose = environment("WCSTAMP_VERBOSE=1") + tail;
		const std::string script =
			mounting("-t ramfs wcstamp-ramfs", mount) +
			"M=" + quote(mount) + "\n"
			"trap 'umount \"$M\"' EXIT\n"
			"set -e\n"
			"svn checkout -q " + quote("file://" + repository) + " \"$M/wc\"\n"
			"sleep 2.2\n"
			"before=$(wc -l <" + quote(runs) + ")\n" +
			step + "\n" + step + "\n" +
			verbose + "\n"
			"echo asked $(( $(wc -l <" + quote(runs) + ") - before )) times\n";
		const Outcome made = run(bounded() + privateMounts() + "sh -c " + quote(script));
		if (made.out == mountRefused) {
			skipped(what, made.err.empty() ? "it cannot be mounted here" : lastLineOf(made.err));
			return;
		}
		CHECK_EQUAL(0, made.status);
		CHECK_EQUAL("asked 3 times\n", made.out);
		CHECK_EQUAL("wcstamp: " + mount + "/wc asks the client: no record of its last answer\nwcstamp: " + mount +
		            "/wc records nothing for the next build: the file system of its working copy's database (ramfs) "
		            "is not one whose change times can be trusted\n",
		            made.err);
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(copy));
	}
}

SUITE(WhatTheClientIsAndSays)
{
	// With bash as /bin/sh (Fedora's, Arch's), a function named svn that
	// the environment exports is the client that runs: a change to it is a
	// change the record sees.  bash is made /bin/sh where only the test
	// sees it.
	TEST_FIXTURE(Kept, AnExportedShellFunctionIsInTheRecord)
	{
		const std::string copy = path("copy.cpp");
		const auto function = [](const std::string& revision) {
			return quote("BASH_FUNC_svn%%=() {  echo 'Revision: " + revision + "'\n}");
		};
		const std::string step = environment() + " env %s " + quote(WCSTAMP_REFRESH) + " --working-copy " + quote(wc) +
		                         " " + quote(copy);
		std::string script = "mount --bind /bin/bash /bin/sh || exit 77\nset -e\n";
		for (const char* revision : {"9", "9", "10"}) {
			std::string line = step;
			line.replace(line.find("%s"), 2, function(revision));
			script += line + " && sed -n 's/.*wxT(\"\\(.*\\)\").*/\\1/p' " + quote(copy) + "\n";
		}
		settle();
		const Outcome built = run(bounded() + privateMounts() + "sh -c " + quote(script));
		if (built.status == 77) {
			skipped("an exported function named svn, with bash as /bin/sh", lastLineOf(built.err));
			return;
		}
		CHECK_EQUAL(0, built.status);
		CHECK_EQUAL("9\n9\n10\n", built.out);
		CHECK_EQUAL("", built.err);
		CHECK_EQUAL(0u, ran());
		CHECK_EQUAL(true, exists(copy + ".record"));
	}

	// What the client says is kept beside the copy when the temporary
	// directory is full, and shown: a client that warns is never recorded
	// as one that said nothing.  Where neither has room, the build says so
	// and records nothing.  The full disks are small tmpfs mounts that only
	// the test sees.
	TEST_FIXTURE(Kept, WhatTheClientSaysIsNeverLost)
	{
		const std::string full = path("full"), build = path("build"), copy = build + "/copy.cpp";
		const std::string talking = path("talking");
		run("mkdir -m 777 " + quote(talking) + " " + quote(full) + " " + quote(build));
		writeScript(talking + "/svn", counting("echo 'svn: warning: W123456: a word of its own' >&2\n"));
		const std::string step = environment("TMPDIR=" + quote(full) + " PATH=" + quote(talking) + ":\"$PATH\"") +
		                         quote(WCSTAMP_REFRESH) + " --working-copy " + quote(wc) + " " + quote(copy);
		const std::string fill = " && { head -c 70000 /dev/zero >\"$1/fill\" 2>/dev/null; :; }";
		const std::string script =
			"mount -t tmpfs -o size=64k wcstamp-full " + quote(full) + " || exit 77\n"
			"set -- " + quote(full) + "\n: ok" + fill + "\n" +
			step + " || exit 1\n" + step + " || exit 1\n"
			"test ! -e " + quote(copy + ".record") + " || echo recorded\n"
			"ls -A " + quote(build) + "\n"
			"mount -t tmpfs -o size=64k wcstamp-full " + quote(build) + " || exit 1\n" +
			step + " >/dev/null 2>&1\n"
			"set -- " + quote(build) + "\n: ok" + fill + "\n" +
			step + "\n";
		settle();
		const Outcome built = run(bounded() + privateMounts() + "sh -c " + quote(script));
		if (built.status == 77) {
			skipped("what the client says on a full temporary directory", privateMountsRefused());
			return;
		}
		const std::string warning = "svn: warning: W123456: a word of its own\n";
		CHECK_EQUAL(0, built.status);
		CHECK_EQUAL("copy.cpp\n", built.out);
		CHECK_EQUAL(warning + warning + "wcstamp: what svn said about " + wc + " may be cut short: neither the "
		            "temporary directory nor the copy's has room to keep it\n", built.err);
		CHECK_EQUAL(4u, ran());
	}
}

SUITE(SeveralStamps)
{
	// One run of the step refreshes every stamp it is given: every record
	// is checked first, the client asked only for the stamps whose record
	// misses, and once for the stamps of one directory, however many; a
	// copy is replaced only when its bytes change, so an update of one
	// working copy moves only its stamps' copies.
	TEST_FIXTURE(Kept, OneRunAsksOnlyForTheStampsThatMiss)
	{
		const std::string other = checkout("other", "1");
		const std::string versions = path("versions");
		writeFile(versions, "");
		chmod(versions.c_str(), 0666);
		const std::string realVersion = lastLineOf(run("command -v svnversion").out);
		writeScript(bin + "/svnversion", "echo ran >>" + quote(versions) + "\nexec " + quote(realVersion) + "\n");
		writeFile(path("v.in"), "#define R @REVISION@\n");
		settle();
		const auto copy = [&](const std::string& name) { return path("build/" + name + ".cpp"); };
		run("mkdir " + quote(path("build")));
		// Two stamps of wc (one filling a template: the whole answer is read
		// for both), one of its subdirectory, one of another working copy,
		// and two CLEAN stamps of that one, which run svnversion once.
		const std::string words =
			"--working-copy " + quote(wc) + " " + quote(copy("a")) + " --working-copy " + quote(wc) + " " +
			quote(copy("b")) + " TEMPLATE " + quote(path("v.in")) + " " + quote(path("build/v.h")) +
			" --working-copy " + quote(wc + "/sub") + " " + quote(copy("c")) + " --working-copy " + quote(other) + " " +
			quote(copy("d")) + " FALLBACK 1.0";
		const std::string release = " --working-copy " + quote(other) + " " + quote(copy("e")) + " CLEAN --working-copy " +
		                            quote(other) + " " + quote(copy("f")) + " CLEAN";
		const auto build = [&](const std::string& more) {
			return run(environment() + quote(WCSTAMP_REFRESH) + " " + words + more);
		};
		const Outcome first = build(release);
		CHECK_EQUAL(0, first.status);
		CHECK_EQUAL("", first.err);
		CHECK_EQUAL(3u, ran());
		CHECK_EQUAL(1u, count(readFile(versions), "\n"));
		const std::string head = clientRevision(wc), old = clientRevision(other);
		CHECK(head != old);
		for (const char* name : {"a", "b"})
			CHECK_EQUAL(stampText(head), readFile(copy(name)));
		CHECK_EQUAL(stampText(clientRevision(wc + "/sub")), readFile(copy("c")));
		for (const char* name : {"d", "e", "f"})
			CHECK_EQUAL(stampText(old), readFile(copy(name)));
		CHECK_EQUAL("#define R " + head + "\n", readFile(path("build/v.h")));

		// Kept: no client, nothing said, nothing written.
		const std::string before = listingWithTimes(path("build"));
		const Outcome kept = build("");
		CHECK_EQUAL(0, kept.status);
		CHECK_EQUAL("", kept.out + kept.err);
		CHECK_EQUAL(3u, ran());
		CHECK_EQUAL(before, listingWithTimes(path("build")));

		// An update of the other working copy: only its stamp asks, and only
		// its copy moves.
		const std::string unmoved = run("stat -c '%n %i %y' " + quote(copy("a")) + " " + quote(copy("b")) + " " +
		                                quote(copy("c")) + " " + quote(path("build/v.h"))).out;
		REQUIRE CHECK_EQUAL(0, svnIn(other, "update -q").status);
		const Outcome updated = build("");
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(4u, ran());
		CHECK_EQUAL(stampText(head), readFile(copy("d")));
		CHECK_EQUAL(unmoved, run("stat -c '%n %i %y' " + quote(copy("a")) + " " + quote(copy("b")) + " " +
		                         quote(copy("c")) + " " + quote(path("build/v.h"))).out);
	}

	// An update that lands while the client answers for one stamp (another
	// terminal's, here the client's own stand-in, which then waits out the
	// record's margin): the answer from before it is no stamp's to record,
	// that of the next stamp of the directory neither, whose record is
	// checked after it landed; the next build stamps the new revision in
	// every copy.
	TEST_FIXTURE(Kept, AnUpdateWhileTheClientAnswersIsKeptForNoStamp)
	{
		const std::string raced = checkout("raced"), once = path("updated");
		writeScript(bin + "/svn", "echo ran >>" + quote(runs) + "\nif mkdir " + quote(once) +
		                              " 2>/dev/null; then\n\t" + quote(realClient) + " \"$@\"; answered=$?\n\t" +
		                              quote(realClient) + " update -q -r1 " + quote(raced) +
		                              " >&2 || exit 1\n\tsleep 2.2\n\texit $answered\nfi\nexec " +
		                              quote(realClient) + " \"$@\"\n");
		settle();
		const std::string head = clientRevision(raced);
		REQUIRE CHECK(head != "1");
		run("mkdir " + quote(path("build")));
		const std::string a = path("build/a.cpp"), b = path("build/b.cpp");
		const auto build = [&] {
			return run(environment() + quote(WCSTAMP_REFRESH) + " --working-copy " + quote(raced) + " " + quote(a) +
			           " --working-copy " + quote(raced) + " " + quote(b));
		};
		const Outcome during = build();
		CHECK_EQUAL(0, during.status);
		CHECK_EQUAL("", during.err);
		CHECK_EQUAL("1", clientRevision(raced));
		for (const std::string& copy : {a, b}) {
			CHECK_EQUAL(stampText(head), readFile(copy));
			CHECK_EQUAL(false, exists(copy + ".record"));
		}
		const Outcome after = build();
		CHECK_EQUAL(0, after.status);
		for (const std::string& copy : {a, b})
			CHECK_EQUAL(stampText("1"), readFile(copy));
	}

	// A stamp that fails fails the build, said once, and the others are
	// refreshed all the same: the build shows every failure in one go.
	TEST_FIXTURE(Kept, AFailingStampLeavesTheOthersRefreshed)
	{
		const std::string exported = path("exported");
		run("mkdir " + quote(exported) + " " + quote(path("build")));
		const Outcome outcome =
			run(environment() + quote(WCSTAMP_REFRESH) + " --working-copy " + quote(exported) + " " +
			    quote(path("build/x.cpp")) + " REQUIRED --working-copy " + quote(wc) + " " + quote(path("build/a.cpp")) +
			    " --working-copy " + quote(path("none")) + " " + quote(path("build/n.cpp")));
		CHECK_EQUAL(1, outcome.status);
		// What is wrong before any client is asked is said first.
		CHECK_EQUAL("wcstamp: cannot enter the working copy " + path("none") + ": No such file or directory\nwcstamp: " +
		            exported + " is no working copy (no .svn in it or above it), and its stamp is REQUIRED\n",
		            outcome.err);
		CHECK_EQUAL(stampText(clientRevision(wc)), readFile(path("build/a.cpp")));
		CHECK_EQUAL(false, exists(path("build/x.cpp")));
		CHECK_EQUAL(false, exists(path("build/n.cpp")));
	}
}
