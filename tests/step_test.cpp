// wcstamp-refresh, the build step, on its own: its rules called in process
// (the working-copy test, the text rules, the verdict on what the client
// answered, refreshing the copy), and the program run as the build tools run
// it (its command line, the client it asks, builds at once, and what others
// can leave in its way).
#include <UnitTest++/UnitTest++.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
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
	// The nearest .svn that holds a database decides, as it does for the
	// client; one without is passed over, as the client passes it.  Each row
	// makes its layout under "$T" and asks about "$T/a/b".
	TEST_FIXTURE(Scratch, TheNearestSvnWithADatabaseDecides)
	{
		const std::string database = " && : >\"$D/wc.db\"";
		const struct {
			std::string label, make;
			bool found;
			std::string ignored, why;          // relative to the row's directory
			std::vector<std::string> passed;   // likewise
		} cases[] = {
			{"none", "", false, "", "", {}},
			{"in the directory", "D=\"$T/a/b/.svn\" && mkdir \"$D\"" + database, true, "", "", {}},
			{"in a parent", "D=\"$T/.svn\" && mkdir \"$D\"" + database, true, "", "", {}},
			{"a link to a directory", "mkdir -p \"$T/real\" && : >\"$T/real/wc.db\" && ln -s \"$T/real\" \"$T/a/.svn\"",
			 false, "a/.svn", "a link", {}},
			{"a link nearer than a working copy", "D=\"$T/.svn\" && mkdir \"$D\"" + database + " && ln -s /tmp \"$T/a/.svn\"",
			 false, "a/.svn", "a link", {}},
			{"a database that is a directory", "mkdir -p \"$T/a/.svn/wc.db\"", false, "a/.svn",
			 "a directory whose wc.db is no regular file", {}},
			{"a file", ": >\"$T/a/b/.svn\"", false, "", "", {"a/b/.svn"}},
			{"empty", "mkdir \"$T/a/b/.svn\"", false, "", "", {"a/b/.svn"}},
			{"empty, a working copy above", "mkdir \"$T/a/b/.svn\" \"$T/a/.svn\" && D=\"$T/.svn\" && mkdir \"$D\"" + database,
			 true, "", "", {"a/b/.svn", "a/.svn"}},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string top = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			if (!c.make.empty())
				REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("T=" + quote(top) + "; " + c.make).status);
			const WorkingCopyTest test = findWorkingCopy(top + "/a/b");
			CHECK_EQUAL_FOR(c.label, c.found, test.found);
			CHECK_EQUAL_FOR(c.label, c.ignored.empty() ? "" : top + "/" + c.ignored, test.ignored.path);
			CHECK_EQUAL_FOR(c.label, c.why, test.ignored.why);
			std::string passed, expected;
			for (const auto& met : test.passedOver)
				passed += met.path + "\n";
			for (const auto& name : c.passed)
				expected += top + "/" + name + "\n";
			CHECK_EQUAL_FOR(c.label, expected, passed);
		}
	}

	// Ownership as a working copy has it: the .svn is its directory's
	// owner's, or root's (a checkout made with sudo); a directory that root
	// added to a user's working copy (sudo svn update) is still in it; a .svn
	// of another user's in a directory it does not own decides nothing, even
	// past an empty one of the tree's owner.  Only root can give a directory
	// to another user.
	TEST_FIXTURE(Scratch, ASvnCountsWhenItsDirectorysOwnerOrRootOwnsIt)
	{
		if (geteuid() != 0) {
			skipped("a .svn of another user's", "only root can give a directory to another user");
			return;
		}
		const struct {
			std::string label, make;
			bool found;
			std::string ignored;
		} cases[] = {
			{"another user's above", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T/.svn\"", false,
			 ".svn"},
			{"another user's above an empty one of the owner's",
			 "mkdir \"$T/.svn\" \"$T/a/b/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T/.svn\" \"$T/a\"", false,
			 ".svn"},
			{"a user's, root's directory below", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T\" && "
			                                     "chown 0 \"$T/a\" \"$T/a/b\"", true, ""},
			{"root's in a user's directory", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T\" && "
			                                 "chown -R 0 \"$T/.svn\"", true, ""},
			{"a user's in a directory of another", "mkdir \"$T/a/.svn\" && : >\"$T/a/.svn/wc.db\" && chown -R 65534 "
			                                       "\"$T/a/.svn\"", false, "a/.svn"},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string top = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("T=" + quote(top) + "; " + c.make).status);
			const WorkingCopyTest test = findWorkingCopy(top + "/a/b");
			CHECK_EQUAL_FOR(c.label, c.found, test.found);
			CHECK_EQUAL_FOR(c.label, c.ignored.empty() ? "" : top + "/" + c.ignored, test.ignored.path);
		}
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
			std::string revision;
			bool number;
		} cases[] = {
			{"1", true}, {"1234", true}, {"0", true}, {"", false}, {"12M", false}, {"4:5", false},
			{" 7", false}, {"7\n", false}, {"\"7", false}, {"r7", false},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.revision, c.number, isRevisionNumber(c.revision));
	}

	TEST(SettingsCarryAnyByte)
	{
		std::vector<std::string> arguments;
		CHECK(decodeSettings("2f610a\n0a0d22\n\n", arguments));
		CHECK(arguments == (std::vector<std::string>{"/a\n", "\n\r\"", ""}));
		for (const char* bad : {"2f6", "2f61", "2F61\n", "zz\n", "2f 61\n"})
			CHECK_EQUAL_FOR(bad, false, decodeSettings(bad, arguments));
	}

	// As WriteLinesToFile writes them on either system, with the byte order
	// mark that an explicit UTF-8 gives; blanks and quotes are the text's.
	TEST(ArgumentLinesAreTheLinesAsWritten)
	{
		const struct {
			std::string text;
			std::vector<std::string> arguments;
		} cases[] = {
			{"C:\\a b\\\r\nobj\\copy.cpp\r\n", {"C:\\a b\\", "obj\\copy.cpp"}},
			{"\xef\xbb\xbf/w\xc3\xa9 c\n/c\nFALLBACK\n \"1.2\" \n", {"/w\xc3\xa9 c", "/c", "FALLBACK", " \"1.2\" "}},
			{"/w\n/c\nREQUIRED", {"/w", "/c", "REQUIRED"}},
			{"a\r\r\n\n", {"a\r", ""}},
			{"", {}},
		};
		const auto listed = [](const std::vector<std::string>& list) {
			std::string text;
			for (const std::string& item : list)
				text += "[" + item + "]";
			return text;
		};
		std::vector<std::string> arguments;
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.text, true, decodeArgumentLines(c.text, arguments));
			CHECK_EQUAL_FOR(c.text, listed(c.arguments), listed(arguments));
		}
		for (const std::string& bad : {std::string("a\0b\n", 4), std::string("\xc3\n"), std::string("\xef\xbb\n")})
			CHECK_EQUAL_FOR(bad, false, decodeArgumentLines(bad, arguments));
	}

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

