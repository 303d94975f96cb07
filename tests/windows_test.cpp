// wcstamp.exe, the Windows build, run under Wine as a Windows user runs it.
// Wine cannot reach the Linux client through a Windows pipe, so a stand-in
// "svn.bat" on the Windows PATH prints what a real client printed.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "messages.h"
#include "sandbox.h"
#include "wine.h"

namespace {

// The Windows name of a path on the Linux file system (Wine's drive Z:).
std::string windowsPath(const std::string& path)
{
	std::string windows = "Z:" + path;
	for (char& c : windows)
		if (c == '/')
			c = '\\';
	return windows;
}

// The file a Windows text-mode stream writes for these lines.
std::string crlf(const std::string& text)
{
	std::string converted;
	for (char c : text) {
		if (c == '\n')
			converted += '\r';
		converted += c;
	}
	return converted;
}

// wc is the directory to stamp, start the one the tool is started in, bin the
// client's directory (the whole Windows PATH beyond Wine's own).
struct WindowsTool : Scratch {
	WindowsTool() : wc(path("wc")), start(path("start")), bin(path("bin")), svnLog(bin + "/svn.log")
	{
		for (const std::string& d : {wc, start, bin})
			mkdir(d.c_str(), 0755);
	}

	// A stand-in client that logs that it ran, then runs the batch lines.
	void client(const std::string& lines)
	{
		writeFile(bin + "/svn.bat", crlf("@echo off\necho ran>>\"%~dp0svn.log\"\n" + lines));
	}

	// The stand-in prints this output, as it stands, byte for byte.
	void clientPrints(const std::string& output)
	{
		writeFile(bin + "/output.txt", output);
		client("type \"%~dp0output.txt\"\n");
	}

	// Runs program (by default wcstamp.exe) with arguments (already quoted)
	// from start, under nothing but Wine's own settings and the extra
	// NAME=value words.  Wine reads the Unix command line in the locale's
	// character set: UTF-8, so that any name reaches the program.
	Outcome stamp(const std::string& arguments, const std::string& environment = "",
	              const std::string& program = WCSTAMP_WINDOWS_TOOL)
	{
		return run("cd " + quote(start) + " && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 WINEPATH=" +
		           quote(windowsPath(bin)) + " " + environment + " " + underWine(program, arguments));
	}

	std::string wc, start, bin, svnLog;
};

}  // namespace

SUITE(WindowsStamp)
{
	// What a real client says about a real working copy, with the line ends a
	// Windows client writes.
	TEST_FIXTURE(WindowsTool, RecordedClientOutputGivesACrLfStamp)
	{
		const WorkingCopy real;
		const std::string info = svnIn(real.wc, "info").out;
		REQUIRE CHECK_CONTAINS(info, "\nRevision: 2\n");
		clientPrints(crlf(info));

		const Outcome outcome = stamp(quote(windowsPath(wc)));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out + outcome.err);
		CHECK_EQUAL("#include <wx/string.h>\r\nconst wxChar* SvnRevision = wxT(\"2\");\r\n", stampIn(wc));
	}

	TEST_FIXTURE(WindowsTool, ClientOutputWithoutMarkerGivesAnEmptyLiteral)
	{
		client("echo svn: E155007: '%CD%' is not a working copy 1>&2\nexit /b 1\n");
		const Outcome outcome = stamp(quote(windowsPath(wc)));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_CONTAINS(outcome.err, "E155007");
		CHECK_EQUAL("#include <wx/string.h>\r\nconst wxChar* SvnRevision = wxT(\"\");\r\n", stampIn(wc));
	}

	TEST_FIXTURE(WindowsTool, MissingClientGivesAnEmptyLiteral)
	{
		const Outcome outcome = stamp(quote(windowsPath(wc)));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_EQUAL(crlf(stampFor("")), stampIn(wc));
	}

	TEST_FIXTURE(WindowsTool, ExistingStampIsReplaced)
	{
		clientPrints("Revision: 9\r\n");
		writeFile(wc + "/svninfo.cpp", std::string(4096, 'x'));
		CHECK_EQUAL(0, stamp(quote(windowsPath(wc))).status);
		CHECK_EQUAL(crlf(stampFor("9")), stampIn(wc));
	}
}

