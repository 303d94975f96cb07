// The make fragment and the Meson recipe as their users take them, from the
// staged install: the fragment in a Makefile of the kind a generator writes
// (explicit rules, flag variables of its own), built in the working copy and
// out of tree, its switches and where they are given, beside settings
// exported for another project, at once with other builds while the working
// copy is updated; the example's meson.build with Meson and Ninja, its
// options and templates, and a project of several stamps that it refreshes
// in one step.  No build writes into the working copy.  What the
// step makes of a tree (exported trees, no revision number, links and a full
// disk where the copy goes) is step_routes_test's, through every route.
#include <UnitTest++/UnitTest++.h>

#include <unistd.h>

#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "adoption.h"
#include "sandbox.h"

namespace {

// The first fenced block of document (in the source tree) that is of kind
// and holds part.
std::string block(const std::string& document, const std::string& kind, const std::string& part)
{
	std::istringstream lines(readFile(WCSTAMP_SOURCE_DIR "/" + document));
	std::string found;
	bool inside = false;
	for (std::string line; std::getline(lines, line);) {
		if (!inside && line == "```" + kind) {
			inside = true;
			found.clear();
		} else if (inside && line == "```") {
			inside = false;
			if (contains(found, part))
				return found;
		} else if (inside) {
			found += line + "\n";
		}
	}
	throw std::runtime_error("no ```" + kind + " block holding " + part + " in " + document);
}

// text with every from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
	for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
		text.replace(at, from.size(), to);
	return text;
}

// listing, a listingWithTimes, without the lines of the paths in own (the
// build's own files, and the directories whose times move as it makes them).
std::string except(const std::string& listing, const std::set<std::string>& own)
{
	std::istringstream lines(listing);
	std::string kept;
	for (std::string line; std::getline(lines, line);) {
		bool mine = false;
		for (const std::string& path : own)
			mine = mine || line.compare(0, path.size() + 1, path + " ") == 0;
		if (!mine)
			kept += line + "\n";
	}
	return kept;
}

// What an in-tree build of docs/make.md's generated Makefile makes in the
// directory it builds.
const std::set<std::string> madeInTree = {".", "./app", "./app_main.o", "./wcstamp-svninfo.cpp", "./wcstamp-svninfo.o",
                                          "./wcstamp-svninfo.cpp.record"};

// A working copy holding the example program as main.cpp with the generated
// Makefile of docs/make.md, which takes the fragment from the staged
// install; a home of its own keeps the client's settings.
struct MadeProject : WorkingCopy {
	MadeProject() : stage(stagedInstall(*this)), home(path("home"))
	{
		run("mkdir -m 700 " + quote(home));
		run("cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(wc + "/main.cpp"));
		writeFile(wc + "/Makefile", replaced(block("docs/make.md", "make", "do not edit"), "/usr/share/wcstamp/",
		                                     stage + "/share/wcstamp/"));
		commitNew("Makefile main.cpp", "the program");
	}

	// make with arguments in directory, as this user.
	Outcome make(const std::string& directory, const std::string& arguments = "", const std::string& as = "")
	{
		return run("cd " + quote(directory) + " && " + as + "env HOME=" + quote(home) + " XDG_CACHE_HOME= make " +
		           arguments);
	}
	// make in a build directory of its own, from the Makefile in tree.
	Outcome makeOutOfTree(const std::string& build, const std::string& tree, const std::string& arguments = "",
	                      const std::string& as = "")
	{
		run("mkdir -p " + quote(build));
		return make(build, "-f " + quote(tree + "/Makefile") + " srcdir=" + quote(tree) + " " + arguments, as);
	}
	std::string ran(const std::string& program) { return run(quote(program)).out; }

	std::string stage, home;
};

}  // namespace


