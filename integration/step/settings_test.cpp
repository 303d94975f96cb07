// The command lines the step takes, each meaning one thing: its own forms,
// the settings files the build tools write, and 0.3.0's, whose first word
// must be a wcstamp program that exists; everything else refused, naming the
// word refused.
#include <UnitTest++/UnitTest++.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sandbox.h"
#include "settings.h"

namespace {

// The words of a command line, split at blanks.
std::vector<std::string> wordsOf(const std::string& line)
{
	std::vector<std::string> words;
	for (size_t at = 0; at < line.size();) {
		// find gives npos when no blank is left, and min turns that into the line's length, so the
		// last word runs to the end. Two blanks in a row give an empty word between them, as
		// "TEMPLATE  v.h" does for its template; a blank at the very end of the line adds no word.
		const size_t end = std::min(line.find(' ', at), line.size());
		words.push_back(line.substr(at, end - at));
		at = end + 1;
	}
	return words;
}

// Settings as one readable line.
std::string shown(const Settings& s)
{
	// Indexed by Settings::Mode, so the names must stay in the order of its enumerators: Plain,
	// Fallback, Required, Clean.
	const char* const modes[] = {"plain", "FALLBACK", "REQUIRED", "CLEAN"};
	std::string templates;
	for (const Template& t : s.templates)
		templates += " | " + t.source + " > " + t.output;
	// The order here is fixed, whatever order the words came in: "NO-KEEP FALLBACK 1.2" is shown
	// as "FALLBACK 1.2 | NO-KEEP". The fallback text appears in its own mode only, and keep only
	// when it is off.
	return s.directory + " | " + s.copy + " | " + modes[s.mode] + (s.mode == Settings::Fallback ? " " + s.fallback : "") +
	       (s.keep ? "" : " | NO-KEEP") + templates;
}

// Every stamp of a command line, in order, as one line.
std::string shown(const std::vector<Settings>& stamps)
{
	// Stamps are parted by " || " and the fields within one by " | ", so a row shows where each
	// stamp ends.
	std::string line;
	for (const Settings& s : stamps)
		line += (line.empty() ? "" : " || ") + shown(s);
	return line;
}

// "$S" in a row is the scratch directory.
std::string placed(std::string text, const std::string& scratch)
{
	// Each search starts again at the front, so scratch must not hold "$S" itself, or the loop
	// would not end.
	for (size_t at; (at = text.find("$S")) != std::string::npos;)
		text.replace(at, 2, scratch);
	return text;
}

}  // namespace

