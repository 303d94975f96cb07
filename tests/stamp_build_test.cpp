// wcstamp_add_stamp in the builds its users have: two programs in two
// directories stamping one working copy, and programs of several working
// copies in one build, its one step run once, with Ninja, Unix Makefiles and
// Ninja Multi-Config, through the installed package and as a subproject, and
// cleaning after, none of them writing into the working copy; the calls'
// settings and the release switches, the configure-time checks of the
// calls' arguments (on a consumer that compiles nothing), any text as a
// DIRECTORY or a FALLBACK, globbed sources, what a checkout holds as
// svninfo.cpp, two build trees of one working copy building at once, and
// wcstamp embedded in a parent project.  What the step makes of a tree
// (exported trees, no revision number, links and a full disk where the copy
// goes) is step_routes_test's, through every route.
#include <UnitTest++/UnitTest++.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "adoption.h"
#include "sandbox.h"

namespace {

// "0" for a command that succeeded, else its status and all it said, so
// that a failed check shows why.
std::string howItEnded(const Outcome& outcome)
{
	return outcome.status == 0 ? "0" : std::to_string(outcome.status) + "\n" + outcome.out + outcome.err;
}

// How a consumer reaches wcstamp.
enum class Route { Package, Subproject };

// A program of main.cpp, built against wxWidgets' base library.
std::string wxProgram(const std::string& program)
{
	return "add_executable(" + program + " main.cpp)\n"
	       "target_include_directories(" + program + " PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
	       "target_compile_definitions(" + program + " PRIVATE ${wxWidgets_DEFINITIONS})\n"
	       "target_compile_options(" + program + " PRIVATE ${wxWidgets_CXX_FLAGS})\n"
	       "target_link_libraries(" + program + " PRIVATE ${wxWidgets_LIBRARIES})\n";
}

// A working copy under a path with a blank and a non-ASCII letter, holding a
// consumer whose programs app and cli, each in a directory of its own, stamp
// the working copy's top.  Builds go to scratch directories outside it.
struct Consumer : WorkingCopy {
	Consumer() : WorkingCopy("work copy é"), home(path("home"))
	{
		// A home of the builds' own, which they must leave as it is.
		run("mkdir -m 700 " + quote(home));
		environment = "HOME=" + quote(home) + " XDG_CACHE_HOME= ";
		for (const char* program : {"app", "cli"}) {
			run("mkdir " + quote(wc + "/" + program));
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(wc + "/" + program + "/main.cpp"));
		}
		stampWith("", "");
		writeTop(Route::Package);
		commitNew("CMakeLists.txt app cli", "consumer");
	}

	// The programs' CMakeLists.txt, passing these options to
	// wcstamp_add_stamp(<program> DIRECTORY .. options).
	void stampWith(const std::string& appOptions, const std::string& cliOptions)
	{
		stampEach("DIRECTORY .. " + appOptions, "DIRECTORY .. " + cliOptions, wc);
	}

	// Both programs' CMakeLists.txt in tree, calling
	// wcstamp_add_stamp(<program> arguments).
	void stampBoth(const std::string& arguments, const std::string& tree) { stampEach(arguments, arguments, tree); }

	void stampEach(const std::string& appArguments, const std::string& cliArguments, const std::string& tree)
	{
		for (const auto& [program, arguments] : {std::pair{"app", appArguments}, std::pair{"cli", cliArguments}})
			writeFile(tree + "/" + program + "/CMakeLists.txt",
			          wxProgram(program) + "wcstamp_add_stamp(" + program + " " + arguments + ")\n");
	}

	// Starts building build in the background; its output goes to
	// <build>.log, and its exit status, once it ends, to <build>.status.
	void startBuild(const std::string& build, const std::string& env)
	{
		run("rm -f " + quote(build + ".status") + "; (" + env + cmake("--build " + quote(build)) + " >" +
		    quote(build + ".log") + " 2>&1; echo $? >" + quote(build + ".tmp") + "; mv " + quote(build + ".tmp") +
		    " " + quote(build + ".status") + ") &");
	}

	// Waits for the build that startBuild started and says how it ended:
	// "0\n", or its status and output.
	std::string finished(const std::string& build)
	{
		if (!eventually([&] { return exists(build + ".status"); }))
			return "still running";
		const std::string status = readFile(build + ".status");
		return status == "0\n" ? status : status + readFile(build + ".log");
	}

	// The top CMakeLists.txt, reaching wcstamp by route, with app, cli and
	// the directories that more adds.
	void writeTop(Route route, const std::string& more = "")
	{
		const std::string wcstamp = route == Route::Package
			? "find_package(wcstamp REQUIRED)\n"
			: "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n";
		writeFile(wc + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(consumer LANGUAGES CXX)\n"
		          "find_package(wxWidgets REQUIRED COMPONENTS base)\n" + wcstamp +
		          "add_subdirectory(app)\n"
		          "add_subdirectory(cli)\n" + more);
	}

	// Configures source (by default the working copy) into build, with
	// wcstamp's package from the staged install or wcstamp beside it.
	Outcome configure(const std::string& build, const std::string& generator = "Ninja",
	                  Route route = Route::Package, const std::string& source = "")
	{
		const std::string from = source.empty() ? wc : source, options = "-G " + quote(generator);
		if (route == Route::Package)
			return configureConsumer(*this, from, build, options, environment);
		return run(environment + cmake("-S " + quote(from) + " -B " + quote(build) + " " + options));
	}

	// Builds build; prefix (bounded(), say) goes before the whole command.
	Outcome build(const std::string& build, const std::string& options = "--parallel 4", const std::string& prefix = "")
	{
		return run(prefix + "env " + environment + cmake("--build " + quote(build) + " " + options));
	}

