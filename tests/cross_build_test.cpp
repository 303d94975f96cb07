// A consumer cross-built for Windows with the MinGW-w64 toolchain, as many
// wxWidgets programs make their Windows releases: the stamp is taken on the
// build machine, and the .exe, run under Wine, prints the revision.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "adoption.h"
#include "sandbox.h"
#include "wine.h"

namespace {

// A working copy holding a consumer, app, that stamps it.  No MinGW-w64 build
// of wxWidgets can be had here, so a stand-in <wx/string.h> gives app the
// two names a stamp uses, as a Unicode wxWidgets defines them.
struct CrossConsumer : WorkingCopy {
	CrossConsumer() : build(path("build"))
	{
		run("mkdir -p " + quote(wc + "/stand-in/wx"));
		writeFile(wc + "/stand-in/wx/string.h",
		          "// Stands in for wxWidgets' header, which has no MinGW-w64 build here.\n"
		          "typedef wchar_t wxChar;\n"
		          "#define wxT(text) L##text\n");
		writeFile(wc + "/main.cpp",
		          "#include <wx/string.h>\n"
		          "#include <cstdio>\n"
		          "extern const wxChar* SvnRevision;\n"
		          "int main() { std::printf(\"%ls\\n\", SvnRevision); return 0; }\n");
		commitNew("stand-in main.cpp", "consumer");
	}

	// The consumer's CMakeLists.txt, with these lines bringing in wcstamp.
	void bringInWcstampWith(const std::string& lines)
	{
		writeFile(wc + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(consumer LANGUAGES CXX)\n" + lines +
		          "add_executable(app main.cpp)\n"
		          "target_include_directories(app PRIVATE stand-in)\n"
		          "target_link_options(app PRIVATE -static)\n"
		          "wcstamp_add_stamp(app)\n");
	}

	Outcome configure(const std::string& options, const std::string& environment = "")
	{
		run("rm -rf " + quote(build));
		return run(environment + cmake("-S " + quote(wc) + " -B " + quote(build) + " -G Ninja -DCMAKE_TOOLCHAIN_FILE=" +
		                 quote(MINGW_TOOLCHAIN) + " " + options));
	}

	// Builds app.exe and returns what it prints under Wine.
	std::string buildAndRun()
	{
		const Outcome built = run(cmake("--build " + quote(build)));
		CHECK_EQUAL("", built.err);
		REQUIRE CHECK_EQUAL(0, built.status);
		const Outcome ran = run("env -i PATH=/usr/bin:/bin " + underWine(build + "/app.exe"));
		CHECK_EQUAL(0, ran.status);
		return ran.out;
	}

	std::string expected() { return clientRevision(wc) + "\r\n"; }

	std::string build;
};

}  // namespace

SUITE(CrossBuildThroughThePackage)
{
	// The toolchain confines package search to the MinGW-w64 root: the
	// build machine's package is found past it, or named outright.
	TEST_FIXTURE(CrossConsumer, FindsTheBuildMachinesPackage)
	{
		const std::string stage = stagedInstall(*this);  // the build machine's package
		const struct {
			const char* findPackage;
			std::string options;
		} cases[] = {
			{"find_package(wcstamp REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n", "-DCMAKE_PREFIX_PATH=" + quote(stage)},
			{"find_package(wcstamp REQUIRED)\n", "-Dwcstamp_DIR=" + quote(stage + "/lib/cmake/wcstamp")},
		};
		for (const auto& c : cases) {
			bringInWcstampWith(c.findPackage);
			const Outcome configured = configure(c.options);
			CHECK_EQUAL("", configured.err);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_EQUAL(expected(), buildAndRun());
		}
	}
}

SUITE(CrossBuildAsASubproject)
{
	const std::string subproject = "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n";

	// With nothing on PATH, the build step, and it alone, is built again for
	// the build machine; an emulator changes nothing.
	TEST_FIXTURE(CrossConsumer, BuildsTheStepForTheBuildMachine)
	{
		const std::string withoutStep = "PATH=" + quote(searchPathWithout("wcstamp-refresh", *this)) + " ";
		REQUIRE CHECK_EQUAL_FOR("wcstamp-refresh on PATH", "",
		                        run(withoutStep + "sh -c 'command -v wcstamp-refresh'").out);
		bringInWcstampWith(subproject);
		const std::string machine = build + "/wcstamp/build-machine";
		for (const std::string emulator : {"", "-DCMAKE_CROSSCOMPILING_EMULATOR=" WINE}) {
			const Outcome configured = configure(emulator, withoutStep);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_CONTAINS(configured.out, "wcstamp: a cross build; stamps are taken by " + machine +
			                                   "/bin/wcstamp-refresh (built for the build machine)\n");
			CHECK_EQUAL(emulator + expected(), emulator + buildAndRun());
			CHECK_EQUAL(emulator + "wcstamp-refresh\n", emulator + run("ls " + quote(machine + "/bin")).out);
		}
	}

	// The step given, beside a wcstamp given (as builds that took the stamps
	// with the tool named it), or on PATH: nothing is built for the build
	// machine.
	TEST_FIXTURE(CrossConsumer, TakesTheStepItIsGivenOrFindsOnPath)
	{
		const std::string bin = path("bin"), onPath = bin + "/wcstamp-refresh";
		run("mkdir " + quote(bin) + " && cp " + quote(WCSTAMP_TOOL) + " " + quote(WCSTAMP_REFRESH) + " " + quote(bin));
		bringInWcstampWith(subproject);
		const struct {
			std::string environment, options, message;
		} cases[] = {
			{"", "-DWCSTAMP_REFRESH_EXECUTABLE=" + quote(WCSTAMP_REFRESH),
			 std::string("stamps are taken by ") + WCSTAMP_REFRESH + " (WCSTAMP_REFRESH_EXECUTABLE)\n"},
			{"", "-DWCSTAMP_EXECUTABLE=" + quote(bin + "/wcstamp"),
			 "stamps are taken by " + onPath + " (beside WCSTAMP_EXECUTABLE)\n"},
			{"PATH=" + quote(bin) + ":\"$PATH\" ", "", "stamps are taken by " + onPath + " (found on PATH)\n"},
		};
		for (const auto& c : cases) {
			const Outcome configured = configure(c.options, c.environment);
			REQUIRE CHECK_EQUAL(0, configured.status);
			CHECK_CONTAINS(configured.out, c.message);
			CHECK_EQUAL(expected(), buildAndRun());
			CHECK(!exists(build + "/wcstamp/build-machine"));
		}
	}

	TEST_FIXTURE(CrossConsumer, AProgramGivenThatIsNotThereFailsToConfigure)
	{
		bringInWcstampWith(subproject);
		for (const std::string given : {"WCSTAMP_REFRESH_EXECUTABLE", "WCSTAMP_EXECUTABLE"}) {
			const Outcome configured = configure("-D" + given + "=" + quote(path("nowhere/wcstamp")));
			CHECK_EQUAL_FOR(given, true, configured.status != 0);
			CHECK_CONTAINS(flattened(configured.err),
			               "wcstamp: " + given + " is " + path("nowhere/wcstamp") + ", which is not a program");
		}
	}
}