SUITE(Verdict)
{
	// What each setting makes of what the client answered: a plain build
	// takes any answer; FALLBACK and REQUIRED take only a revision number,
	// and say what the client said when it is none.
	TEST(OnlyARevisionNumberSatisfiesFallbackOrRequired)
	{
		const std::string noNumber = "the svn client gave no revision number for the working copy /wc (the stamp holds ";
		const struct {
			Settings::Mode mode;
			bool found;
			const char* revision;
			std::string said, failure;
		} cases[] = {
			{Settings::Plain, true, "12", "", ""},
			{Settings::Plain, false, "", "svn: E155007", ""},
			{Settings::Plain, true, "12M \"x\"", "", ""},
			{Settings::Required, true, "12", "", ""},
			{Settings::Fallback, true, "12", "", ""},
			{Settings::Required, false, "", "", noNumber + "\"\"), and its stamp is REQUIRED; the client said nothing"},
			{Settings::Fallback, false, "", "svn: E155037: locked",
			 noNumber + "\"\"), and its stamp is FALLBACK \"1.0\"; the client said: svn: E155037: locked"},
			{Settings::Required, true, "", "", noNumber + "\"\"), and its stamp is REQUIRED; the client said nothing"},
			{Settings::Required, true, "4\"2", "",
			 noNumber + "\"4\\\"2\"), and its stamp is REQUIRED; the client said nothing"},
		};
		for (const auto& c : cases) {
			const Settings settings{"/wc", "copy.cpp", c.mode, "1.0", true};
			const Verdict verdict = verdictOf(settings, "/wc", Answer{c.found, c.revision}, c.said);
			const std::string label = std::to_string(c.mode) + " " + c.revision;
			CHECK_EQUAL_FOR(label, c.failure, verdict.failure);
			CHECK_EQUAL_FOR(label, c.failure.empty() ? stampText(c.revision) : "", verdict.content);
		}
	}

	// The revision as the probe reads the client's output, first line that
	// starts with the marker.
	TEST(TheAnswerIsTheProbesRevision)
	{
		const struct {
			std::string output;
			Answer answer;
		} cases[] = {
			{"Path: .\nURL: file:///r\nRevision: 42\nNode Kind: directory\n", {true, "42"}},
			{"Path: .\r\nRevision: 7\r\n", {true, "7"}},
			{"svn: E155007: not a working copy\n", {false, ""}},
			{"", {false, ""}},
		};
		for (const auto& c : cases) {
			FILE* query = fmemopen(const_cast<char*>(c.output.data()), c.output.size(), "r");
			REQUIRE CHECK(query != NULL);
			const Answer answer = readAnswer(query);
			fclose(query);
			CHECK_EQUAL_FOR(c.output, c.answer.found, answer.found);
			CHECK_EQUAL_FOR(c.output, c.answer.revision, answer.revision);
		}
	}
}

