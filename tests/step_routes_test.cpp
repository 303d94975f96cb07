// The one build step as each build tool runs it, from the staged install:
// wcstamp_add_stamp with CMake and Ninja, the make fragment, and the Meson
// recipe (its FALLBACK through the environment, since Meson turns a
// command's backslashes into slashes).  The same rows go through every route
// and must come out the same:
// a FALLBACK text of any kind (compiled where trigraphs are read), each
// setting on an exported tree (by its owner, and read-only by an ordinary
// user; the client never asked) and on a working copy whose client gives
// no revision number, working copies the builder cannot write (a read-only
// mount, another user's), ownership as root's updates and checkouts leave
// it, builds of one working copy by two routes at once, a build in an
// environment that must not get a file (step_test has them all), and links
// and a full disk where the copy goes.  The
// switches each route has for a whole build (the release switches over a
// project's FALLBACK, the keep switch) through CMake, make and the example's
// Meson recipe.  CLEAN on trees with local changes, mixed revisions or
// switched subtrees, and a second no-op build that starts no client.
// Several stamps of one build refreshed by one run of the step, through
// CMake, make and the example's Meson recipe.  No build writes anything
// into the tree it stamps.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "adoption.h"
#include "build_environments.h"
#include "sandbox.h"

namespace {

enum class Route { CMake, Make, Meson };
const Route routes[] = {Route::CMake, Route::Make, Route::Meson};
const char* nameOf(Route route)
{
	return route == Route::CMake ? "CMake" : route == Route::Make ? "make" : "Meson";
}

// How the stamp is asked for.
struct Setting {
	enum Mode { Plain, Fallback, Required, Clean };
	Setting(Mode mode = Plain, const std::string& text = "") : mode(mode), text(text) {}
	Mode mode;
	std::string text;
};

// A route's switches for the whole build, as its users give them: cmake's
// -D options, variables on make's command line, meson setup's -D options.
struct Switches {
	std::string cmake, make, meson;
};

// text as a CMake quoted argument: its escapes for what would end or bend
// it (CMake reads a carriage return before a line end as nothing), every
// other byte as it is.
std::string cmakeString(const std::string& text)
{
	std::string quoted = "\"";
	for (const char c : text) {
		if (c == '\\' || c == '"' || c == '$')
			quoted += std::string("\\") + c;
		else if (c == '\n')
			quoted += "\\n";
		else if (c == '\r')
			quoted += "\\r";
		else
			quoted += c;
	}
	return quoted + "\"";
}

// text as a Meson string: its own escapes for what would end or bend it,
// every other byte as it is.
std::string mesonString(const std::string& text)
{
	std::string quoted = "'";
	for (const char c : text) {
		if (c == '\\' || c == '\'')
			quoted += std::string("\\") + c;
		else if (c == '\n')
			quoted += "\\n";
		else if (c == '\r')
			quoted += "\\r";
		else if (c == '\t')
			quoted += "\\t";
		else
			quoted += c;
	}
	return quoted + "'";
}

// The example program, app, in tree with the build files of all three
// routes, each asking for setting; built in a directory of the route's own.
struct Routes : WorkingCopy {
	Routes() : stage(stagedInstall(*this)), home(path("home"))
	{
		run("mkdir -m 777 " + quote(home));
	}

	void writeBuildFiles(const std::string& tree, const Setting& setting)
	{
		run("mkdir -p " + quote(tree) + " && cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " +
		    quote(tree + "/main.cpp"));
		std::string cmakeSetting, mesonSetting;
		if (setting.mode == Setting::Required)
			cmakeSetting = " REQUIRED", mesonSetting = ", 'REQUIRED'";
		if (setting.mode == Setting::Clean)
			cmakeSetting = " CLEAN", mesonSetting = ", 'CLEAN'";
		if (setting.mode == Setting::Fallback)
			cmakeSetting = " FALLBACK " + cmakeString(setting.text), mesonSetting = ", 'FALLBACK-FROM', 'FALLBACK_TEXT'";
		writeFile(tree + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(app LANGUAGES CXX)\n"
		          "find_package(wxWidgets REQUIRED COMPONENTS base)\n"
		          "find_package(wcstamp REQUIRED)\n"
		          "add_executable(app main.cpp)\n"
		          "target_include_directories(app PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
		          "target_compile_definitions(app PRIVATE ${wxWidgets_DEFINITIONS})\n"
		          "target_compile_options(app PRIVATE ${wxWidgets_CXX_FLAGS})\n"
		          "target_link_libraries(app PRIVATE ${wxWidgets_LIBRARIES})\n"
		          "wcstamp_add_stamp(app" + cmakeSetting + ")\n");
		// The text comes from the environment as it is, never expanded.
		writeFile(tree + "/Makefile",
		          "srcdir = .\n"
		          "vpath %.cpp $(srcdir)\n"
		          "include " + stage + "/share/wcstamp/wcstamp.mk\n" +
		          (setting.mode == Setting::Fallback ? "WCSTAMP_FALLBACK = $(value ROW_FALLBACK)\n" : "") +
		          (setting.mode == Setting::Required ? "WCSTAMP_REQUIRED = yes\n" : "") +
		          (setting.mode == Setting::Clean ? "WCSTAMP_CLEAN = yes\n" : "") +
		          "CPPFLAGS := $(shell wx-config --cxxflags base)\n"
		          "CXXFLAGS := -O0 -trigraphs\n"
		          "app: main.o $(WCSTAMP_OBJECT)\n"
		          "\t$(CXX) -o $@ $^ $(shell wx-config --libs base)\n"
		          "main.o: main.cpp\n"
		          "\t$(CXX) $(CXXFLAGS) $(CPPFLAGS) -c -o $@ $<\n");
		writeFile(tree + "/meson.build",
		          "project('app', 'cpp')\n"
		          "wx = dependency('wxwidgets', modules: ['base'])\n"
		          "refresh = find_program('wcstamp-refresh')\n"
		          "stamp = custom_target('wcstamp-svninfo', output: 'wcstamp-svninfo.cpp',\n"
		          "  command: [refresh, '--working-copy', meson.current_source_dir(), '@OUTPUT@'" + mesonSetting + "],\n"
		          "  env: {'FALLBACK_TEXT': " + mesonString(setting.text) + "},\n"
		          "  build_always_stale: true, console: true)\n"
		          "executable('app', 'main.cpp', stamp, dependencies: wx)\n");
		this->setting = setting;
	}

	// The example's Meson recipe in place of tree's meson.build, which takes
	// its settings from options: its program app, of main.cpp, and the
	// setting's FALLBACK text as the project's default, where a project
	// whose release tarballs build puts it.  stamps, if given, are the
	// entries of its list of stamps in place of the example's one (app's
	// first, since app is built of the first copy), and more is added at
	// the end: the targets that use the others.
	void writeMesonRecipe(const std::string& tree, const std::string& stamps = "", const std::string& more = "")
	{
		const std::string fallback = setting.mode == Setting::Fallback
			? ", " + mesonString("wcstamp_fallback=" + setting.text) : "";
		std::vector<std::pair<std::string, std::string>> changes = {
			{"project('about', 'cpp', default_options: ['cpp_std=c++17'",
			 "project('app', 'cpp', default_options: ['cpp_std=c++17'" + fallback},
			{"executable('about', 'about.cpp',", "executable('app', 'main.cpp',"},
		};
		if (!stamps.empty())
			changes.emplace_back("  {'directory': '.', 'copy': 'wcstamp-svninfo.cpp', 'templates': []},\n", stamps);
		writeExampleRecipe(EXAMPLE_SOURCE_DIR, tree, changes, more);
	}

