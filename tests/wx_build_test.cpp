// The generated file as its users take it: compiled and linked with wxWidgets
// into the example program, which prints SvnRevision.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "sandbox.h"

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

	TEST_FIXTURE(Scratch, EmptyRevisionCompilesToo)
	{
		CHECK_EQUAL("built from an unknown revision\n", buildAndRun(dir));
	}
}