	// The copy of the stamp that build compiles.
	std::string copy(const std::string& build)
	{
		const auto stamps = stampsGiven(build);
		return stamps.size() == 1 && stamps.front().size() > 1 ? stamps.front()[1] : "no one stamp in " + build;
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
	Outcome configureAndBuild(const std::string& build, const std::string& source = "", const std::string& prefix = "")
	{
		const Outcome configured = configure(build, "Ninja", Route::Package, source);
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
		return this->build(build, "--parallel 4", prefix);
	}

	// The working copy as a release tarball holds it: no .svn anywhere.
	std::string exportTree()
	{
		const std::string exported = path("export");
		svn("export -q . " + quote(exported));
		return exported;
	}

	std::string home;
	// Variable assignments that start each configure and build command.
	std::string environment;
};

// Both programs show the revision; a no-op build runs the stamp once and
// compiles and links nothing; a new revision compiles each program's stamp
// once and links each program once; cleaning (the build's options clean)
// removes the step's record and leaves the working copy as it was.
void stampsOnceAndRebuildsOnlyOnANewRevision(const std::string& generator, Route route,
                                             const std::string& clean = "--target clean")
{
	Consumer consumer;
	consumer.writeTop(route);
	// A build tree whose name a shell would take for more than a name: the
	// step's command line must carry it as it is.  (A quote in it, which
	// CMake takes, would have Ninja read the compiler's dependencies of the
	// copy wrongly and compile it on every build, whoever made the copy.)
	const std::string build = consumer.path("build $HOME $$ !");
	const Outcome configured = consumer.configure(build, generator, route);
	CHECK_EQUAL("", configured.err);
	REQUIRE CHECK_EQUAL(0, configured.status);
	const std::string untouched = listing(consumer.wc);
	const Outcome first = consumer.build(build);
	REQUIRE CHECK_EQUAL("0", howItEnded(first));
	const std::string revision = clientRevision(consumer.wc);
	CHECK_EQUAL(says(revision), consumer.output(build, "app"));
	CHECK_EQUAL(says(revision), consumer.output(build, "cli"));
	CHECK_EQUAL(untouched, listing(consumer.wc));
	// What is compiled is the build tree's copy, the stamp the tool writes, byte for byte.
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
		const std::string next = clientRevision(consumer.wc), committed = listing(consumer.wc);
		REQUIRE CHECK(next != revision);
		const Outcome rebuilt = consumer.build(build);
		CHECK_EQUAL(0, rebuilt.status);
		CHECK_EQUAL(1u, count(rebuilt.out, "Stamping the revision of " + consumer.wc));
		CHECK_EQUAL(2u, count(rebuilt.out, "Building CXX"));
		CHECK_EQUAL(2u, count(rebuilt.out, "svninfo.cpp.o"));
		CHECK_EQUAL(1u, count(rebuilt.out, "Linking CXX executable app"));
		CHECK_EQUAL(1u, count(rebuilt.out, "Linking CXX executable cli"));
		CHECK_EQUAL(says(next), consumer.output(build, "app"));
		CHECK_EQUAL(says(next), consumer.output(build, "cli"));
		CHECK_EQUAL(committed, listing(consumer.wc));
	}

	// The step's record beside the copy is the build's too.
	const std::string record = consumer.copy(build) + ".record";
	writeFile(record, "a record\n");
	const std::string status = svnIn(consumer.wc, "status").out, before = listing(consumer.wc);
	CHECK_EQUAL(0, consumer.build(build, clean).status);
	CHECK_EQUAL(status, svnIn(consumer.wc, "status").out);
	CHECK_EQUAL(before, listing(consumer.wc));
	CHECK_EQUAL(false, exists(record));
}

// The consumer's working copy holding two more, each a checkout of a
// repository of its own, as a project holds the libraries it builds: lib,
// whose program tool (in lib/tool) stamps it, with a FALLBACK of its own,
// and fills a header from it; and vendor, whose program vendor fills a
// header from it and has no stamp.  The top's CMakeLists.txt is written by
// the test.
struct SeveralWorkingCopies : Consumer {
	SeveralWorkingCopies() : lib(wc + "/lib"), vendor(wc + "/vendor")
	{
		checkOut(lib, "lib-repository");
		run("mkdir " + quote(lib + "/tool"));
		writeFile(lib + "/CMakeLists.txt", "add_subdirectory(tool)\n");
		writeFile(lib + "/tool/CMakeLists.txt",
		          wxProgram("tool") + "wcstamp_add_stamp(tool DIRECTORY .. FALLBACK \"lib release\")\n"
		                              "wcstamp_configure_file(tool version.h.in generated/version.h DIRECTORY ..)\n");
		writeFile(lib + "/tool/version.h.in", "#define LIB_REVISION \"@REVISION_C@\"\n");
		writeFile(lib + "/tool/main.cpp",
		          "#include <wx/string.h>\n#include <cstdio>\n#include \"version.h\"\n"
		          "extern const wxChar* SvnRevision;\n"
		          "int main() { std::printf(\"%s %s\\n\", static_cast<const char*>(wxString(SvnRevision).utf8_str()), "
		          "LIB_REVISION); }\n");
		commitIn(lib, "CMakeLists.txt tool");
		checkOut(vendor, "vendor-repository");
		writeFile(vendor + "/CMakeLists.txt", "add_executable(vendor main.cpp)\n"
		                                      "wcstamp_configure_file(vendor vendor.h.in vendor.h)\n");
		writeFile(vendor + "/vendor.h.in", "#define VENDOR_REVISION \"@REVISION_C@\"\n");
		writeFile(vendor + "/main.cpp", "#include <cstdio>\n#include \"vendor.h\"\n"
		                                "int main() { std::puts(VENDOR_REVISION); }\n");
		commitIn(vendor, "CMakeLists.txt vendor.h.in main.cpp");
	}

	// A repository named name in scratch, and checkout, a working copy of it
	// with a README committed.
	void checkOut(const std::string& checkout, const std::string& name)
	{
		// The client in a locale that converts the path (é), whatever the
		// caller's.
		const std::string repository = path(name);
		Outcome made = run("svnadmin create " + quote(repository));
		if (made.status == 0)
			made = svnIn(dir, "checkout -q " + quote("file://" + repository) + " " + quote(checkout));
		if (made.status != 0)
			throw std::runtime_error("cannot check out a working copy of a new repository into " + checkout + ": " +
			                         made.err);
		writeFile(checkout + "/README", "first\n");
		commitIn(checkout, "README");
	}

	// Adds paths of checkout (none where empty), commits and updates it.
	static void commitIn(const std::string& checkout, const std::string& paths = "")
	{
		const std::string add = paths.empty() ? "" : "add -q " + paths + " && svn ";
		const Outcome committed = svnIn(checkout, add + "commit -q -m change && svn update -q");
		if (committed.status != 0)
			throw std::runtime_error("cannot commit in " + checkout + ": " + committed.err);
	}

	// A change to checkout's README, committed: a new revision of it.
	static void changeIn(const std::string& checkout)
	{
		writeFile(checkout + "/README", "changed at " + clientRevision(checkout) + "\n");
		commitIn(checkout);
	}

	std::string lib, vendor;
};

// The times of the objects of program (in its directory of build) and of
// the program itself, the program's last: what compiling and linking it
// again move.
std::vector<FileStatus> builtOf(const std::string& build, const std::string& directory, const std::string& program)
{
	std::vector<FileStatus> built;
	std::istringstream objects(run("find " + quote(build + "/" + directory) + " -path '*/" + program +
	                               ".dir/*' -name '*.o' | LC_ALL=C sort").out);
	for (std::string object; std::getline(objects, object);)
		built.push_back(statusOf(object));
	const std::string multi = build + "/" + directory + "/Debug/" + program;
	built.push_back(statusOf(exists(multi) ? multi : build + "/" + directory + "/" + program));
	return built;
}

