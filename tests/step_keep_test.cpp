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

const long long second = 1000000000LL;
const long long now = 1798000000LL * second;

// Facts as a working copy, well settled, gives them.
StampFacts settled()
{
	StampFacts facts;
	facts.told = true;
	facts.settings = "plain";
	facts.directory = "/w/app";
	facts.directoryState = FileState{true, 64, 2, 4096, now - 50 * second, now - 50 * second};
	facts.decided = "/w/.svn";
	facts.database[0] = FileState{true, 64, 3, 122880, now - 10 * second, now - 10 * second};
	facts.database[1] = FileState{false, 0, 0, 0, 0, 0};
	facts.database[2] = FileState{true, 64, 4, 0, now - 10 * second, now - 10 * second};
	facts.client = "/usr/bin/svn";
	facts.clientReal = "/usr/bin/svn";
	facts.clientState = FileState{true, 65, 5, 300000, now - 900 * second, now - 900 * second};
	facts.environment = {{"HOME", "/home/u"}, {"LANG", "C.UTF-8"}, {"PATH", "/usr/bin:/bin"}};
	return facts;
}

std::string lastLineOf(const std::string& text)
{
	const std::string trimmed = text.substr(0, text.find_last_not_of("\n") + 1);
	return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

}  // namespace

SUITE(RecordRules)
{
	// Every part that the client's answer depends on, and the copy's
	// bytes, changes the text that is compared; the stamped directory's
	// times (a build in it moves them) do not.
	TEST(EveryPartOfTheRecordCounts)
	{
		const std::string copy = stampText("12");
		const std::string text = recordText(settled(), copy);
		CHECK_EQUAL(text, recordText(settled(), copy));
		CHECK_CONTAINS(text, std::string("\nversion ") + std::to_string(sizeof WCSTAMP_VERSION - 1) + ":" +
		                         WCSTAMP_VERSION + "\n");
		const struct {
			std::string label;
			std::function<void(StampFacts&)> change;
		} parts[] = {
			{"the settings", [](StampFacts& f) { f.settings = "FALLBACK \"1.0\""; }},
			{"the directory", [](StampFacts& f) { f.directory = "/w/app2"; }},
			{"the directory's device", [](StampFacts& f) { f.directoryState.device = 65; }},
			{"the directory's number", [](StampFacts& f) { f.directoryState.inode = 9; }},
			{"the .svn that decides", [](StampFacts& f) { f.decided = "/w/app/.svn"; }},
			{"wc.db's device", [](StampFacts& f) { f.database[0].device = 65; }},
			{"wc.db's number", [](StampFacts& f) { f.database[0].inode = 30; }},
			{"wc.db's size", [](StampFacts& f) { f.database[0].size += 4096; }},
			{"wc.db's modification time", [](StampFacts& f) { f.database[0].modified += 1; }},
			{"wc.db's change time", [](StampFacts& f) { f.database[0].changed += 1; }},
			{"a wc.db-wal", [](StampFacts& f) { f.database[1] = FileState{true, 64, 6, 0, now, now}; }},
			{"no wc.db-journal", [](StampFacts& f) { f.database[2] = FileState{false, 0, 0, 0, 0, 0}; }},
			{"wc.db-journal's change time", [](StampFacts& f) { f.database[2].changed += second; }},
			{"the client on PATH", [](StampFacts& f) { f.client = "/usr/local/bin/svn"; }},
			{"the client's real path", [](StampFacts& f) { f.clientReal = "/opt/svn/bin/svn"; }},
			{"no client", [](StampFacts& f) { f.client = f.clientReal = ""; f.clientState.present = false; }},
			{"the client's number", [](StampFacts& f) { f.clientState.inode = 50; }},
			{"the client's size", [](StampFacts& f) { f.clientState.size = 1; }},
			{"the client's change time", [](StampFacts& f) { f.clientState.changed += 1; }},
			{"a variable's value", [](StampFacts& f) { f.environment[1].second = "C"; }},
			{"a variable more", [](StampFacts& f) { f.environment.push_back({"LC_ALL", "C"}); }},
			{"a variable less", [](StampFacts& f) { f.environment.pop_back(); }},
			{"a value that reads as two variables",
			 [](StampFacts& f) { f.environment = {{"HOME", "/home/u\nvariable 4:LANG 7:C.UTF-8"}}; }},
		};
		for (const auto& part : parts) {
			StampFacts changed = settled();
			part.change(changed);
			CHECK_EQUAL_FOR(part.label, true, text != recordText(changed, copy));
		}
		StampFacts built = settled();
		built.directoryState.modified += second;
		built.directoryState.changed += second;
		CHECK_EQUAL(text, recordText(built, copy));
		CHECK(text != recordText(settled(), stampText("13")));
		CHECK(text != recordText(settled(), ""));
	}

	// The variables that can change what the client prints or where it
	// looks, in any case (Windows takes names so), sorted; nothing else.
	TEST(OnlyTheVariablesThatMoveTheClientsAnswer)
	{
		const Variables environment = {
			{"TERM", "xterm"},           {"PATH", "/usr/bin"},    {"LC_CTYPE", "C.UTF-8"}, {"WCSTAMP_VERBOSE", "1"},
			{"LANGUAGE", "fr"},          {"MAKEFLAGS", "-j4"},    {"LD_PRELOAD", "/l.so"}, {"HOME", "/h"},
			{"LCX", "1"},                {"Path", "C:\\bin"},     {"SystemRoot", "C:\\W"}, {"LC_MESSAGES", "C"},
			{"SVN_EDITOR", "vi"},        {"GCONV_PATH", "/g"},    {"LANG", "C"},           {"PATHEXT", ".EXE"},
			{"LD_LIBRARY_PATH", "/lib"}, {"LD_AUDIT", "/a.so"},   {"LOCPATH", "/loc"},     {"APPDATA", "C:\\A"},
			{"COMSPEC", "C:\\cmd.exe"},  {"OLDPWD", "/tmp"},      {"PWD", "/tmp"},
		};
		std::string kept;
		for (const auto& variable : keptVariables(environment))
			kept += variable.first + "=" + variable.second + "\n";
		CHECK_EQUAL("APPDATA=C:\\A\nCOMSPEC=C:\\cmd.exe\nGCONV_PATH=/g\nHOME=/h\nLANG=C\nLANGUAGE=fr\nLC_CTYPE=C.UTF-8\n"
		            "LC_MESSAGES=C\nLD_AUDIT=/a.so\nLD_LIBRARY_PATH=/lib\nLD_PRELOAD=/l.so\nLOCPATH=/loc\n"
		            "PATH=/usr/bin\nPATHEXT=.EXE\nPath=C:\\bin\nSystemRoot=C:\\W\n",
		            kept);
	}

	TEST(OnlyLocalFileSystemsWithRealChangeTimesAreTrusted)
	{
		const struct {
			const char* type;
			bool trusted;
		} cases[] = {
			{"ext2/ext3/ext4", true}, {"xfs", true},    {"btrfs", true},  {"tmpfs", true}, {"f2fs", true},
			{"overlay", true},        {"zfs", true},    {"apfs", true},   {"hfs", true},   {"nfs", false},
			{"cifs", false},          {"smb2", false},  {"smb", false},   {"fuse", false}, {"msdos", false},
			{"exfat", false},         {"9p", false},    {"NTFS", false},  {"ReFS", false}, {"FAT32", false},
			{"ceph", false},          {"0x1234", false}, {"", false},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.type, c.trusted, isTrustedFileSystem(c.type));
	}

	// A record is made only of a run that nothing can have hidden a change
	// from: the same facts before and after, a revision number and nothing
	// said, trusted file systems, and the database's times settled.
	TEST(TrustedOnlyWhenNothingMovedAndTheTimesAreSettled)
	{
		const std::string local = "ext2/ext3/ext4";
		const std::string moved = "its working copy's database, the client or its environment changed while the client ran";
		const std::string recent = "its working copy's database changed less than 2 s ago";
		const struct {
			std::string label;
			std::function<void(StampFacts& before, StampFacts& after, ClientRun& run)> change;
			std::string why;
		} cases[] = {
			{"all settled", [](StampFacts&, StampFacts&, ClientRun&) {}, ""},
			{"exactly 2 s old",
			 [](StampFacts& b, StampFacts& a, ClientRun&) {
				 b.database[0].modified = b.database[0].changed = a.database[0].modified = a.database[0].changed =
					 now - 2 * second;
			 },
			 ""},
			{"not told before", [](StampFacts& b, StampFacts&, ClientRun&) { b.told = false; },
			 "the state of its working copy's database or of its client cannot be told"},
			{"not told after", [](StampFacts&, StampFacts& a, ClientRun&) { a.told = false; },
			 "the state of its working copy's database or of its client cannot be told"},
			{"no revision", [](StampFacts&, StampFacts&, ClientRun& r) { r.answer = Answer{false, ""}; },
			 "the client gave no revision number"},
			{"no revision number", [](StampFacts&, StampFacts&, ClientRun& r) { r.answer = Answer{true, "12M"}; },
			 "the client gave no revision number"},
			{"something said", [](StampFacts&, StampFacts&, ClientRun& r) { r.said = "svn: warning: W1"; },
			 "the client said something on its standard error"},
			{"wc.db changed meanwhile", [](StampFacts&, StampFacts& a, ClientRun&) { a.database[0].changed += 1; }, moved},
			{"a wc.db-wal made meanwhile",
			 [](StampFacts&, StampFacts& a, ClientRun&) { a.database[1] = FileState{true, 64, 7, 0, now - 10 * second, now - 10 * second}; },
			 moved},
			{"the client replaced meanwhile", [](StampFacts&, StampFacts& a, ClientRun&) { a.clientState.inode = 8; }, moved},
			{"the database on NFS", [](StampFacts&, StampFacts&, ClientRun& r) { r.databaseSystem = "nfs"; },
			 "the file system of its working copy's database (nfs) is not one whose change times can be trusted"},
			{"the database's file system unknown", [](StampFacts&, StampFacts&, ClientRun& r) { r.databaseSystem = ""; },
			 "the file system of its working copy's database (unknown) is not one whose change times can be trusted"},
			{"the client on FUSE", [](StampFacts&, StampFacts&, ClientRun& r) { r.clientSystem = "fuse"; },
			 "the file system of the client (fuse) is not one whose change times can be trusted"},
			{"wc.db modified 1.9 s ago",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].modified = a.database[0].modified = now - 19 * second / 10; },
			 recent},
			{"wc.db changed 1 s ago",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].changed = a.database[0].changed = now - second; },
			 recent},
			{"wc.db-journal changed just now",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[2].changed = a.database[2].changed = now; }, recent},
			{"wc.db modified in the future",
			 [](StampFacts& b, StampFacts& a, ClientRun&) { b.database[0].modified = a.database[0].modified = now + second; },
			 "its working copy's database has times in the future"},
		};
		for (const auto& c : cases) {
			StampFacts before = settled(), after = settled();
			ClientRun run{Answer{true, "12"}, "", local, local, now};
			c.change(before, after, run);
			CHECK_EQUAL_FOR(c.label, c.why, untrusted(before, after, run));
		}
	}
}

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
		REQUIRE CHECK_CONTAINS(good, "\nversion 5:" WCSTAMP_VERSION "\n");
		std::string older = good;
		older.replace(older.find("version 5:"), 15, "version 5:0.3.9");
		const struct {
			std::string label, make;
		} cases[] = {
			{"not the step's", "echo 'Revision: 7' >\"$F\""},
			{"empty", ": >\"$F\""},
			{"cut short", "head -c " + std::to_string(good.size() - 1) + " " + quote(record) + " >\"$F.cut\" && mv \"$F.cut\" \"$F\""},
			{"longer", "echo more >>\"$F\""},
			{"of another version", "printf %s " + quote(older) + " >\"$F\""},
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
			{"no revision number", wc + "/added", "", ""},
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
		writeFile(copy + ".record", "not a record\n");
		commitElsewhere();
		CHECK_EQUAL(named + " asks the client: what its stamp depends on is not what was recorded\n" + named +
		            " records nothing for the next build: its working copy's database changed less than 2 s ago\n",
		            step(wc, copy, "", verbose).err);
		CHECK_EQUAL("", step(wc, copy).err);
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
	// client gives, as the margin keeps a record of times that fresh from
	// being trusted; once the times are older than it, the stamp is kept
	// there too.  The image is made and mounted where only the test sees it.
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
			step + "\n"
			"before=$(wc -l <" + quote(runs) + ")\n" +
			step + "\n"
			"echo kept after $(( $(wc -l <" + quote(runs) + ") - before )) runs\n";
		const Outcome made = run(bounded() + privateMounts() + "sh -c " + quote(script));
		if (made.out == mountRefused) {
			skipped(what, made.err.empty() ? "it cannot be mounted here" : lastLineOf(made.err));
			return;
		}
		std::string expected = "ext2/ext3\n";
		for (int round = 0; round < 10; ++round)
			expected += "1\n2\n";
		CHECK_EQUAL(0, made.status);
		CHECK_EQUAL(expected + "kept after 0 runs\n", made.out);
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
