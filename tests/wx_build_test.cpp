// The generated file as its users take it: compiled and linked with wxWidgets
// into the example program, which prints SvnRevision.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "sandbox.h"

namespace {

// Stamps directory, builds the example program there and returns what it
// prints.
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
	const Outcome ran = run(quote(directory + "/about"));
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

	TEST_FIXTURE(Scratch, EmptyRevisionCompilesToo)
	{
		CHECK_EQUAL("built from an unknown revision\n", buildAndRun(dir));
	}
}