SUITE(MakeFragment)
{
	// A first build compiles both objects and links; at the same revision
	// the step runs and nothing is compiled, linked or touched; after an
	// update the stamp's object is compiled once and the program linked
	// once.  Nothing but the build's own files is ever written.
	TEST_FIXTURE(MadeProject, RebuildsOnlyOnANewRevision)
	{
		const std::string before = listingWithTimes(wc);
		const Outcome first = make(wc);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, " -c -o "));
		CHECK_EQUAL(says("3"), ran(wc + "/app"));
		CHECK_EQUAL(stampFor("3"), readFile(wc + "/wcstamp-svninfo.cpp"));
		CHECK_EQUAL(except(before, madeInTree), except(listingWithTimes(wc), madeInTree));

		const std::string built = listingWithTimes(wc);
		const Outcome noop = make(wc);
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL("", noop.out + noop.err);
		// The step's record of the client's answer is its own, made once the
		// working copy's database has settled.
		CHECK_EQUAL(except(built, {".", "./wcstamp-svninfo.cpp.record"}),
		            except(listingWithTimes(wc), {".", "./wcstamp-svninfo.cpp.record"}));

		commitElsewhere();
		const std::string updated = listingWithTimes(wc);
		const Outcome rebuilt = make(wc);
		CHECK_EQUAL(0, rebuilt.status);
		CHECK_EQUAL(1u, count(rebuilt.out, " -c -o "));
		CHECK_CONTAINS(rebuilt.out, "-c -o wcstamp-svninfo.o");
		CHECK_EQUAL(1u, count(rebuilt.out, " -o app "));
		CHECK_EQUAL(says("4"), ran(wc + "/app"));
		CHECK_EQUAL(except(updated, madeInTree), except(listingWithTimes(wc), madeInTree));
	}

	// make -f <tree>/Makefile in a build directory, the sources found through
	// VPATH: the tree's revision, and the tree left as it was, to the times
	// of its files.
	TEST_FIXTURE(MadeProject, BuildsOutOfTree)
	{
		const std::string build = path("build");
		const std::string before = listingWithTimes(wc);
		REQUIRE CHECK_EQUAL(0, makeOutOfTree(build, wc).status);
		CHECK_EQUAL(says("3"), ran(build + "/app"));
		const Outcome noop = makeOutOfTree(build, wc);
		CHECK_EQUAL(0, noop.status);
		CHECK_LACKS(noop.out, " -c -o ");
		CHECK_EQUAL(before, listingWithTimes(wc));
		commitElsewhere();
		// Makefiles that the environment names come first; the tree is still
		// the one of the Makefile that includes the fragment.
		const std::string updated = listingWithTimes(wc);
		writeFile(path("common.mk"), "# settings shared by every build\n");
		const Outcome rebuilt = makeOutOfTree(build, wc, "", "MAKEFILES=" + quote(path("common.mk")) + " ");
		CHECK_EQUAL(1u, count(rebuilt.out, " -c -o "));
		CHECK_EQUAL(says("4"), ran(build + "/app"));
		CHECK_EQUAL(updated, listingWithTimes(wc));

		// make cannot tell a Makefile whose path holds a blank from two.
		const std::string blank = path("with blank");
		run("mkdir " + quote(blank));
		writeFile(blank + "/Makefile", "include " + stage + "/share/wcstamp/wcstamp.mk\nall: $(WCSTAMP_COPY)\n");
		const Outcome refused = make(build, "-f " + quote(blank + "/Makefile"));
		CHECK_EQUAL(2, refused.status);
		CHECK_CONTAINS(refused.err, "*** wcstamp: cannot tell the directory of the Makefile that make was given");
	}

	// WCSTAMP_REQUIRED, WCSTAMP_CLEAN and WCSTAMP_KEEP each take yes or no,
	// empty for the default; any other word is refused, naming the switch,
	// and nothing is written.  What the step is given is as make -n shows it;
	// the switch's build of the copy stamps the working copy's revision.
	TEST_FIXTURE(MadeProject, EachSwitchTakesYesOrNo)
	{
		const struct {
			std::string name, yes, no;  // what the step is given for each word, after the copy
		} switches[] = {
			{"WCSTAMP_REQUIRED", " REQUIRED", ""},
			{"WCSTAMP_CLEAN", " CLEAN", ""},
			{"WCSTAMP_KEEP", "", " NO-KEEP"},
		};
		const std::string build = path("build"), revision = clientRevision(wc);
		const std::string copy = build + "/wcstamp-svninfo.cpp";
		// The copy of build alone, from the working copy's Makefile after makefile's lines.
		const auto copied = [&](const std::string& makefile, const std::string& arguments, const std::string& flags) {
			writeFile(path("settings.mk"), makefile + "include " + wc + "/Makefile\n");
			run("rm -rf " + quote(build) + " && mkdir " + quote(build));
			return make(build, flags + " -f " + quote(path("settings.mk")) + " srcdir=" + quote(wc) +
			                       " WCSTAMP_WORKING_COPY=" + quote(wc) + " " + arguments + " wcstamp-svninfo.cpp");
		};
		for (const auto& s : switches) {
			const struct {
				std::string makefile, arguments, value;
				bool taken;
				std::string given;
			} cases[] = {
				{"", s.name + "=yes", "yes", true, s.yes},
				{"", s.name + "=no", "no", true, s.no},
				{"", s.name + "=", "", true, ""},
				{"", "", "", true, ""},
				{s.name + " = no\n", "", "no", true, s.no},
				{"", s.name + "=1", "1", false, ""},
				{"", s.name + "=maybe", "maybe", false, ""},
				{s.name + " = yes no\n", "", "yes no", false, ""},
				// Beside a switch that is on, which decides the mode alone.
				{"WCSTAMP_CLEAN = yes\n", s.name + "=maybe", "maybe", false, ""},
				{"", quote(s.name + "=yes "), "yes ", true, s.yes},
			};
			for (const auto& c : cases) {
				const std::string label = c.makefile + c.arguments + (c.arguments.empty() && c.makefile.empty() ?
				                                                      s.name + " unset" : "");
				if (c.taken) {
					std::string shown = copied(c.makefile, c.arguments, "-n").out;
					shown.erase(shown.find_last_not_of(" \n") + 1);
					const size_t at = shown.find("'wcstamp-svninfo.cpp'");
					CHECK_EQUAL_FOR(label, c.given, at == std::string::npos ? shown : shown.substr(at + 21));
				}
				const Outcome built = copied(c.makefile, c.arguments, "-s");
				if (c.taken) {
					CHECK_EQUAL_FOR(label, 0, built.status);
					CHECK_EQUAL_FOR(label, "", built.err);
					CHECK_EQUAL_FOR(label, stampFor(revision), readFile(copy));
				} else {
					CHECK_EQUAL_FOR(label, 2, built.status);
					CHECK_CONTAINS(labelled(label, built.err), ": *** wcstamp: " + s.name + " is \"" + c.value +
					                                               "\"; it takes yes or no.  Stop.\n");
					CHECK_EQUAL_FOR(label, false, exists(copy));
				}
			}
		}
	}

	// A release switch wins over a FALLBACK wherever either is given, the
	// Makefile or make's command line, in any of the four pairings, as in
	// every route: the exported tree fails naming the switch's mode (CLEAN
	// where both are on), and the build says once that the FALLBACK is not
	// used.  A switch set to no leaves the FALLBACK its tree.
	TEST_FIXTURE(MadeProject, TheSwitchWinsOverTheFallbackWhereverEitherIsGiven)
	{
		const std::string exported = path("export"), build = path("build");
		REQUIRE CHECK_EQUAL(0, svnIn(wc, "export -q . " + quote(exported)).status);
		const std::string notUsed = "wcstamp: WCSTAMP_FALLBACK \"1.0\" is not used: ";
		const struct {
			std::string makefile, arguments, mode;  // mode: the stamp's, or empty where the FALLBACK builds
		} cases[] = {
			{"", "WCSTAMP_FALLBACK=1.0 WCSTAMP_REQUIRED=yes", "REQUIRED"},
			{"", "WCSTAMP_FALLBACK=1.0 WCSTAMP_CLEAN=yes", "CLEAN"},
			{"WCSTAMP_FALLBACK = 1.0\nWCSTAMP_REQUIRED = yes\n", "", "REQUIRED"},
			{"WCSTAMP_FALLBACK = 1.0\nWCSTAMP_CLEAN = yes\n", "WCSTAMP_REQUIRED=yes", "CLEAN"},
			{"WCSTAMP_CLEAN = yes\n", "WCSTAMP_FALLBACK=1.0", "CLEAN"},
			{"WCSTAMP_FALLBACK = 1.0\n", "WCSTAMP_REQUIRED=yes", "REQUIRED"},
			{"WCSTAMP_FALLBACK = 1.0\nWCSTAMP_REQUIRED = yes\n", "WCSTAMP_REQUIRED=no", ""},
			{"WCSTAMP_CLEAN = no\n", "WCSTAMP_FALLBACK=1.0", ""},
		};
		const std::string before = listingWithTimes(exported);
		for (const auto& c : cases) {
			const std::string label = c.makefile + c.arguments;
			writeFile(path("settings.mk"), c.makefile + "include " + exported + "/Makefile\n");
			run("rm -rf " + quote(build) + " && mkdir " + quote(build));
			const Outcome built = make(build, "-s -f " + quote(path("settings.mk")) + " srcdir=" + quote(exported) +
			                                      " WCSTAMP_WORKING_COPY=" + quote(exported) + " " + c.arguments);
			if (c.mode.empty()) {
				CHECK_EQUAL_FOR(label, 0, built.status);
				CHECK_EQUAL_FOR(label, says("1.0"), ran(build + "/app"));
				CHECK_EQUAL_FOR(label, 0u, count(built.err, "is not used"));
			} else {
				CHECK_EQUAL_FOR(label, 2, built.status);
				CHECK_EQUAL_FOR(label, 1u, count(built.err, notUsed + "WCSTAMP_" + c.mode + " makes the stamp " +
				                                                c.mode + "\n"));
				CHECK_EQUAL_FOR(label, 1u, count(built.err, "wcstamp: " + exported + " is no working copy (no .svn in "
				                                                "it or above it), and its stamp is " + c.mode + "\n"));
				CHECK_EQUAL_FOR(label, false, exists(build + "/app"));
			}
			CHECK_EQUAL_FOR(label, before, listingWithTimes(exported));
		}
	}

	// What a checkout has as its svninfo.cpp (an old stamp that wcstamp
	// wrote, or what no build step could read) is never read, written or
	// compiled: the build stamps the client's revision, with REQUIRED too.
	TEST_FIXTURE(MadeProject, TheWorkingCopysSvninfoIsLeftAlone)
	{
		const std::string stamp = wc + "/svninfo.cpp", revision = clientRevision(wc);
		std::vector<NotAStamp> cases = notStamps(*this);
		cases.push_back({"an old stamp", "printf '%s' " + quote(stampFor("1")) + " >\"$S\""});
		for (const auto& c : cases) {
			run("rm -rf " + quote(stamp) + " " + quote(wc + "/wcstamp-svninfo.cpp"));
			REQUIRE CHECK_EQUAL(0, run("S=" + quote(stamp) + "; " + c.make).status);
			const std::string before = listingWithTimes(wc);
			const Outcome built = make(wc, "WCSTAMP_REQUIRED=yes", bounded());
			CHECK_EQUAL_FOR(c.what, 0, built.status);
			CHECK_EQUAL_FOR(c.what, stampFor(revision), readFile(wc + "/wcstamp-svninfo.cpp"));
			CHECK_EQUAL_FOR(c.what, says(revision), ran(wc + "/app"));
			CHECK_EQUAL_FOR(c.what, except(before, madeInTree), except(listingWithTimes(wc), madeInTree));
		}
	}

	// A clean rule with WCSTAMP_CLEAN_FILES removes what the fragment made,
	// the step's record and the temporary files that killed steps left
	// beside the copy and the record included, and nothing else.  The
	// record is one the build made: the working copy's database is older
	// than the record's margin first.
	TEST_FIXTURE(MadeProject, TheCleanFilesAreWhatTheFragmentMade)
	{
		usleep(2200000);
		const std::string build = path("build");
		writeFile(path("clean.mk"), "include " + stage + "/share/wcstamp/wcstamp.mk\n"
		                            "WCSTAMP_CXXFLAGS = $(shell wx-config --cxxflags base)\n"
		                            "all: $(WCSTAMP_OBJECT)\nclean: ; rm -f $(WCSTAMP_CLEAN_FILES)\n");
		const std::string makefile = "-f " + quote(path("clean.mk")) + " WCSTAMP_WORKING_COPY=" + quote(wc);
		run("mkdir " + quote(build));
		for (const char* other : {"wcstamp-svninfo.cpp.orig", "other.cpp.1-0.new", "wcstamp-svninfo.o.1-0.new",
		                          "wcstamp-svninfo.cpp.record.orig", "other.cpp.record"})
			writeFile(build + "/" + other, "the user's\n");
		const std::string users = listing(build);
		for (const char* left : {"wcstamp-svninfo.cpp.4711-0.new", "wcstamp-svninfo.cpp.12-99.new",
		                         "wcstamp-svninfo.cpp.record.4711-1.new"})
			writeFile(build + "/" + left, "a killed step's\n");
		REQUIRE CHECK_EQUAL(0, make(build, makefile).status);
		REQUIRE CHECK_EQUAL(true, exists(build + "/wcstamp-svninfo.o"));
		REQUIRE CHECK_EQUAL(true, exists(build + "/wcstamp-svninfo.cpp.record"));
		const Outcome cleaned = make(build, makefile + " clean");
		CHECK_EQUAL(0, cleaned.status);
		CHECK_EQUAL(users, listing(build));
	}
}

