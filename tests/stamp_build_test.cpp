// wcstamp_add_stamp in the builds its users have: two programs in two
// directories stamping one working copy, with Ninja, Unix Makefiles and Ninja
// Multi-Config, through the installed package and as a subproject; exported
// trees, the stamp's settings, a failing tool, cleaning, and two build trees
// of one working copy building at once.
#include <UnitTest++/UnitTest++.h>

#include <set>
#include <sstream>
#include <string>

#include "adoption.h"
#include "sandbox.h"

namespace {

// text with each run of blanks and line ends made one blank, as CMake's
// messages are read once it has wrapped them.
std::string flattened(const std::string& text)
{
	std::string flat;
	for (char c : text) {
		const bool blank = c == ' ' || c == '\n';
		if (!blank || (!flat.empty() && flat.back() != ' '))
			flat += blank ? ' ' : c;
	}
	return flat;
}

// How a consumer reaches wcstamp.
enum class Route { Package, Subproject };

const char* const programSource =
	"#include <wx/string.h>\n"
	"#include <cstdio>\n"
	"extern const wxChar* SvnRevision;\n"
	"int main()\n"
	"{\n"
	"\tstd::printf(\"%s\\n\", (const char*)wxString(SvnRevision).utf8_str());\n"
	"\treturn 0;\n"
	"}\n";

// A working copy under a path with a blank and a non-ASCII letter, holding a
// consumer whose programs app and cli, each in a directory of its own, stamp
// the working copy's top.  Builds go to scratch directories outside it.
struct Consumer : WorkingCopy {
	Consumer() : WorkingCopy("work copy é"), stage(path("stage"))
	{
		for (const char* program : {"app", "cli"}) {
			run("mkdir " + quote(wc + "/" + program));
			writeFile(wc + "/" + program + "/main.cpp", programSource);
		}
		stampWith("", "");
		writeTop(Route::Package);
		svn("add -q CMakeLists.txt app cli");
		svn("commit -q -m consumer");
		svn("update -q");
	}

	// The programs' CMakeLists.txt, passing these options to wcstamp_add_stamp.
	void stampWith(const std::string& appOptions, const std::string& cliOptions)
	{
		for (const auto& [program, options] : {std::pair{"app", appOptions}, std::pair{"cli", cliOptions}})
			writeFile(wc + "/" + program + "/CMakeLists.txt",
			          "add_executable(" + std::string(program) + " main.cpp)\n"
			          "target_include_directories(" + program + " PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
			          "target_compile_definitions(" + program + " PRIVATE ${wxWidgets_DEFINITIONS})\n"
			          "target_compile_options(" + program + " PRIVATE ${wxWidgets_CXX_FLAGS})\n"
			          "target_link_libraries(" + program + " PRIVATE ${wxWidgets_LIBRARIES})\n"
			          "wcstamp_add_stamp(" + program + " DIRECTORY .. " + options + ")\n");
	}

	void writeTop(Route route)
	{
		const std::string wcstamp = route == Route::Package
			? "find_package(wcstamp REQUIRED)\n"
			: "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n";
		writeFile(wc + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.18)\n"
		          "project(consumer LANGUAGES CXX)\n"
		          "find_package(wxWidgets REQUIRED COMPONENTS base)\n" + wcstamp +
		          "add_subdirectory(app)\n"
		          "add_subdirectory(cli)\n");
	}

	// Configures source (by default the working copy) into build; the
	// package is wcstamp's build tree, installed into stage.
	Outcome configure(const std::string& build, const std::string& generator = "Ninja",
	                  Route route = Route::Package, const std::string& source = "")
	{
		std::string options = "-G " + quote(generator);
		if (route == Route::Package) {
			if (!exists(stage))
				REQUIRE CHECK_EQUAL(0, installWcstamp(stage).status);
			options += " -DCMAKE_PREFIX_PATH=" + quote(stage);
		}
		return run(cmake("-S " + quote(source.empty() ? wc : source) + " -B " + quote(build) + " " + options));
	}