	// Configures (where the route does) and builds tree in build by route;
	// as (unprivileged(), say) goes before each command, and the route's
	// switches for the whole build on its command line.  What configuring
	// said is kept in configured.
	Outcome build(Route route, const std::string& tree, const std::string& build, const std::string& as = "",
	              const Switches& switches = Switches())
	{
		const std::string environment = as + "env HOME=" + quote(home) + " PATH=" + quote(searchFirst + stage + "/bin") +
		                                ":\"$PATH\" ROW_FALLBACK=" + quote(setting.text) + " ";
		run("rm -rf " + quote(build) + " && mkdir -m 777 " + quote(build));
		configured = {0, "", ""};
		if (route == Route::CMake)
			configured = run(environment + cmake("-S " + quote(tree) + " -B " + quote(build) + " -G Ninja " +
			                                     "-DCMAKE_CXX_FLAGS=-trigraphs -DCMAKE_PREFIX_PATH=" + quote(stage) +
			                                     " " + switches.cmake));
		if (route == Route::Meson)
			configured = run("cd " + quote(tree) + " && " + environment + "meson setup -Dcpp_args=-trigraphs " +
			                 switches.meson + " " + quote(build));
		if (configured.status != 0)
			return configured;
		if (route == Route::Make)
			return run("cd " + quote(build) + " && " + environment + "make -s -f " + quote(tree + "/Makefile") +
			           " srcdir=" + quote(tree) + " " + switches.make);
		if (route == Route::Meson)
			return run(environment + "ninja -C " + quote(build));
		return run(environment + cmake("--build " + quote(build)));
	}

	// The command that builds again, in build, what route configured there
	// for tree, by default the working copy wc.
	std::string buildAgain(Route route, const std::string& build, const std::string& tree) const
	{
		return route == Route::Make
			? "make -s -C " + quote(build) + " -f " + quote(tree + "/Makefile") + " srcdir=" + quote(tree)
			: route == Route::Meson ? "ninja -C " + quote(build) : cmake("--build " + quote(build));
	}
	std::string buildAgain(Route route, const std::string& build) const { return buildAgain(route, build, wc); }
	// That command, run as build() runs its builds.
	std::string again(Route route, const std::string& build, const std::string& tree) const
	{
		return "env HOME=" + quote(home) + " PATH=" + quote(searchFirst + stage + "/bin") + ":\"$PATH\" ROW_FALLBACK=" +
		       quote(setting.text) + " " + buildAgain(route, build, tree);
	}
	Outcome rebuild(Route route, const std::string& build) { return run(again(route, build, wc)); }

	// The copy of the stamp that route's build in build compiles.
	std::string copyOf(Route route, const std::string& build) const
	{
		if (route != Route::CMake)
			return build + "/wcstamp-svninfo.cpp";
		const std::string found = run("ls " + quote(build) + "/CMakeFiles/wcstamp/*/svninfo.cpp").out;
		return found.substr(0, found.find('\n'));
	}

	// What the step of build is given after the copy's name, as the route
	// hands it over: CMake in its settings file (stampsGiven()), make in the copy's recipe as make -n shows it (with
	// makeSwitches on its command line), Meson in build.ninja's command.
	std::string givenAfterTheCopy(Route route, const std::string& tree, const std::string& build,
	                              const std::string& makeSwitches)
	{
		std::string line;
		if (route == Route::CMake) {
			const auto stamps = stampsGiven(build);
			if (stamps.size() != 1)
				return std::to_string(stamps.size()) + " stamps given";
			for (const std::string& word : stamps.front())
				line += " " + word;
		} else {
			const std::string shown = route == Route::Make
				? run("cd " + quote(build) + " && env HOME=" + quote(home) + " PATH=" + quote(stage + "/bin") +
				      ":\"$PATH\" make -n -f " + quote(tree + "/Makefile") + " srcdir=" + quote(tree) + " " +
				      makeSwitches + " wcstamp-svninfo.cpp").out
				: readFile(build + "/build.ninja");
			std::istringstream lines(shown);
			for (std::string each; std::getline(lines, each);)
				if (contains(each, "--working-copy"))
					line = each;
		}
		line.erase(line.find_last_not_of(" ") + 1);
		const size_t at = line.rfind("svninfo.cpp");
		if (at == std::string::npos)
			return "no step's command: " + line;
		return line.substr(at + 11 + (line.compare(at + 11, 1, "'") == 0 ? 1 : 0));
	}

	// What app of build prints.
	std::string ran(const std::string& build) { return run(quote(build + "/app")).out; }

	std::string stage, home;
	// A directory and a colon, before the step's on every build's PATH (a
	// stand-in client's, say), or empty.
	std::string searchFirst;
	Setting setting;
	Outcome configured;
};

}  // namespace

SUITE(EveryRoute)
{
	// Any text reaches the program as it was given, through every route,
	// with the compilers reading trigraphs; the tree, no working copy, gets
	// nothing written into it.
	TEST_FIXTURE(Routes, AFallbackTextOfAnyKindIsTheProgramsRevision)
	{
		const std::string texts[] = {
			"release \"1.0\" \\ final\?\?/ it's",
			"$x $(y) ${z} $$ `id` %PATH%",
			"two\nlines\r\nand a carriage\rreturn",
			"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82 \xd0\x9a\xd0\xb8\xd1\x80",
			"semi;colon #hash ]==] 'quoted' ?\?= ?\?( ?\?'",
			" padded\t",
		};
		const std::string tree = path("tree"), build = path("build");
		for (const std::string& text : texts) {
			run("rm -rf " + quote(tree));
			writeBuildFiles(tree, Setting(Setting::Fallback, text));
			const std::string before = listing(tree);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ": " + text;
				const Outcome built = this->build(route, tree, build);
				// Meson's Ninja backend takes no line end into the environment it
				// gives a command, and says so when it sets the build up.
				if (route == Route::Meson && contains(text, "\n")) {
					CHECK_EQUAL_FOR(label, true, built.status != 0);
					CHECK_CONTAINS(built.out + built.err, "Ninja does not support newlines in rules");
					continue;
				}
				CHECK_EQUAL_FOR(label, 0, built.status);
				if (built.status != 0)
					CHECK_EQUAL(label, built.out + built.err);
				CHECK_EQUAL_FOR(label, says(text), ran(build));
				CHECK_EQUAL_FOR(label, before, listing(tree));
			}
		}
	}
}