SUITE(MakeFragmentStampsWhatItSays)
{
	// Makefiles that include more than the fragment, working copies with
	// names a shell could take otherwise, and a caller's shell variables:
	// each build stamps the working copy its Makefile names, at its
	// revision, even with FALLBACK (the tree is a working copy), and writes
	// nothing but its own files.  The one with a blank and a quote is a
	// checkout of its own, at revision 1, away from the directory make runs
	// in: a build that took make's directory would stamp another revision.
	TEST_FIXTURE(MadeProject, EachMakefileStampsItsOwnWorkingCopy)
	{
		const std::string fragment = stage + "/share/wcstamp/wcstamp.mk", bin = path("my 'bin'");
		const std::string named = path("it's blank");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q -r 1 " + quote("file://" + repository) + " " + quote(named)).status);
		REQUIRE CHECK_EQUAL("1", clientRevision(named));
		const std::string program = "app: main.o $(WCSTAMP_OBJECT)\n\t$(CXX) -o $@ $^ $(shell wx-config --libs base)\n"
		                            "main.o: main.cpp\n\t$(CXX) $(CXXFLAGS) $(CPPFLAGS) -c -o $@ $<\n";
		const std::string flags = "CPPFLAGS := $(shell wx-config --cxxflags base)\n";
		const struct {
			std::string label, directory, makefile, environment;
			std::string stamped;  // the working copy the Makefile names, where it is not its own directory
		} cases[] = {
			{"another file included first", "first", "include common/defs.mk\ninclude " + fragment + "\n" + flags + program,
			 "", ""},
			{"a working copy named -P", "-P", "include " + fragment + "\n" + flags + program, "", ""},
			{"a blank and a quote in the working copy's name", "names-another", "WCSTAMP_WORKING_COPY = " + named +
			 "\ninclude " + fragment + "\n" + flags + program, "", named},
			{"the step's path with a blank and a quote", "step", "include " + fragment + "\nWCSTAMP_REFRESH = " + bin +
			 "/wcstamp-refresh\n" + flags + program, "", ""},
			{"an exported CDPATH", "cdpath", "include " + fragment + "\n" + flags + program, "CDPATH=" + quote(dir) + " ",
			 ""},
		};
		run("mkdir " + quote(bin) + " && cp " + quote(stage + "/bin/wcstamp-refresh") + " " + quote(bin));
		std::string names;
		std::set<std::string> made;
		for (const auto& c : cases) {
			const std::string tree = wc + "/" + c.directory;
			run("mkdir -p " + quote(tree + "/common") + " && cp " + quote(wc + "/main.cpp") + " " + quote(tree));
			writeFile(tree + "/common/defs.mk", "# shared settings\n");
			writeFile(tree + "/Makefile", c.makefile);
			names += " " + quote(c.directory);
			for (const char* own : {"", "/app", "/main.o", "/wcstamp-svninfo.cpp", "/wcstamp-svninfo.o",
			                        "/wcstamp-svninfo.cpp.record"})
				made.insert("./" + c.directory + own);
		}
		commitNew("--depth infinity --" + names, "the programs");
		const std::string revision = clientRevision(wc), before = listingWithTimes(wc), namedBefore = listingWithTimes(named);
		for (const auto& c : cases) {
			const std::string tree = wc + "/" + c.directory;
			const std::string stamped = c.stamped.empty() ? revision : clientRevision(c.stamped);
			const Outcome built = run("cd " + quote(tree) + " && env " + c.environment + "HOME=" + quote(home) +
			                          " sh -c 'export CDPATH; exec make -s WCSTAMP_FALLBACK=release'");
			CHECK_EQUAL_FOR(c.label, 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL(c.label, built.out + built.err);
			CHECK_EQUAL_FOR(c.label, says(stamped), ran(tree + "/app"));
			CHECK_EQUAL_FOR(c.label, stampFor(stamped), readFile(tree + "/wcstamp-svninfo.cpp"));
		}
		CHECK_EQUAL(except(before, made), except(listingWithTimes(wc), made));
		CHECK_EQUAL(namedBefore, listingWithTimes(named));
	}

	// Settings exported for another project, by the shell or by a make
	// above this one that exports everything, are none of this build's, with
	// make -e too; the other project's working copy is at another revision.
	TEST_FIXTURE(MadeProject, SettingsExportedForAnotherProjectAreNotTaken)
	{
		const std::string other = path("other"), exported = path("export"), build = path("build");
		REQUIRE CHECK_EQUAL(0, svnIn(dir, "checkout -q -r 1 " + quote("file://" + repository) + " " + quote(other)).status);
		REQUIRE CHECK_EQUAL(0, svnIn(wc, "export -q . " + quote(exported)).status);
		const std::string revision = clientRevision(wc);
		REQUIRE CHECK_EQUAL("1", clientRevision(other));
		const struct {
			std::string name, value;
			bool ofExported;     // built from the exported tree, which the client complains of
			std::string absent;  // what the setting would have made in the build directory
		} cases[] = {
			{"WCSTAMP_WORKING_COPY", other, false, ""},
			{"WCSTAMP_REQUIRED", "yes", true, ""},
			{"WCSTAMP_CLEAN", "yes", true, ""},
			{"WCSTAMP_KEEP", "off", false, ""},
			{"WCSTAMP_FALLBACK", "the other project's", true, ""},
			{"WCSTAMP_COPY", "other.cpp", false, "other.cpp"},
			{"WCSTAMP_OBJECT", "other.o", false, "other.o"},
			{"WCSTAMP_CXXFLAGS", "-include no-such-header.h", false, ""},
			{"WCSTAMP_REFRESH", "/bin/false", false, ""},
			{"WCSTAMP_TEMPLATES", "main.cpp=other.h", false, "other.h"},
		};
		// A stand-in first on PATH counts the client's runs, then runs it.
		const std::string counting = path("counting"), runs = path("runs");
		const std::string client = run("command -v svn").out;
		run("mkdir " + quote(counting));
		writeScript(counting + "/svn",
		            "echo ran >>" + quote(runs) + "\nexec " + quote(client.substr(0, client.size() - 1)) + " \"$@\"\n");
		for (const auto& c : cases) {
			const std::string tree = c.ofExported ? exported : wc;
			const std::string arguments = "-f " + quote(tree + "/Makefile") + " srcdir=" + quote(tree);
			writeFile(path("parent.mk"), "export\n" + c.name + " = " + c.value + "\nall:\n\t@$(MAKE) -s -C " +
			                                 quote(build) + " " + arguments + "\n");
			const std::string exporting = "env " + c.name + "=" + quote(c.value) + " ";
			const struct {
				std::string route, command;
			} routes[] = {
				{"exported by the shell", exporting + "make -s " + arguments},
				{"exported by the shell, make -e", exporting + "make -e -s " + arguments},
				{"exported by a make above", "make -s -f " + quote(path("parent.mk"))},
			};
			for (const auto& r : routes) {
				const std::string label = c.name + " " + r.route;
				run("rm -rf " + quote(build) + " && mkdir " + quote(build));
				writeFile(runs, "");
				const Outcome built = run("cd " + quote(build) + " && HOME=" + quote(home) + " XDG_CACHE_HOME= PATH=" +
				                          quote(counting) + ":\"$PATH\" " + r.command);
				CHECK_EQUAL_FOR(label, 0, built.status);
				CHECK_EQUAL_FOR(label, says(c.ofExported ? "" : revision), ran(build + "/app"));
				// The exported tree is never asked about, the working copy is.
				CHECK_EQUAL_FOR(label, c.ofExported ? "" : "ran\n", readFile(runs));
				CHECK_EQUAL_FOR(label, true, exists(build + "/wcstamp-svninfo.o"));
				if (!c.absent.empty())
					CHECK_EQUAL_FOR(label, false, exists(build + "/" + c.absent));
			}
		}
	}

	// A Makefile that lives in the build directory, as a configure script
	// writes it, names the working copy, before the include or after it.
	TEST_FIXTURE(MadeProject, TheWorkingCopyAMakefileNamesIsStamped)
	{
		const std::string include = "include " + stage + "/share/wcstamp/wcstamp.mk\n",
		                  named = "srcdir = " + wc + "\nWCSTAMP_WORKING_COPY = $(srcdir)\n";
		for (const std::string where : {"before", "after"}) {
			const std::string build = path("configured-" + where);
			run("mkdir " + quote(build));
			writeFile(build + "/Makefile", (where == "before" ? named + include : include + named) +
			                                   "all: $(WCSTAMP_COPY)\n");
			const Outcome built = make(build, "WCSTAMP_REQUIRED=yes");
			CHECK_EQUAL_FOR(where, 0, built.status);
			CHECK_EQUAL_FOR(where, stampFor(clientRevision(wc)), readFile(build + "/wcstamp-svninfo.cpp"));
		}
	}

	// Two programs of two working copies from one Makefile would compile one
	// copy twice: a second include is refused.
	TEST_FIXTURE(MadeProject, ASecondIncludeIsRefused)
	{
		const std::string fragment = stage + "/share/wcstamp/wcstamp.mk";
		writeFile(path("twice.mk"), "include " + fragment + "\nWCSTAMP_COPY = other.cpp\ninclude " + fragment +
		                                "\nall: ; @:\n");
		const Outcome refused = run("cd " + quote(wc) + " && make -f " + quote(path("twice.mk")));
		CHECK_EQUAL(2, refused.status);
		CHECK_CONTAINS(refused.err, "*** wcstamp: included a second time; one Makefile stamps one working copy");

		// A Makefile that exports everything to the make it runs below, which
		// includes the fragment once itself.  Each of the fragment's two
		// guards is seen alone: a make above both may have put the mark into
		// their environment, which counts for neither (the mark's origin must
		// be this make's own files); and the mark this make sets goes into
		// nothing it runs (unexported), so that the make below never sees it,
		// though its fragment were 0.3.0's, which took a mark from the
		// environment for an include.
		run("mkdir " + quote(wc + "/sub") + " && cp " + quote(wc + "/main.cpp") + " " + quote(wc + "/sub"));
		writeFile(wc + "/sub/Makefile", "seen := $(origin _wcstamp_included)\ninclude " + fragment +
		                                    "\nall: $(WCSTAMP_COPY)\n\t@echo 'the mark below: $(seen)'\n");
		writeFile(wc + "/parent.mk", "export\ninclude " + fragment + "\nall: $(WCSTAMP_COPY)\n\t$(MAKE) -s -C " +
		                                 quote(wc + "/sub") + "\n");
		for (const std::string environment : {"", "_wcstamp_included=yes "}) {
			run("rm -f " + quote(wc + "/sub/wcstamp-svninfo.cpp"));
			const Outcome below = run("cd " + quote(wc) + " && env " + environment + "make -s -f parent.mk");
			CHECK_EQUAL_FOR(environment, 0, below.status);
			CHECK_EQUAL_FOR(environment, "", below.err);
			CHECK_EQUAL_FOR(environment, stampFor(clientRevision(wc)), readFile(wc + "/sub/wcstamp-svninfo.cpp"));
			CHECK_CONTAINS(below.out, "the mark below: undefined\n");
		}

		// Names left empty, as an export of them before the include leaves them.
		for (const char* name : {"WCSTAMP_COPY", "WCSTAMP_OBJECT"}) {
			writeFile(path("empty.mk"), std::string(name) + " =\ninclude " + fragment + "\nall: ; @:\n");
			const Outcome empty = run("cd " + quote(wc) + " && make -f " + quote(path("empty.mk")));
			CHECK_EQUAL_FOR(name, 2, empty.status);
			CHECK_CONTAINS(empty.err, "*** wcstamp: " + std::string(name) + " is empty");
		}
	}

	// The generated Makefile of docs/make.md built in the tree and then out
	// of it: the build directory makes objects of its own.
	TEST_FIXTURE(MadeProject, AnOutOfTreeBuildAfterAnInTreeOne)
	{
		REQUIRE CHECK_EQUAL(0, make(wc).status);
		const std::string build = path("build");
		const Outcome outOfTree = makeOutOfTree(build, wc);
		CHECK_EQUAL(0, outOfTree.status);
		CHECK_EQUAL(true, exists(build + "/app_main.o"));
		CHECK_EQUAL(says(clientRevision(wc)), ran(build + "/app"));
	}

	// docs/make.md's Makefile that takes its sources with a wildcard, built
	// twice with an update between, in a tree where wcstamp was run by hand:
	// the svninfo.cpp it wrote is never among the sources.
	TEST_FIXTURE(MadeProject, AWildcardLeavesTheStampOut)
	{
		const std::string tree = wc + "/globbed";
		run("mkdir " + quote(tree) + " && cp " + quote(wc + "/main.cpp") + " " + quote(tree));
		writeFile(tree + "/Makefile", replaced(block("docs/make.md", "make", "$(wildcard *.cpp)"),
		                                       "/usr/share/wcstamp/", stage + "/share/wcstamp/"));
		commitNew("globbed", "a program of globbed sources");
		for (int round = 0; round < 2; ++round) {
			REQUIRE CHECK_EQUAL(0, run("cd " + quote(tree) + " && HOME=" + quote(home) + " " +
			                           quote(stage + "/bin/wcstamp") + " .").status);
			REQUIRE CHECK_EQUAL(true, exists(tree + "/svninfo.cpp"));
			const Outcome built = make(tree);
			CHECK_EQUAL(0, built.status);
			CHECK_EQUAL(says(clientRevision(wc)), ran(tree + "/app"));
			commitElsewhere();
		}
		CHECK_EQUAL(false, exists(tree + "/svninfo.o"));
	}
}

SUITE(MakeTemplates)
{
	// docs/make.md's header and its Makefile, built in the working copy: the
	// first build compiles main.o, which includes the header, and the
	// stamp's object; at the same revision nothing is compiled or linked;
	// after an update each object once and one link; an edited template is
	// filled again, and only the header's user compiled; the clean rule
	// leaves the tree as it was.
	TEST_FIXTURE(MadeProject, TheDocsHeaderJoinsTheBuild)
	{
		const std::string tree = wc + "/header";
		run("mkdir " + quote(tree));
		writeFile(tree + "/Makefile", replaced(block("docs/make.md", "make", "WCSTAMP_TEMPLATES"), "/usr/share/wcstamp/",
		                                       stage + "/share/wcstamp/"));
		const std::string header = block("docs/make.md", "c", "// version.h.in");
		writeFile(tree + "/version.h.in", header);
		writeFile(tree + "/main.cpp", "#include <cstdio>\n#include \"version.h\"\n"
		                              "int main() { std::printf(\"%d %s\\n\", APP_REVISION, APP_TREE); }\n");
		commitNew("header", "a program with a header of the revision");
		const std::string revision = clientRevision(wc), pristine = listing(tree);
		const Outcome first = make(tree);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, " -c -o "));
		CHECK_EQUAL(1u, count(first.out, " -o app "));
		CHECK_EQUAL(revision + " " + revision + "\n", ran(tree + "/app"));
		const Outcome noop = make(tree);
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL("", noop.out + noop.err);

		commitElsewhere();
		const std::string updated = clientRevision(wc);
		const Outcome rebuilt = make(tree);
		CHECK_EQUAL(0, rebuilt.status);
		CHECK_EQUAL(2u, count(rebuilt.out, " -c -o "));
		CHECK_EQUAL(1u, count(rebuilt.out, "-c -o main.o"));
		CHECK_EQUAL(1u, count(rebuilt.out, "-c -o wcstamp-svninfo.o"));
		CHECK_EQUAL(1u, count(rebuilt.out, " -o app "));
		CHECK_EQUAL(updated + " " + updated + "\n", ran(tree + "/app"));

		// The edit is the working copy's local modification, which
		// @TREE_VERSION_C@ shows; the copy stays as it was.
		writeFile(tree + "/version.h.in", header + "#define APP_EDITED 1\n");
		const Outcome edited = make(tree);
		CHECK_EQUAL(0, edited.status);
		CHECK_EQUAL(1u, count(edited.out, " -c -o "));
		CHECK_EQUAL(1u, count(edited.out, "-c -o main.o"));
		CHECK_EQUAL(1u, count(edited.out, " -o app "));
		CHECK_EQUAL(updated + " " + updated + "M\n", ran(tree + "/app"));
		CHECK_CONTAINS(readFile(tree + "/version.h"), "#define APP_EDITED 1\n");
		CHECK_EQUAL("", make(tree).out);

		CHECK_EQUAL(0, make(tree, "clean").status);
		CHECK_EQUAL(pristine, listing(tree));
	}

	// Each keyword from the client's answers about the working copy, at
	// mixed revisions, committed, modified and switched, and about a tree
	// exported from it with a FALLBACK, the output alone as make's goal in a
	// build directory of its own: the template is named from the Makefile's
	// directory, the output from the build directory, in a directory the
	// recipe makes.
	TEST_FIXTURE(MadeProject, EachKeywordIsWhatTheClientSays)
	{
		const std::string build = path("build"), out = build + "/out/all.txt";
		writeFile(wc + "/keywords.mk", "WCSTAMP_TEMPLATES = all.in=out/all.txt\ninclude " + stage +
		                                   "/share/wcstamp/wcstamp.mk\n");
		writeFile(wc + "/all.in", "@REVISION@|@REVISION_16@|@REVISION_HIGH@|@REVISION_LOW@|@LAST_CHANGED_REVISION@|"
		                          "@LAST_CHANGED_DATE@|@URL_C@|@RELATIVE_URL@|@TREE_VERSION@|@MODIFIED@@MIXED@@SWITCHED@\n");
		run("mkdir " + quote(build));
		const auto item = [&](const std::string& what) {
			const std::string said = run("cd " + quote(wc) + " && svn info --show-item " + what).out;
			return said.substr(0, said.find_last_not_of("\r\n") + 1);
		};
		const auto filled = [&](const std::string& settings) {
			const Outcome built = make(build, "-s -f " + quote(wc + "/keywords.mk") + " " + settings + " out/all.txt");
			CHECK_EQUAL_FOR(settings, 0, built.status);
			CHECK_EQUAL_FOR(settings, "", built.out + built.err);
			return readFile(out);
		};
		const auto expected = [&](const std::string& tree, const std::string& flags) {
			const std::string revision = clientRevision(wc), date = item("last-changed-date");
			return revision + "|" + revision + "|0|" + revision + "|" + item("last-changed-revision") + "|" +
			       date.substr(0, 19) + "Z|" + item("url") + "|" + item("relative-url") + "|" + tree + "|" + flags + "\n";
		};
		const std::string head = clientRevision(wc), previous = std::to_string(std::stoi(head) - 1);
		svn("update -q -r " + previous + " sub");
		CHECK_EQUAL(expected(previous + ":" + head, "010"), filled(""));
		svn("update -q");
		CHECK_EQUAL(expected(head, "000"), filled("WCSTAMP_REQUIRED=yes"));
		CHECK_EQUAL(stampFor(head), readFile(build + "/wcstamp-svninfo.cpp"));
		writeFile(wc + "/README", "modified\n");
		CHECK_EQUAL(expected(head + "M", "100"), filled(""));
		svn("revert -q README");
		svn("copy -q -m branch " + quote("file://" + repository + "/sub") + " " + quote("file://" + repository + "/other"));
		svn("switch -q " + quote("file://" + repository + "/other") + " sub");
		CHECK_EQUAL(expected(head + ":" + clientRevision(wc + "/sub") + "S", "011"), filled(""));
		CHECK_CONTAINS(readFile(out), "|^/|");

		const std::string exported = path("exported");
		run("svn export -q " + quote(wc) + " " + quote(exported));
		const Outcome fallback = make(build, "-s -f " + quote(wc + "/keywords.mk") + " WCSTAMP_WORKING_COPY=" +
		                                         quote(exported) + " WCSTAMP_FALLBACK=1.0-beta out/all.txt");
		CHECK_EQUAL(0, fallback.status);
		CHECK_EQUAL("1.0-beta|||||||||\n", readFile(out));
		CHECK_CONTAINS(fallback.err, "wcstamp: " + out + " is filled with @REVISION_16@, @REVISION_HIGH@, "
		                             "@REVISION_LOW@, @LAST_CHANGED_REVISION@, @LAST_CHANGED_DATE@, @URL@, "
		                             "@RELATIVE_URL@, @TREE_VERSION@, @MODIFIED@, @MIXED@ and @SWITCHED@ empty: "
		                             "nothing gave them for " + exported + "\n");
	}

	// What the fragment cannot take in WCSTAMP_TEMPLATES, or the step in a
	// template, fails the build with why, and nothing is written: neither
	// the outputs nor the copy, in the build directory or the working copy.
	TEST_FIXTURE(MadeProject, ABadTemplateFailsTheBuildAndWritesNothing)
	{
		const std::string build = path("build"), fragment = "include " + stage + "/share/wcstamp/wcstamp.mk\n";
		writeFile(wc + "/good.in", "#define REVISION @REVISION@\n");
		writeFile(wc + "/unknown.in", "a\n@REVISON@\n");
		writeFile(wc + "/open.in", "mail@example.org\n");
		run("mkdir " + quote(build));
		const auto built = [&](const std::string& before, const std::string& after) {
			writeFile(wc + "/bad.mk", before + fragment + after);
			return make(build, "-s -f " + quote(wc + "/bad.mk") + " wcstamp-svninfo.cpp");
		};
		REQUIRE CHECK_EQUAL(0, built("WCSTAMP_TEMPLATES = good.in=good.h\n", "").status);
		REQUIRE CHECK_EQUAL("#define REVISION " + clientRevision(wc) + "\n", readFile(build + "/good.h"));
		const std::string templates = "WCSTAMP_TEMPLATES = good.in=good.h ";
		const struct {
			std::string before, after, failure;
		} cases[] = {
			{templates + "unknown.in=bad.h\n", "",
			 "wcstamp: the template " + wc + "/unknown.in has an unknown keyword @REVISON@ at line 2\n"},
			{templates + "open.in=bad.h\n", "", "wcstamp: the template " + wc + "/open.in has an @ at line 1 that opens "
			                                    "no keyword"},
			{templates + "good.in=good.h\n", "", "wcstamp: the output good.h is given to TEMPLATE twice"},
			{templates + "none.in=bad.h\n", "", "No rule to make target '" + wc + "/none.in', needed by"},
			{templates + "unknown.in\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"unknown.in\"; each of its words is "
			                                 "<template>=<output>.  Stop.\n"},
			{templates + "=bad.h\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"=bad.h\"; each of its words"},
			{templates + "unknown.in=\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"unknown.in=\"; each of its words"},
			{templates + "good.in=a=b.h\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"good.in=a=b.h\"; each of its words"},
			{templates + "good.in=v%.h\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"good.in=v%.h\", and make cannot "
			                                   "take % in a file name of a rule.  Stop.\n"},
			{templates + "good.in=c:v.h\n", "", "*** wcstamp: WCSTAMP_TEMPLATES holds \"good.in=c:v.h\", and make cannot "
			                                    "take : in a file name of a rule"},
			{templates + "\n", "WCSTAMP_TEMPLATES += unknown.in=bad.h\n",
			 "*** wcstamp: WCSTAMP_TEMPLATES is set after the include, where make has read the copy's rule without it; "
			 "set it before the include.  Stop.\n"},
		};
		const std::string made = listingWithTimes(build), tree = except(listingWithTimes(wc), {".", "./bad.mk"});
		for (const auto& c : cases) {
			const std::string label = c.before + c.after;
			const Outcome failed = built(c.before, c.after);
			CHECK_EQUAL_FOR(label, 2, failed.status);
			CHECK_CONTAINS(labelled(label, failed.err), c.failure);
			CHECK_EQUAL_FOR(label, made, listingWithTimes(build));
			CHECK_EQUAL_FOR(label, tree, except(listingWithTimes(wc), {".", "./bad.mk"}));
		}
		CHECK_EQUAL(0, built("WCSTAMP_TEMPLATES = good.in=good.h\n", "").status);
		CHECK_EQUAL(made, listingWithTimes(build));
	}
}