// Several working copies in one build, each stamped by its own targets:
// app and cli stamp the top, tool stamps lib (with a FALLBACK) and fills a
// header from it, vendor only fills a header from vendor.  The build's one
// step runs once on every build, however many working copies and targets
// (-v shows each command that the build tool runs, and the step's is the
// one given --settings); a no-op build compiles and links nothing; after an
// update of one working copy, only the targets that stamp it are compiled
// and linked again, and show its new revision.  Every build is parallel.
void oneStepStampsEveryWorkingCopy(const std::string& generator, Route route)
{
	SeveralWorkingCopies consumer;
	consumer.writeTop(route, "add_subdirectory(lib)\nadd_subdirectory(vendor)\n");
	const std::string build = consumer.path("build");
	const Outcome configured = consumer.configure(build, generator, route);
	CHECK_EQUAL("", configured.err);
	REQUIRE CHECK_EQUAL(0, configured.status);
	CHECK_EQUAL(3u, stampsGiven(build).size());
	const Outcome first = consumer.build(build, "--parallel 6");
	REQUIRE CHECK_EQUAL("0", howItEnded(first));
	CHECK_EQUAL(1u, count(first.out, "Stamping the revisions of 3 working copies\n"));
	CHECK_EQUAL(0u, count(first.out, "Stamping the revision of "));

	const struct {
		std::string directory, program, workingCopy;
	} programs[] = {
		{"app", "app", consumer.wc},
		{"cli", "cli", consumer.wc},
		{"lib/tool", "tool", consumer.lib},
		{"vendor", "vendor", consumer.vendor},
	};
	// What each program shows, once built from its working copy's revision.
	const auto shows = [&](const std::string& program, const std::string& revision) {
		return program == "tool" ? revision + " " + revision + "\n" : program == "vendor" ? revision + "\n" : says(revision);
	};
	const auto show = [&](const std::string& label) {
		for (const auto& p : programs) {
			const std::string multi = build + "/" + p.directory + "/Debug/" + p.program;
			const Outcome ran = run(quote(exists(multi) ? multi : build + "/" + p.directory + "/" + p.program));
			CHECK_EQUAL_FOR(label + ": " + p.program, shows(p.program, clientRevision(p.workingCopy)), ran.out);
		}
	};
	show("first");

	const struct {
		std::string label, updated;  // the working copy changed, or none
		std::string built;           // the programs compiled and linked again
	} rounds[] = {
		{"no change", "", ""},
		{"lib updated", consumer.lib, "tool "},
		{"vendor updated", consumer.vendor, "vendor "},
		{"the top updated", consumer.wc, "app cli "},
		{"no change again", "", ""},
	};
	for (const auto& r : rounds) {
		std::vector<std::vector<FileStatus>> before;
		for (const auto& p : programs) {
			before.push_back(builtOf(build, p.directory, p.program));
			REQUIRE CHECK_EQUAL_FOR(r.label + ": " + p.program, true, before.back().size() > 1);
		}
		if (!r.updated.empty())
			SeveralWorkingCopies::changeIn(r.updated);
		const Outcome built = consumer.build(build, "--parallel 6 --verbose");
		REQUIRE CHECK_EQUAL_FOR(r.label, "0", howItEnded(built));
		CHECK_EQUAL_FOR(r.label, 1u, count(built.out, " --settings "));
		std::string compiled, linked;
		for (size_t at = 0; at < std::size(programs); ++at) {
			const std::vector<FileStatus> after = builtOf(build, programs[at].directory, programs[at].program);
			REQUIRE CHECK_EQUAL_FOR(r.label, before[at].size(), after.size());
			if (!std::equal(after.begin(), after.end() - 1, before[at].begin()))
				compiled += programs[at].program + " ";
			if (!(after.back() == before[at].back()))
				linked += programs[at].program + " ";
		}
		CHECK_EQUAL_FOR(r.label, r.built, compiled);
		CHECK_EQUAL_FOR(r.label, r.built, linked);
		show(r.label);
	}
}

// The consumer as configuring sees it, for the checks that are only about
// configuring: programs app and cli, each in a directory of its own, that are
// targets with no language, so that neither a compiler nor wxWidgets is
// looked for.  Nothing is built.
struct Configuring : Scratch {
	Configuring() : tree(path("tree")), build(path("build"))
	{
		run("mkdir -p " + quote(tree + "/app") + " " + quote(tree + "/cli"));
		writeTop("find_package(wcstamp REQUIRED)\n");
	}

	// The top CMakeLists.txt, finding wcstamp as wcstamp says.
	void writeTop(const std::string& wcstamp)
	{
		writeFile(tree + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(consumer LANGUAGES NONE)\n" + wcstamp +
		          "add_subdirectory(app)\n"
		          "add_subdirectory(cli)\n");
	}

	// Each program's CMakeLists.txt, calling wcstamp_add_stamp(<program>
	// arguments).
	void stampEach(const std::string& appArguments, const std::string& cliArguments)
	{
		for (const auto& [program, arguments] : {std::pair{"app", appArguments}, std::pair{"cli", cliArguments}})
			writeApp(program, "add_custom_target(" + std::string(program) + ")\nwcstamp_add_stamp(" + program + " " +
			                      arguments + ")\n");
	}
	void stampBoth(const std::string& arguments) { stampEach(arguments, arguments); }
	void writeApp(const std::string& program, const std::string& text)
	{
		writeFile(tree + "/" + program + "/CMakeLists.txt", text);
	}

	// Configures the tree into a fresh build directory.
	Outcome configure()
	{
		run("rm -rf " + quote(build));
		return configureConsumer(*this, tree, build, "-G Ninja");
	}

	std::string tree, build;
};

}  // namespace

SUITE(Ninja)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja", Route::Subproject, "-- -t clean"); }
	TEST(SeveralWorkingCopiesFromThePackage) { oneStepStampsEveryWorkingCopy("Ninja", Route::Package); }
	TEST(SeveralWorkingCopiesAsASubproject) { oneStepStampsEveryWorkingCopy("Ninja", Route::Subproject); }
}

SUITE(UnixMakefiles)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Unix Makefiles", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Unix Makefiles", Route::Subproject); }
	TEST(SeveralWorkingCopies) { oneStepStampsEveryWorkingCopy("Unix Makefiles", Route::Package); }
}

SUITE(NinjaMultiConfig)
{
	TEST(FromThePackage) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja Multi-Config", Route::Package); }
	TEST(AsASubproject) { stampsOnceAndRebuildsOnlyOnANewRevision("Ninja Multi-Config", Route::Subproject); }
	TEST(SeveralWorkingCopies) { oneStepStampsEveryWorkingCopy("Ninja Multi-Config", Route::Package); }
}

