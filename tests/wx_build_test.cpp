// The generated file as its users take it: compiled and linked with wxWidgets
// into the example program, which prints SvnRevision.
#include <UnitTest++/UnitTest++.h>

#include <algorithm>
#include <string>

#include "sandbox.h"
#include "stamp_file.h"

namespace {

// Stamps directory, builds the example program there and returns what it
// prints, run in directory.
std::string buildAndRun(const std::string& directory)
{
	const Outcome stamped = run(quote(WCSTAMP_TOOL) + " " + quote(directory) + " 2>/dev/null");
	CHECK_EQUAL(0, stamped.status);
	REQUIRE CHECK_EQUAL(0, run("cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(directory)).status);
	const std::string wxConfig = quote(WX_CONFIG);
	const Outcome built = run("cd " + quote(directory) + " && " + quote(TEST_CXX) + " $(" + wxConfig +
	                          " --cxxflags base) -o about about.cpp svninfo.cpp $(" + wxConfig +
	                          " --libs base)");
	CHECK_EQUAL("", built.err);
	REQUIRE CHECK_EQUAL(0, built.status);
	const Outcome ran = run("cd " + quote(directory) + " && ./about");
	CHECK_EQUAL(0, ran.status);
	return ran.out;
}

// A C++ compiler as users run it on the stamp: which, and with what.
struct Compiler {
	std::string name, program, flags;
};

// Why compiler cannot build the stamp with its flags here, or empty when it
// can: a program that was not found, or a flag it does not take.
std::string refused(const Compiler& compiler)
{
	if (compiler.program.empty() || contains(compiler.program, "NOTFOUND"))
		return compiler.name + " was not found";
	const Outcome probe = run(quote(compiler.program) + " " + compiler.flags + " -fsyntax-only -x c++ /dev/null");
	return probe.status == 0 ? std::string() : probe.err.substr(0, probe.err.find('\n'));
}

// Builds the example program in directory with compiler from its about.o
// and the stamp of text, compiled with the compiler's flags, and returns what
// the program prints; row names the case in a failure.
std::string buildWith(const Compiler& compiler, const std::string& directory, const std::string& text,
                      const std::string& row)
{
	writeFile(directory + "/svninfo.cpp", stampText(text));
	const std::string cxx = quote(compiler.program), wxConfig = quote(WX_CONFIG);
	const Outcome built = run("cd " + quote(directory) + " && timeout 300 " + cxx + " " + compiler.flags + " $(" +
	                          wxConfig + " --cxxflags base) -c svninfo.cpp && timeout 300 " + cxx + " -o about " +
	                          "about.o svninfo.o $(" + wxConfig + " --libs base)");
	CHECK_EQUAL_FOR(row, "", built.err);
	if (built.status != 0)
		return "(not built)";
	const Outcome ran = run("cd " + quote(directory) + " && timeout 60 ./about");
	CHECK_EQUAL_FOR(row, 0, ran.status);
	return ran.out;
}

}  // namespace

SUITE(WxWidgetsBuild)
{
	TEST_FIXTURE(WorkingCopy, ProgramPrintsTheWorkingCopysRevision)
	{
		CHECK_EQUAL("built from revision " + clientRevision(wc) + "\n", buildAndRun(wc));
	}

	// The marker in a checkout's path is cut out as the revision: a name the
	// repository chose (the last part of a URL checked out, an external) must
	// stay text in the program.
	TEST_FIXTURE(WorkingCopy, ARevisionCutFromAPathStaysText)
	{
		const std::string hostile = "a\");int pwn=system(\"id>PWNED\");const char*y=(\"Revision: 7";
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "mkdir -q -m branch --parents " +
		                                      quote("file://" + repository + "/branches/" + hostile)).status);
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q " + quote("file://" + repository + "/branches/" + hostile)).status);
		svn("update -q");
		svn("propset -q svn:externals " + quote("^/sub 'lib Revision: 1'") + " .");
		svn("commit -q -m external");
		svn("update -q");
		const struct {
			const char* name;
			std::string directory, text, literal;
		} cases[] = {
			{"a checkout named by its URL", path(hostile), dir + "/a\");int pwn=system(\"id>PWNED\");const char*y=(\"Revision",
			 dir + "/a\\\");int pwn=system(\\\"id>PWNED\\\");const char*y=(\\\"Revision"},
			{"an external", wc + "/lib Revision: 1", wc + "/lib Revision", wc + "/lib Revision"},
		};
		for (const auto& c : cases) {
			CHECK_EQUAL_FOR(c.name, "built from revision " + c.text + "\n", buildAndRun(c.directory));
			CHECK_EQUAL_FOR(c.name, stampFor(c.literal), stampIn(c.directory));
			CHECK_EQUAL_FOR(c.name, false, exists(c.directory + "/PWNED"));
		}
	}