SUITE(MakeBuildsAtOnce)
{
	// Two build directories of one working copy building at once, and two
	// makes of one build directory refreshing its copy at once, with REQUIRED
	// (a client that gave no revision would fail it), while the working copy
	// moves back and forth between two revisions: every build succeeds, each
	// copy is a whole stamp of one of the two, and no step's temporary file
	// is left.
	TEST_FIXTURE(MadeProject, BuildsAtOnceWhileUpdating)
	{
		const std::string first = path("first"), second = path("second");
		const std::string settings = "WCSTAMP_REQUIRED=yes";
		for (const std::string& build : {first, second})
			REQUIRE CHECK_EQUAL(0, makeOutOfTree(build, wc, settings).status);
		commitElsewhere();
		const std::string head = clientRevision(wc), previous = std::to_string(std::stoi(head) - 1);
		const std::string start = "env HOME=" + quote(home) + " XDG_CACHE_HOME= make -f " + quote(wc + "/Makefile") +
		                          " srcdir=" + quote(wc) + " " + settings;
		// Each build: where its output and status go, where it runs, its goal.
		const struct {
			std::string log, directory, goal;
		} builds[] = {
			{path("first-build"), first, ""},
			{path("second-build"), second, ""},
			{path("first-copy"), first, "wcstamp-svninfo.cpp"},
			{path("first-copy-again"), first, "wcstamp-svninfo.cpp"},
		};
		for (int round = 0; round < 20; ++round) {
			std::string all;
			for (const auto& b : builds)
				all += "(cd " + quote(b.directory) + " && " + start + " " + b.goal + " >" + quote(b.log + ".log") +
				       " 2>&1; echo $? >" + quote(b.log + ".status") + ") & ";
			const Outcome both = run(all + "cd " + quote(wc) + " && svn update -q -r " + (round % 2 ? head : previous) +
			                         "; wait");
			REQUIRE CHECK_EQUAL(0, both.status);
			for (const auto& b : builds) {
				const std::string label = b.log + " " + std::to_string(round);
				CHECK_EQUAL_FOR(label, "0\n", readFile(b.log + ".status"));
				if (readFile(b.log + ".status") != "0\n")
					CHECK_EQUAL(label, readFile(b.log + ".log"));
			}
			for (const std::string& build : {first, second}) {
				const std::string copy = readFile(build + "/wcstamp-svninfo.cpp");
				CHECK_EQUAL_FOR(build, true, copy == stampFor(head) || copy == stampFor(previous));
				CHECK_EQUAL_FOR(build, "", run("cd " + quote(build) + " && ls | grep '\\.new$'").out);
			}
		}
		for (const std::string& build : {first, second}) {
			CHECK_EQUAL(0, makeOutOfTree(build, wc, settings).status);
			CHECK_EQUAL(says(clientRevision(wc)), ran(build + "/app"));
		}
	}
}