SUITE(ExportedTrees)
{
	// An exported tree, as a release tarball holds it, with each setting,
	// built by its owner and, read-only, by an ordinary user, to whom
	// permissions apply: left as it was, a failure building no program, and
	// the client never asked about it, whatever the setting.  A stand-in
	// first on PATH counts the client's runs, and counts one for a build of
	// the working copy.
	TEST_FIXTURE(Routes, AnExportedTreeIsBuiltAsItsSettingSays)
	{
		const std::string tree = path("export"), build = path("build");
		const struct {
			Setting setting;
			std::string says;  // what app prints, or the build's message
			bool fails;
		} cases[] = {
			{Setting(Setting::Fallback, "1.2.0"), says("1.2.0"), false},
			{Setting(), says(""), false},
			{Setting(Setting::Required),
			 "wcstamp: " + tree + " is no working copy (no .svn in it or above it), and its stamp is REQUIRED\n", true},
			{Setting(Setting::Clean),
			 "wcstamp: " + tree + " is no working copy (no .svn in it or above it), and its stamp is CLEAN\n", true},
		};
		const std::string counting = path("counting"), runs = path("runs"), real = run("command -v svn").out;
		run("mkdir " + quote(counting));
		writeScript(counting + "/svn", "echo ran >>" + quote(runs) + "\nexec " + quote(real.substr(0, real.find('\n'))) +
		                                   " \"$@\"\n");
		searchFirst = counting + ":";
		const struct {
			std::string label, as, refused;
		} builders[] = {
			{"its owner", "", ""},
			{"read-only, an ordinary user", unprivileged(),
			 outOfReach({stage + "/bin/wcstamp-refresh", counting + "/svn", dir})},
		};
		for (const auto& builder : builders) {
			if (!builder.refused.empty()) {
				skipped("exported trees built " + builder.label, builder.refused);
				continue;
			}
			for (const auto& c : cases) {
				run("chmod -R u+w " + quote(tree) + " 2>/dev/null; rm -rf " + quote(tree));
				writeBuildFiles(tree, c.setting);
				if (!builder.as.empty())
					run("chmod -R a-w " + quote(tree));
				const std::string before = listingWithTimes(tree);
				for (const Route route : routes) {
					const std::string label = std::string(nameOf(route)) + ", " + builder.label + ": " + c.says;
					writeFile(runs, "");
					chmod(runs.c_str(), 0666);
					const Outcome built = this->build(route, tree, build, builder.as);
					if (c.fails) {
						CHECK_EQUAL_FOR(label, true, built.status != 0);
						CHECK_EQUAL_FOR(label, 1u, count(built.out + built.err, c.says));
						CHECK_EQUAL_FOR(label, false, exists(build + "/app"));
					} else {
						CHECK_EQUAL_FOR(label, 0, built.status);
						CHECK_EQUAL_FOR(label, c.says, ran(build));
					}
					CHECK_EQUAL_FOR(label, before, listingWithTimes(tree));
					CHECK_EQUAL_FOR(label, "", readFile(runs));
				}
			}
		}
		run("chmod -R u+w " + quote(tree));
		writeBuildFiles(wc, Setting());
		for (const Route route : routes) {
			writeFile(runs, "");
			CHECK_EQUAL_FOR(nameOf(route), 0, this->build(route, wc, build).status);
			CHECK_EQUAL_FOR(nameOf(route), "ran\n", readFile(runs));
		}
	}
}

SUITE(NoRevisionNumber)
{
	// A working copy whose client gives no revision number: a directory
	// added and not yet committed (the client says nothing), a database that
	// is none (the client says why).  FALLBACK and REQUIRED fail with the
	// whole message; a plain build goes on with the empty stamp and shows
	// what the client said.
	TEST_FIXTURE(Routes, AWorkingCopyWithoutARevisionNumberFailsUnlessPlain)
	{
		const std::string added = wc + "/added", build = path("build");
		svn("mkdir -q added");
		const std::string noNumber = "wcstamp: the svn client gave no revision number for the working copy " + added +
		                             " (the stamp holds \"\"), and its stamp is ";
		const struct {
			Setting setting;
			bool damaged;
			std::string message;  // empty where the build goes on
		} cases[] = {
			{Setting(Setting::Required), false, noNumber + "REQUIRED; the client said nothing\n"},
			{Setting(Setting::Fallback, "1.0"), false, noNumber + "FALLBACK \"1.0\"; the client said nothing\n"},
			{Setting(Setting::Required), true, noNumber + "REQUIRED; the client said: svn: E"},
			{Setting(Setting::Fallback, "1.0"), true, noNumber + "FALLBACK \"1.0\"; the client said: svn: E"},
			{Setting(), true, ""},
		};
		const std::string database = readFile(wc + "/.svn/wc.db");
		for (const auto& c : cases) {
			writeBuildFiles(added, c.setting);
			writeFile(wc + "/.svn/wc.db", c.damaged ? "not a database\n" : database);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + (c.damaged ? " damaged: " : ": ") + c.message;
				const Outcome built = this->build(route, added, build);
				if (c.message.empty()) {
					CHECK_EQUAL_FOR(label, 0, built.status);
					CHECK_EQUAL_FOR(label, says(""), ran(build));
					CHECK_CONTAINS(built.err + built.out, "svn: E");
				} else {
					CHECK_EQUAL_FOR(label, true, built.status != 0);
					CHECK_EQUAL_FOR(label, 1u, count(built.out + built.err, c.message));
				}
			}
		}
		writeFile(wc + "/.svn/wc.db", database);
	}
}

SUITE(RoutesAtOnce)
{
	// A make build and a CMake build of one working copy at once, with
	// REQUIRED, while the working copy moves between two revisions: each
	// asks the client for itself, and neither fails.
	TEST_FIXTURE(Routes, TwoRoutesBuildOneWorkingCopyAtOnce)
	{
		writeBuildFiles(wc, Setting(Setting::Required));
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		const std::string made = path("made"), cmaked = path("cmaked");
		REQUIRE CHECK_EQUAL(0, build(Route::Make, wc, made).status);
		REQUIRE CHECK_EQUAL(0, build(Route::CMake, wc, cmaked).status);
		commitElsewhere();
		const std::string head = clientRevision(wc), previous = std::to_string(std::stoi(head) - 1);
		const std::string environment = "env HOME=" + quote(home) + " PATH=" + quote(stage + "/bin") + ":\"$PATH\" ";
		for (int round = 0; round < 30; ++round) {
			const Outcome both = run(
				"(cd " + quote(made) + " && " + environment + "make -s -f " + quote(wc + "/Makefile") + " srcdir=" +
				quote(wc) + " >" + quote(made + ".log") + " 2>&1; echo $? >" + quote(made + ".status") + ") & (" +
				environment + cmake("--build " + quote(cmaked)) + " >" + quote(cmaked + ".log") + " 2>&1; echo $? >" +
				quote(cmaked + ".status") + ") & cd " + quote(wc) + " && svn update -q -r " +
				(round % 2 ? head : previous) + "; wait");
			REQUIRE CHECK_EQUAL(0, both.status);
			for (const std::string& build : {made, cmaked})
				if (readFile(build + ".status") != "0\n")
					CHECK_EQUAL(std::to_string(round) + ": 0\n", std::to_string(round) + ": " + readFile(build + ".status") +
					                                                   readFile(build + ".log"));
		}
	}
}