SUITE(StampSettings)
{
	// One working copy spelled two ways (through a link, with "..") is one
	// stamp of the step; two directories whose names differ only in case are
	// two, on a system that tells them apart.
	TEST_FIXTURE(Configuring, OneStampPerWorkingCopyHoweverItIsSpelled)
	{
		run("ln -s " + quote(tree) + " " + quote(path("link")) + " && mkdir " + quote(tree + "/Case") + " " +
		    quote(tree + "/case"));
		const std::string real = run("realpath " + quote(tree)).out, top = real.substr(0, real.find('\n'));
		const struct {
			std::string app, cli;
			std::vector<std::string> stamped;  // the working copies, in order
		} cases[] = {
			{"DIRECTORY ..", "DIRECTORY " + path("link"), {top}},
			{"DIRECTORY ..", "DIRECTORY ../cli/..", {top}},
			{"DIRECTORY ../Case", "DIRECTORY ../case", {top + "/Case", top + "/case"}},
		};
		for (const auto& c : cases) {
			stampEach(c.app, c.cli);
			REQUIRE CHECK_EQUAL_FOR(c.cli, 0, configure().status);
			std::string expected, stamped;
			for (const std::string& directory : c.stamped)
				expected += directory + "\n";
			for (const auto& stamp : stampsGiven(build))
				stamped += (stamp.empty() ? "no working copy" : stamp.front()) + "\n";
			CHECK_EQUAL_FOR(c.cli, expected, stamped);
		}
	}

	// Each working copy of the build is a stamp of the one step, with the
	// settings and templates of its own: app's directory REQUIRED, cli's a
	// FALLBACK and a template, and doc, named by a template of cli's alone,
	// the release switch's mode (none); -DWCSTAMP_KEEP=OFF is given to each.
	// None is a working copy: app's stamp fails the build, said once, and
	// the others are refreshed all the same.
	TEST_FIXTURE(Configuring, EachWorkingCopyKeepsItsSettingsInTheOneStep)
	{
		run("mkdir " + quote(tree + "/doc"));
		writeApp("app", "add_custom_target(app)\nwcstamp_add_stamp(app REQUIRED)\n");
		writeApp("cli", "add_custom_target(cli)\nwcstamp_add_stamp(cli FALLBACK 2.0)\n"
		                "wcstamp_configure_file(cli version.txt.in version.txt)\n"
		                "wcstamp_configure_file(cli doc.txt.in doc.txt DIRECTORY ../doc)\n");
		writeFile(tree + "/cli/version.txt.in", "version @REVISION@\n");
		writeFile(tree + "/cli/doc.txt.in", "doc @REVISION@\n");
		const std::string real = run("realpath " + quote(tree)).out, top = real.substr(0, real.find('\n'));
		const std::string version = "TEMPLATE " + tree + "/cli/version.txt.in " + build + "/cli/version.txt";
		const std::string doc = "TEMPLATE " + tree + "/cli/doc.txt.in " + build + "/cli/doc.txt";
		const struct {
			std::string options, app, cli, doc;  // what each stamp is given after its copy
		} cases[] = {
			{"", " REQUIRED", " FALLBACK 2.0 " + version, " " + doc},
			{"-DWCSTAMP_KEEP=OFF", " REQUIRED NO-KEEP", " FALLBACK 2.0 NO-KEEP " + version, " NO-KEEP " + doc},
		};
		for (const auto& c : cases) {
			run("rm -rf " + quote(build));
			const Outcome configured = configureConsumer(*this, tree, build, "-G Ninja " + c.options);
			CHECK_EQUAL_FOR(c.options, "", configured.err);
			REQUIRE CHECK_EQUAL_FOR(c.options, 0, configured.status);
			const auto stamps = stampsGiven(build);
			REQUIRE CHECK_EQUAL_FOR(c.options, 3u, stamps.size());
			const std::string directories[] = {top + "/app", top + "/cli", top + "/doc"}, given[] = {c.app, c.cli, c.doc};
			for (size_t at = 0; at < 3; ++at) {
				REQUIRE CHECK_EQUAL_FOR(c.options, true, stamps[at].size() >= 2);
				CHECK_EQUAL_FOR(c.options, directories[at], stamps[at][0]);
				std::string after;
				for (size_t word = 2; word < stamps[at].size(); ++word)
					after += " " + stamps[at][word];
				CHECK_EQUAL_FOR(c.options, given[at], after);
			}
			const Outcome built = run(cmake("--build " + quote(build) + " --target app cli"));
			CHECK_EQUAL_FOR(c.options, true, built.status != 0);
			CHECK_EQUAL_FOR(c.options, 1u, count(built.out + built.err, "wcstamp: " + top + "/app is no working copy"));
			CHECK_EQUAL_FOR(c.options, 1u, count(built.out + built.err, "is no working copy"));
			CHECK_EQUAL_FOR(c.options, stampFor("2.0"), readFile(stamps[1][1]));
			CHECK_EQUAL_FOR(c.options, "version 2.0\n", readFile(build + "/cli/version.txt"));
			CHECK_EQUAL_FOR(c.options, stampFor(""), readFile(stamps[2][1]));
			CHECK_EQUAL_FOR(c.options, "doc \n", readFile(build + "/cli/doc.txt"));
		}
	}

	// The package found in each directory that stamps and not at the top,
	// where its wcstamp::refresh is not seen: the one step, made at the top,
	// runs it all the same.  The tree is no working copy, and builds with
	// the empty stamp.
	TEST_FIXTURE(Configuring, APackageFoundBelowTheTopStampsEveryWorkingCopy)
	{
		writeTop("");
		for (const char* program : {"app", "cli"})
			writeApp(program, "find_package(wcstamp REQUIRED)\nadd_custom_target(" + std::string(program) +
			                      ")\nwcstamp_add_stamp(" + program + ")\n");
		const Outcome configured = configure();
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
		const Outcome built = run(cmake("--build " + quote(build) + " --target app cli"));
		CHECK_EQUAL(0, built.status);
		const auto stamps = stampsGiven(build);
		REQUIRE CHECK_EQUAL(2u, stamps.size());
		for (const auto& stamp : stamps)
			CHECK_EQUAL(stampFor(""), stamp.size() > 1 ? readFile(stamp[1]) : "no copy");
	}

	// -DWCSTAMP_REQUIRED=ON and -DWCSTAMP_CLEAN=ON, a release build's
	// switches: every stamp is REQUIRED or CLEAN (CLEAN where both are on, or
	// where the call says CLEAN), whatever the calls give, so a tree that is
	// no working copy fails to build.  A call's FALLBACK is then not used,
	// which configuring says once for each target that gives one, and the
	// calls of one working copy agree however their FALLBACKs differ.
	TEST_FIXTURE(Configuring, TheReleaseSwitchesWinOverTheCalls)
	{
		const auto notUsed = [](const std::string& target, const std::string& text, const std::string& mode) {
			return "wcstamp: wcstamp_add_stamp(" + target + "): FALLBACK \"" + text + "\" is not used: WCSTAMP_" + mode +
			       " makes every stamp of this build " + mode;
		};
		const struct {
			std::string options, app, cli, mode;
			std::vector<std::string> said;  // once each, at configure
		} cases[] = {
			{"-DWCSTAMP_REQUIRED=ON", "", "", "REQUIRED", {}},
			{"-DWCSTAMP_REQUIRED=ON", "FALLBACK 1.0", "FALLBACK 1.0", "REQUIRED",
			 {notUsed("app", "1.0", "REQUIRED"), notUsed("cli", "1.0", "REQUIRED")}},
			{"-DWCSTAMP_REQUIRED=ON", "FALLBACK 1.0", "FALLBACK 2.0", "REQUIRED",
			 {notUsed("app", "1.0", "REQUIRED"), notUsed("cli", "2.0", "REQUIRED")}},
			{"-DWCSTAMP_REQUIRED=ON", "", "FALLBACK [==[1.2 \"final\"]==]", "REQUIRED",
			 {notUsed("cli", "1.2 \"final\"", "REQUIRED")}},
			{"-DWCSTAMP_REQUIRED=ON", "CLEAN", "CLEAN", "CLEAN", {}},
			{"-DWCSTAMP_CLEAN=ON", "", "", "CLEAN", {}},
			{"-DWCSTAMP_CLEAN=ON", "FALLBACK 1.0", "REQUIRED", "CLEAN", {notUsed("app", "1.0", "CLEAN")}},
			{"-DWCSTAMP_CLEAN=ON -DWCSTAMP_REQUIRED=ON", "FALLBACK 1.0", "", "CLEAN", {notUsed("app", "1.0", "CLEAN")}},
		};
		for (const auto& c : cases) {
			const std::string label = c.options + " " + c.app + ", " + c.cli;
			stampEach("DIRECTORY .. " + c.app, "DIRECTORY .. " + c.cli);
			run("rm -rf " + quote(build));
			const Outcome configured = configureConsumer(*this, tree, build, "-G Ninja " + c.options);
			REQUIRE CHECK_EQUAL_FOR(label, 0, configured.status);
			const std::string said = flattened(configured.out + configured.err);
			for (const std::string& notice : c.said)
				CHECK_EQUAL_FOR(label + ": " + notice, 1u, count(said, notice));
			CHECK_EQUAL_FOR(label, c.said.size(), count(said, "is not used"));
			const Outcome refused = run(cmake("--build " + quote(build) + " --target app cli"));
			CHECK_EQUAL_FOR(label, true, refused.status != 0);
			CHECK_EQUAL_FOR(label, 1u, count(refused.out + refused.err, "wcstamp: " + tree + " is no working copy (no "
			                                                           ".svn in it or above it), and its stamp is " +
			                                                           c.mode + "\n"));
		}
	}

	// A switch stays in the build tree's cache, as docs/cmake.md says: cmake
	// run again without it keeps it on, and -D<switch>=OFF turns it off.  The
	// tree is no working copy, so a stamp that the switch makes fails to
	// build, and a plain one builds.
	TEST_FIXTURE(Configuring, TheSwitchesStayInTheCacheUntilTurnedOff)
	{
		stampBoth("DIRECTORY ..");
		for (const std::string which : {"WCSTAMP_REQUIRED", "WCSTAMP_CLEAN"}) {
			run("rm -rf " + quote(build));
			const struct {
				std::string options;
				bool fails;
			} runs[] = {{"-D" + which + "=ON", true}, {"", true}, {"-D" + which + "=OFF", false}};
			for (const auto& r : runs) {
				const std::string label = which + ", then " + (r.options.empty() ? "none" : r.options);
				REQUIRE CHECK_EQUAL_FOR(label, 0, configureConsumer(*this, tree, build, "-G Ninja " + r.options).status);
				const Outcome built = run(cmake("--build " + quote(build) + " --target app"));
				CHECK_EQUAL_FOR(label, r.fails, built.status != 0);
			}
		}
	}

	TEST_FIXTURE(Configuring, ConflictingSettingsForOneWorkingCopyFailToConfigure)
	{
		// The message names the working copy by its real path.
		const std::string real = run("realpath " + quote(tree)).out;
		const std::string stamped = "wcstamp: wcstamp_add_stamp(cli): " + real.substr(0, real.find('\n'));
		const struct {
			std::string app, cli, message;
		} cases[] = {
			{"FALLBACK one", "FALLBACK two", stamped + " is stamped with FALLBACK \"two\" here but with FALLBACK \"one\""},
			{"FALLBACK one", "",
			 stamped + " is stamped with none of FALLBACK, REQUIRED and CLEAN here but with FALLBACK \"one\""},
			{"REQUIRED", "FALLBACK one", stamped + " is stamped with FALLBACK \"one\" here but with REQUIRED"},
			{"CLEAN", "REQUIRED", stamped + " is stamped with REQUIRED here but with CLEAN"},
			{"REQUIRED FALLBACK one", "", "wcstamp: wcstamp_add_stamp(app): FALLBACK and REQUIRED exclude each other"},
			{"CLEAN FALLBACK one", "", "wcstamp: wcstamp_add_stamp(app): FALLBACK and CLEAN exclude each other"},
			{"REQUIRED CLEAN", "", "wcstamp: wcstamp_add_stamp(app): REQUIRED and CLEAN exclude each other"},
			{"CLEAN REQUIRED FALLBACK one", "",
			 "wcstamp: wcstamp_add_stamp(app): FALLBACK, REQUIRED and CLEAN exclude each other"},
		};
		for (const auto& c : cases) {
			stampEach("DIRECTORY .. " + c.app, "DIRECTORY .. " + c.cli);
			const Outcome outcome = configure();
			CHECK_EQUAL_FOR(c.message, true, outcome.status != 0);
			CHECK_CONTAINS(flattened(outcome.err), c.message);
		}
	}

	// The svninfo.cpp that wcstamp run by hand leaves in the working copy,
	// where a program's glob lists it, spelled as the glob spells it: through
	// a link to the working copy, with "..", or as the real path while the
	// stamp names a link.  Built twice with an update between, the program
	// never compiles that file (a second SvnRevision would fail the link),
	// only the copy, and the file is left as it was.
	TEST_FIXTURE(Consumer, GlobbedSourcesLeaveTheStampOut)
	{
		const std::string link = path("link");
		REQUIRE CHECK_EQUAL(0, run("ln -s " + quote(wc) + " " + quote(link)).status);
		const struct {
			std::string label, source, glob, arguments;
		} cases[] = {
			{"the working copy", wc, "*.cpp ../*.cpp", "DIRECTORY .."},
			{"through a link", link, "*.cpp ${CMAKE_SOURCE_DIR}/*.cpp", "DIRECTORY ${CMAKE_SOURCE_DIR}"},
			{"through a link and ..", link, "*.cpp ../*.cpp", "DIRECTORY .."},
			{"the real path, the stamp through a link", wc, "*.cpp ../*.cpp", "DIRECTORY [==[" + link + "]==]"},
		};
		const Outcome handRun = run(quote(stagedInstall(*this) + "/bin/wcstamp") + " " + quote(wc));
		REQUIRE CHECK_EQUAL("0", howItEnded(handRun));
		const std::string stamp = stampIn(wc);
		REQUIRE CHECK_EQUAL(stampFor(clientRevision(wc)), stamp);
		int n = 0;
		for (const auto& c : cases) {
			writeFile(wc + "/app/CMakeLists.txt",
			          "file(GLOB sources CONFIGURE_DEPENDS " + c.glob + ")\n"
			          "add_executable(app ${sources})\n"
			          "target_include_directories(app PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
			          "target_compile_definitions(app PRIVATE ${wxWidgets_DEFINITIONS})\n"
			          "target_compile_options(app PRIVATE ${wxWidgets_CXX_FLAGS})\n"
			          "target_link_libraries(app PRIVATE ${wxWidgets_LIBRARIES})\n"
			          "wcstamp_add_stamp(app " + c.arguments + ")\n");
			const std::string build = path("build-" + std::to_string(++n));
			const Outcome configured = configure(build, "Ninja", Route::Package, c.source);
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, configured.status);
			for (int round = 0; round < 2; ++round) {
				const Outcome built = this->build(build);
				REQUIRE CHECK_EQUAL_FOR(c.label, "0", howItEnded(built));
				CHECK_EQUAL_FOR(c.label, says(clientRevision(wc)), output(build, "app"));
				CHECK_EQUAL_FOR(c.label, stamp, stampIn(wc));
				commitElsewhere();
			}
		}
	}
}