namespace {

// A working copy holding the example's meson.build with docs/meson.md's
// template, version.h, and its program about among the sources: a header
// of every keyword, which about prints.  The stamp is compiled in too.
struct TemplatedRecipe : WorkingCopy {
	TemplatedRecipe()
	    : stage(stagedInstall(*this)), build(path("build")),
	      environment("HOME=" + quote(path("home")) + " XDG_CACHE_HOME= PATH=" + quote(stage + "/bin") + ":\"$PATH\" ")
	{
		const std::vector<std::pair<std::string, std::string>> changes = {
			{"stamps = [\n  {'directory': '.', 'copy': 'wcstamp-svninfo.cpp', 'templates': []},\n]\n",
			 block("docs/meson.md", "meson", "'templates': [['version.h.in'")},
			{"executable('about', 'about.cpp', stamp[0], dependencies: wx)\n",
			 block("docs/meson.md", "meson", "stamp[0], stamp[stamp_index['version.h']]")},
		};
		writeExampleRecipe(EXAMPLE_SOURCE_DIR, wc, changes);
		writeFile(wc + "/version.h.in", shows);
		writeFile(wc + "/about.cpp", "#include <cstdio>\n#include \"version.h\"\nint main() { std::puts(APP_SHOWN); }\n");
		commitNew("meson.build meson_options.txt version.h.in about.cpp", "the program");
	}

	Outcome setup() { return run("cd " + quote(wc) + " && " + environment + quote(MESON) + " setup " + quote(build)); }
	Outcome ninja(const std::string& arguments = "")
	{
		return run(environment + quote(NINJA) + " -C " + quote(build) + " " + arguments);
	}
	std::string shown() { return run(quote(build + "/about")).out; }
	// What the build holds of the step's outputs, with their times, and any
	// file of the step's own beside them.
	std::string outputs()
	{
		return run("cd " + quote(build) + " && ls -l --time-style=full-iso wcstamp-svninfo.cpp* version.h*").out;
	}

	// Every keyword, in a C string.
	const std::string shows = "#define APP_SHOWN \"@REVISION_C@|@REVISION_16@|@REVISION_HIGH@|@REVISION_LOW@|"
	                          "@LAST_CHANGED_REVISION@|@LAST_CHANGED_DATE_C@|@URL_C@|@RELATIVE_URL_C@|"
	                          "@TREE_VERSION_C@|@MODIFIED@@MIXED@@SWITCHED@\"\n";
	std::string stage, build, environment;
};

// docs/meson.md's project of several stamps, built with the example's
// recipe: the program app, of app/main.cpp and the stamp of app, linked
// with the library net (net/, which its template of net's stamp gives a
// revision of its own), and a header of the revision of data, a checkout
// of its own beside the working copy (of the repository's sub, at revision
// 1).  A stand-in for the step, first on PATH, counts its runs.
struct SeveralStamps : WorkingCopy {
	SeveralStamps()
	    : stage(stagedInstall(*this)), build(path("build")), data(path("data")), runs(path("runs")),
	      environment("HOME=" + quote(path("home")) + " XDG_CACHE_HOME= WCSTAMP_VERBOSE=1 PATH=" +
	                  quote(path("counting")) + ":" + quote(stage + "/bin") + ":\"$PATH\" ")
	{
		run("mkdir " + quote(path("counting")) + " " + quote(path("home")) + " " + quote(wc + "/app") + " " +
		    quote(wc + "/net"));
		writeScript(path("counting") + "/wcstamp-refresh", "echo ran >>" + quote(runs) + "\nexec " +
		                                                       quote(stage + "/bin/wcstamp-refresh") + " \"$@\"\n");
		const std::vector<std::pair<std::string, std::string>> changes = {
			{"project('about',", "project('suite',"},
			{"stamps = [\n  {'directory': '.', 'copy': 'wcstamp-svninfo.cpp', 'templates': []},\n]\n",
			 block("docs/meson.md", "meson", "'copy': 'app-svninfo.cpp'")},
			{"executable('about', 'about.cpp', stamp[0], dependencies: wx)\n",
			 block("docs/meson.md", "meson", "subdir('net')")},
		};
		writeExampleRecipe(EXAMPLE_SOURCE_DIR, wc, changes);
		writeFile(wc + "/net/meson.build", block("docs/meson.md", "meson", "static_library('net'"));
		writeFile(wc + "/net/version.h.in", "#define NET_REVISION \"@REVISION_C@\"\n");
		writeFile(wc + "/net/net.cpp", "#include \"net-version.h\"\nconst char* netRevision() { return NET_REVISION; }\n");
		writeFile(wc + "/data-version.h.in", "#define DATA_REVISION \"@REVISION_C@\"\n");
		writeFile(wc + "/app/main.cpp",
		          "#include <wx/string.h>\n#include <cstdio>\n#include \"data-version.h\"\n"
		          "extern const wxChar* SvnRevision;\nconst char* netRevision();\n"
		          "int main()\n{\n\tstd::printf(\"app %s, net %s, data %s\\n\", "
		          "static_cast<const char*>(wxString(SvnRevision).utf8_str()), netRevision(), DATA_REVISION);\n}\n");
		commitNew("meson.build meson_options.txt data-version.h.in app net", "the suite");
		if (svnIn(dir, "checkout -q -r 1 " + quote("file://" + repository + "/sub") + " " + quote(data)).status != 0)
			throw std::runtime_error("cannot check out the data");
	}