SUITE(BuildEnvironments)
{
	// What a build's environment is to the step, step_test checks in each
	// of build_environments.h's, running the step itself; here each route
	// builds in one of them, the ones whose relative paths depend on the
	// directory the route runs its step in, and a desktop's: the build is
	// stamped with the working copy's new revision, and nothing of the
	// environment gets a file.
	TEST_FIXTURE(Routes, OneEnvironmentPerRouteGetsNoFile)
	{
		writeBuildFiles(wc, Setting(Setting::Required));
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		const std::vector<BuildEnvironment> environments = buildEnvironments(*this);
		const std::pair<Route, std::string> picked[] = {
			{Route::CMake, "no HOME, TMPDIR relative"},
			{Route::Make, "a relative XDG_CACHE_HOME"},
			{Route::Meson, "a desktop's"},
		};
		for (const auto& pick : picked) {
			const Route route = pick.first;
			const std::string& label = pick.second;
			const auto e = std::find_if(environments.begin(), environments.end(),
			                            [&](const BuildEnvironment& each) { return each.label == label; });
			REQUIRE CHECK_EQUAL_FOR(label, true, e != environments.end());
			if (!refusedHere(*e).empty()) {
				skipped(std::string(nameOf(route)) + " built in " + label, refusedHere(*e));
				continue;
			}
			const std::string build = path(std::string("build-") + nameOf(route));
			REQUIRE CHECK_EQUAL_FOR(nameOf(route), 0, this->build(route, wc, build).status);
			REQUIRE CHECK_EQUAL_FOR(label, 0, plant(*e, *this).status);
			const std::string before = environmentListing(*this);
			commitElsewhere();
			const std::string what = std::string(nameOf(route)) + ", " + label;
			const Outcome built = run(inEnvironment(*e, *this, stage + "/bin:") + buildAgain(route, build));
			CHECK_EQUAL_FOR(what, 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL(what, built.out + built.err);
			CHECK_EQUAL_FOR(what, says(clientRevision(wc)), ran(build));
			CHECK_EQUAL_FOR(what, before, environmentListing(*this));
			CHECK_EQUAL_FOR(what, false, exists(wc + "/cache"));
		}
	}
}

SUITE(WorkingCopiesAsTheyAre)
{
	// A working copy is read and never written, by its owner, on a
	// read-only file system, and by a user who cannot write it, with each
	// setting: every build is stamped with its revision, and nothing in the
	// working copy appears or changes.
	TEST_FIXTURE(Routes, AWorkingCopyIsReadNeverWritten)
	{
		const std::string build = path("build");
		const std::string readOnlyMount =
			privateMounts() + "sh -c " +
			quote("mount --bind " + quote(wc) + " " + quote(wc) + " && mount -o remount,bind,ro " + quote(wc) + " " +
			      quote(wc) + " && exec \"$@\"") + " sh ";
		const struct {
			std::string label, as, refused;
			bool writable;
		} builders[] = {
			{"its owner", "", "", true},
			{"on a read-only mount", readOnlyMount, privateMountsRefused(), true},
			{"a user who cannot write it", unprivileged(), unprivilegedRefused(), false},
		};
		const Setting settings[] = {Setting(), Setting(Setting::Required), Setting(Setting::Fallback, "1.0")};
		const std::string revision = clientRevision(wc);
		for (const auto& builder : builders) {
			if (!builder.refused.empty()) {
				skipped("a working copy built " + builder.label, builder.refused);
				continue;
			}
			for (const Setting& setting : settings) {
				run("chmod -R u+w " + quote(wc));
				writeBuildFiles(wc, setting);
				if (!builder.writable)
					run("chmod -R a-w " + quote(wc));
				const std::string before = listingWithTimes(wc);
				for (const Route route : routes) {
					const std::string label = std::string(nameOf(route)) + ", " + builder.label + ", mode " +
					                          std::to_string(setting.mode);
					const Outcome built = this->build(route, wc, build, builder.as);
					CHECK_EQUAL_FOR(label, 0, built.status);
					if (built.status != 0)
						CHECK_EQUAL(label, built.out + built.err);
					CHECK_EQUAL_FOR(label, says(revision), ran(build));
					CHECK_EQUAL_FOR(label, before, listingWithTimes(wc));
				}
			}
		}
		run("chmod -R u+w " + quote(wc));
	}
}

SUITE(RootAndItsUser)
{
	// A user's working copy as root leaves it: root builds it first, then
	// its owner does; and a directory that root's update added (sudo svn
	// update), root's own, is stamped with its revision in every setting.
	TEST_FIXTURE(Routes, RootsBuildsAndUpdatesLeaveAUsersWorkingCopyStamped)
	{
		if (geteuid() != 0) {
			skipped("a user's working copy that root builds and updates", "only root can build as root and as a user");
			return;
		}
		if (!unprivilegedRefused().empty()) {
			skipped("a user's working copy that root builds and updates", unprivilegedRefused());
			return;
		}
		writeBuildFiles(wc, Setting(Setting::Required));
		run("chown -R 65534:65534 " + quote(wc));
		const std::string before = listingWithTimes(wc), revision = clientRevision(wc);
		for (const Route route : routes) {
			const std::string label = nameOf(route);
			const Outcome asRoot = build(route, wc, path("build-root"));
			const Outcome asUser = build(route, wc, path("build-user"), unprivileged());
			CHECK_EQUAL_FOR(label, 0, asRoot.status + asUser.status);
			if (asRoot.status + asUser.status != 0)
				CHECK_EQUAL(label, asRoot.out + asRoot.err + asUser.out + asUser.err);
			CHECK_EQUAL_FOR(label, says(revision), ran(path("build-root")));
			CHECK_EQUAL_FOR(label, says(revision), ran(path("build-user")));
			CHECK_EQUAL_FOR(label, before, listingWithTimes(wc));
		}

		// Another checkout commits a directory with the program, which root's
		// update brings into the user's working copy.
		const std::string other = path("other");
		run("svn checkout -q " + quote("file://" + repository) + " " + quote(other));
		const Setting settings[] = {Setting(), Setting(Setting::Required), Setting(Setting::Fallback, "1.0")};
		for (const Setting& setting : settings) {
			const std::string name = "added-" + std::to_string(setting.mode);
			writeBuildFiles(other + "/" + name, setting);
			const Outcome committed = svnIn(other, "add -q " + quote(name) + " && svn commit -q -m " + quote("the program, " + name));
			REQUIRE CHECK_EQUAL("", committed.err);
		}
		REQUIRE CHECK_EQUAL(0, svnIn(wc, "update -q").status);
		for (const Setting& setting : settings) {
			const std::string tree = wc + "/added-" + std::to_string(setting.mode);
			REQUIRE CHECK_EQUAL("0\n", run("stat -c %u " + quote(tree)).out);
			const std::string treeBefore = listingWithTimes(tree);
			this->setting = setting;
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ", mode " + std::to_string(setting.mode);
				const Outcome built = build(route, tree, path("build-user"), unprivileged());
				CHECK_EQUAL_FOR(label, 0, built.status);
				if (built.status != 0)
					CHECK_EQUAL(label, built.out + built.err);
				CHECK_EQUAL_FOR(label, says(clientRevision(tree)), ran(path("build-user")));
				CHECK_EQUAL_FOR(label, treeBefore, listingWithTimes(tree));
			}
		}
	}
}