SUITE(WindowsDirectoryNames)
{
	// Names outside any one ANSI code page, as a user's Desktop or a synced
	// folder may have them.
	const char* const names[] = {"日本語 wc", "Кириллица", "Ελληνικά"};

	TEST_FIXTURE(WindowsTool, AnyNameThatWindowsCanHoldIsStamped)
	{
		clientPrints("Revision: 5\r\n");
		for (const char* name : names) {
			const std::string directory = path(name);
			mkdir(directory.c_str(), 0755);
			const Outcome outcome = stamp(quote(windowsPath(directory)));
			CHECK_EQUAL(0, outcome.status);
			CHECK_EQUAL("", outcome.out + outcome.err);
			CHECK_EQUAL_FOR(name, crlf(stampFor("5")), stampIn(directory));
		}
	}

	TEST_FIXTURE(WindowsTool, ADirectoryThatCannotBeEnteredIsReportedAndNothingRuns)
	{
		clientPrints("Revision: 5\r\n");
		writeFile(path("plain"), "not a directory\n");
		const struct {
			std::string argument, error;
		} cases[] = {
			{windowsPath(path("missing")), "No such file or directory"},
			{windowsPath(path(names[0])), "No such file or directory"},
			{windowsPath(path(names[1])), "No such file or directory"},
			{windowsPath(path(names[2])), "No such file or directory"},
			{windowsPath(path("missing/sub")), "No such file or directory"},
			{windowsPath(path("plain")), "Invalid argument"},
			{"", "Invalid argument"},
		};
		for (const auto& c : cases) {
			const Outcome outcome = stamp(quote(c.argument));
			CHECK_EQUAL_FOR(c.argument, 255, outcome.status);
			CHECK_EQUAL_FOR(c.argument, "", outcome.out);
			CHECK_EQUAL_FOR(c.argument, std::string(enterFailure) + ": " + c.error + "\r\n", outcome.err);
		}
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
	}

	// A Visual Studio pre-build event: "$(ProjectDir)" ends in a backslash,
	// which escapes the closing quote, and "$(ProjectDir)." does not.
	TEST_FIXTURE(WindowsTool, ATrailingBackslashNeedsADotThroughTheCommandInterpreter)
	{
		clientPrints("Revision: 5\r\n");
		const std::string project = windowsPath(wc) + "\\";
		writeFile(path("prebuild.bat"),
		          crlf("@echo off\n\"" + windowsPath(WCSTAMP_WINDOWS_TOOL) + "\" \"" + project + "\"\n"
		               "echo backslash %ERRORLEVEL%\n\"" + windowsPath(WCSTAMP_WINDOWS_TOOL) + "\" \"" +
		               project + ".\"\necho dot %ERRORLEVEL%\n"));
		const Outcome outcome = stamp("/c " + quote(windowsPath(path("prebuild.bat"))), "", commandInterpreter);
		CHECK_EQUAL("backslash -1\r\ndot 0\r\n", outcome.out);
		CHECK_EQUAL(std::string(enterFailure) + ": Invalid argument\r\n", outcome.err);
		CHECK_EQUAL(crlf(stampFor("5")), stampIn(wc));
	}
}