	Outcome build(const std::string& build, const std::string& options = "--parallel 4")
	{
		return run(cmake("--build " + quote(build) + " " + options));
	}

	// What a program of build prints (Ninja Multi-Config puts it under Debug).
	std::string output(const std::string& build, const std::string& program)
	{
		const std::string multi = build + "/" + program + "/Debug/" + program;
		const Outcome ran = run(quote(exists(multi) ? multi : build + "/" + program + "/" + program));
		CHECK_EQUAL(0, ran.status);
		return ran.out;
	}

	// Configures and builds the working copy or an exported tree with Ninja.
	Outcome configureAndBuild(const std::string& build, const std::string& source = "")
	{
		const Outcome configured = configure(build, "Ninja", Route::Package, source);
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
		return this->build(build);
	}

	// The working copy as a release tarball holds it: no .svn anywhere.
	std::string exportTree()
	{
		const std::string exported = path("export");
		svn("export -q . " + quote(exported));
		return exported;
	}

	std::string stage;
};

// Both programs show the revision; a no-op build runs the stamp once and
// compiles and links nothing; a new revision compiles each program's stamp
// once and links each program once.
void stampsOnceAndRebuildsOnlyOnANewRevision(const std::string& generator, Route route)
{
	Consumer consumer;
	consumer.writeTop(route);
	const std::string build = consumer.path("build");
	const Outcome configured = consumer.configure(build, generator, route);
	CHECK_EQUAL("", configured.err);
	REQUIRE CHECK_EQUAL(0, configured.status);
	REQUIRE CHECK_EQUAL(0, consumer.build(build).status);
	const std::string revision = clientRevision(consumer.wc);
	CHECK_EQUAL(revision + "\n", consumer.output(build, "app"));
	CHECK_EQUAL(revision + "\n", consumer.output(build, "cli"));
	CHECK_EQUAL(stampFor(revision), stampIn(consumer.wc));
	// What is compiled is the build tree's copy, the tool's output byte for byte.
	const std::string copies = run("cat " + quote(build) + "/CMakeFiles/wcstamp/*/svninfo.cpp").out;
	CHECK_EQUAL(stampFor(revision), copies);

	for (int round = 0; round < 2; ++round) {
		const Outcome noop = consumer.build(build);
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL(1u, count(noop.out, "Stamping the revision of " + consumer.wc));
		CHECK_EQUAL(0u, count(noop.out, "Building CXX"));
		CHECK_EQUAL(0u, count(noop.out, "Linking CXX"));
		if (round == 1)
			break;

		consumer.commitElsewhere();
		const std::string next = clientRevision(consumer.wc);
		REQUIRE CHECK(next != revision);
		const Outcome rebuilt = consumer.build(build);
		CHECK_EQUAL(0, rebuilt.status);
		CHECK_EQUAL(1u, count(rebuilt.out, "Stamping the revision of " + consumer.wc));
		CHECK_EQUAL(2u, count(rebuilt.out, "Building CXX"));
		CHECK_EQUAL(2u, count(rebuilt.out, "svninfo.cpp.o"));
		CHECK_EQUAL(1u, count(rebuilt.out, "Linking CXX executable app"));
		CHECK_EQUAL(1u, count(rebuilt.out, "Linking CXX executable cli"));
		CHECK_EQUAL(next + "\n", consumer.output(build, "app"));
		CHECK_EQUAL(next + "\n", consumer.output(build, "cli"));
	}
}

}  // namespace

SUITE(Ninja)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja", Route::Subproject); }
}

SUITE(UnixMakefiles)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Unix Makefiles", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Unix Makefiles", Route::Subproject); }
}

SUITE(NinjaMultiConfig)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja Multi-Config", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja Multi-Config", Route::Subproject); }
}