SUITE(SvnThatDecidesNothing)
{
	// Every route says which .svn decides nothing: an empty one inside a
	// working copy is passed over and the working copy above it stamps the
	// tree; another user's above a tree makes it no working copy.
	TEST_FIXTURE(Routes, ASvnThatDecidesNothingIsSaidByEveryRoute)
	{
		const std::string inside = wc + "/app";
		writeBuildFiles(inside, Setting(Setting::Required));
		commitNew("app", "the program");
		run("mkdir " + quote(inside + "/.svn"));
		for (const Route route : routes) {
			const Outcome built = build(route, inside, path("build"));
			CHECK_EQUAL_FOR(nameOf(route), 0, built.status);
			CHECK_EQUAL_FOR(nameOf(route), says(clientRevision(wc)), ran(path("build")));
			CHECK_EQUAL_FOR(nameOf(route), 1u,
			                count(built.out + built.err, "wcstamp: " + inside + "/.svn is passed over, as the client "
			                                             "passes it: it is without a working copy's database (wc.db)\n"));
		}

		if (geteuid() != 0) {
			skipped("a .svn of another user's above a tree", "only root can give a directory to another user");
			return;
		}
		const std::string shared = path("shared"), tree = shared + "/about-1.2";
		run("mkdir -m 1777 " + quote(shared) + " && mkdir " + quote(shared + "/.svn") + " && : >" +
		    quote(shared + "/.svn/wc.db") + " && chown -R 65534 " + quote(shared + "/.svn"));
		const std::string notIts = ": " + shared + "/.svn, which is another user's, is not its working copy\n";
		const struct {
			Setting setting;
			std::string message, says;  // says empty where the build fails
		} cases[] = {
			{Setting(Setting::Fallback, "1.2.0"), "wcstamp: " + tree + " is built with its FALLBACK text" + notIts,
			 says("1.2.0")},
			{Setting(), "wcstamp: " + tree + " is built with no revision" + notIts, says("")},
			{Setting(Setting::Required), "wcstamp: " + tree + " is no working copy (no .svn in it or above it but " +
			                             shared + "/.svn, which is another user's), and its stamp is REQUIRED\n", ""},
		};
		for (const auto& c : cases) {
			run("rm -rf " + quote(tree));
			writeBuildFiles(tree, c.setting);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ": " + c.message;
				const Outcome built = build(route, tree, path("build"));
				CHECK_EQUAL_FOR(label, c.says.empty(), built.status != 0);
				CHECK_EQUAL_FOR(label, 1u, count(built.out + built.err, c.message));
				if (!c.says.empty())
					CHECK_EQUAL_FOR(label, c.says, ran(path("build")));
			}
		}
	}
}

SUITE(TheSwitchesOfEveryRoute)
{
	// The release switches as each route takes them, over a project file
	// whose FALLBACK lets its release tarball build: the working copy builds
	// with its revision, the exported tree fails naming the switch's mode
	// (CLEAN where both are on), and the build says once that the FALLBACK
	// is not used: CMake and Meson as they configure, make as it builds.
	TEST_FIXTURE(Routes, TheReleaseSwitchesWinOverTheProjectsFallback)
	{
		const std::string app = wc + "/app", exported = path("export"), build = path("build");
		writeBuildFiles(app, Setting(Setting::Fallback, "1.2.0"));
		writeMesonRecipe(app);
		commitNew("app", "the program");
		svn("export -q app " + quote(exported));
		const std::string revision = clientRevision(app);
		const struct {
			std::string mode;
			Switches switches;
			bool workingCopy;  // else only the exported tree
		} cases[] = {
			{"REQUIRED", {"-DWCSTAMP_REQUIRED=ON", "WCSTAMP_REQUIRED=yes", "-Dwcstamp_required=true"}, true},
			{"CLEAN", {"-DWCSTAMP_CLEAN=ON", "WCSTAMP_CLEAN=yes", "-Dwcstamp_clean=true"}, true},
			{"CLEAN",
			 {"-DWCSTAMP_REQUIRED=ON -DWCSTAMP_CLEAN=ON", "WCSTAMP_REQUIRED=yes WCSTAMP_CLEAN=yes",
			  "-Dwcstamp_required=true -Dwcstamp_clean=true"},
			 false},
		};
		for (const auto& c : cases) {
			std::string lower = c.mode;
			for (char& letter : lower)
				letter = static_cast<char>(tolower(static_cast<unsigned char>(letter)));
			const std::string notices[] = {
				"wcstamp: wcstamp_add_stamp(app): FALLBACK \"1.2.0\" is not used: WCSTAMP_" + c.mode +
					" makes every stamp of this build " + c.mode + "\n",
				"wcstamp: WCSTAMP_FALLBACK \"1.2.0\" is not used: WCSTAMP_" + c.mode + " makes the stamp " + c.mode +
					"\n",
				"Message: wcstamp: wcstamp_fallback '1.2.0' is not used: wcstamp_" + lower + " makes the stamp " + c.mode + "\n",
			};
			for (const Route route : routes) {
				const std::string& notice = notices[static_cast<int>(route)];
				for (const bool inWorkingCopy : {true, false}) {
					if (inWorkingCopy && !c.workingCopy)
						continue;
					const std::string label = std::string(nameOf(route)) + " " + c.switches.make +
					                          (inWorkingCopy ? ", working copy" : ", exported");
					const Outcome built = this->build(route, inWorkingCopy ? app : exported, build, "", c.switches);
					const std::string said = configured.out + configured.err + built.out + built.err;
					CHECK_EQUAL_FOR(label, 1u, count(said, notice));
					if (inWorkingCopy) {
						CHECK_EQUAL_FOR(label, 0, built.status);
						if (built.status != 0)
							CHECK_EQUAL(label, said);
						CHECK_EQUAL_FOR(label, says(revision), ran(build));
					} else {
						CHECK_EQUAL_FOR(label, true, built.status != 0);
						CHECK_EQUAL_FOR(label, 1u, count(said, "wcstamp: " + exported + " is no working copy (no .svn "
						                                       "in it or above it), and its stamp is " + c.mode + "\n"));
						CHECK_EQUAL_FOR(label, false, exists(build + "/app"));
					}
				}
			}
		}
	}

	// The keep switch as each route takes it reaches the step: off, the
	// step is given NO-KEEP, after its mode if any; on, or by default, it is
	// not.  Each build stamps the working copy's revision.
	TEST_FIXTURE(Routes, TheKeepSwitchReachesTheStep)
	{
		const std::string app = wc + "/app", build = path("build");
		writeBuildFiles(app, Setting());
		writeMesonRecipe(app);
		commitNew("app", "the program");
		const std::string revision = clientRevision(app);
		const struct {
			std::string label;
			Switches switches;
			std::string given;  // what the step is given after the copy
		} cases[] = {
			{"by default", {}, ""},
			{"off", {"-DWCSTAMP_KEEP=OFF", "WCSTAMP_KEEP=no", "-Dwcstamp_keep=false"}, " NO-KEEP"},
			{"on", {"-DWCSTAMP_KEEP=ON", "WCSTAMP_KEEP=yes", "-Dwcstamp_keep=true"}, ""},
			{"off, REQUIRED",
			 {"-DWCSTAMP_KEEP=OFF -DWCSTAMP_REQUIRED=ON", "WCSTAMP_KEEP=no WCSTAMP_REQUIRED=yes",
			  "-Dwcstamp_keep=false -Dwcstamp_required=true"},
			 " REQUIRED NO-KEEP"},
		};
		for (const auto& c : cases)
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ", " + c.label;
				const Outcome built = this->build(route, app, build, "", c.switches);
				CHECK_EQUAL_FOR(label, 0, built.status);
				if (built.status != 0)
					CHECK_EQUAL(label, configured.out + configured.err + built.out + built.err);
				CHECK_EQUAL_FOR(label, says(revision), ran(build));
				CHECK_EQUAL_FOR(label, c.given, givenAfterTheCopy(route, app, build, c.switches.make));
			}
	}
}