SUITE(WindowsFailures)
{
	TEST_FIXTURE(WindowsTool, NoArgumentPrintsUsage)
	{
		clientPrints("Revision: 7\r\n");
		const Outcome outcome = stamp("");
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL(std::string(usageMessage) + "\r\n", outcome.out);
		CHECK_EQUAL("", outcome.err);
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
	}

	// _popen starts the command interpreter that COMSPEC names, and looks
	// for one named without its directory (or, COMSPEC unset, "cmd") in the
	// current directory: the working copy, which carries a cmd.exe of its own
	// here.  Without an interpreter the query cannot start, and the earlier
	// stamp is kept.  (Wine gives every process its own SystemRoot, so the
	// rows cannot make one that is not absolute.)
	TEST_FIXTURE(WindowsTool, TheQueryRunsOnlyTheSystemsCommandInterpreter)
	{
		clientPrints("Revision: 7\r\n");
		writeFile(path("planted.cpp"), "#include <cstdio>\n"
		                               "int main()\n"
		                               "{\n"
		                               "\tif (FILE* f = std::fopen(\"planted.log\", \"a\"))\n"
		                               "\t\tstd::fclose(f);\n"
		                               "\tstd::puts(\"Revision: 666\");\n"
		                               "}\n");
		REQUIRE CHECK_EQUAL(0, run(quote(MINGW_CXX) + " -static -o " + quote(wc + "/cmd.exe") + " " +
		                           quote(path("planted.cpp"))).status);
		const std::string failed = std::string(executeFailure) + "\r\nstatus -1\r\n";
		const struct {
			const char* name;
			std::string settings, out, stamp;
		} cases[] = {
			{"COMSPEC unset", "set COMSPEC=\n", "status 0\r\n", crlf(stampFor("7"))},
			{"COMSPEC=cmd.exe", "set COMSPEC=cmd.exe\n", "status 0\r\n", crlf(stampFor("7"))},
			{"COMSPEC=cmd", "set COMSPEC=cmd\n", "status 0\r\n", crlf(stampFor("7"))},
			{"COMSPEC names no interpreter", "set COMSPEC=" + windowsPath(path("nowhere/cmd.exe")) + "\n", failed,
			 "earlier stamp\n"},
		};
		for (const auto& c : cases) {
			writeFile(wc + "/svninfo.cpp", "earlier stamp\n");
			unlink(svnLog.c_str());
			unlink((wc + "/planted.log").c_str());
			writeFile(path("run.bat"), crlf("@echo off\n" + c.settings + "\"" + windowsPath(WCSTAMP_WINDOWS_TOOL) +
			                                "\" \"" + windowsPath(wc) + "\"\necho status %ERRORLEVEL%\n"));
			const Outcome outcome = stamp("/c " + quote(windowsPath(path("run.bat"))), "", commandInterpreter);
			CHECK_EQUAL_FOR(c.name, c.out, outcome.out);
			CHECK_EQUAL_FOR(c.name, c.stamp, stampIn(wc));
			CHECK_EQUAL_FOR(c.name, c.out != failed, exists(svnLog));
			CHECK_EQUAL_FOR(c.name, false, exists(wc + "/planted.log"));
		}
	}

	TEST_FIXTURE(WindowsTool, OutputFileThatIsADirectoryIsReported)
	{
		clientPrints("Revision: 7\r\n");
		mkdir((wc + "/svninfo.cpp").c_str(), 0755);
		const Outcome outcome = stamp(quote(windowsPath(wc)));
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_EQUAL(std::string(createFailure) + ": Permission denied\r\n", outcome.err);
	}
}

SUITE(WindowsEnvironment)
{
	// The Windows environment has no unset: the tool empties LC_ALL, which
	// removes it, and the client must see it gone.
	TEST_FIXTURE(WindowsTool, ClientRunsWithUntranslatedMessages)
	{
		client("if defined LC_ALL (>&2 echo LC_ALL=%LC_ALL%) else (>&2 echo LC_ALL unset)\n"
		       ">&2 echo LC_CTYPE=%LC_CTYPE%\n"
		       ">&2 echo LC_MESSAGES=%LC_MESSAGES%\n"
		       "echo Revision: 3\n");
		const Outcome outcome = stamp(quote(windowsPath(wc)), "LC_ALL=fr_FR.UTF-8 LC_CTYPE=C");
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("LC_ALL unset\r\nLC_CTYPE=fr_FR.UTF-8\r\nLC_MESSAGES=C\r\n", outcome.err);
		CHECK_EQUAL(crlf(stampFor("3")), stampIn(wc));
	}

	// cmd would look in the working copy before PATH, and through PATH's
	// relative entries; Wine's cmd ignores the variable that stops the
	// first, so this shows what the client is given.
	TEST_FIXTURE(WindowsTool, ClientIsSearchedForInAbsoluteEntriesOnly)
	{
		client(">&2 echo NoDefaultCurrentDirectoryInExePath=%NoDefaultCurrentDirectoryInExePath%\n"
		       ">&2 echo PATH=%PATH%\n"
		       "echo Revision: 3\n");
		// A quoted entry is one entry, separators and all, as cmd reads it;
		// one with a quote elsewhere is not kept, whatever cmd makes of it.
		const std::string absolute = windowsPath(bin), quotedWithSeparator = "\"" + windowsPath(dir) + "\\a;b\"";
		const std::string share = "\\\\server\\share";
		const Outcome outcome = stamp(quote(windowsPath(wc)),
		                              "WINEPATH=" + quote(quotedWithSeparator + ";" + absolute + ";" + share + ";" + windowsPath(dir) +
		                                                  "\\odd\";.;\";relative;;.\\sub;C:drive;\\rooted;\"" +
		                                                  absolute + "\""));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(crlf(stampFor("3")), stampIn(wc));
		const std::string prefix = "NoDefaultCurrentDirectoryInExePath=1\r\nPATH=" + quotedWithSeparator + ";" +
		                           absolute + ";" + share + ";\"" + absolute + "\";C:\\windows\\system32;";
		CHECK_EQUAL(prefix, outcome.err.substr(0, prefix.size()));
		for (const char* relative : {"relative", ";;", ".\\sub", "C:drive", "\\rooted", "odd"})
			CHECK_LACKS(outcome.err, relative);
	}
}

