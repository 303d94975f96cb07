// The generated file as its users take it: compiled and linked with wxWidgets
// into a program that prints SvnRevision.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "sandbox.h"

namespace {

const char* const aboutSource =
	"#include <wx/string.h>\n"
	"#include <cstdio>\n"
	"extern const wxChar* SvnRevision;\n"
	"int main()\n"
	"{\n"
	"\tstd::printf(\"built from revision %s\\n\", (const char*)wxString(SvnRevision).utf8_str());\n"
	"\treturn 0;\n"
	"}\n";

// Stamps directory, builds the program there and returns what it prints.
std::string buildAndRun(const std::string& directory)
{
	const Outcome stamped = run(quote(WCSTAMP_TOOL) + " " + quote(directory) + " 2>/dev/null");
	CHECK_EQUAL(0, stamped.status);
	writeFile(directory + "/about.cpp", aboutSource);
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
		CHECK_EQUAL("built from revision \n", buildAndRun(dir));
	}
}