SUITE(CleanTrees)
{
	// CLEAN through every route, on one working copy of the program: the
	// clean tree builds with its revision; a modified, a mixed and a
	// switched tree each fail with their message, once, and the program is
	// left as it was; undone (a revert, an update, a switch back), the tree
	// builds with its revision again.  Each route builds the working copy
	// in a build tree of its own, configured once.
	TEST_FIXTURE(Routes, OnlyACleanTreeBuilds)
	{
		writeBuildFiles(wc, Setting(Setting::Clean));
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		std::string builds[3];
		for (const Route route : routes) {
			std::string& build = builds[static_cast<int>(route)];
			build = path(std::string("build-") + nameOf(route));
			const Outcome built = this->build(route, wc, build);
			CHECK_EQUAL_FOR(nameOf(route), 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL(nameOf(route), built.out + built.err);
			CHECK_EQUAL_FOR(nameOf(route), says("3"), ran(build));
		}
		// Builds again what each route configured.
		const auto rebuild = [&](Route route) { return Routes::rebuild(route, builds[static_cast<int>(route)]); };
		const std::string tree = "wcstamp: the working copy " + wc + " ";
		const struct {
			std::string label, make, message, undo, revision;  // the revision it builds with once undone
		} cases[] = {
			{"one file modified", "echo more >>README", tree + "has local modifications (svnversion says 3M): commit "
			 "or revert them, or build without CLEAN\n", "svn revert -q README", "3"},
			{"committed without update", "echo more >>README && svn commit -q -m more",
			 tree + "is at mixed revisions 3:4: run svn update\n", "svn update -q", "4"},
			{"a subdirectory switched to a branch",
			 "svn copy -q -m branch ^/sub ^/branch && svn switch -q ^/branch sub && svn update -q",
			 tree + "has switched subtrees (5S): switch them back, or build without CLEAN\n", "svn switch -q ^/sub sub",
			 "5"},
		};
		for (const auto& c : cases) {
			std::string programs[3];
			for (const Route route : routes)
				programs[static_cast<int>(route)] = listingWithTimes(builds[static_cast<int>(route)]);
			REQUIRE CHECK_EQUAL_FOR(c.label, "", run("cd " + quote(wc) + " && " + c.make).err);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ", " + c.label;
				const std::string build = builds[static_cast<int>(route)];
				const Outcome fails = rebuild(route);
				CHECK_EQUAL_FOR(label, true, fails.status != 0);
				CHECK_EQUAL_FOR(label, 1u, count(fails.out + fails.err, c.message));
				if (count(fails.out + fails.err, c.message) != 1)
					CHECK_EQUAL(label, fails.out + fails.err);
				CHECK_EQUAL_FOR(label, programs[static_cast<int>(route)], listingWithTimes(build));
			}
			REQUIRE CHECK_EQUAL_FOR(c.label, "", run("cd " + quote(wc) + " && " + c.undo).err);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ", " + c.label + ", undone";
				const Outcome built = rebuild(route);
				CHECK_EQUAL_FOR(label, 0, built.status);
				if (built.status != 0)
					CHECK_EQUAL(label, built.out + built.err);
				CHECK_EQUAL_FOR(label, says(c.revision), ran(builds[static_cast<int>(route)]));
			}
		}
	}
}

SUITE(KeptStampByEveryRoute)
{
	// Through each route, a no-op build after one that recorded starts no
	// process of the client, and the build after an update asks it.  The
	// stand-in that counts the client's runs is first on PATH from the first
	// build on, since the record names the client.
	TEST_FIXTURE(Routes, ASecondNoOpBuildStartsNoClient)
	{
		const std::string bin = path("counting"), runs = path("runs");
		const std::string real = run("command -v svn").out;
		run("mkdir " + quote(bin));
		// The step's query alone is counted: the test's own runs of the
		// client find it too.
		writeScript(bin + "/svn", "[ \"$*\" != info ] || echo ran >>" + quote(runs) + "\nexec " +
		                              quote(real.substr(0, real.find('\n'))) + " \"$@\"\n");
		writeFile(runs, "");
		const std::string saved = getenv("PATH") ? getenv("PATH") : "";
		REQUIRE CHECK_EQUAL(0, setenv("PATH", (bin + ":" + saved).c_str(), 1));
		writeBuildFiles(wc, Setting());
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		// The database's times older than the record's margin.
		usleep(2200000);
		std::string builds[3];
		for (const Route route : routes) {
			builds[static_cast<int>(route)] = path(std::string("build-") + nameOf(route));
			const Outcome built = build(route, wc, builds[static_cast<int>(route)]);
			REQUIRE CHECK_EQUAL_FOR(nameOf(route), 0, built.status);
		}
		const auto again = [&](Route route) { return Routes::rebuild(route, builds[static_cast<int>(route)]); };
		const size_t first = count(readFile(runs), "\n");
		const std::string revision = clientRevision(wc);
		for (const Route route : routes) {
			for (int build = 0; build < 2; ++build) {
				const Outcome noOp = again(route);
				CHECK_EQUAL_FOR(nameOf(route), 0, noOp.status);
				CHECK_EQUAL_FOR(nameOf(route), says(revision), ran(builds[static_cast<int>(route)]));
			}
			CHECK_EQUAL_FOR(nameOf(route), first, count(readFile(runs), "\n"));
		}
		commitElsewhere();
		for (const Route route : routes) {
			const Outcome updated = again(route);
			CHECK_EQUAL_FOR(nameOf(route), 0, updated.status);
			CHECK_EQUAL_FOR(nameOf(route), says(clientRevision(wc)), ran(builds[static_cast<int>(route)]));
		}
		CHECK_EQUAL(first + 3, count(readFile(runs), "\n"));
		setenv("PATH", saved.c_str(), 1);
	}
}