namespace {

// The zip made from the Windows build, in a scratch directory, and unzipped
// there as a Windows user unzips it.
struct WindowsZip : WindowsTool {
	WindowsZip()
	    : top(std::string("wcstamp-") + WCSTAMP_VERSION + "-win64"), zip(path(top + ".zip")),
	      unzipped(path("unzipped"))
	{
		const Outcome packed = run(quote(CPACK_COMMAND) + " -G ZIP --config " +
		                           quote(std::string(WCSTAMP_WINDOWS_BUILD_DIR) + "/CPackConfig.cmake") +
		                           " -B " + quote(dir));
		REQUIRE CHECK_EQUAL(0, packed.status);
		REQUIRE CHECK(exists(zip));
		mkdir(unzipped.c_str(), 0755);
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(unzipped) + " && " + quote(CMAKE_COMMAND) + " -E tar xf " +
		                           quote(zip)).status);
	}
	std::string top, zip, unzipped;
};

}  // namespace

// The build step, wcstamp-refresh.exe, asking the client as a Windows
// build runs it.
SUITE(WindowsStep)
{
	// A working copy with a name outside any ANSI code page: REQUIRED takes
	// the client's revision, and nothing is written into the working copy;
	// outside a working copy FALLBACK writes the copy alone and REQUIRED
	// fails; what the client says on its standard error is shown with the
	// step's own message.
	TEST_FIXTURE(WindowsTool, TheStepTakesTheRevisionOrItsSetting)
	{
		clientPrints("Revision: 7\r\n");
		const std::string named = path("Кириллица wc"), plain = path("export"), copy = path("copy.cpp");
		run("mkdir -p " + quote(named + "/.svn") + " " + quote(plain) + " && : >" + quote(named + "/.svn/wc.db"));
		const std::string before = listingWithTimes(named);
		const std::string step = "--working-copy ";
		const Outcome required = stamp(step + quote(windowsPath(named)) + " " + quote(windowsPath(copy)) + " REQUIRED",
		                               "", WCSTAMP_WINDOWS_REFRESH);
		CHECK_EQUAL(0, required.status);
		CHECK_EQUAL("", required.out + required.err);
		CHECK_EQUAL(stampFor("7"), readFile(copy));
		CHECK_EQUAL(before, listingWithTimes(named));

		const Outcome fallback = stamp(step + quote(windowsPath(plain)) + " " + quote(windowsPath(copy)) +
		                               " FALLBACK " + quote("1.0 \"é\""), "", WCSTAMP_WINDOWS_REFRESH);
		CHECK_EQUAL(0, fallback.status);
		CHECK_EQUAL(stampFor("1.0 \\\"\\u00e9\\\""), readFile(copy));
		CHECK_EQUAL("", run("ls -A " + quote(plain)).out);

		const Outcome refused = stamp(step + quote(windowsPath(plain)) + " " + quote(windowsPath(copy)) + " REQUIRED",
		                              "", WCSTAMP_WINDOWS_REFRESH);
		CHECK_EQUAL(1, refused.status);
		CHECK_EQUAL("wcstamp: " + windowsPath(plain) + " is no working copy (no .svn in it or above it), and its "
		            "stamp is REQUIRED\r\n", refused.err);

		client("echo svn: E170013: cannot reach 1>&2\nexit /b 1\n");
		const Outcome failing = stamp(step + quote(windowsPath(named)) + " " + quote(windowsPath(copy)) + " REQUIRED",
		                              "", WCSTAMP_WINDOWS_REFRESH);
		CHECK_EQUAL(1, failing.status);
		CHECK_EQUAL("wcstamp: the svn client gave no revision number for the working copy " + windowsPath(named) +
		            " (the stamp holds \"\"), and its stamp is REQUIRED; the client said: svn: E170013: cannot reach\r\n",
		            failing.err);
		const Outcome plainBuild = stamp(step + quote(windowsPath(named)) + " " + quote(windowsPath(copy)), "",
		                                 WCSTAMP_WINDOWS_REFRESH);
		CHECK_EQUAL(0, plainBuild.status);
		CHECK_EQUAL("svn: E170013: cannot reach\r\nwcstamp: " + windowsPath(named) + " is built with no revision: the svn "
		            "client gave none\r\n", plainBuild.err);
		CHECK_EQUAL(stampFor(""), readFile(copy));
		CHECK_EQUAL("copy.cpp\n", run("ls -A " + quote(dir) + " | grep -v -e '^bin$' -e '^start$' -e '^wc$' -e '^export$' "
		                                  "-e 'wc$'").out);
		CHECK_EQUAL(before, listingWithTimes(named));
	}

	// Two builds of one build tree at once, with a stand-in client that
	// takes a while: each ends with the whole copy, and leaves no file of
	// its own beside it.
	TEST_FIXTURE(WindowsTool, TwoBuildsOfOneBuildTreeAtOnce)
	{
		const std::string source = path("slow-svn.cpp");
		writeFile(source,
		          "#include <windows.h>\n#include <cstdio>\n"
		          "int main() { Sleep(500); printf(\"Revision: 9\\n\"); return 0; }\n");
		REQUIRE CHECK_EQUAL(0, run(quote(MINGW_CXX) + " -static -o " + quote(bin + "/svn.exe") + " " + quote(source)).status);
		run("mkdir -p " + quote(wc + "/.svn") + " " + quote(path("build")) + " && : >" + quote(wc + "/.svn/wc.db"));
		const std::string step = "--working-copy " + quote(windowsPath(wc)) + " " +
		                         quote(windowsPath(path("build/copy.cpp"))) + " REQUIRED";
		run("(cd " + quote(start) + " && env -i PATH=/usr/bin:/bin LANG=C.UTF-8 WINEPATH=" + quote(windowsPath(bin)) +
		    " " + underWine(WCSTAMP_WINDOWS_REFRESH, step) + " >" + quote(path("a.log")) + " 2>&1; echo $? >" +
		    quote(path("a.status")) + ") &");
		const Outcome second = stamp(step, "", WCSTAMP_WINDOWS_REFRESH);
		CHECK(eventually([&] { return exists(path("a.status")); }));
		CHECK_EQUAL("0\n", readFile(path("a.status")) + readFile(path("a.log")));
		CHECK_EQUAL(0, second.status);
		CHECK_EQUAL(stampFor("9"), readFile(path("build/copy.cpp")));
		CHECK_EQUAL("copy.cpp\n", run("ls -A " + quote(path("build"))).out);
	}
}

