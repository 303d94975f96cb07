// What the client's answers give the copy, or why the build fails:
// "svn info"'s revision under each setting, and svnversion's for CLEAN.
#include <UnitTest++/UnitTest++.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "answer.h"
#include "sandbox.h"
#include "stamp_file.h"

SUITE(RevisionNumbers)
{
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
			const Settings settings{"/wc", "copy.cpp", c.mode, "1.0", true, {}};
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

SUITE(OneQueryOneParser)
{
	// Every field from one output, the revision as the probe takes it from
	// the same bytes: a "Revision: " that continues a long line is not one,
	// for the stamp or for a template.
	TEST(EveryFieldComesFromTheOneOutput)
	{
		const std::string info = "Path: .\nWorking Copy Root Path: /w\nURL: file:///r/trunk\nRelative URL: ^/trunk\n"
		                         "Repository Root: file:///r\nRevision: 1234\nNode Kind: directory\n"
		                         "Last Changed Author: ann\nLast Changed Rev: 1230\n"
		                         "Last Changed Date: 2027-01-03 22:55:27 +0100 (Sun, 03 Jan 2027)\n\n";
		const struct {
			std::string output, revision, lastChanged, date, url, relative;
		} cases[] = {
			{info, "1234", "1230", "2027-01-03T21:55:27Z", "file:///r/trunk", "^/trunk"},
			{"URL: a\r\nURL: b\r\nRevision: 7\r\n", "7", "", "", "a", ""},
			{"Path: " + std::string(300, 'x') + "Revision: 9\nRevision: 8\n", "8", "", "", "", ""},
			{"svn: E155007: not a working copy\n", "", "", "", "", ""},
			{"", "", "", "", "", ""},
			{"Last Changed Date: yesterday\nRevision: 3", "3", "", "", "", ""},
		};
		for (const auto& c : cases) {
			Info read;
			std::string why;
			REQUIRE CHECK(readInfo(c.output, read, why));
			const std::string label = c.output.substr(0, 40);
			CHECK_EQUAL_FOR(label, !c.revision.empty(), read.answer.found);
			CHECK_EQUAL_FOR(label, c.revision, read.answer.revision);
			CHECK_EQUAL_FOR(label, c.lastChanged, read.lastChangedRevision);
			CHECK_EQUAL_FOR(label, c.date, read.lastChangedDate);
			CHECK_EQUAL_FOR(label, c.url, read.url);
			CHECK_EQUAL_FOR(label, c.relative, read.relativeUrl);
		}
	}

	// The client's local time and offset, as UTC; anything else is no date.
	TEST(TheLastChangedDateIsUtc)
	{
		const struct {
			std::string local, utc;
		} cases[] = {
			{"2027-01-03 22:55:27 +0100 (Sun, 03 Jan 2027)", "2027-01-03T21:55:27Z"},
			{"2027-01-03 22:55:27 +0000", "2027-01-03T22:55:27Z"},
			{"2027-01-01 00:30:00 +0100 (Fri, 01 Jan 2027)", "2026-12-31T23:30:00Z"},
			{"2026-12-31 20:00:00 -0530 (Thu, 31 Dec 2026)", "2027-01-01T01:30:00Z"},
			{"2028-02-29 23:59:59 -1200 (Tue, 29 Feb 2028)", "2028-03-01T11:59:59Z"},
			{"2000-03-01 05:00:00 +1400 (Wed, 01 Mar 2000)", "2000-02-29T15:00:00Z"},
			{"1970-01-01 00:00:00 +0000 (Thu, 01 Jan 1970)", "1970-01-01T00:00:00Z"},
			{"2016-12-31 23:59:60 +0000", "2016-12-31T23:59:60Z"},
			{"2027-02-29 10:00:00 +0000", ""},
			{"2027-13-01 10:00:00 +0000", ""},
			{"2027-01-03 22:55:27", ""},
			{"2027-01-03T22:55:27 +0100", ""},
			{"2027-01-03 22:55:27 +01000", ""},
			{"2027-01-03 24:00:00 +0000", ""},
			{"2027-1-3 22:55:27 +0100", ""},
			{"", ""},
		};
		for (const auto& c : cases)
			CHECK_EQUAL_FOR(c.local, c.utc, utcDate(c.local));
	}

	// All of a client's output up to the bound, and no more; the rest read
	// and dropped.
	TEST(TheOutputIsReadWholeOrSaidToBeMore)
	{
		for (const size_t size : {size_t(0), size_t(1), infoLimit - 1, infoLimit, infoLimit + 1, 3 * infoLimit}) {
			std::string text(size, 'x');
			FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
			if (size == 0)
				stream = fopen("/dev/null", "r");
			REQUIRE CHECK(stream != NULL);
			const Output output = readOutput(stream, infoLimit);
			const std::string label = std::to_string(size);
			CHECK_EQUAL_FOR(label, size <= infoLimit, output.whole);
			CHECK_EQUAL_FOR(label, std::min(size, infoLimit), output.text.size());
			CHECK_EQUAL_FOR(label, true, feof(stream) != 0);
			fclose(stream);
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