	Outcome setup(const std::string& tree, const std::string& options = "")
	{
		run("rm -rf " + quote(build));
		return run("cd " + quote(tree) + " && " + environment + quote(MESON) + " setup " + options + " " + quote(build));
	}
	// Ninja in the build directory; how many times it ran the step is
	// stepRuns() after it.
	Outcome ninja(const std::string& arguments = "")
	{
		writeFile(runs, "");
		return run(environment + quote(NINJA) + " -C " + quote(build) + " " + arguments);
	}
	size_t stepRuns() { return count(readFile(runs), "ran\n"); }
	std::string shown() { return run(quote(build + "/app")).out; }
	static std::string shows(const std::string& app, const std::string& net, const std::string& data)
	{
		return "app " + app + ", net " + net + ", data " + data + "\n";
	}

	// What built compiled and linked, one to a line: each object or target
	// by its name here, anything else as Ninja describes it.
	static std::string madeBy(const Outcome& built)
	{
		const struct {
			std::string part, name;
		} known[] = {
			{"app-svninfo.cpp.o", "compiled app-svninfo.cpp"}, {"main.cpp.o", "compiled app/main.cpp"},
			{"net.cpp.o", "compiled net/net.cpp"}, {"Linking static target net/libnet.a", "linked net"},
			{"Linking target app", "linked app"},
		};
		std::istringstream said(built.out);
		std::set<std::string> made;
		for (std::string line; std::getline(said, line);) {
			const size_t at = line.find("] ");
			std::string what = at == std::string::npos ? "" : line.substr(at + 2);
			if (what.compare(0, 10, "Compiling ") != 0 && what.compare(0, 8, "Linking ") != 0)
				continue;
			for (const auto& k : known)
				if (contains(what, k.part)) {
					what = k.name;
					break;
				}
			made.insert(what);
		}
		return lines(made);
	}

	std::string stage, build, data, runs, environment;
};

}  // namespace