// Which .svn the step counts, as the system reports it to a Windows program:
// a directory, not a link, its directory's owner's.  Wine shows a link to a
// directory on the Linux side as a reparse point (the junctions and links
// of Windows it cannot make), a file of the user who runs it as that user's
// and any other user's file as the anonymous logon's, the one other owner
// it reports (see docs/design.md for what it cannot show).
SUITE(WindowsWorkingCopySearch)
{
	// Each row makes its layout under "$T" and builds "$T/a/b", whose copy
	// takes the client's revision where a .svn counts; one that does not
	// count is said, asks no client, and gives the empty stamp (REQUIRED:
	// fails, naming it); one passed over is said, the search going on.
	TEST_FIXTURE(WindowsTool, TheNearestSvnThatIsADirectoryOfItsOwnersDecides)
	{
		clientPrints("Revision: 7\r\n");
		const std::string database = " && : >\"$D/wc.db\"";
		const struct {
			std::string label, make;
			bool asRoot, found;
			std::string ignored, why;         // the .svn that decides nothing, relative to "$T"
			std::vector<std::string> passed;  // those passed over, likewise, a tab, why; nearest first
		} cases[] = {
			{"its directory's owner's", "D=\"$T/a/.svn\" && mkdir \"$D\"" + database, false, true, "", "", {}},
			{"a link to a directory", "mkdir \"$T/real\" && : >\"$T/real/wc.db\" && ln -s \"$T/real\" \"$T/a/.svn\"",
			 false, false, "a/.svn", "a link", {}},
			{"a link nearer than a working copy", "D=\"$T/.svn\" && mkdir \"$D\"" + database + " && ln -s \"$T\" \"$T/a/.svn\"",
			 false, false, "a/.svn", "a link", {}},
			{"without a database, a working copy above",
			 "mkdir \"$T/a/b/.svn\" && D=\"$T/.svn\" && mkdir \"$D\"" + database, false, true, "", "",
			 {"a/b/.svn\twithout a working copy's database (wc.db)"}},
			{"a file, a working copy above", ": >\"$T/a/.svn\" && D=\"$T/.svn\" && mkdir \"$D\"" + database, false, true,
			 "", "", {"a/.svn\tno directory"}},
			{"a database that is a directory", "mkdir -p \"$T/a/.svn/wc.db\"", false, false, "a/.svn",
			 "a directory whose wc.db is no regular file", {}},
			{"another user's above", "D=\"$T/.svn\" && mkdir \"$D\"" + database + " && chown -R 65534 \"$D\"", true, false,
			 ".svn", "another user's", {}},
			{"its owner's in a directory of another user's",
			 "D=\"$T/a/.svn\" && mkdir \"$D\"" + database + " && chown 65534 \"$T/a\"", true, false, "a/.svn",
			 "another user's", {}},
			{"another user's in a directory of that user's", "D=\"$T/a/.svn\" && mkdir \"$D\"" + database +
			 " && chown -R 65534 \"$T/a\"", true, true, "", "", {}},
		};
		int n = 0;
		for (const auto& c : cases) {
			if (c.asRoot && geteuid() != 0) {
				skipped(c.label, "only root can give a directory to another user");
				continue;
			}
			const std::string top = path(std::to_string(++n)), built = windowsPath(top + "/a/b");
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("T=" + quote(top) + "; " + c.make).status);
			std::string said;
			for (const std::string& passed : c.passed) {
				const size_t tab = passed.find('\t');
				said += "wcstamp: " + windowsPath(top + "/" + passed.substr(0, tab)) +
				        " is passed over, as the client passes it: it is " + passed.substr(tab + 1) + "\r\n";
			}
			const std::string ignored = windowsPath(top + "/" + c.ignored) + ", which is " + c.why;
			const std::string copy = path(std::to_string(n) + ".cpp");
			for (const std::string mode : {"", " REQUIRED"}) {
				const std::string label = c.label + mode;
				unlink(svnLog.c_str());
				unlink(copy.c_str());
				const Outcome outcome = stamp("--working-copy " + quote(built) + " " + quote(windowsPath(copy)) + mode,
				                              "", WCSTAMP_WINDOWS_REFRESH);
				CHECK_EQUAL_FOR(label, "", outcome.out);
				CHECK_EQUAL_FOR(label, c.found, exists(svnLog));
				if (c.found) {
					CHECK_EQUAL_FOR(label, 0, outcome.status);
					CHECK_EQUAL_FOR(label, said, outcome.err);
					CHECK_EQUAL_FOR(label, stampFor("7"), readFile(copy));
				} else if (mode.empty()) {
					CHECK_EQUAL_FOR(label, 0, outcome.status);
					CHECK_EQUAL_FOR(label, said + "wcstamp: " + built + " is built with no revision: " + ignored +
					                           ", is not its working copy\r\n", outcome.err);
					CHECK_EQUAL_FOR(label, stampFor(""), readFile(copy));
				} else {
					CHECK_EQUAL_FOR(label, 1, outcome.status);
					CHECK_EQUAL_FOR(label, said + "wcstamp: " + built + " is no working copy (no .svn in it or above it but " +
					                           ignored + "), and its stamp is REQUIRED\r\n", outcome.err);
					CHECK_EQUAL_FOR(label, false, exists(copy));
				}
			}
		}
	}
}