SUITE(CleanTreeRules)
{
	// svnversion's answer as it prints it: a revision or a range, then M, S
	// and P in that order; any other text is none, whatever its line ends.
	TEST(SvnversionsAnswerIsARangeAndItsLetters)
	{
		const struct {
			std::string answer;
			bool form;
			std::string low, high, letters;  // letters: those set, of "MSP"
		} cases[] = {
			{"14", true, "14", "", ""},
			{"14M", true, "14", "", "M"},
			{"13:14", true, "13", "14", ""},
			{"14S", true, "14", "", "S"},
			{"14P", true, "14", "", "P"},
			{"13:14MSP", true, "13", "14", "MSP"},
			{"14MP", true, "14", "", "MP"},
			{"14\n", true, "14", "", ""},
			{"\r\n 13:14M\r\n", true, "13", "14", "M"},
			{"Unversioned directory", false, "", "", ""},
			{"Unversioned file\n", false, "", "", ""},
			{"Uncommitted local addition, copy or move", false, "", "", ""},
			{"", false, "", "", ""},
			{"\n", false, "", "", ""},
			{"14SM", false, "", "", ""},
			{"14MM", false, "", "", ""},
			{"14X", false, "", "", ""},
			{"13:", false, "", "", ""},
			{":14", false, "", "", ""},
			{"13:14:15", false, "", "", ""},
			{"M", false, "", "", ""},
			{"14 M", false, "", "", ""},
			{"svnversion: E155036: upgrade", false, "", "", ""},
			{"r14", false, "", "", ""},
		};
		for (const auto& c : cases) {
			const TreeVersion version = readTreeVersion(c.answer);
			const std::string letters = std::string(version.modified ? "M" : "") + (version.switched ? "S" : "") +
			                            (version.sparse ? "P" : "");
			CHECK_EQUAL_FOR(c.answer, c.form, version.form);
			if (!c.form)
				continue;
			CHECK_EQUAL_FOR(c.answer, c.low, version.low);
			CHECK_EQUAL_FOR(c.answer, c.high, version.high);
			CHECK_EQUAL_FOR(c.answer, c.letters, letters);
		}
	}

	// What CLEAN makes of svnversion's answer, "svn info" having given 14:
	// the tree at 14 alone builds, sparse or not; each thing wrong is a line
	// of its own, mixed first, then modified, then switched; any other
	// answer names what svnversion said, and no answer what CLEAN needs.
	TEST(OnlyATreeAtTheStampedRevisionAloneAndUnchangedIsClean)
	{
		const std::string tree = "the working copy /wc ", next = "\nwcstamp: ";
		const auto modified = [&](const std::string& says) {
			return tree + "has local modifications (svnversion says " + says +
			       "): commit or revert them, or build without CLEAN";
		};
		const auto switched = [&](const std::string& says) {
			return tree + "has switched subtrees (" + says + "): switch them back, or build without CLEAN";
		};
		const std::string mixed = tree + "is at mixed revisions 13:14: run svn update";
		const struct {
			std::string answer, said, failure;
		} cases[] = {
			{"14\n", "", ""},
			{"14", "svnversion: W: a warning", ""},
			{"14P\r\n", "", ""},
			{"14M\n", "", modified("14M")},
			{"14MP", "", modified("14MP")},
			{"13:14\n", "", mixed},
			{"13:14P", "", mixed},
			{"14S", "", switched("14S")},
			{"13:14MS", "", mixed + next + modified("13:14MS") + next + switched("13:14MS")},
			{"13:14MSP\n", "", mixed + next + modified("13:14MSP") + next + switched("13:14MSP")},
			{"14MS", "", modified("14MS") + next + switched("14MS")},
			{"15", "", tree + "moved from revision 14 to 15 while it was checked (svnversion says 15): build again"},
			{"15M", "", tree + "moved from revision 14 to 15 while it was checked (svnversion says 15M): build again" +
			            next + modified("15M")},
			{"Uncommitted local addition, copy or move\n", "",
			 tree + "is a local addition, copy or move, not committed (svnversion says \"Uncommitted local addition, "
			        "copy or move\"): commit it, or build without CLEAN"},
			{"Unversioned directory\n", "",
			 "svnversion gave no revision for the working copy /wc (it says \"Unversioned directory\"), and its stamp "
			 "is CLEAN"},
			{"garbage 14\n", "svnversion: E000: odd",
			 "svnversion gave no revision for the working copy /wc (it says \"garbage 14\"), and its stamp is CLEAN; "
			 "the client said: svnversion: E000: odd"},
			{"", "sh: 1: svnversion: not found",
			 "CLEAN needs the client's svnversion, which gave no answer for the working copy /wc; the client said: "
			 "sh: 1: svnversion: not found"},
			{"\r\n", "", "CLEAN needs the client's svnversion, which gave no answer for the working copy /wc; the "
			             "client said nothing"},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.answer, c.failure, uncleanTree("/wc", "14", c.answer, c.said));
	}

	// Its one line, line end and all; a longer one up to the bound, the rest
	// left unread.
	TEST(TheAnswerIsOneBoundedLine)
	{
		const struct {
			std::string output, line;
		} cases[] = {
			{"13:14M\nmore\n", "13:14M\n"},
			{"14\r\n", "14\r\n"},
			{"14", "14"},
			{"", ""},
			{std::string(300, '1') + "\n", std::string(256, '1')},
		};
		for (const auto& c : cases) {
			FILE* output = fmemopen(const_cast<char*>(c.output.data()), c.output.size(), "r");
			if (c.output.empty())
				output = fopen("/dev/null", "r");
			REQUIRE CHECK(output != NULL);
			CHECK_EQUAL_FOR(c.output, c.line, readLine(output, 256));
			fclose(output);
		}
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
		const Outcome outcome = step("--working-copy " + quote(dir) + " " + quote(locked + "/copy.cpp") + " FALLBACK 1",
		                             unprivileged());
		CHECK_EQUAL(1, outcome.status);
		CHECK_EQUAL("wcstamp: cannot write a new " + locked + "/copy.cpp: Permission denied\n", outcome.err);
	}
}