SUITE(MesonRecipe)
{
	// The example's meson.build, which docs/meson.md quotes: the revision
	// after each update, and at the same revision the copy's time stamp
	// stays, so that Ninja's restat compiles and links nothing; the working
	// copy is left as it was.
	TEST_FIXTURE(WorkingCopy, RebuildsOnlyOnANewRevision)
	{
		const std::string stage = stagedInstall(*this), build = path("build");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		const std::string environment = "HOME=" + quote(path("home")) + " XDG_CACHE_HOME= PATH=" +
		                                quote(stage + "/bin") + ":\"$PATH\" ";
		const std::string before = listingWithTimes(wc);
		const Outcome configured = run("cd " + quote(wc) + " && " + environment + quote(MESON) + " setup " + quote(build));
		REQUIRE CHECK_EQUAL(0, configured.status);
		const std::string ninja = environment + quote(NINJA) + " -C " + quote(build);

		const Outcome first = run(ninja);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, "Compiling C++ object"));
		CHECK_EQUAL(says("3"), run(quote(build + "/about")).out);

		const Outcome noop = run(ninja);
		CHECK_EQUAL(0, noop.status);
		CHECK_CONTAINS(noop.out, "Generating wcstamp-svninfo");
		CHECK_LACKS(noop.out, "Compiling");
		CHECK_LACKS(noop.out, "Linking");
		CHECK_EQUAL(stampFor("3"), readFile(build + "/wcstamp-svninfo.cpp"));
		CHECK_EQUAL(before, listingWithTimes(wc));

		commitElsewhere();
		const Outcome updated = run(ninja);
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, "Compiling C++ object"));
		CHECK_CONTAINS(updated.out, "wcstamp-svninfo.cpp.o");
		CHECK_EQUAL(1u, count(updated.out, "Linking target about"));
		CHECK_EQUAL(says("4"), run(quote(build + "/about")).out);
	}

	// The step's record is among the recipe's outputs: a build that records
	// (the working copy's database older than the record's margin) leaves it
	// beside the copy, and ninja -t clean removes both and leaves the working
	// copy as it was.
	TEST_FIXTURE(WorkingCopy, CleaningRemovesTheCopyAndItsRecord)
	{
		const std::string stage = stagedInstall(*this), build = path("build");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		const std::string environment = "HOME=" + quote(path("home")) + " XDG_CACHE_HOME= WCSTAMP_VERBOSE=1 PATH=" +
		                                quote(stage + "/bin") + ":\"$PATH\" ";
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(wc) + " && " + environment + quote(MESON) + " setup " + quote(build))
		                           .status);
		const std::string ninja = environment + quote(NINJA) + " -C " + quote(build);
		usleep(2200000);
		const std::string before = listingWithTimes(wc), copy = build + "/wcstamp-svninfo.cpp";
		const Outcome built = run(ninja);
		REQUIRE CHECK_EQUAL(0, built.status);
		REQUIRE CHECK_EQUAL(stampFor(clientRevision(wc)), readFile(copy));
		// What the step said of the record, where it made none.
		REQUIRE CHECK_EQUAL_FOR(built.out + built.err, true, exists(copy + ".record"));

		const Outcome cleaned = run(ninja + " -t clean");
		CHECK_EQUAL(0, cleaned.status);
		CHECK_EQUAL(false, exists(copy));
		CHECK_EQUAL(false, exists(copy + ".record"));
		CHECK_EQUAL(before, listingWithTimes(wc));
	}

	// A wcstamp-refresh in a prefix that is not on PATH after the setup,
	// named in a native file: the build and a regeneration (meson.build
	// changed) find it with PATH down to the system's.
	TEST_FIXTURE(WorkingCopy, ANativeFileNamesTheStepForEveryRegeneration)
	{
		const std::string stage = stagedInstall(*this), build = path("build"), native = path("wcstamp.ini");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		writeFile(native, "[binaries]\nwcstamp-refresh = '" + stage + "/bin/wcstamp-refresh'\n");
		const std::string environment = "env HOME=" + quote(path("home")) + " PATH=" +
		                                quote(searchPathWithout("wcstamp-refresh", *this)) + " ";
		REQUIRE CHECK_EQUAL("", run(environment + "sh -c 'command -v wcstamp-refresh'").out);
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(wc) + " && " + environment + quote(MESON) + " setup --native-file " +
		                           quote(native) + " " + quote(build)).status);
		REQUIRE CHECK_EQUAL(0, run(environment + quote(NINJA) + " -C " + quote(build)).status);
		writeFile(wc + "/meson.build", readFile(wc + "/meson.build") + "# changed\n");
		commitElsewhere();
		const Outcome regenerated = run(environment + quote(NINJA) + " -C " + quote(build));
		CHECK_EQUAL(0, regenerated.status);
		CHECK_CONTAINS(regenerated.out, "Regenerating build files");
		CHECK_EQUAL(says(clientRevision(wc)), run(quote(build + "/about")).out);
	}

	// The example's options, as a release build and a tarball's build give
	// them: REQUIRED and CLEAN fail an exported tree, FALLBACK builds it, and
	// under either switch the FALLBACK is not used, which the setup says; the
	// tree is left as it was.
	TEST_FIXTURE(WorkingCopy, TheOptionsAreTheStampsSettings)
	{
		const std::string stage = stagedInstall(*this), exported = path("export");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		svn("export -q . " + quote(exported));
		const std::string environment = "env HOME=" + quote(path("home")) + " PATH=" + quote(stage + "/bin") +
		                                ":\"$PATH\" ";
		const std::string noWorkingCopy = "wcstamp: " + exported + " is no working copy (no .svn in it or above it), and "
		                                  "its stamp is ";
		const struct {
			std::string options, outcome, said;  // what about prints or the build's message; what the setup says
			bool fails;
		} cases[] = {
			{"-Dwcstamp_fallback='1.2.0 \\ \"final\"'", says("1.2.0 \\ \"final\""), "", false},
			{"-Dwcstamp_required=true", noWorkingCopy + "REQUIRED\n", "", true},
			{"-Dwcstamp_clean=true", noWorkingCopy + "CLEAN\n", "", true},
			{"-Dwcstamp_required=true -Dwcstamp_fallback=1.2.0", noWorkingCopy + "REQUIRED\n",
			 "Message: wcstamp: wcstamp_fallback '1.2.0' is not used: wcstamp_required makes the stamp REQUIRED\n", true},
			{"-Dwcstamp_clean=true -Dwcstamp_required=true -Dwcstamp_fallback=1.2.0", noWorkingCopy + "CLEAN\n",
			 "Message: wcstamp: wcstamp_fallback '1.2.0' is not used: wcstamp_clean makes the stamp CLEAN\n", true},
		};
		const std::string before = listingWithTimes(exported);
		for (const auto& c : cases) {
			const std::string build = path("build");
			run("rm -rf " + quote(build));
			const Outcome set = run("cd " + quote(exported) + " && " + environment + quote(MESON) + " setup " + c.options +
			                        " " + quote(build));
			REQUIRE CHECK_EQUAL_FOR(c.options, 0, set.status);
			CHECK_EQUAL_FOR(c.options, c.said.empty() ? 0u : 1u,
			                count(set.out + set.err, c.said.empty() ? "is not used" : c.said));
			const Outcome built = run(environment + quote(NINJA) + " -C " + quote(build));
			if (c.fails) {
				CHECK_EQUAL_FOR(c.options, true, built.status != 0);
				CHECK_EQUAL_FOR(c.options, 1u, count(built.out + built.err, c.outcome));
			} else {
				CHECK_EQUAL_FOR(c.options, 0, built.status);
				CHECK_EQUAL_FOR(c.options, c.outcome, run(quote(build + "/about")).out);
			}
			CHECK_EQUAL_FOR(c.options, before, listingWithTimes(exported));
		}
	}

	// Each keyword of docs/meson.md's header, as the program it joins
	// prints it, from the client's answers about a real working copy as it
	// is committed, at mixed revisions, modified and switched, and exported
	// with a fallback; the stamp agrees, and the working copy is left as it
	// was.
	TEST_FIXTURE(TemplatedRecipe, EachKeywordIsWhatTheClientSays)
	{
		REQUIRE CHECK_EQUAL(0, setup().status);
		const auto item = [&](const std::string& what) {
			const std::string said = run("cd " + quote(wc) + " && svn info --show-item " + what).out;
			return said.substr(0, said.find_last_not_of("\r\n") + 1);
		};
		const auto expected = [&](const std::string& tree, const std::string& flags) {
			const std::string revision = clientRevision(wc);
			return revision + "|" + revision + "|0|" + revision + "|" + item("last-changed-revision") + "|" +
			       item("last-changed-date").substr(0, 19) + "Z|" + item("url") + "|" + item("relative-url") + "|" +
			       tree + "|" + flags + "\n";
		};
		const auto built = [&](const std::string& state) {
			const Outcome made = ninja();
			CHECK_EQUAL_FOR(state, 0, made.status);
			CHECK_EQUAL_FOR(state, stampFor(clientRevision(wc)), readFile(build + "/wcstamp-svninfo.cpp"));
			return shown();
		};
		const std::string before = listingWithTimes(wc);
		CHECK_EQUAL(expected("3", "000"), built("committed"));
		CHECK_EQUAL(before, listingWithTimes(wc));
		svn("update -q -r 2 sub");
		CHECK_EQUAL(expected("2:3", "010"), built("mixed"));
		svn("update -q");
		writeFile(wc + "/README", "modified\n");
		CHECK_EQUAL(expected("3M", "100"), built("modified"));
		svn("revert -q README");
		svn("copy -q -m branch " + quote("file://" + repository + "/sub") + " " + quote("file://" + repository + "/other"));
		svn("switch -q " + quote("file://" + repository + "/other") + " sub");
		CHECK_EQUAL(expected("3:4S", "011"), built("switched"));

		// Exported, a tarball's build with the recipe's wcstamp_fallback: the
		// revision is the text, and the build says which keywords it left
		// empty.
		const std::string exported = path("exported"), tarball = path("tarball");
		svn("export -q . " + quote(exported));
		REQUIRE CHECK_EQUAL(0, run("cd " + quote(exported) + " && " + environment + quote(MESON) +
		                           " setup -Dwcstamp_fallback=1.0-beta " + quote(tarball)).status);
		const Outcome fallback = run(environment + quote(NINJA) + " -C " + quote(tarball));
		CHECK_EQUAL(0, fallback.status);
		CHECK_EQUAL("1.0-beta|||||||||\n", run(quote(tarball + "/about")).out);
		// Named as the step finds them, where TMPDIR may lead through a link.
		CHECK_EQUAL(1u, count(fallback.out + fallback.err, "/tarball/version.h is filled with @REVISION_16@, "
		                                                   "@REVISION_HIGH@, @REVISION_LOW@, @LAST_CHANGED_REVISION@, "
		                                                   "@LAST_CHANGED_DATE@, @URL@, @RELATIVE_URL@, @TREE_VERSION@, "
		                                                   "@MODIFIED@, @MIXED@ and @SWITCHED@ empty: nothing gave them "
		                                                   "for "));
	}

	// A no-op build compiles and links nothing; an update compiles the
	// header's users once (the program and the stamp) and links once; an
	// edited template is filled again, and compiles the program alone; ninja
	// -t clean removes the header with the copy and its record.
	TEST_FIXTURE(TemplatedRecipe, ATemplatesUsersAreCompiledOnlyWhenItsOutputChanges)
	{
		REQUIRE CHECK_EQUAL(0, setup().status);
		const Outcome first = ninja();
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, "Compiling C++ object"));
		CHECK_EQUAL(1u, count(first.out, "Linking target about"));

		const Outcome noop = ninja();
		CHECK_EQUAL(0, noop.status);
		CHECK_CONTAINS(noop.out, "Generating wcstamp-svninfo");
		CHECK_LACKS(noop.out, "Compiling");
		CHECK_LACKS(noop.out, "Linking");

		commitElsewhere();
		const Outcome updated = ninja();
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(2u, count(updated.out, "Compiling C++ object"));
		CHECK_EQUAL(1u, count(updated.out, "about.p/about.cpp.o"));
		CHECK_EQUAL(1u, count(updated.out, "wcstamp-svninfo.cpp.o"));
		CHECK_EQUAL(1u, count(updated.out, "Linking target about"));
		CHECK_CONTAINS(shown(), "4|4|0|4|");
		CHECK_LACKS(ninja().out, "Compiling");

		writeFile(wc + "/version.h.in", "#define APP_SHOWN \"r@REVISION_C@\"\n");
		const Outcome edited = ninja();
		CHECK_EQUAL(0, edited.status);
		CHECK_EQUAL(1u, count(edited.out, "Compiling C++ object"));
		CHECK_EQUAL(1u, count(edited.out, "about.p/about.cpp.o"));
		CHECK_EQUAL(1u, count(edited.out, "Linking target about"));
		CHECK_EQUAL("r4\n", shown());
		CHECK_LACKS(ninja().out, "Compiling");

		const Outcome cleaned = ninja("-t clean");
		CHECK_EQUAL(0, cleaned.status);
		for (const char* output : {"version.h", "wcstamp-svninfo.cpp", "wcstamp-svninfo.cpp.record"})
			CHECK_EQUAL_FOR(output, false, exists(build + "/" + output));
	}

	// A template that cannot be filled fails the build, naming it and why;
	// nothing is written, neither the header nor the copy, and the build
	// once it is right builds.
	TEST_FIXTURE(TemplatedRecipe, ABadTemplateFailsTheBuildAndWritesNothing)
	{
		REQUIRE CHECK_EQUAL(0, setup().status);
		REQUIRE CHECK_EQUAL(0, ninja().status);
		const std::string before = outputs(), header = readFile(build + "/version.h");
		// The step names the template as Meson hands it over, from the build
		// directory.
		const std::string in = wc + "/version.h.in", named = "/../wc/version.h.in ";
		const struct {
			std::string text, failure;
		} cases[] = {
			{"#define A @REVISIONS@\n", "has an unknown keyword @REVISIONS@ at line 1"},
			{"\n// mail@example.org\n", "has an @ at line 2 that opens no keyword"},
			{std::string("a\0b", 3), "holds a NUL byte, which no text does"},
			{"#define A \"@REVISION_16@ \xe9\"\n", "is not UTF-8"},
		};
		for (const auto& c : cases) {
			writeFile(in, c.text);
			const Outcome failed = ninja();
			CHECK_EQUAL_FOR(c.failure, true, failed.status != 0);
			CHECK_EQUAL_FOR(c.failure, 1u, count(failed.out + failed.err, "wcstamp: the template "));
			CHECK_CONTAINS(labelled(c.failure, failed.out + failed.err), named + c.failure);
			CHECK_EQUAL_FOR(c.failure, before, outputs());
		}
		writeFile(in, shows);
		CHECK_EQUAL(0, ninja().status);
		CHECK_EQUAL(header, readFile(build + "/version.h"));
	}

	// docs/meson.md's project of three stamps, two subdirectories of the
	// working copy and another working copy, is refreshed by one run of the
	// step a build: a no-op build compiles and links nothing; an update of
	// one working copy compiles and links again only what uses an output of
	// its stamps that changed (its header's users after the data's, its
	// copy's and its template's after the project's, its template's after
	// net's own).  No build writes into either working copy.
	TEST_FIXTURE(SeveralStamps, OneStepRefreshesEveryStampAndOnlyTheirUsersAreBuiltAgain)
	{
		REQUIRE CHECK_EQUAL(0, setup(wc).status);
		const std::string before = listingWithTimes(wc), dataBefore = listingWithTimes(data);
		const Outcome first = ninja();
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(1u, stepRuns());
		CHECK_EQUAL(lines({"compiled app-svninfo.cpp", "compiled app/main.cpp", "compiled net/net.cpp", "linked net",
		                   "linked app"}),
		            madeBy(first));
		CHECK_EQUAL(shows("3", "3", "1"), shown());

		const Outcome noop = ninja();
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL(1u, stepRuns());
		CHECK_EQUAL(1u, count(noop.out, "Generating wcstamp-svninfo"));
		CHECK_EQUAL("", madeBy(noop));
		CHECK_EQUAL(before, listingWithTimes(wc));
		CHECK_EQUAL(dataBefore, listingWithTimes(data));

		// Each update: where svn update runs and with what, or a commit of
		// the project's working copy and its update where it runs nowhere.
		const struct {
			std::string what, directory, arguments, made, shown;
		} updates[] = {
			{"the data updated", data, "update -q", "compiled app/main.cpp\nlinked app\n", shows("3", "3", "3")},
			{"the project's working copy updated", "", "",
			 "compiled app-svninfo.cpp\ncompiled net/net.cpp\nlinked app\nlinked net\n", shows("4", "4", "3")},
			{"net updated alone", wc, "update -q -r 3 net", "compiled net/net.cpp\nlinked app\nlinked net\n",
			 shows("4", "3", "3")},
		};
		for (const auto& u : updates) {
			if (u.directory.empty())
				commitElsewhere();
			else
				REQUIRE CHECK_EQUAL_FOR(u.what, 0, svnIn(u.directory, u.arguments).status);
			const Outcome built = ninja();
			CHECK_EQUAL_FOR(u.what, 0, built.status);
			CHECK_EQUAL_FOR(u.what, 1u, stepRuns());
			CHECK_EQUAL_FOR(u.what, u.made, madeBy(built));
			CHECK_EQUAL_FOR(u.what, u.shown, shown());
			CHECK_EQUAL_FOR(u.what, "", madeBy(ninja()));
		}
	}

	// A parallel build of the project, its other working copy named by an
	// absolute path, each stamp keeping its record once the working copies'
	// databases are older than the record's margin: the step runs once, and
	// once more in the no-op build, which keeps every stamp; ninja -t clean
	// removes every copy, record and template's output.
	TEST_FIXTURE(SeveralStamps, AParallelBuildKeepsEveryStampAndCleaningRemovesEveryOutput)
	{
		writeFile(wc + "/meson.build", replaced(readFile(wc + "/meson.build"), "'../data'", "'" + data + "'"));
		REQUIRE CHECK_EQUAL(0, setup(wc).status);
		REQUIRE CHECK_CONTAINS(readFile(build + "/build.ninja"), "--working-copy " + data + " ");
		usleep(2200000);
		const Outcome built = ninja("-j 6");
		REQUIRE CHECK_EQUAL(0, built.status);
		CHECK_EQUAL(1u, stepRuns());
		CHECK_EQUAL(shows("3", "3", "1"), shown());
		const std::string outputs[] = {"app-svninfo.cpp", "app-svninfo.cpp.record", "net-svninfo.cpp",
		                               "net-svninfo.cpp.record", "net-version.h", "data-svninfo.cpp",
		                               "data-svninfo.cpp.record", "data-version.h"};
		for (const std::string& output : outputs)
			CHECK_EQUAL_FOR(output + " " + built.out + built.err, true, exists(build + "/" + output));

		const Outcome noop = ninja("-j 6");
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL(1u, stepRuns());
		CHECK_EQUAL("", madeBy(noop));
		for (const std::string& directory : {wc + "/app", wc + "/net", data})
			CHECK_EQUAL_FOR(directory, 1u, count(noop.out + noop.err, "wcstamp: " + directory + " keeps its stamp: "));

		CHECK_EQUAL(0, ninja("-t clean").status);
		for (const std::string& output : outputs)
			CHECK_EQUAL_FOR(output, false, exists(build + "/" + output));
	}

	// The recipe's options are every stamp's, each of the one step's run:
	// the project exported, a tarball's build takes the FALLBACK for the
	// project's two stamps and the data's revision for its own, and a
	// release build fails naming each of the two, while the data's stamp is
	// refreshed all the same; in the working copy, each switch reaches each
	// stamp, and a CLEAN build of modified data fails naming the data alone.
	TEST_FIXTURE(SeveralStamps, TheOptionsAreEveryStampsSettings)
	{
		const std::string exported = path("exported");
		svn("export -q . " + quote(exported));
		const std::string noWorkingCopy = " is no working copy (no .svn in it or above it), and its stamp is ";
		const std::string asks = " asks the client on every build: ";
		const std::string stamped[] = {wc + "/app", wc + "/net", data};
		const auto each = [&](const std::string& said) {
			std::vector<std::string> all;
			for (const std::string& directory : stamped)
				all.push_back("wcstamp: " + directory + said + "\n");
			return all;
		};
		const struct {
			std::string tree, options;
			bool dataModified;
			std::vector<std::string> said;  // each once
			std::string shown;             // what app prints, or empty where the build fails
		} cases[] = {
			{exported, "-Dwcstamp_fallback=1.2.0", false, {}, shows("1.2.0", "1.2.0", "1")},
			{exported, "-Dwcstamp_required=true", false,
			 {"wcstamp: " + exported + "/app" + noWorkingCopy + "REQUIRED\n",
			  "wcstamp: " + exported + "/net" + noWorkingCopy + "REQUIRED\n"}, ""},
			{exported, "-Dwcstamp_clean=true -Dwcstamp_fallback=1.2.0", false,
			 {"wcstamp: " + exported + "/app" + noWorkingCopy + "CLEAN\n",
			  "wcstamp: " + exported + "/net" + noWorkingCopy + "CLEAN\n",
			  "Message: wcstamp: wcstamp_fallback '1.2.0' is not used: wcstamp_clean makes the stamp CLEAN\n"}, ""},
			{wc, "-Dwcstamp_required=true", false, each(asks + "its stamp is REQUIRED"), shows("3", "3", "1")},
			{wc, "-Dwcstamp_clean=true", false, each(asks + "its stamp is CLEAN"), shows("3", "3", "1")},
			{wc, "-Dwcstamp_keep=false", false, each(asks + "NO-KEEP is set"), shows("3", "3", "1")},
			{wc, "-Dwcstamp_clean=true", true,
			 {"wcstamp: the working copy " + data + " has local modifications (svnversion says 1M)"}, ""},
		};
		for (const auto& c : cases) {
			const std::string label = c.tree + " " + c.options + (c.dataModified ? ", the data modified" : "");
			writeFile(data + "/notes", c.dataModified ? "modified\n" : "first\n");
			const Outcome set = setup(c.tree, c.options);
			REQUIRE CHECK_EQUAL_FOR(label, 0, set.status);
			const Outcome built = ninja();
			const std::string said = set.out + set.err + built.out + built.err;
			CHECK_EQUAL_FOR(label, 1u, stepRuns());
			for (const std::string& line : c.said)
				CHECK_EQUAL_FOR(label + ": " + line, 1u, count(said, line));
			if (c.shown.empty()) {
				CHECK_EQUAL_FOR(label, true, built.status != 0);
				CHECK_EQUAL_FOR(label, false, exists(build + "/app"));
			} else {
				CHECK_EQUAL_FOR(label, 0, built.status);
				CHECK_EQUAL_FOR(label, c.shown, shown());
			}
			// The data's stamp, whatever became of the others; the project's
			// stamps of the working copy when only the data's failed.
			CHECK_EQUAL_FOR(label, c.dataModified ? "" : stampFor("1"), readFile(build + "/data-svninfo.cpp"));
			if (c.dataModified) {
				CHECK_EQUAL_FOR(label, stampFor("3"), readFile(build + "/app-svninfo.cpp"));
				CHECK_EQUAL_FOR(label, "#define NET_REVISION \"3\"\n", readFile(build + "/net-version.h"));
			}
		}
	}

	// A subproject that stamps its working copy has the recipe, and a step,
	// of its own: a build of the project runs the two.  The release and
	// keep switches given to the build reach the subproject's stamp, whose
	// options yield to the parent's; its FALLBACK is its own.
	TEST_FIXTURE(SeveralStamps, ASubprojectHasAStepOfItsOwn)
	{
		const std::string lib = wc + "/subprojects/lib", exported = path("exported");
		run("mkdir -p " + quote(lib) + " && cp " + quote(EXAMPLE_SOURCE_DIR "/about.cpp") + " " + quote(lib));
		writeExampleRecipe(EXAMPLE_SOURCE_DIR, lib,
		                   {{"project('about',", "project('lib',"}, {"executable('about',", "executable('lib-about',"}});
		writeFile(wc + "/meson.build", readFile(wc + "/meson.build") + "subproject('lib')\n");
		commitNew("subprojects", "a subproject");
		svn("export -q . " + quote(exported));
		const std::string revision = clientRevision(wc);
		const std::string noWorkingCopy = " is no working copy (no .svn in it or above it), and its stamp is REQUIRED\n";
		const struct {
			std::string tree, options;
			std::vector<std::string> said;  // each once
			std::string shown, libShown;    // what app and lib-about print, or empty where the build fails
		} cases[] = {
			{wc, "", {}, shows(revision, revision, "1"), says(revision)},
			{wc, "-Dwcstamp_keep=false", {"wcstamp: " + lib + " asks the client on every build: NO-KEEP is set\n"},
			 shows(revision, revision, "1"), says(revision)},
			{exported, "-Dwcstamp_required=true",
			 {"wcstamp: " + exported + "/app" + noWorkingCopy, "wcstamp: " + exported + "/net" + noWorkingCopy,
			  "wcstamp: " + exported + "/subprojects/lib" + noWorkingCopy}, "", ""},
			{exported, "-Dwcstamp_fallback=1.2.0 -Dlib:wcstamp_fallback=2.0", {}, shows("1.2.0", "1.2.0", "1"),
			 says("2.0")},
			{exported, "-Dwcstamp_fallback=1.2.0", {}, shows("1.2.0", "1.2.0", "1"), says("")},
		};
		for (const auto& c : cases) {
			const std::string label = c.tree + " " + c.options;
			const Outcome set = setup(c.tree, c.options);
			REQUIRE CHECK_EQUAL_FOR(label, 0, set.status);
			// Every step that can run, though one fails.
			const Outcome built = ninja("-k 0");
			const std::string said = built.out + built.err;
			CHECK_EQUAL_FOR(label, 2u, stepRuns());
			for (const std::string& line : c.said)
				CHECK_EQUAL_FOR(label + ": " + line, 1u, count(said, line));
			CHECK_EQUAL_FOR(label, c.shown.empty() ? 1 : 0, built.status);
			CHECK_EQUAL_FOR(label, c.shown, c.shown.empty() ? "" : shown());
			CHECK_EQUAL_FOR(label, c.libShown, c.libShown.empty() ? "" : run(quote(build + "/subprojects/lib/lib-about")).out);
		}
	}
}