	// The stamp is plain ASCII, so that any source character set reads it
	// alike: under a double-byte one (g++ -finput-charset=CP932, MSVC without
	// /utf-8 on Japanese or Chinese Windows) a lead byte written as it is
	// would take the backslash after it, and the quote that followed would
	// close the literal.  wxT makes the literal wide: a universal character
	// name gives the character, which the program prints in UTF-8 as the
	// bytes stamped; an octal escape gives a wide character of the byte's
	// value (U+0080 to U+00FF), which it prints as two bytes.  The strict
	// C++11 rows read trigraphs.
	TEST_FIXTURE(Scratch, AnyTextReadsAlikeInAnySourceCharacterSet)
	{
		const struct {
			const char* name;
			std::string text, printed;
		} cases[] = {
			{"two bytes", "caf\xc3\xa9", "caf\xc3\xa9"},
			{"three bytes before a digit", "\xe2\x82\xac" "5", "\xe2\x82\xac" "5"},
			{"four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
			{"a control character in two bytes", "\xc2\x85", "\xc2\x85"},
			{"a sequence cut by a letter", "\xe2\x82x", "\xc3\xa2\xc2\x82x"},
			{"a lone continuation byte before a digit", "\x80" "7", "\xc2\x80" "7"},
			{"a lead byte before a character", "\xc3\xc3\xa9", "\xc3\x83\xc3\xa9"},
			{"a double-byte lead before a quote", "\x83\");int pwn=1;//", "\xc2\x83\");int pwn=1;//"},
			{"a double-byte lead before a backslash", "\x83\\n", "\xc2\x83\\n"},
			{"trigraphs", "?" "?=?" "?/", "?" "?=?" "?/"},
		};
		for (const auto& c : cases) {
			const std::string stamp = stampText(c.text);
			const bool ascii = std::all_of(stamp.begin(), stamp.end(), [](char b) { return (b & 0x80) == 0; });
			CHECK_EQUAL_FOR(c.name, "plain ASCII", ascii ? "plain ASCII" : stamp);
		}
		const Compiler compilers[] = {
			{"g++", GXX, ""},
			{"g++ reading CP932", GXX, "-finput-charset=CP932"},
			{"g++ -std=c++11", GXX, "-std=c++11"},
			// No clang++ row reads CP932: clang takes UTF-8 alone as its
			// input character set, and refuses -finput-charset=CP932.
			{"clang++", CLANGXX, ""},
			{"clang++ -std=c++11", CLANGXX, "-std=c++11"},
		};
		REQUIRE CHECK_EQUAL(0, run("cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(dir)).status);
		for (const Compiler& compiler : compilers) {
			const std::string why = refused(compiler);
			if (!why.empty()) {
				skipped("the stamp compiled by " + compiler.name, why);
				continue;
			}
			const std::string wxConfig = quote(WX_CONFIG);
			REQUIRE CHECK_EQUAL(0, run("cd " + quote(dir) + " && timeout 300 " + quote(compiler.program) + " $(" +
			                           wxConfig + " --cxxflags base) -c about.cpp").status);
			for (const auto& c : cases) {
				const std::string row = compiler.name + ", " + c.name;
				CHECK_EQUAL_FOR(row, "built from revision " + c.printed + "\n", buildWith(compiler, dir, c.text, row));
			}
		}
	}

	TEST_FIXTURE(Scratch, EmptyRevisionCompilesToo)
	{
		CHECK_EQUAL("built from an unknown revision\n", buildAndRun(dir));
	}
}
