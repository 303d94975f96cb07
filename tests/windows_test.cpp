// wcstamp.exe, the Windows build, run under Wine as a Windows user runs it.
// Wine cannot reach the Linux client through a Windows pipe, so a stand-in
// "svn.bat" on the Windows PATH prints what a real client printed.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>

#include <string>

#include "sandbox.h"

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

	// Runs wcstamp.exe with arguments (already quoted) from start, under
	// nothing but Wine's own settings and the extra NAME=value words.
	Outcome stamp(const std::string& arguments, const std::string& environment = "")
	{
		return run("cd " + quote(start) + " && env -i PATH=/usr/bin:/bin WINEPREFIX=" +
		           quote(WINE_PREFIX) + " WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPATH=" +
		           quote(windowsPath(bin)) + " " + environment + " " + quote(WINE) + " " +
		           quote(WCSTAMP_WINDOWS_TOOL) + " " + arguments);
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
		REQUIRE CHECK(info.find("\nRevision: 2\n") != std::string::npos);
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
		CHECK(outcome.err.find("E155007") != std::string::npos);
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

SUITE(WindowsFailures)
{
	TEST_FIXTURE(WindowsTool, NoArgumentPrintsUsage)
	{
		clientPrints("Revision: 7\r\n");
		const Outcome outcome = stamp("");
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL("usage: wcstamp <directory>\r\n", outcome.out);
		CHECK_EQUAL("", outcome.err);
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
	}

	TEST_FIXTURE(WindowsTool, OutputFileThatIsADirectoryIsReported)
	{
		clientPrints("Revision: 7\r\n");
		mkdir((wc + "/svninfo.cpp").c_str(), 0755);
		const Outcome outcome = stamp(quote(windowsPath(wc)));
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_EQUAL("failed to create output file: Permission denied\r\n", outcome.err);
	}

	TEST_FIXTURE(WindowsTool, DirectoryThatCannotBeEnteredIsReportedAndNothingRuns)
	{
		clientPrints("Revision: 7\r\n");
		const Outcome outcome = stamp(quote(windowsPath(path("missing"))));
		CHECK_EQUAL(255, outcome.status);
		CHECK_EQUAL("", outcome.out);
		CHECK_EQUAL("failed to enter directory: No such file or directory\r\n", outcome.err);
		CHECK(!exists(start + "/svninfo.cpp"));
		CHECK(!exists(svnLog));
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
}