SUITE(TheCopyByEveryRoute)
{
	// Links where the step writes the copy (an in-source build's directory
	// is the checkout, which can carry them) are replaced, never written
	// through, by every route: one in the copy's own place, and one at the
	// name beside it that the step once gave its new version.
	TEST_FIXTURE(Routes, ALinkInTheCopysPlaceIsNeverWrittenThrough)
	{
		writeBuildFiles(wc, Setting());
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		const std::string victim = path("victim"), other = path("other");
		writeFile(victim, "precious\n");
		writeFile(other, "keys\n");
		std::string builds[3];
		for (const Route route : routes) {
			std::string& build = builds[static_cast<int>(route)];
			build = path(std::string("build-") + nameOf(route));
			REQUIRE CHECK_EQUAL_FOR(nameOf(route), 0, this->build(route, wc, build).status);
			const std::string copy = copyOf(route, build);
			REQUIRE CHECK_EQUAL_FOR(nameOf(route), 0, run("rm " + quote(copy) + " && ln -s " + quote(victim) + " " +
			                                              quote(copy + ".new") + " && ln -s " + quote(other) + " " +
			                                              quote(copy)).status);
		}
		commitElsewhere();
		const std::string revision = clientRevision(wc);
		for (const Route route : routes) {
			const std::string& build = builds[static_cast<int>(route)];
			const std::string copy = copyOf(route, build);
			const Outcome built = rebuild(route, build);
			CHECK_EQUAL_FOR(nameOf(route), 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL(nameOf(route), built.out + built.err);
			CHECK_EQUAL_FOR(nameOf(route), "precious\n", readFile(victim));
			CHECK_EQUAL_FOR(nameOf(route), "keys\n", readFile(other));
			CHECK_EQUAL_FOR(nameOf(route), "regular file\n", run("stat -c %F " + quote(copy)).out);
			CHECK_EQUAL_FOR(nameOf(route), stampFor(revision), readFile(copy));
			CHECK_EQUAL_FOR(nameOf(route), says(revision), ran(build));
		}
	}

	// A full disk as the copy is written: a tmpfs over the copy's
	// directory, in a mount namespace of the build's own, holding what the
	// directory held, filled up.  The build fails and says so once, and the
	// copy and its directory stay as they were: a stale copy, which an
	// exported tree's FALLBACK must replace, and the last good one, where
	// the working copy has moved on.  Once the disk has room the same build
	// stamps as it should.
	TEST_FIXTURE(Routes, ACopyThatCannotBeWrittenFailsTheBuild)
	{
		if (!privateMountsRefused().empty()) {
			skipped("a copy on a full disk", privateMountsRefused());
			return;
		}
		const std::string exported = path("export");
		writeBuildFiles(wc, Setting());
		commitNew("main.cpp CMakeLists.txt Makefile meson.build", "the program");
		const struct {
			std::string label, tree;
			Setting setting;
			bool stale;  // a stale copy put in place, else the last good one kept
		} cases[] = {
			{"exported, FALLBACK", exported, Setting(Setting::Fallback, "release"), true},
			{"the working copy at a new revision", wc, Setting(), false},
		};
		for (const auto& c : cases) {
			if (c.tree != wc)
				writeBuildFiles(c.tree, c.setting);
			setting = c.setting;
			std::string builds[3];
			for (const Route route : routes) {
				builds[static_cast<int>(route)] = path(std::string("build-") + nameOf(route));
				REQUIRE CHECK_EQUAL_FOR(nameOf(route), 0, build(route, c.tree, builds[static_cast<int>(route)]).status);
			}
			if (!c.stale)
				commitElsewhere();
			const std::string stamp = c.stale ? c.setting.text : clientRevision(wc);
			for (const Route route : routes) {
				const std::string label = std::string(nameOf(route)) + ", " + c.label;
				const std::string& build = builds[static_cast<int>(route)];
				const std::string copy = copyOf(route, build), directory = copy.substr(0, copy.rfind('/'));
				const std::string saved = path("saved"), at = path("at-");
				// The directory's files on a tmpfs of their size and a little
				// more, which a filler then takes.  The step's record goes
				// first, as the room it would free on a miss.
				const std::string script =
					"rm -rf " + quote(saved) + " && cp -a " + quote(directory) + " " + quote(saved) +
					" && mount -t tmpfs -o size=$(( $(du -sk " + quote(saved) + " | cut -f1) + 256 ))k wcstamp-full " +
					quote(directory) + " && cp -a " + quote(saved) + "/. " + quote(directory) +
					(c.stale ? " && printf stale >" + quote(copy) : "") + " && rm -f " + quote(copy + ".record") +
					" && { head -c 16777216 /dev/zero >" + quote(directory + "/filler") + " 2>/dev/null; :; }" +
					" && cp " + quote(copy) + " " + quote(at + "before.cpp") + " && ls -A " + quote(directory) +
					" | LC_ALL=C sort >" + quote(at + "before.ls") + " && { " + again(route, build, c.tree) + " >" +
					quote(at + "build.log") + " 2>&1; echo $? >" + quote(at + "build.status") + "; } && cp " +
					quote(copy) + " " + quote(at + "after.cpp") + " && ls -A " + quote(directory) +
					" | LC_ALL=C sort | LC_ALL=C comm -13 " + quote(at + "before.ls") + " - >" + quote(at + "left.ls");
				const Outcome full = run(privateMounts() + "sh -c " + quote(script));
				REQUIRE CHECK_EQUAL_FOR(label, "0", std::to_string(full.status) + full.out + full.err);
				CHECK_EQUAL_FOR(label, true, readFile(at + "build.status") != "0\n");
				const std::string said = readFile(at + "build.log");
				CHECK_EQUAL_FOR(label, 1u, count(said, "svninfo.cpp failed: it holds 0 of " +
				                                           std::to_string(stampFor(stamp).size()) +
				                                           " bytes: No space left on device\n"));
				CHECK_EQUAL_FOR(label, 1u, count(said, "wcstamp: writing a new "));
				if (count(said, "wcstamp: writing a new ") != 1)
					CHECK_EQUAL(label, said);
				CHECK_EQUAL_FOR(label, c.stale ? "stale" : readFile(copy), readFile(at + "before.cpp"));
				CHECK_EQUAL_FOR(label, readFile(at + "before.cpp"), readFile(at + "after.cpp"));
				CHECK_EQUAL_FOR(label, "", readFile(at + "left.ls"));
				const Outcome built = run(again(route, build, c.tree));
				CHECK_EQUAL_FOR(label, 0, built.status);
				CHECK_EQUAL_FOR(label, says(stamp), ran(build));
			}
		}
	}
}

namespace {

// A file that the step writes, for the working copy it follows: a copy of
// the stamp, or a template's output and the template's text (empty for a
// copy).  output is its path in the build tree, or empty for a copy that
// is where CMake's settings file puts the working copy's.
struct Written {
	std::string output, workingCopy, text;
};

// What the step writes for written, once the working copy is at its revision
// and URL: the stamp for the copy, the template's text with those filled in
// for an output.
std::string writtenFor(const Written& written)
{
	const std::string revision = clientRevision(written.workingCopy);
	if (written.text.empty())
		return stampFor(revision);
	const std::string shown = run("svn info --show-item url " + quote(written.workingCopy)).out;
	const std::pair<std::string, std::string> keywords[] = {
		{"@REVISION_C@", revision}, {"@URL_C@", shown.substr(0, shown.find('\n'))}};
	std::string text = written.text;
	for (const auto& [keyword, value] : keywords)
		for (size_t at; (at = text.find(keyword)) != std::string::npos;)
			text.replace(at, keyword.size(), value);
	return text;
}

}  // namespace

SUITE(SeveralStampsByEveryRoute)
{
	// Several stamps in one build, as each route has them, refreshed by one
	// run of the step on every build: app's working copy, with two
	// templates, a revision's and a URL's, which every route fills; and,
	// for CMake and the Meson recipe, whose step takes every stamp of the
	// build, vendor, a program of another working copy checked out inside
	// app, with a template of its own (one Makefile stamps one working
	// copy).  After the first build, a no-op build, and an update of each
	// working copy in turn: the step ran once in each build (a stand-in in
	// the install's place of it counts its runs), every copy and output
	// holds what its working copy gives, only those whose bytes change are
	// written again, and app, and vendor where it is built, show their
	// revisions.  Another route joins with a row.
	TEST_FIXTURE(Routes, OneRunOfTheStepRefreshesEveryStamp)
	{
		const std::string counted = path("counted"), runs = path("step-runs");
		REQUIRE CHECK_EQUAL("", run("cp -a " + quote(stage) + " " + quote(counted) + " && mv " +
		                            quote(counted + "/bin/wcstamp-refresh") + " " +
		                            quote(counted + "/bin/wcstamp-refresh.real")).err);
		writeScript(counted + "/bin/wcstamp-refresh", "echo ran >>" + quote(runs) + "\nexec " +
		                                                  quote(counted + "/bin/wcstamp-refresh.real") + " \"$@\"\n");
		stage = counted;

		const std::string app = wc + "/app", vendor = app + "/vendor", build = path("build");
		const std::string revisionText = "#define REVISION \"@REVISION_C@\"\n", urlText = "#define URL \"@URL_C@\"\n";
		writeBuildFiles(app, Setting());
		writeFile(app + "/revision.h.in", revisionText);
		writeFile(app + "/url.h.in", urlText);
		std::string makefile = readFile(app + "/Makefile");
		makefile.replace(makefile.find("include "), 0, "WCSTAMP_TEMPLATES = revision.h.in=revision.h url.h.in=url.h\n");
		writeFile(app + "/Makefile", makefile + "main.o: revision.h url.h\n");
		writeFile(app + "/CMakeLists.txt", readFile(app + "/CMakeLists.txt") +
		                                       "wcstamp_configure_file(app revision.h.in revision.h)\n"
		                                       "wcstamp_configure_file(app url.h.in url.h)\n"
		                                       "if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/vendor)\n"
		                                       "  add_subdirectory(vendor)\n"
		                                       "endif()\n");
		// Meson outputs have no directories: vendor's are named apart.
		writeMesonRecipe(app,
		                 "  {'directory': '.', 'copy': 'wcstamp-svninfo.cpp',\n"
		                 "   'templates': [['revision.h.in', 'revision.h'], ['url.h.in', 'url.h']]},\n"
		                 "  {'directory': 'vendor', 'copy': 'vendor-svninfo.cpp',\n"
		                 "   'templates': [['vendor/revision.h.in', 'vendor-revision.h']]},\n",
		                 "executable('vendor', 'vendor/main.cpp', stamp[stamp_index['vendor-svninfo.cpp']], "
		                 "dependencies: wx)\n");
		commitNew("app", "the program");
		// vendor, checked out inside app once app is committed, which it is
		// no part of.
		REQUIRE CHECK_EQUAL("", run("svnadmin create " + quote(path("vendor-repository")) + " && svn checkout -q " +
		                            quote("file://" + path("vendor-repository")) + " " + quote(vendor)).err);
		run("cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(vendor + "/main.cpp"));
		writeFile(vendor + "/revision.h.in", revisionText);
		writeFile(vendor + "/CMakeLists.txt",
		          "add_executable(vendor main.cpp)\n"
		          "target_include_directories(vendor PRIVATE ${wxWidgets_INCLUDE_DIRS})\n"
		          "target_compile_definitions(vendor PRIVATE ${wxWidgets_DEFINITIONS})\n"
		          "target_compile_options(vendor PRIVATE ${wxWidgets_CXX_FLAGS})\n"
		          "target_link_libraries(vendor PRIVATE ${wxWidgets_LIBRARIES})\n"
		          "wcstamp_add_stamp(vendor)\n"
		          "wcstamp_configure_file(vendor revision.h.in revision.h)\n");
		REQUIRE CHECK_EQUAL("", svnIn(vendor, "add -q main.cpp revision.h.in CMakeLists.txt && svn commit -q -m "
		                                      "vendor && svn update -q").err);
		// Commits a change in a working copy: its new revision.
		const auto update = [&](const std::string& workingCopy) {
			const std::string add = svnIn(workingCopy, "info README").status == 0 ? "" : "add -q README && svn ";
			writeFile(workingCopy + "/README", "changed at " + clientRevision(workingCopy) + "\n");
			REQUIRE CHECK_EQUAL("", svnIn(workingCopy, add + "commit -q -m change && svn update -q").err);
		};

		const struct {
			Route route;
			std::vector<Written> written;
			std::vector<std::string> updated;  // the working copies updated in turn
			std::string vendorProgram;          // in the build tree, empty where vendor is not built
		} rows[] = {
			{Route::CMake,
			 {{"", app, ""}, {"revision.h", app, revisionText}, {"url.h", app, urlText}, {"", vendor, ""},
			  {"vendor/revision.h", vendor, revisionText}},
			 {vendor, wc},
			 "vendor/vendor"},
			{Route::Make,
			 {{"wcstamp-svninfo.cpp", app, ""}, {"revision.h", app, revisionText}, {"url.h", app, urlText}},
			 {wc},
			 ""},
			{Route::Meson,
			 {{"wcstamp-svninfo.cpp", app, ""}, {"revision.h", app, revisionText}, {"url.h", app, urlText},
			  {"vendor-svninfo.cpp", vendor, ""}, {"vendor-revision.h", vendor, revisionText}},
			 {vendor, wc},
			 "vendor"},
		};
		for (const auto& row : rows) {
			const std::string route = nameOf(row.route);
			writeFile(runs, "");
			const Outcome first = this->build(row.route, app, build);
			REQUIRE CHECK_EQUAL_FOR(route, "0", first.status == 0 ? "0" : std::to_string(first.status) + configured.err +
			                                                           first.out + first.err);
			// Each written file's path, CMake's copies as its step is given
			// them.
			std::vector<std::string> files;
			for (const Written& w : row.written) {
				std::string file = build + "/" + w.output;
				if (w.output.empty()) {
					const std::string real = run("realpath " + quote(w.workingCopy)).out;
					file = "no stamp of " + w.workingCopy;
					for (const auto& stamp : stampsGiven(build))
						if (stamp.size() > 1 && stamp[0] + "\n" == real)
							file = stamp[1];
				}
				files.push_back(file);
			}
			std::vector<std::string> held;
			for (size_t at = 0; at < files.size(); ++at) {
				held.push_back(readFile(files[at]));
				CHECK_EQUAL_FOR(route + ": " + files[at], writtenFor(row.written[at]), held.back());
			}
			CHECK_EQUAL_FOR(route, "ran\n", readFile(runs));

			std::vector<std::string> rounds = {""};
			rounds.insert(rounds.end(), row.updated.begin(), row.updated.end());
			for (const std::string& updated : rounds) {
				const std::string label = route + (updated.empty() ? ", no-op" : ", " + updated + " updated");
				std::vector<FileStatus> before;
				for (const std::string& file : files)
					before.push_back(statusOf(file));
				if (!updated.empty())
					update(updated);
				writeFile(runs, "");
				const Outcome built = run(again(row.route, build, app));
				REQUIRE CHECK_EQUAL_FOR(label, "0", built.status == 0 ? "0" : std::to_string(built.status) + built.out + built.err);
				CHECK_EQUAL_FOR(label, "ran\n", readFile(runs));
				std::string rewritten, changed;
				for (size_t at = 0; at < files.size(); ++at) {
					const std::string now = writtenFor(row.written[at]);
					CHECK_EQUAL_FOR(label + ": " + files[at], now, readFile(files[at]));
					if (now != held[at])
						changed += files[at] + "\n";
					if (!(statusOf(files[at]) == before[at]))
						rewritten += files[at] + "\n";
					held[at] = now;
				}
				CHECK_EQUAL_FOR(label, changed, rewritten);
				CHECK_EQUAL_FOR(label, true, updated.empty() || !changed.empty());
				CHECK_EQUAL_FOR(label, says(clientRevision(app)), ran(build));
				if (!row.vendorProgram.empty())
					CHECK_EQUAL_FOR(label, says(clientRevision(vendor)),
					                run(quote(build + "/" + row.vendorProgram)).out);
			}
		}
	}
}