SUITE(StampSettings)
{
	TEST_FIXTURE(Consumer, FallbackNamesAnExportedTreeAsAStringLiteral)
	{
		const std::string fallback = "FALLBACK [==[release \"1.0\" \\ final?\?/\nbuilt]==]";
		stampWith(fallback, fallback);
		const std::string exported = exportTree();
		const std::string build = path("build");
		REQUIRE CHECK_EQUAL(0, configureAndBuild(build, exported).status);
		CHECK_EQUAL("release \"1.0\" \\ final?\?/\nbuilt\n", output(build, "app"));
		CHECK_EQUAL("release \"1.0\" \\ final?\?/\nbuilt\n", output(build, "cli"));
		// The tree's own stamp is the tool's, with the empty literal.
		CHECK_EQUAL(stampFor(""), stampIn(exported));

		// In the working copy the revision wins.
		const std::string wcBuild = path("wc-build");
		REQUIRE CHECK_EQUAL(0, configureAndBuild(wcBuild).status);
		CHECK_EQUAL(clientRevision(wc) + "\n", output(wcBuild, "app"));
	}

	TEST_FIXTURE(Consumer, WithoutFallbackAnExportedTreeHasAnEmptyRevision)
	{
		const std::string exported = exportTree();
		const std::string build = path("build");
		REQUIRE CHECK_EQUAL(0, configureAndBuild(build, exported).status);
		CHECK_EQUAL("\n", output(build, "app"));
		CHECK_EQUAL(stampFor(""), stampIn(exported));
	}

	TEST_FIXTURE(Consumer, RequiredFailsTheBuildOfAnExportedTreeAndNamesIt)
	{
		stampWith("REQUIRED", "REQUIRED");
		const std::string exported = exportTree();
		const Outcome failed = configureAndBuild(path("build"), exported);
		CHECK(failed.status != 0);
		CHECK(contains(flattened(failed.out + failed.err), exported + " yields no revision"));
		CHECK(!exists(path("build") + "/app/app"));

		const std::string wcBuild = path("wc-build");
		CHECK_EQUAL(0, configureAndBuild(wcBuild).status);
		CHECK_EQUAL(clientRevision(wc) + "\n", output(wcBuild, "app"));
	}

	TEST_FIXTURE(Consumer, ConflictingSettingsForOneWorkingCopyFailToConfigure)
	{
		const struct {
			std::string app, cli, message;
		} cases[] = {
			{"FALLBACK one", "FALLBACK two", "is stamped with FALLBACK \"two\" here but with FALLBACK \"one\""},
			{"FALLBACK one", "", "is stamped with neither FALLBACK nor REQUIRED here but with FALLBACK \"one\""},
			{"REQUIRED", "FALLBACK one", "is stamped with FALLBACK \"one\" here but with REQUIRED"},
			{"REQUIRED FALLBACK one", "", "FALLBACK and REQUIRED exclude each other"},
		};
		for (const auto& c : cases) {
			stampWith(c.app, c.cli);
			const Outcome outcome = configure(path("build"));
			CHECK(outcome.status != 0);
			CHECK_EQUAL(c.message, contains(flattened(outcome.err), c.message) ? c.message : outcome.err);
			run("rm -rf " + quote(path("build")));
		}
	}

	TEST_FIXTURE(Consumer, AFailingToolFailsTheBuildWithItsMessage)
	{
		run("mkdir " + quote(wc + "/svninfo.cpp"));
		const Outcome failed = configureAndBuild(path("build"));
		CHECK(failed.status != 0);
		CHECK(contains(failed.out + failed.err, "failed to create output file: Is a directory"));
		CHECK(contains(flattened(failed.out + failed.err), "wcstamp could not stamp " + wc));
	}
}

SUITE(Clean)
{
	TEST_FIXTURE(Consumer, LeavesTheWorkingCopyAsItWas)
	{
		const struct {
			const char* generator;
			const char* clean;
		} cases[] = {
			{"Ninja", "--target clean"},
			{"Ninja", "-- -t clean"},
			{"Unix Makefiles", "--target clean"},
			{"Ninja Multi-Config", "--target clean"},
		};
		for (const auto& c : cases) {
			const std::string build = path("build");
			REQUIRE CHECK_EQUAL(0, configure(build, c.generator).status);
			REQUIRE CHECK_EQUAL(0, this->build(build).status);
			const std::string status = svnIn(wc, "status").out;
			const std::string stamp = stampIn(wc);
			REQUIRE CHECK_EQUAL(stampFor(clientRevision(wc)), stamp);

			CHECK_EQUAL(0, this->build(build, c.clean).status);
			CHECK_EQUAL(status, svnIn(wc, "status").out);
			CHECK_EQUAL(std::string(c.generator) + " " + c.clean + ": " + stamp,
			            std::string(c.generator) + " " + c.clean + ": " + stampIn(wc));
			run("rm -rf " + quote(build));
		}
	}
}