SUITE(StepProgram)
{
	TEST_FIXTURE(Scratch, ACommandLineItCannotTakeIsRefused)
	{
		const std::string usage =
			"usage: wcstamp-refresh --working-copy <directory> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | "
			"REQUIRED | CLEAN] [NO-KEEP]\n"
			"       wcstamp-refresh --settings <file>\n"
			"       wcstamp-refresh --argument-lines <file>\n";
		for (const char* arguments :
		     {"", "--working-copy dir", "--working-copy dir copy FALLBACK", "--working-copy dir copy FALLBACK ''",
		      "--working-copy dir copy FALLBACK-FROM", "--working-copy dir copy FALLBACK-FROM A=B",
		      "--working-copy dir copy REQUIRED extra", "--working-copy dir copy PLAIN", "--settings",
		      "--settings file tool extra", "tool dir copy FALLBACK", "--argument-lines",
		      "--argument-lines file extra", "--working-cpy dir copy REQUIRED", "-x dir copy"}) {
			const Outcome refused = step(arguments);
			CHECK_EQUAL_FOR(arguments, 2, refused.status);
			CHECK_EQUAL_FOR(arguments, usage, refused.err);
		}
		for (const char* variable : {"WCSTAMP_UNSET_VARIABLE", "WCSTAMP_EMPTY_VARIABLE"}) {
			const Outcome unset =
				step(std::string("--working-copy dir copy FALLBACK-FROM ") + variable, "WCSTAMP_EMPTY_VARIABLE= ");
			CHECK_EQUAL_FOR(variable, 2, unset.status);
			CHECK_EQUAL_FOR(variable, std::string("wcstamp: FALLBACK-FROM ") + variable +
			                              ": no such variable in the environment, or it is empty\n" + usage,
			                unset.err);
		}
		// A settings file of one argument names no copy; its working copy is
		// a real one, so nothing else would stop the step.
		const struct {
			std::string content, err;
		} files[] = {
			{"not hex\n", "are not the step's"},
			{"2e\n", "are not the step's"},
			{"", "are not the step's"},
		};
		for (const auto& f : files) {
			writeFile(path("settings"), f.content);
			const Outcome unreadable = step("--settings " + quote(path("settings")), "cd " + quote(dir) + " && ");
			CHECK_EQUAL_FOR(f.content, 1, unreadable.status);
			CHECK_EQUAL_FOR(f.content, "wcstamp: the settings " + path("settings") + " " + f.err + "\n", unreadable.err);
		}
		// The same for a file of lines: one line, a NUL, bytes not UTF-8.
		for (const std::string& content : {std::string(".\n"), std::string(".\ncopy\0\n", 9), std::string(".\n\xff\n")}) {
			writeFile(path("settings"), content);
			const Outcome unreadable = step("--argument-lines " + quote(path("settings")), "cd " + quote(dir) + " && ");
			CHECK_EQUAL_FOR(content, 1, unreadable.status);
			CHECK_EQUAL_FOR(content, "wcstamp: the settings " + path("settings") + " are not the step's\n", unreadable.err);
		}
		CHECK_EQUAL("settings\n", run("ls " + quote(dir)).out);
		const Outcome directory = step("--settings " + quote(dir));
		CHECK_EQUAL(1, directory.status);
		CHECK_EQUAL("wcstamp: cannot read the settings " + dir + ": not a file\n", directory.err);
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
	// run among them, stamps the working copy from the client, and writes
	// nothing into it: the svninfo.cpp that wcstamp run by hand left there
	// (0.3.0's step wrote and removed one) stays as it was.
	TEST_FIXTURE(WorkingCopy, EveryFormAsksTheClient)
	{
		writeFile(wc + "/svninfo.cpp", stampFor("1"));
		const std::string hex = run("printf %s " + quote(wc) + " | od -An -tx1 | tr -d ' \\n'").out;
		const std::string copyHex = run("printf %s " + quote(path("copy.cpp")) + " | od -An -tx1 | tr -d ' \\n'").out;
		writeFile(path("settings"), hex + "\n" + copyHex + "\n" + "5245515549524544\n");
		const std::string forms[] = {
			"--working-copy " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
			"--settings " + quote(path("settings")),
			quote(path("no-such-wcstamp")) + " " + quote(wc) + " " + quote(path("copy.cpp")) + " REQUIRED",
			"--settings " + quote(path("settings")) + " " + quote(path("no-such-wcstamp")),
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
		CHECK_EQUAL("svn: E170013: cannot reach\n", plain.err);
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
	// meanwhile.
	TEST_FIXTURE(Scratch, ATreeThatIsNoWorkingCopyIsNeverAsked)
	{
		const std::string bin = path("bin"), log = path("asked");
		run("mkdir " + quote(bin) + " " + quote(path("export")) + " " + quote(path("emptied")) + " " +
		    quote(path("emptied/.svn")));
		writeScript(bin + "/svn", "echo asked >>" + quote(log) + "\necho 'Revision: 7'\n");
		const struct {
			std::string tree, setting, err, stamp;
		} cases[] = {
			{"export", "", "", stampText("")},
			{"export", "FALLBACK 1.0", "", stampText("1.0")},
			{"emptied", "", "wcstamp: " + path("emptied") + "/.svn is passed over, as the client passes it: it is without "
			                "a working copy's database (wc.db)\n", stampText("")},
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
		const std::string odd = path("odd\nRevision: 12345");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository) + " " + quote(odd)).status);
		const Outcome required = step("--working-copy " + quote(odd) + " " + quote(path("copy.cpp")) + " REQUIRED");
		CHECK_EQUAL(1, required.status);
		CHECK_EQUAL("wcstamp: the working copy " + odd + " has a line end in its path, which the client's answer cannot "
		            "carry apart from its revision, and its stamp is REQUIRED; move it\n", required.err);
		CHECK_EQUAL(false, exists(path("copy.cpp")));
		const Outcome plain = step("--working-copy " + quote(odd) + " " + quote(path("copy.cpp")));
		CHECK_EQUAL(0, plain.status);
		CHECK_EQUAL("wcstamp: " + odd + " is built with no revision: it has a line end in its path\n", plain.err);
		CHECK_EQUAL(stampText(""), readFile(path("copy.cpp")));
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