// These tests call readCommandLine in their own process and look at the status, message and stamps
// it returns. Variables they set are therefore the ones FALLBACK-FROM reads.
SUITE(CommandLines)
{
	// Each form the build tools write, old and new, and what it means.  The
	// tool that 0.3.0's forms name is any wcstamp program: the one built
	// here, or another, which is never run.
	TEST_FIXTURE(Scratch, EachFormTakenMeansOneThing)
	{
		// isTool wants both the name, wcstamp or wcstamp.exe, and a program at that path; this
		// script stands for the second name.
		writeScript(path("wcstamp.exe"), "exit 3\n");
		// The value holds a blank and quotes. wordsOf would split it at the blank, so it can only
		// arrive whole through the environment.
		setenv("WCSTAMP_TEST_FALLBACK", "1.0 \"beta\"", 1);
		const std::string tool = WCSTAMP_TOOL;
		// Words are taken by position before they are read as keywords. In "--working-copy /a
		// --working-copy REQUIRED" the second --working-copy is the copy, since takeStamps takes
		// two words unseen; after FALLBACK it is the text, and only the one after that opens a new
		// stamp. Two templates may share a source, as a.in does, because outputClash wants only
		// outputs and copies to be unique.
		const struct {
			std::string line, settings;
		} cases[] = {
			{"--working-copy /w c.cpp", "/w | c.cpp | plain"},
			{"--working-copy /w c.cpp REQUIRED", "/w | c.cpp | REQUIRED"},
			{"--working-copy /w c.cpp CLEAN NO-KEEP", "/w | c.cpp | CLEAN | NO-KEEP"},
			{"--working-copy /w c.cpp NO-KEEP FALLBACK 1.2", "/w | c.cpp | FALLBACK 1.2 | NO-KEEP"},
			{"--working-copy /w c.cpp FALLBACK CLEAN", "/w | c.cpp | FALLBACK CLEAN"},
			{"--working-copy /w c.cpp FALLBACK-FROM WCSTAMP_TEST_FALLBACK", "/w | c.cpp | FALLBACK 1.0 \"beta\""},
			{"--working-copy -w -c.cpp", "-w | -c.cpp | plain"},
			{tool + " /w c.cpp REQUIRED", "/w | c.cpp | REQUIRED"},
			{"$S/wcstamp.exe /w c.cpp", "/w | c.cpp | plain"},
			{tool + " /w c.cpp FALLBACK 1.0 NO-KEEP", "/w | c.cpp | FALLBACK 1.0 | NO-KEEP"},
			{"--working-copy /w c.cpp TEMPLATE v.h.in v.h", "/w | c.cpp | plain | v.h.in > v.h"},
			{"--working-copy /w c.cpp REQUIRED TEMPLATE v.h.in b/v.h TEMPLATE v.rc.in v.rc NO-KEEP",
			 "/w | c.cpp | REQUIRED | NO-KEEP | v.h.in > b/v.h | v.rc.in > v.rc"},
			{"--working-copy /w c.cpp TEMPLATE REQUIRED v.h", "/w | c.cpp | plain | REQUIRED > v.h"},
			{"--working-copy /w c.cpp TEMPLATE a.in a TEMPLATE a.in b", "/w | c.cpp | plain | a.in > a | a.in > b"},
			{tool + " /w c.cpp FALLBACK 1.0 TEMPLATE v.h.in v.h", "/w | c.cpp | FALLBACK 1.0 | v.h.in > v.h"},
			// Each further stamp after a --working-copy of its own, with
			// settings of its own; a word that a setting takes is that
			// setting's, whatever it is.
			{"--working-copy /w c.cpp --working-copy /w d.cpp", "/w | c.cpp | plain || /w | d.cpp | plain"},
			{"--working-copy /a a.cpp REQUIRED NO-KEEP --working-copy /b b.cpp TEMPLATE v.in v.h --working-copy /c c.cpp",
			 "/a | a.cpp | REQUIRED | NO-KEEP || /b | b.cpp | plain | v.in > v.h || /c | c.cpp | plain"},
			{"--working-copy /a a.cpp FALLBACK --working-copy --working-copy /b b.cpp CLEAN",
			 "/a | a.cpp | FALLBACK --working-copy || /b | b.cpp | CLEAN"},
			{"--working-copy /a a.cpp TEMPLATE --working-copy v.h", "/a | a.cpp | plain | --working-copy > v.h"},
			{"--working-copy /a --working-copy REQUIRED", "/a | --working-copy | REQUIRED"},
			{tool + " /a a.cpp FALLBACK 1.0 --working-copy /b b.cpp", "/a | a.cpp | FALLBACK 1.0 || /b | b.cpp | plain"},
		};
		for (const auto& c : cases) {
			// Only the command line is placed: no expected row here names the scratch directory.
			const std::string line = placed(c.line, dir);
			const CommandLine taken = readCommandLine(wordsOf(line));
			CHECK_EQUAL_FOR(line, 0, taken.status);
			CHECK_EQUAL_FOR(line, "", taken.message);
			// All stamps are compared as one text, so a stamp too many, one missing or two in the
			// wrong order fails as well as a wrong setting.
			CHECK_EQUAL_FOR(line, c.settings, shown(taken.stamps));
		}
		// The environment belongs to the whole process and would otherwise still hold the variable
		// in the tests that follow.
		unsetenv("WCSTAMP_TEST_FALLBACK");
	}

	// Anything else is refused with status 2 and the word it refused: the
	// usage follows.  A first word that is no wcstamp program is not taken
	// for 0.3.0's, whatever follows it, and is told how to write it.
	TEST_FIXTURE(Scratch, AnythingElseIsRefusedByItsWord)
	{
		// The right name on a file that is no program: the name alone must not make a first word
		// pass as the tool.
		writeFile(path("wcstamp"), "not a program\n");
		// A directory of the right name must be refused too. mkdir makes its operands in order, so
		// tools is there before tools/wcstamp.
		run("mkdir " + quote(path("tools")) + " " + quote(path("tools/wcstamp")));
		// Set but empty reaches takeMode as a pointer to an empty text, while WCSTAMP_TEST_UNSET
		// gives NULL; both rows expect the same message. WCSTAMP_TEST_UNSET must stay out of the
		// environment the tests run in.
		setenv("WCSTAMP_TEST_EMPTY", "", 1);
		const std::string tool = WCSTAMP_TOOL;
		const std::string none = " is none of FALLBACK, FALLBACK-FROM, REQUIRED, CLEAN, NO-KEEP and TEMPLATE";
		// Ends in a blank because joinedWords puts one before every word, the first included. The
		// rows then repeat their whole command line after it, as the advice to the user does.
		const std::string noTool = " is no wcstamp program, which only 0.3.0's command lines name first; name the "
		                           "working copy with --working-copy: wcstamp-refresh --working-copy ";
		// The word named before this is the later of the two: "REQUIRED CLEAN" is refused at
		// CLEAN, and "FALLBACK 1 REQUIRED" at REQUIRED.
		const std::string exclusive = " follows another of FALLBACK, FALLBACK-FROM, REQUIRED and CLEAN, which exclude "
		                              "each other";
		// Clashes are looked for only once every stamp has been taken, and in the order copy,
		// template, earlier output. Paths are compared in plain form but named as given:
		// "$S/./v.h" loses two characters, becomes "$S/v.h" and clashes, yet the message says
		// "$S/./v.h". The rows with --settings f need no file f, since the number of words and the
		// name of the tool are checked before the file is opened; otherwise they would end with
		// status 1.
		const struct {
			std::string line, message;
		} cases[] = {
			{". build CLEAN", "\".\"" + noTool + ". build CLEAN"},
			{"/w c.cpp REQUIRED", "\"/w\"" + noTool + "/w c.cpp REQUIRED"},
			{"$S/no-such/wcstamp /w c.cpp", "\"$S/no-such/wcstamp\"" + noTool + "$S/no-such/wcstamp /w c.cpp"},
			{"$S/wcstamp /w c.cpp", "\"$S/wcstamp\"" + noTool + "$S/wcstamp /w c.cpp"},
			{"$S/tools/wcstamp /w c.cpp", "\"$S/tools/wcstamp\"" + noTool + "$S/tools/wcstamp /w c.cpp"},
			{WCSTAMP_REFRESH " /w c.cpp", "\"" WCSTAMP_REFRESH "\"" + noTool + WCSTAMP_REFRESH " /w c.cpp"},
			{"-x /w c.cpp", "\"-x\" is no option of the step's"},
			{"--working-cpy /w c.cpp REQUIRED", "\"--working-cpy\" is no option of the step's"},
			{"--working-copy", "--working-copy is not followed by a working copy and a copy"},
			{"--working-copy /w", "--working-copy is not followed by a working copy and a copy"},
			{tool + " /w", tool + " is not followed by a working copy and a copy"},
			{"--working-copy /w c.cpp FALLBACK", "FALLBACK is not followed by a text"},
			{"--working-copy /w c.cpp FALLBACK ", "FALLBACK is not followed by a text"},
			{"--working-copy /w c.cpp FALLBACK-FROM", "FALLBACK-FROM is not followed by the name of a variable"},
			{"--working-copy /w c.cpp FALLBACK-FROM A=B", "FALLBACK-FROM is not followed by the name of a variable"},
			{"--working-copy /w c.cpp FALLBACK-FROM WCSTAMP_TEST_UNSET",
			 "FALLBACK-FROM WCSTAMP_TEST_UNSET: no such variable in the environment, or it is empty"},
			{"--working-copy /w c.cpp FALLBACK-FROM WCSTAMP_TEST_EMPTY",
			 "FALLBACK-FROM WCSTAMP_TEST_EMPTY: no such variable in the environment, or it is empty"},
			{"--working-copy /w c.cpp REQUIRED extra", "\"extra\"" + none},
			{"--working-copy /w c.cpp PLAIN", "\"PLAIN\"" + none},
			{"--working-copy /w c.cpp required", "\"required\"" + none},
			{"--working-copy /w c.cpp REQUIRED CLEAN", "CLEAN" + exclusive},
			{"--working-copy /w c.cpp FALLBACK 1 REQUIRED", "REQUIRED" + exclusive},
			{"--working-copy /w c.cpp NO-KEEP NO-KEEP", "NO-KEEP is given twice"},
			{"--working-copy /w c.cpp TEMPLATE", "TEMPLATE is not followed by a template and an output"},
			{"--working-copy /w c.cpp TEMPLATE v.h.in", "TEMPLATE is not followed by a template and an output"},
			{"--working-copy /w c.cpp TEMPLATE  v.h", "TEMPLATE is not followed by a template and an output"},
			{"--working-copy /w c.cpp TEMPLATE v.h.in ", "TEMPLATE is not followed by a template and an output"},
			{"--working-copy /w c.cpp TEMPLATE a.in v.h TEMPLATE b.in v.h", "the output v.h is given to TEMPLATE twice"},
			{"--working-copy /w c.cpp TEMPLATE a.in $S/v.h TEMPLATE b.in $S/./v.h",
			 "the output $S/./v.h is given to TEMPLATE twice"},
			{"--working-copy /w c.cpp TEMPLATE a.in c.cpp", "the output c.cpp of TEMPLATE is the copy"},
			{"--working-copy /w c.cpp TEMPLATE a.in ./c.cpp", "the output ./c.cpp of TEMPLATE is the copy"},
			{"--working-copy /w c.cpp TEMPLATE v.h v.h", "the output v.h of TEMPLATE is a template too"},
			{"--working-copy /w c.cpp TEMPLATE a.in b TEMPLATE b c", "the output b of TEMPLATE is a template too"},
			{"--working-copy /a a.cpp --working-copy", "--working-copy is not followed by a working copy and a copy"},
			{tool + " /a a.cpp --working-copy /b", "--working-copy is not followed by a working copy and a copy"},
			{"--working-copy /a a.cpp --working-copy /b b.cpp CLEAN REQUIRED", "REQUIRED" + exclusive},
			{"--working-copy /a a.cpp --working-copy /b b.cpp --settings f", "\"--settings\"" + none},
			// The files that two stamps would write.
			{"--working-copy /a a.cpp --working-copy /b a.cpp", "the copy a.cpp is given to two stamps"},
			{"--working-copy /a a.cpp --working-copy /a ./a.cpp", "the copy ./a.cpp is given to two stamps"},
			{"--working-copy /a a.cpp --working-copy /b b.cpp TEMPLATE v.in a.cpp",
			 "the output a.cpp of TEMPLATE is another stamp's copy"},
			{"--working-copy /a a.cpp TEMPLATE v.in b.cpp --working-copy /b b.cpp",
			 "the output b.cpp of TEMPLATE is another stamp's copy"},
			{"--working-copy /a a.cpp TEMPLATE v.in v.h --working-copy /b b.cpp TEMPLATE w.in v.h",
			 "the output v.h is given to TEMPLATE twice"},
			{"--working-copy /a a.cpp TEMPLATE v.in v.h --working-copy /b b.cpp TEMPLATE v.h w.h",
			 "the output v.h of TEMPLATE is a template too"},
			{"--settings", "--settings takes one file (and 0.3.0's wcstamp after it)"},
			{"--settings f " + tool + " extra", "--settings takes one file (and 0.3.0's wcstamp after it)"},
			{"--settings f tool", "\"tool\" after the settings file is no wcstamp program, which only 0.3.0's command "
			                      "lines name there"},
			{"--argument-lines", "--argument-lines takes one file"},
			{"--argument-lines f " + tool, "--argument-lines takes one file"},
		};
		for (const auto& c : cases) {
			const std::string line = placed(c.line, dir);
			const CommandLine refused = readCommandLine(wordsOf(line));
			CHECK_EQUAL_FOR(line, 2, refused.status);
			// The message quotes the refused words back, so its "$S" must be replaced just as in
			// the line.
			CHECK_EQUAL_FOR(line, placed(c.message, dir), refused.message);
		}
		// With no words at all there is none to name, so the message is empty and the status alone
		// tells of the refusal.
		CHECK_EQUAL(2, readCommandLine({}).status);
		CHECK_EQUAL("", readCommandLine({}).message);
		unsetenv("WCSTAMP_TEST_EMPTY");
	}

	// The files the build tools write, read whole: their arguments are the
	// command line's after --working-copy, and 0.3.0's wcstamp after the
	// file is taken only where it is one.
	TEST_FIXTURE(Scratch, SettingsFilesHoldTheArguments)
	{
		// A settings file starts at the working copy, with no --working-copy before it: its
		// arguments go to takeStamps as they are, while a command line first loses its opening
		// word.
		writeFile(path("hex"), "2f77\n632e637070\n5245515549524544\n");
		// The mark and each CR must be gone from the arguments. Left in, the mark would become
		// part of the working copy's name and "FALLBACK\r" would be no known word.
		writeFile(path("lines"), "\xef\xbb\xbf/w\r\nc.cpp\r\nFALLBACK\r\n1.0\r\nNO-KEEP\r\n");
		// TEMPLATE a.in "v 1.h\n" TEMPLATE b.in v.rc
		writeFile(path("templates"), "2f77\n632e637070\n54454d504c415445\n612e696e\n7620312e680a\n54454d504c415445\n"
		                             "622e696e\n762e7263\n");
		// /w c.cpp REQUIRED --working-copy /v d.cpp FALLBACK --working-copy
		writeFile(path("stamps"), "2f77\n632e637070\n5245515549524544\n2d2d776f726b696e672d636f7079\n2f76\n642e637070\n"
		                          "46414c4c4241434b\n2d2d776f726b696e672d636f7079\n");
		// Only the first stamp goes without --working-copy in a file; the next one is opened by
		// it, as on the command line.
		writeFile(path("stamp-lines"), "/w\r\nc.cpp\r\n--working-copy\r\n/v\r\nd.cpp\r\nNO-KEEP\r\n");
		// The second row names the tool after the file. That word is checked by isTool and then
		// dropped, so the stamps are the same as without it.
		const struct {
			std::string line, settings;
		} cases[] = {
			{"--settings $S/hex", "/w | c.cpp | REQUIRED"},
			{"--settings $S/hex " WCSTAMP_TOOL, "/w | c.cpp | REQUIRED"},
			{"--argument-lines $S/lines", "/w | c.cpp | FALLBACK 1.0 | NO-KEEP"},
			{"--settings $S/templates", "/w | c.cpp | plain | a.in > v 1.h\n | b.in > v.rc"},
			{"--settings $S/stamps", "/w | c.cpp | REQUIRED || /v | d.cpp | FALLBACK --working-copy"},
			{"--argument-lines $S/stamp-lines", "/w | c.cpp | plain || /v | d.cpp | plain | NO-KEEP"},
		};
		for (const auto& c : cases) {
			const std::string line = placed(c.line, dir);
			const CommandLine taken = readCommandLine(wordsOf(line));
			CHECK_EQUAL_FOR(line, 0, taken.status);
			CHECK_EQUAL_FOR(line, c.settings, shown(taken.stamps));
		}
		// What is no such file fails the build (status 1), naming it.
		const struct {
			// message is the end of the expected text, after the file's name. A file with one
			// argument or none decodes well but is refused for having fewer than two, the working
			// copy and the copy. The oversized one has settingsLimit + 1 characters, the most that
			// is read, which is enough to tell that it is too large. The content with a NUL gives
			// its length, as a plain literal would stop there.
			std::string option, content, message;
		} bad[] = {
			{"--settings", "not hex\n", "are not the step's"},
			{"--settings", "2e\n", "are not the step's"},
			{"--settings", "", "are not the step's"},
			{"--settings", "2e\n2e\n504c41494e\n", "PLAIN"},
			{"--settings", std::string(settingsLimit + 1, '0'), "are larger than 16777216 bytes"},
			{"--argument-lines", ".\n", "are not the step's"},
			{"--argument-lines", std::string(".\ncopy\0\n", 9), "are not the step's"},
			{"--argument-lines", ".\n\xff\n", "are not the step's"},
		};
		for (const auto& b : bad) {
			writeFile(path("settings"), b.content);
			// The words are given as a list and not through wordsOf, so the path stays one word
			// whatever it holds.
			const CommandLine refused = readCommandLine({b.option, path("settings")});
			// Cut short because one of the contents is 16777217 characters long.
			const std::string label = b.option + " " + b.content.substr(0, 20);
			// PLAIN marks the one row whose file is well formed, with three arguments. It gets
			// past the decoding, and takeMode refuses its third word.
			if (b.message == "PLAIN") {
				// A word that the arguments cannot hold is refused as on the
				// command line.
				CHECK_EQUAL_FOR(label, 2, refused.status);
				CHECK_EQUAL_FOR(label, "\"PLAIN\" is none of FALLBACK, FALLBACK-FROM, REQUIRED, CLEAN, NO-KEEP and TEMPLATE",
				                refused.message);
				continue;
			}
			CHECK_EQUAL_FOR(label, 1, refused.status);
			CHECK_EQUAL_FOR(label, "the settings " + path("settings") + " " + b.message, refused.message);
		}
		// The directory leaves no reason in why, and readCommandLine then says "not a file"
		// itself; for the missing file below, the reason is the system's.
		const CommandLine directory = readCommandLine({"--settings", dir});
		CHECK_EQUAL(1, directory.status);
		CHECK_EQUAL("cannot read the settings " + dir + ": not a file", directory.message);
		const CommandLine missing = readCommandLine({"--argument-lines", path("none")});
		CHECK_EQUAL(1, missing.status);
		CHECK_EQUAL("cannot read the settings " + path("none") + ": No such file or directory", missing.message);
	}
}