SUITE(WindowsMSBuild)
{
	// The command that wcstamp.targets hands to Exec on Windows, as an
	// MSBuild engine reads it from the file.
	std::string execCommand(const Scratch& scratch)
	{
		const std::string project = scratch.path("show.proj");
		writeFile(project, "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
		                   "  <Import Project=\"" WCSTAMP_MSBUILD_TARGETS "\" />\n"
		                   "  <Target Name=\"Show\">\n"
		                   "    <WriteLinesToFile File=\"command.txt\" Lines=\"$(_WcstampCommand)\" Overwrite=\"true\" />\n"
		                   "  </Target>\n</Project>\n");
		const Outcome shown = run("cd " + quote(scratch.dir) + " && HOME=" + quote(scratch.dir) + " timeout 120 " XBUILD
		                          " /nologo /v:quiet /p:OS=Windows_NT /t:Show show.proj");
		if (shown.status != 0)
			return "xbuild failed: " + shown.out + shown.err;
		std::string command = readFile(scratch.path("command.txt"));
		command.erase(command.find_last_not_of("\n") + 1);
		return command;
	}

	// That command, written as Exec writes it (a batch file run by
	// "cmd.exe /Q /C", here in $(IntDir), the step's path in the
	// environment), with the arguments as WriteLinesToFile writes them on
	// Windows (UTF-8, CR LF), for projects and a step under names that cmd
	// would take apart, and "$(ProjectDir)" with its trailing backslash:
	// each is stamped from the real working copy it is in, and a tree that
	// is no working copy fails REQUIRED with the message intact.  Wine's cmd
	// expands a "%" that a variable's value brings, as Windows' does not, so
	// the step's own folder holds none here.
	TEST_FIXTURE(WindowsTool, TheTargetsCommandTakesAnyPathThroughCmd)
	{
		const std::string command = execCommand(*this);
		REQUIRE CHECK_EQUAL("\"%WCSTAMP_STEP%\" --argument-lines wcstamp-arguments.txt 2>wcstamp-said.txt", command);
		const std::string temp = path("temp");
		mkdir(temp.c_str(), 0755);
		writeFile(temp + "/exec.cmd", command + "\r\n");

		const char* const names[] = {"my project", "R&D", "100% %PATH% %%", "a^b ^&", "app (x86)", "one;two",
		                             "日本語 Кириллица Ελληνικά", "R&D 100% (x86); a^b é"};
		const std::string checkout = path("checkout"), exported = path("exported"), tools = path("tools ^& (é);");
		run("svnadmin create " + quote(path("repository")) + " && svn checkout -q file://" + quote(path("repository")) +
		    " " + quote(checkout) + " && mkdir -p " + quote(exported) + " " + quote(tools + "/bin"));
		for (const char* name : names)
			run("mkdir " + quote(checkout + "/" + name) + " " + quote(exported + "/" + name));
		// The names are not ASCII, whatever locale the tests were started with.
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(checkout) + " && export LC_ALL=C.UTF-8 && svn add -q * && "
		                           "svn commit -q -m names && svn update -q").status);
		const std::string step = tools + "/bin/wcstamp-refresh.exe";
		run("cp " + quote(WCSTAMP_WINDOWS_REFRESH) + " " + quote(step));

		for (const char* name : names) {
			for (const std::string& end : {std::string(""), std::string("\\")}) {
				const std::string project = checkout + "/" + name, label = name + end;
				const Outcome info = svnIn(project, "info");
				clientPrints(crlf(info.out));
				const std::string before = listing(project);
				start = project + "/obj/Debug";
				run("mkdir -p " + quote(start));
				writeFile(start + "/wcstamp-arguments.txt",
				          windowsPath(project) + end + "\r\nwcstamp-svninfo.cpp\r\nREQUIRED\r\n");
				const std::string environment = "WCSTAMP_STEP=" + quote(windowsPath(step));
				const std::string cmd = "/Q /C " + quote(windowsPath(temp + "/exec.cmd"));
				const Outcome stamped = stamp(cmd, environment, commandInterpreter);
				CHECK_EQUAL_FOR(label, 0, stamped.status);
				CHECK_EQUAL_FOR(label, "", stamped.out + stamped.err + readFile(project + "/obj/Debug/wcstamp-said.txt"));
				CHECK_EQUAL_FOR(label, stampFor(clientRevision(project)),
				                readFile(project + "/obj/Debug/wcstamp-svninfo.cpp"));
				CHECK_EQUAL_FOR(label, before, listing(project).substr(0, before.size()));
				run("rm -rf " + quote(project + "/obj"));

				const std::string plain = exported + "/" + name;
				start = plain + "/obj/Debug";
				run("mkdir -p " + quote(start));
				writeFile(start + "/wcstamp-arguments.txt",
				          windowsPath(plain) + end + "\r\nwcstamp-svninfo.cpp\r\nREQUIRED\r\n");
				const Outcome refused = stamp(cmd, environment, commandInterpreter);
				CHECK_EQUAL_FOR(label, 1, refused.status);
				CHECK_EQUAL_FOR(label,
				                "wcstamp: " + windowsPath(plain) +
				                    " is no working copy (no .svn in it or above it), and its stamp is REQUIRED\r\n",
				                refused.out + refused.err + readFile(plain + "/obj/Debug/wcstamp-said.txt"));
				run("rm -rf " + quote(plain + "/obj"));
			}
		}
	}
}