SUITE(BuildTreesAtOnce)
{
	// Debug and Release side by side, or an IDE and a terminal: each round
	// builds both trees at once, and every few rounds the revision moves.
	TEST_FIXTURE(Consumer, TwoBuildTreesOfOneWorkingCopy)
	{
		const std::string first = path("first"), second = path("second");
		for (const std::string& build : {first, second})
			REQUIRE CHECK_EQUAL(0, configureAndBuild(build).status);
		for (int round = 0; round < 60; ++round) {
			if (round % 20 == 19)
				commitElsewhere();
			const Outcome both = run("(" + cmake("--build " + quote(first)) + " >" + quote(path("first.log")) +
			                         " 2>&1; echo $? >" + quote(path("first.status")) + ") & " +
			                         cmake("--build " + quote(second)) + " >" + quote(path("second.log")) +
			                         " 2>&1; echo $? >" + quote(path("second.status")) + "; wait");
			REQUIRE CHECK_EQUAL(0, both.status);
			const std::string expected = clientRevision(wc) + "\n";
			for (const std::string& build : {first, second}) {
				CHECK_EQUAL("0\n", readFile(build + ".status"));
				if (readFile(build + ".status") != "0\n")
					CHECK_EQUAL("", readFile(build + ".log"));
				CHECK_EQUAL(expected, output(build, "app"));
			}
			CHECK_EQUAL(stampFor(clientRevision(wc)), stampIn(wc));
		}
	}
}

namespace {

// The entries of a build's cache, NAME:TYPE=value, but wcstamp's own and
// CMake's count of directories.
std::set<std::string> cacheWithoutWcstamp(const std::string& build)
{
	std::istringstream cache(readFile(build + "/CMakeCache.txt"));
	std::set<std::string> entries;
	for (std::string line; std::getline(cache, line);)
		if (!line.empty() && line[0] != '#' && line.compare(0, 2, "//") != 0 &&
		    line.compare(0, 8, "WCSTAMP_") != 0 && line.compare(0, 8, "wcstamp_") != 0 &&
		    line.compare(0, 26, "CMAKE_NUMBER_OF_MAKEFILES:") != 0)
			entries.insert(line);
	return entries;
}

std::string lines(const std::set<std::string>& entries)
{
	std::string text;
	for (const std::string& entry : entries)
		text += entry + "\n";
	return text;
}

}  // namespace

SUITE(Embedding)
{
	// A parent with no build type, configured alone and with wcstamp in it,
	// in the same build directory: the caches differ by wcstamp's entries only.
	TEST_FIXTURE(Scratch, AParentKeepsItsCacheAndHasNoBuildTypeForced)
	{
		const std::string parent = path("parent"), build = path("build");
		run("mkdir " + quote(parent));
		const std::string top = "cmake_minimum_required(VERSION 3.18)\nproject(parent LANGUAGES CXX)\n";
		std::set<std::string> caches[2];
		for (int embedded = 0; embedded < 2; ++embedded) {
			writeFile(parent + "/CMakeLists.txt",
			          top + (embedded ? "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n" : ""));
			run("rm -rf " + quote(build));
			const Outcome outcome = run(cmake("-S " + quote(parent) + " -B " + quote(build)));
			CHECK_EQUAL("", outcome.err);
			REQUIRE CHECK_EQUAL(0, outcome.status);
			caches[embedded] = cacheWithoutWcstamp(build);
		}
		CHECK(caches[1].count("CMAKE_BUILD_TYPE:STRING=") == 1);
		CHECK_EQUAL(lines(caches[0]), lines(caches[1]));
	}
}