SUITE(StampInputs)
{
	// What a checkout can hold as svninfo.cpp (Subversion versions links, to
	// a device that never ends, say), which a build neither reads nor
	// writes: each builds, and is left as it was.
	TEST_FIXTURE(Consumer, WhateverTheWorkingCopyHoldsAsItsStampIsLeftAlone)
	{
		const std::string build = path("build"), stamp = wc + "/svninfo.cpp";
		REQUIRE CHECK_EQUAL(0, configure(build).status);
		for (const auto& c : notStamps(*this)) {
			run("rm -rf " + quote(stamp));
			REQUIRE CHECK_EQUAL_FOR(c.what, 0, run("S=" + quote(stamp) + "; " + c.make).status);
			// Its kind, size, time and target, which a write would change.
			const std::string state = "stat -c '%F %s %y %N' " + quote(stamp);
			const std::string before = listing(wc), held = run(state).out;
			const Outcome built = this->build(build, "--parallel 4", bounded());
			CHECK_EQUAL_FOR(c.what, "0", howItEnded(built));
			CHECK_EQUAL_FOR(c.what, says(clientRevision(wc)), output(build, "app"));
			CHECK_EQUAL_FOR(c.what, before, listing(wc));
			CHECK_EQUAL_FOR(c.what, held, run(state).out);
			commitElsewhere();
		}
	}

	// Every value reaches the stamp step as it was given, whatever it holds.
	// The exported tree is no working copy: nothing is written into it.
	TEST_FIXTURE(Consumer, DirectoryAndFallbackKeepAnyText)
	{
		const struct {
			std::string directory, fallback;
		} cases[] = {
			{"tree]", "x]"},
			{"tree]=", "x]="},
			{"tree]==", "x]=="},
			{"a]=]b", "a]=]b]==]c"},
			{"say \"hi\"", "say \"hi\" 'there'"},
			{"semi;colon", "semi;colon;"},
			{"dollar $", "back\\slash\\"},
			{"${x}", "${x} $ENV{HOME} @x@"},
			{"two\nlines", "two\nlines"},
			{"é", "\nstarts with a line end"},
		};
		const std::string exported = exportTree();
		int n = 0;
		for (const auto& c : cases) {
			const std::string build = path("build-" + std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(exported + "/" + c.directory)).status);
			stampBoth("DIRECTORY [====[\n../" + c.directory + "]====] FALLBACK [====[\n" + c.fallback + "]====]",
			          exported);
			const Outcome built = configureAndBuild(build, exported);
			CHECK_EQUAL_FOR(c.fallback, 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL("", built.out + built.err);
			CHECK_EQUAL(says(c.fallback), output(build, "app"));
			CHECK_EQUAL(says(c.fallback), output(build, "cli"));
			CHECK_EQUAL_FOR(c.fallback, false, exists(exported + "/" + c.directory + "/svninfo.cpp"));
		}
	}

	TEST_FIXTURE(Configuring, AKeywordWithoutAValueFailsToConfigureAndAFallbackNotInUtf8ToBuild)
	{
		writeFile(path("tree/file"), "");
		const struct {
			std::string arguments, message;
		} cases[] = {
			{"DIRECTORY .. FALLBACK REQUIRED", "FALLBACK without a value"},
			{"FALLBACK DIRECTORY ..", "FALLBACK without a value"},
			{"DIRECTORY .. FALLBACK", "FALLBACK without a value"},
			{"DIRECTORY", "DIRECTORY without a value"},
			{"FALLBACK DIRECTORY", "DIRECTORY and FALLBACK without a value"},
			{"DIRECTORY \"\"", "DIRECTORY without a value"},
			{"DIRECTORY \"${A_TYPO}\" FALLBACK release", "DIRECTORY without a value"},
			{"DIRECTORY .. FALLBACK \"\"", "FALLBACK without a value"},
			{"DIRECTORY \"\" FALLBACK \"\"", "DIRECTORY and FALLBACK without a value"},
			{"DIRECTORY ../nosuch", "DIRECTORY " + tree + "/nosuch is not a directory"},
			{"DIRECTORY ../file", "DIRECTORY " + tree + "/file is not a directory"},
		};
		for (const auto& c : cases) {
			stampBoth(c.arguments);
			const Outcome outcome = configure();
			CHECK_EQUAL_FOR(c.arguments, true, outcome.status != 0);
			CHECK_CONTAINS(flattened(outcome.err), "wcstamp: wcstamp_add_stamp(app): " + c.message);
		}
		// What these are not: a plain value, UTF-8 beyond ASCII.
		stampBoth("DIRECTORY .. FALLBACK \"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\"");
		const Outcome plain = configure();
		CHECK_EQUAL("", plain.err);
		CHECK_EQUAL(0, plain.status);
		CHECK_EQUAL(0, run(cmake("--build " + quote(build) + " --target app")).status);
		// A FALLBACK that is not UTF-8 reaches the step, which refuses it.
		stampBoth("DIRECTORY .. FALLBACK \"release \xff\"");
		REQUIRE CHECK_EQUAL(0, configure().status);
		const Outcome refused = run(cmake("--build " + quote(build) + " --target app"));
		CHECK(refused.status != 0);
		CHECK_CONTAINS(refused.out + refused.err, "wcstamp: the FALLBACK text is not UTF-8");
	}

	// A call it cannot take, in app's CMakeLists.txt, or one made before
	// wcstamp::refresh is there (the helper included without the package).
	TEST_FIXTURE(Configuring, ACallItCannotTakeFailsToConfigure)
	{
		const std::string helper = stagedInstall(*this) + "/lib/cmake/wcstamp/wcstampAddStamp.cmake";
		const struct {
			std::string call, message;
			bool withoutPackage;
		} cases[] = {
			{"wcstamp_add_stamp(app DIRECTORY .. EXTRA words)", "wcstamp: wcstamp_add_stamp: unexpected arguments: EXTRA;words",
			 false},
			{"wcstamp_add_stamp(nosuch)", "wcstamp: wcstamp_add_stamp: nosuch is not a target", false},
			{"wcstamp_add_stamp(app DIRECTORY ..)",
			 "wcstamp: wcstamp_add_stamp: no wcstamp::refresh target; find_package(wcstamp) first", true},
		};
		for (const auto& c : cases) {
			writeTop(c.withoutPackage ? "include(\"" + helper + "\")\n" : "find_package(wcstamp REQUIRED)\n");
			writeApp("app", "add_custom_target(app)\n" + c.call + "\n");
			const Outcome outcome = configure();
			CHECK_EQUAL_FOR(c.call, true, outcome.status != 0);
			CHECK_CONTAINS(flattened(outcome.err), c.message);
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
			const std::string revision = clientRevision(wc), before = listing(wc);
			for (const std::string& build : {first, second})
				startBuild(build, environment);
			for (const std::string& build : {first, second}) {
				CHECK_EQUAL("0\n", finished(build));
				CHECK_EQUAL(says(revision), output(build, "app"));
			}
			CHECK_EQUAL(before, listing(wc));
		}
	}

	// One tree built from a desktop (XDG_RUNTIME_DIR set) and the other over
	// ssh (none), each with a TMPDIR of its own, one of them relative (inside
	// the tree), while the working copy is updated back and forth.
	TEST_FIXTURE(Consumer, TwoBuildTreesFromTwoEnvironmentsWhileUpdating)
	{
		const std::string first = path("first"), second = path("second"), tmp = path("tmp"), runtime = path("runtime");
		run("mkdir " + quote(tmp) + " && mkdir -m 700 " + quote(runtime));
		for (const std::string& build : {first, second})
			REQUIRE CHECK_EQUAL(0, configureAndBuild(build).status);
		commitElsewhere();
		const std::string head = clientRevision(wc), previous = std::to_string(std::stoi(head) - 1);
		for (int round = 0; round < 40; ++round) {
			startBuild(first, environment + "XDG_RUNTIME_DIR=" + quote(runtime) + " TMPDIR=" + quote(tmp) + " ");
			startBuild(second, "env -u XDG_RUNTIME_DIR " + environment + "TMPDIR=. ");
			svn("update -q -r " + (round % 2 ? head : previous));
			for (const std::string& build : {first, second})
				CHECK_EQUAL("0\n", finished(build));
		}
		for (const std::string& build : {first, second}) {
			CHECK_EQUAL(0, this->build(build).status);
			CHECK_EQUAL(says(clientRevision(wc)), output(build, "app"));
		}
		CHECK_EQUAL(false, exists(wc + "/svninfo.cpp"));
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

}  // namespace

SUITE(Embedding)
{
	// A parent with no build type, configured alone and with wcstamp in it,
	// in the same build directory: the caches differ by wcstamp's entries
	// only, and a parent that stamps nothing has no stamp step.
	TEST_FIXTURE(Scratch, AParentKeepsItsCacheAndHasNoBuildTypeForced)
	{
		const std::string parent = path("parent"), build = path("build");
		run("mkdir " + quote(parent));
		const std::string top = "cmake_minimum_required(VERSION 3.21)\nproject(parent LANGUAGES CXX)\n";
		std::set<std::string> caches[2];
		for (int embedded = 0; embedded < 2; ++embedded) {
			writeFile(parent + "/CMakeLists.txt",
			          top + (embedded ? "add_subdirectory(\"" WCSTAMP_SOURCE_DIR "\" wcstamp)\n" : ""));
			run("rm -rf " + quote(build));
			const Outcome outcome = run(cmake("-S " + quote(parent) + " -B " + quote(build)));
			CHECK_EQUAL("", outcome.err);
			REQUIRE CHECK_EQUAL(0, outcome.status);
			caches[embedded] = cacheWithoutWcstamp(build);
			const Outcome targets = run(cmake("--build " + quote(build) + " --target help"));
			CHECK_EQUAL(0, targets.status);
			CHECK_CONTAINS(targets.out, embedded ? "wcstamp_refresh" : "all");
			CHECK_LACKS(targets.out, "_wcstamp_stamps");
		}
		CHECK(caches[1].count("CMAKE_BUILD_TYPE:STRING=") == 1);
		CHECK_EQUAL(lines(caches[0]), lines(caches[1]));
	}
}

namespace {

// A working copy holding a small program, app, that shows what its
// templates were filled with: a header through wcstamp_configure_file, and
// a resource script beside it, which a Linux build fills and compiles
// nothing of; stamped too where stamped is set.
struct TemplatedProgram : WorkingCopy {
	explicit TemplatedProgram(bool stamped, const std::string& repositoryName = "repo")
	    : build(path("build"))
	{
		if (repositoryName != "repo") {
			// A repository under another name, and a working copy of its
			// trunk.
			const std::string trunk = "file://" + path(repositoryName) + "/trunk";
			run("rm -rf " + quote(wc) + " && svnadmin create " + quote(path(repositoryName)) + " && svn mkdir -q -m trunk " +
			    quote(trunk) + " && svn checkout -q " + quote(trunk) + " " + quote(wc));
		}
		run("mkdir " + quote(wc + "/app"));
		writeFile(wc + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.21)\nproject(templated LANGUAGES CXX)\n"
		                                  "find_package(wxWidgets REQUIRED COMPONENTS base)\n"
		                                  "find_package(wcstamp REQUIRED)\nadd_subdirectory(app)\n");
		// The stamp is compiled against wxWidgets' headers.
		const std::string stamp = "target_include_directories(app PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
		                          "target_compile_definitions(app PRIVATE ${wxWidgets_DEFINITIONS})\n"
		                          "target_compile_options(app PRIVATE ${wxWidgets_CXX_FLAGS})\n"
		                          "wcstamp_add_stamp(app DIRECTORY ..)\n";
		writeFile(wc + "/app/CMakeLists.txt",
		          "add_executable(app main.cpp)\n" + std::string(stamped ? stamp : "") +
		          "wcstamp_configure_file(app version.h.in generated/version.h DIRECTORY ..)\n"
		          "wcstamp_configure_file(app version.rc.in app.rc DIRECTORY ..)\n");
		writeFile(wc + "/app/version.h.in", "#define APP_REVISION \"@REVISION_C@\"\n#define APP_URL \"@URL_C@\"\n"
		                                    "#define APP_MODIFIED @MODIFIED@\n");
		writeFile(wc + "/app/version.rc.in", "FILEVERSION 1,0,@REVISION_HIGH@,@REVISION_LOW@\n"
		                                     "VALUE \"Comments\", \"@URL_RC@\"\n");
		writeFile(wc + "/app/main.cpp", "#include <cstdio>\n#include \"version.h\"\nint main() { "
		                                "std::printf(\"%s %s %d\\n\", APP_REVISION, APP_URL, APP_MODIFIED); }\n");
		svn("add -q CMakeLists.txt app");
		svn("commit -q -m program");
		svn("update -q");
	}

	Outcome configure() { return configureConsumer(*this, wc, build, "-G Ninja"); }
	Outcome make() { return run(cmake("--build " + quote(build))); }
	std::string shown() { return run(quote(build + "/app/app")).out; }
	std::string url() { return run("svn info --show-item url " + quote(wc)).out; }

	std::string build;
};

}  // namespace