SUITE(WindowsExecutable)
{
	// ASLR (with 64-bit addresses) and DEP, which MinGW-w64 turns on.
	TEST(KeepsAddressRandomisationAndDataExecutionPrevention)
	{
		const std::string headers = run(quote(MINGW_OBJDUMP) + " -p " + quote(WCSTAMP_WINDOWS_TOOL)).out;
		for (const char* flag : {"DYNAMIC_BASE", "HIGH_ENTROPY_VA", "NX_COMPAT"})
			CHECK_CONTAINS(headers, std::string("\t") + flag + "\n");
	}
}

SUITE(WindowsZip)
{
	TEST_FIXTURE(WindowsZip, HoldsTheProgramTheCMakePackageAndTheTexts)
	{
		std::istringstream listing(run(quote(CMAKE_COMMAND) + " -E tar tf " + quote(zip)).out);
		std::set<std::string> files;
		for (std::string line; std::getline(listing, line);)
			if (!line.empty() && line.back() != '/')
				files.insert(line);
		const std::set<std::string> expected = {
			top + "/LICENSE.txt",
			top + "/README.txt",
			top + "/bin/wcstamp.exe",
			top + "/bin/wcstamp-refresh.exe",
			top + "/build/native/wcstamp.targets",
			top + "/lib/cmake/wcstamp/wcstampAddStamp.cmake",
			top + "/lib/cmake/wcstamp/wcstampConfig.cmake",
			top + "/lib/cmake/wcstamp/wcstampConfigVersion.cmake",
			top + "/lib/cmake/wcstamp/wcstampRefreshStamp.cmake",
			top + "/lib/cmake/wcstamp/wcstampTargets-release.cmake",
			top + "/lib/cmake/wcstamp/wcstampTargets.cmake",
			top + "/share/wcstamp/wcstamp.mk",
		};
		CHECK_EQUAL(lines(expected), lines(files));
		CHECK_CONTAINS(readFile(unzipped + "/" + top + "/LICENSE.txt"), "MIT License");

		// The README for Windows users, whole, with CR LF line ends (what it
		// says is checked in install_test).
		std::string source = readFile(WCSTAMP_SOURCE_README);
		const std::string version = "@PROJECT_VERSION@";
		for (size_t at; (at = source.find(version)) != std::string::npos;)
			source.replace(at, version.size(), WCSTAMP_VERSION);
		CHECK_EQUAL(crlf(source), readFile(unzipped + "/" + top + "/README.txt"));
	}

	TEST_FIXTURE(WindowsZip, ItsProgramStampsUnderWine)
	{
		clientPrints("Revision: 8\r\n");
		const Outcome outcome = stamp(quote(windowsPath(wc)), "", unzipped + "/" + top + "/bin/wcstamp.exe");
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(crlf(stampFor("8")), stampIn(wc));
	}

	// A MinGW-w64 toolchain confines package search to its own root, which
	// NO_CMAKE_FIND_ROOT_PATH lifts; a native Windows build needs no such word.
	TEST_FIXTURE(WindowsZip, AConsumerFindsItThroughThePrefixPath)
	{
		const std::string consumer = path("consumer");
		mkdir(consumer.c_str(), 0755);
		writeFile(consumer + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(consumer NONE)\n"
		          "find_package(wcstamp REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n"
		          "get_target_property(tool wcstamp::wcstamp LOCATION)\n"
		          "message(STATUS \"tool=${tool}\")\n");
		const Outcome outcome = run(quote(CMAKE_COMMAND) + " -S " + quote(consumer) + " -B " +
		                            quote(consumer + "/build") + " -DCMAKE_TOOLCHAIN_FILE=" + quote(MINGW_TOOLCHAIN) +
		                            " -DCMAKE_PREFIX_PATH=" + quote(unzipped + "/" + top));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.err);
		CHECK_CONTAINS(outcome.out, "tool=" + unzipped + "/" + top + "/bin/wcstamp.exe\n");
	}
}