// The decoders are called directly here, since readCommandLine gives one message, "are not the
// step's", for every way in which they fail.
SUITE(SettingsFiles)
{
	TEST(SettingsCarryAnyByte)
	{
		std::vector<std::string> arguments;
		// A line end in the text closes an argument, while one written in digits belongs to it.
		// The digits 2 and f make 2 * 16 + 15 = 47, the byte of "/". The empty last line is an
		// argument too, an empty one.
		CHECK(decodeSettings("2f610a\n0a0d22\n\n", arguments));
		CHECK(arguments == (std::vector<std::string>{"/a\n", "\n\r\"", ""}));
		// In turn: a digit without its pair, a last line that is not ended, as in a file cut
		// short, capital digits, letters that are no digits, and a blank between pairs.
		for (const char* bad : {"2f6", "2f61", "2F61\n", "zz\n", "2f 61\n"})
			CHECK_EQUAL_FOR(bad, false, decodeSettings(bad, arguments));
	}

	// As WriteLinesToFile writes them on either system, with the byte order
	// mark that an explicit UTF-8 gives; blanks and quotes are the text's.
	TEST(ArgumentLinesAreTheLinesAsWritten)
	{
		// Exactly one CR goes from the end of a line, so "a\r\r\n" keeps one, and the empty line
		// after it is an empty argument. Unlike the hexadecimal form, a last line without a line
		// end is taken. An empty text decodes to no arguments and succeeds; it is readCommandLine
		// that refuses it.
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
		// The brackets keep apart what joined text would hide: one empty argument is "[]" and none
		// is "", and blanks at either end of an argument show.
		const auto listed = [](const std::vector<std::string>& list) {
			std::string text;
			for (const std::string& item : list)
				text += "[" + item + "]";
			return text;
		};
		// Shared by all rows, which works because decodeArgumentLines clears it before adding
		// anything.
		std::vector<std::string> arguments;
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.text, true, decodeArgumentLines(c.text, arguments));
			CHECK_EQUAL_FOR(c.text, listed(c.arguments), listed(arguments));
		}
		// The first needs its length of 4 to reach past the NUL. The last holds two of the mark's
		// three bytes: that is not taken for a mark, so the bytes are judged as text and are not
		// whole UTF-8.
		for (const std::string& bad : {std::string("a\0b\n", 4), std::string("\xc3\n"), std::string("\xef\xbb\n")})
			CHECK_EQUAL_FOR(bad, false, decodeArgumentLines(bad, arguments));
	}
}