SUITE(Templates)
{
	// The header and the resource script filled from the step's one run,
	// the header on the program's include path; a no-op build compiles and
	// links nothing, an update compiles the header's users once, an edited
	// template is filled again.
	TEST(ATemplateJoinsItsTarget)
	{
		TemplatedProgram program(true);
		REQUIRE CHECK_EQUAL("0", howItEnded(program.configure()));
		const std::string untouched = listing(program.wc);
		const Outcome first = program.make();
		REQUIRE CHECK_EQUAL("0", howItEnded(first));
		CHECK_EQUAL(1u, count(first.out, "Stamping the revision of " + program.wc));
		const std::string url = program.url().substr(0, program.url().find('\n'));
		CHECK_EQUAL("3 " + url + " 0\n", program.shown());
		CHECK_EQUAL("FILEVERSION 1,0,0,3\nVALUE \"Comments\", \"" + url + "\"\n",
		            readFile(program.build + "/app/app.rc"));
		CHECK_EQUAL(untouched, listing(program.wc));
		const Outcome noop = program.make();
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL(1u, count(noop.out, "Stamping the revision of " + program.wc));
		CHECK_EQUAL(0u, count(noop.out, "Building CXX"));
		CHECK_EQUAL(0u, count(noop.out, "Linking CXX"));

		program.commitElsewhere();
		const Outcome updated = program.make();
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, "main.cpp.o"));
		CHECK_EQUAL(1u, count(updated.out, "svninfo.cpp.o"));
		CHECK_EQUAL(2u, count(updated.out, "Building CXX"));
		CHECK_EQUAL(1u, count(updated.out, "Linking CXX executable app"));
		CHECK_EQUAL("4 " + url + " 0\n", program.shown());
		CHECK_EQUAL(0u, count(program.make().out, "Building CXX"));

		// An edit of the template, which the working copy then holds as a
		// local modification: only the header's users are compiled.
		writeFile(program.wc + "/app/version.h.in", "#define APP_REVISION \"r@REVISION_C@\"\n#define APP_URL \"\"\n"
		                                            "#define APP_MODIFIED 7\n");
		const Outcome edited = program.make();
		CHECK_EQUAL(0, edited.status);
		CHECK_EQUAL(1u, count(edited.out, "Building CXX"));
		CHECK_EQUAL(1u, count(edited.out, "main.cpp.o"));
		CHECK_EQUAL("r4  7\n", program.shown());
		CHECK_EQUAL(0u, count(program.make().out, "Building CXX"));
	}

	// A working copy with templates and no wcstamp_add_stamp has a step of
	// its own; a template that uses svnversion's keywords tells a local
	// change.
	TEST(ATemplateAloneHasAStep)
	{
		TemplatedProgram program(false);
		REQUIRE CHECK_EQUAL("0", howItEnded(program.configure()));
		REQUIRE CHECK_EQUAL("0", howItEnded(program.make()));
		const std::string url = program.url().substr(0, program.url().find('\n'));
		CHECK_EQUAL("3 " + url + " 0\n", program.shown());
		writeFile(program.wc + "/README", "modified\n");
		const Outcome modified = program.make();
		CHECK_EQUAL(0, modified.status);
		CHECK_EQUAL(1u, count(modified.out, "Building CXX"));
		CHECK_EQUAL("3 " + url + " 1\n", program.shown());
		CHECK_EQUAL(0u, count(program.make().out, "Building CXX"));
	}

	// A template that cannot be filled fails the build with why; nothing is
	// written, and a build once it is right builds.  Text the repository
	// controls, a URL with "*/" in it, is refused bare, and escaped gives
	// what the client says.
	TEST(ABadTemplateFailsTheBuildAndWritesNothing)
	{
		TemplatedProgram program(true, "odd*");
		REQUIRE CHECK_EQUAL("0", howItEnded(program.configure()));
		REQUIRE CHECK_EQUAL("0", howItEnded(program.make()));
		const std::string url = program.url().substr(0, program.url().find('\n'));
		REQUIRE CHECK_CONTAINS(url, "*/");
		CHECK_EQUAL("2 " + url + " 0\n", program.shown());
		const std::string header = program.build + "/app/generated/version.h";
		const std::string before = readFile(header), copy = readFile(program.build + "/app/app.rc");
		const struct {
			std::string text, failure;
		} cases[] = {
			{"#define A @REVISIONS@\n", "has an unknown keyword @REVISIONS@ at line 1"},
			{"\n// mail@example.org\n", "has an @ at line 2 that opens no keyword"},
			{"#define U @URL@\n", "uses @URL@ at line 1 bare, and its value \"" + url + "\" holds more than"},
		};
		const std::string in = program.wc + "/app/version.h.in", kept = readFile(in);
		for (const auto& c : cases) {
			writeFile(in, c.text);
			const Outcome failed = program.make();
			CHECK_EQUAL_FOR(c.text, 1, failed.status != 0);
			CHECK_CONTAINS(failed.out, "wcstamp: the template " + in + " " + c.failure);
			CHECK_EQUAL_FOR(c.text, before, readFile(header));
			CHECK_EQUAL_FOR(c.text, copy, readFile(program.build + "/app/app.rc"));
		}
		writeFile(in, kept);
		CHECK_EQUAL("0", howItEnded(program.make()));
		CHECK_EQUAL(before, readFile(header));
	}
}
