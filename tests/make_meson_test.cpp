// The make fragment and the Meson recipe as their users take them, from the
// staged install: the fragment in a Makefile of the kind a generator writes
// (explicit rules, flag variables of its own), built in the working copy, out
// of tree, from exported trees, with a failing client, at once with another
// build while the working copy is updated; the example's meson.build with
// Meson and Ninja.
#include <UnitTest++/UnitTest++.h>

#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>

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

// A working copy holding the example program as main.cpp with the generated
// Makefile of docs/make.md, which takes the fragment from the staged
// install; a home of its own keeps the builds' locks.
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
	// the tool runs and nothing is compiled or linked; after an update the
	// stamp's object is compiled once and the program linked once.
	TEST_FIXTURE(MadeProject, RebuildsOnlyOnANewRevision)
	{
		const Outcome first = make(wc);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, " -c -o "));
		CHECK_EQUAL(says("3"), ran(wc + "/app"));
		CHECK_EQUAL(stampFor("3"), readFile(wc + "/wcstamp-svninfo.cpp"));

		run("rm " + quote(wc + "/svninfo.cpp"));
		const Outcome noop = make(wc);
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL("", noop.out + noop.err);
		CHECK_EQUAL(stampFor("3"), stampIn(wc));

		commitElsewhere();
		const Outcome updated = make(wc);
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, " -c -o "));
		CHECK_CONTAINS(updated.out, "-c -o wcstamp-svninfo.o");
		CHECK_EQUAL(1u, count(updated.out, " -o app "));
		CHECK_EQUAL(says("4"), ran(wc + "/app"));
	}

	// make -f <tree>/Makefile in a build directory, the sources found through
	// VPATH: the tree's revision, and nothing of the build in the tree.
	TEST_FIXTURE(MadeProject, BuildsOutOfTree)
	{
		const std::string build = path("build");
		const std::string status = svnIn(wc, "status --no-ignore").out;
		REQUIRE CHECK_EQUAL(0, makeOutOfTree(build, wc).status);
		CHECK_EQUAL(says("3"), ran(build + "/app"));
		const Outcome noop = makeOutOfTree(build, wc);
		CHECK_EQUAL(0, noop.status);
		CHECK_LACKS(noop.out, " -c -o ");
		commitElsewhere();
		// Makefiles that the environment names come first; the tree is still
		// the one of the Makefile that includes the fragment.
		writeFile(path("common.mk"), "# settings shared by every build\n");
		const Outcome updated = makeOutOfTree(build, wc, "", "MAKEFILES=" + quote(path("common.mk")) + " ");
		CHECK_EQUAL(1u, count(updated.out, " -c -o "));
		CHECK_EQUAL(says("4"), ran(build + "/app"));
		CHECK_EQUAL(status + "?       svninfo.cpp\n", svnIn(wc, "status --no-ignore").out);

		// make cannot tell a Makefile whose path holds a blank from two.
		const std::string blank = path("with blank");
		run("mkdir " + quote(blank));
		writeFile(blank + "/Makefile", "include " + stage + "/share/wcstamp/wcstamp.mk\nall: $(WCSTAMP_COPY)\n");
		const Outcome refused = make(build, "-f " + quote(blank + "/Makefile"));
		CHECK_EQUAL(2, refused.status);
		CHECK_CONTAINS(refused.err, "wcstamp.mk: cannot tell the directory of the Makefile that make was given");
	}

	// A tree exported from the working copy, as a release tarball holds it,
	// built out of tree with each setting, and read-only (as an ordinary user)
	// with FALLBACK: only the plain build runs the tool in it.
	TEST_FIXTURE(MadeProject, AnExportedTreeIsBuiltAsItsSettingSays)
	{
		const std::string fallback = "release \"1.0\" \\ final?? it's";
		const struct {
			std::string setting, says;  // the program's output, or the build's message
			bool readOnly, fails;
		} cases[] = {
			{"WCSTAMP_FALLBACK=" + quote(fallback), says(fallback), false, false},
			{"WCSTAMP_FALLBACK=" + quote(fallback), says(fallback), true, false},
			{"", says(""), false, false},
			{"WCSTAMP_REQUIRED=yes", "is no working copy (no .svn in it or above it), and its stamp is REQUIRED",
			 false, true},
		};
		for (const auto& c : cases) {
			const std::string label = c.setting + (c.readOnly ? " read-only" : "");
			const std::string exported = path("export"), build = path("build");
			run("rm -rf " + quote(exported) + " " + quote(build));
			REQUIRE CHECK_EQUAL(0, svnIn(wc, "export -q . " + quote(exported)).status);
			std::string as;
			if (c.readOnly && !unprivilegedRefused().empty()) {
				skipped(label, unprivilegedRefused());
				continue;
			}
			if (c.readOnly) {
				run("chmod -R a-w " + quote(exported) + " && mkdir -m 777 " + quote(build) + " && chmod 777 " +
				    quote(home));
				as = unprivileged();
			}
			const Outcome built = makeOutOfTree(build, exported, c.setting, as);
			if (c.fails) {
				CHECK_EQUAL_FOR(label, 2, built.status);
				CHECK_CONTAINS(built.err, "wcstamp: " + exported + " " + c.says);
				CHECK_EQUAL_FOR(label, false, exists(build + "/app"));
			} else {
				CHECK_EQUAL_FOR(label, 0, built.status);
				CHECK_EQUAL_FOR(label, c.says, ran(build + "/app"));
			}
			CHECK_EQUAL_FOR(label, c.setting.empty(), exists(exported + "/svninfo.cpp"));
			if (!c.setting.empty())
				CHECK_LACKS(built.err, "E155007");
			run("chmod -R u+w " + quote(exported));
		}
	}

	// A working copy whose client cannot read it (here its database is not
	// one): FALLBACK and REQUIRED fail with what the client said; a plain
	// build goes on with the empty stamp and says it too.  A directory added
	// and not yet committed fails them as well, though the client says nothing.
	TEST_FIXTURE(MadeProject, AClientThatGivesNoRevisionFailsTheSettings)
	{
		svn("mkdir -q added");
		const Outcome added = make(wc, "WCSTAMP_REQUIRED=yes WCSTAMP_WORKING_COPY=" + quote(wc + "/added"));
		CHECK_EQUAL(2, added.status);
		CHECK_CONTAINS(added.err, "wcstamp: the svn client gave no revision number for the working copy " + wc +
		                              "/added (the stamp holds \"\"), and its stamp is REQUIRED; the client said nothing");

		writeFile(wc + "/.svn/wc.db", "not a database\n");
		const std::string client = "the client said: svn: E";
		const struct {
			std::string setting, message;
		} cases[] = {
			{"WCSTAMP_REQUIRED=yes", "its stamp is REQUIRED; " + client},
			{"WCSTAMP_FALLBACK='1.0'", "its stamp is FALLBACK \"1.0\"; " + client},
			{"", ""},
		};
		for (const auto& c : cases) {
			const Outcome built = make(wc, c.setting);
			if (c.message.empty()) {
				CHECK_EQUAL_FOR(c.setting, 0, built.status);
				CHECK_CONTAINS(built.err, "svn: E");
				CHECK_EQUAL(says(""), ran(wc + "/app"));
			} else {
				CHECK_EQUAL_FOR(c.setting, 2, built.status);
				CHECK_CONTAINS(built.err, "wcstamp: the svn client gave no revision number for the working copy " +
				                              wc + " (the stamp holds \"\"), and " + c.message);
			}
		}
		const Outcome both = make(wc, "WCSTAMP_FALLBACK=1.0 WCSTAMP_REQUIRED=yes");
		CHECK_EQUAL(2, both.status);
		CHECK_CONTAINS(both.err, "wcstamp.mk: WCSTAMP_FALLBACK and WCSTAMP_REQUIRED exclude each other");
	}

	// An in-tree build's directory is the checkout, which can carry links
	// where the step writes its own files: they are replaced, never written
	// through.
	TEST_FIXTURE(MadeProject, LinksInTheStepsPlaceAreNeverWrittenThrough)
	{
		const std::string victim = path("victim"), other = path("other");
		writeFile(victim, "precious\n");
		writeFile(other, "keys\n");
		REQUIRE CHECK_EQUAL(0, run("ln -s " + quote(victim) + " " + quote(wc + "/wcstamp-svninfo.cpp.new") + " && ln -s " +
		                           quote(other) + " " + quote(wc + "/wcstamp-svninfo.cpp")).status);
		const Outcome built = make(wc);
		CHECK_EQUAL(0, built.status);
		CHECK_EQUAL("precious\n", readFile(victim));
		CHECK_EQUAL("keys\n", readFile(other));
		CHECK_EQUAL(stampFor(clientRevision(wc)), readFile(wc + "/wcstamp-svninfo.cpp"));
		CHECK_EQUAL(says(clientRevision(wc)), ran(wc + "/app"));
	}

	// The step itself, with a tool that leaves the working copy alone: it
	// copies a regular file of a stamp's size only, and leaves the copy as it
	// was otherwise; a failing tool fails the build with its status.
	TEST_FIXTURE(MadeProject, TheStepCopiesOnlyARegularFileOfAStampsSize)
	{
		REQUIRE CHECK_EQUAL(0, make(wc, "wcstamp-svninfo.cpp").status);
		const std::string good = readFile(wc + "/wcstamp-svninfo.cpp"), stamp = wc + "/svninfo.cpp";
		const std::vector<NotAStamp> cases = notStamps(*this);
		for (const auto& c : cases) {
			run("rm -rf " + quote(stamp));
			REQUIRE CHECK_EQUAL(0, run("S=" + quote(stamp) + "; " + c.make).status);
			const Outcome failed = make(wc, "WCSTAMP=/bin/true wcstamp-svninfo.cpp", bounded());
			CHECK_EQUAL_FOR(c.what, 2, failed.status);
			CHECK_CONTAINS(failed.err, "wcstamp: " + stamp + " is not a stamp: not a regular file, or empty, or "
			                           "larger than 65536 bytes; remove it and build again");
			CHECK_EQUAL_FOR(c.what, good, readFile(wc + "/wcstamp-svninfo.cpp"));
		}
		run("rm -rf " + quote(stamp));
		const Outcome failing = make(wc, "WCSTAMP=/bin/false wcstamp-svninfo.cpp");
		CHECK_EQUAL(2, failing.status);
		CHECK_CONTAINS(failing.err, "wcstamp could not stamp " + wc + " (status 1)");
		CHECK_EQUAL(good, readFile(wc + "/wcstamp-svninfo.cpp"));
	}

	// A build directory on a full disk (a small tmpfs where only the build
	// sees it): a new revision fails the build, and the last good copy stays.
	TEST_FIXTURE(MadeProject, ACopyThatCannotBeWrittenFailsTheBuild)
	{
		if (!privateMountsRefused().empty()) {
			skipped("a copy on a full disk", privateMountsRefused());
			return;
		}
		const std::string build = path("full"), revision = clientRevision(wc);
		run("mkdir " + quote(build));
		const std::string make = "env HOME=" + quote(home) + " XDG_CACHE_HOME= make -s -f " + quote(wc + "/Makefile") +
		                         " srcdir=" + quote(wc) + " wcstamp-svninfo.cpp";
		const Outcome outcome = run(privateMounts() + "sh -c " +
		                            quote("mount -t tmpfs -o size=64k full " + quote(build) + " && cd " + quote(build) +
		                                  " && " + make + " && cp wcstamp-svninfo.cpp ../good.cpp && "
		                                  "{ head -c 1048576 /dev/zero >fill 2>/dev/null; "
		                                  "echo change >" + quote(wc + "/README") + " && cd " + quote(wc) +
		                                  " && svn commit -q -m change && svn update -q && cd " + quote(build) +
		                                  " && " + make + "; echo \"status $?\"; cat wcstamp-svninfo.cpp; }"));
		CHECK_CONTAINS(outcome.out, "status 2\n" + stampFor(revision));
		CHECK_EQUAL(stampFor(revision), readFile(path("good.cpp")));
		CHECK_CONTAINS(outcome.err, "wcstamp: writing wcstamp-svninfo.cpp.new failed: it holds 0 of " +
		                                std::to_string(stampFor(std::to_string(std::stoi(revision) + 1)).size()));
		CHECK_CONTAINS(outcome.err, "bytes (no space left on the device?)");
	}
}

SUITE(MakeFragmentStampsWhatItSays)
{
	// Makefiles that include more than the fragment, working copies with
	// names a shell could take otherwise, and a caller's shell variables:
	// each build stamps the working copy its Makefile names, at its
	// revision, even with FALLBACK (the tree is a working copy), and nothing
	// is written where it should not be.
	TEST_FIXTURE(MadeProject, EachMakefileStampsItsOwnWorkingCopy)
	{
		const std::string fragment = stage + "/share/wcstamp/wcstamp.mk";
		const std::string program = "app: main.o $(WCSTAMP_OBJECT)\n\t$(CXX) -o $@ $^ $(shell wx-config --libs base)\n"
		                            "main.o: main.cpp\n\t$(CXX) $(CXXFLAGS) $(CPPFLAGS) -c -o $@ $<\n";
		const std::string flags = "CPPFLAGS := $(shell wx-config --cxxflags base)\n";
		const struct {
			std::string label, directory, makefile, environment;
		} cases[] = {
			{"another file included first", "first", "include common/defs.mk\ninclude " + fragment + "\n" + flags + program,
			 ""},
			{"a working copy named -P", "-P", "include " + fragment + "\n" + flags + program, ""},
			{"a blank in the working copy's name", "with blank", "WCSTAMP_WORKING_COPY = $(CURDIR)\ninclude " + fragment +
			 "\n" + flags + program, ""},
			{"the tool's path with a blank", "tool", "include " + fragment + "\nWCSTAMP = " + path("my bin") + "/wcstamp\n" +
			 flags + program, ""},
			{"an exported CDPATH", "cdpath", "include " + fragment + "\n" + flags + program, "CDPATH=" + quote(dir) + " "},
		};
		run("mkdir " + quote(path("my bin")) + " && cp " + quote(stage + "/bin/wcstamp") + " " + quote(path("my bin")));
		std::string names;
		for (const auto& c : cases) {
			const std::string tree = wc + "/" + c.directory;
			run("mkdir -p " + quote(tree + "/common") + " && cp " + quote(wc + "/main.cpp") + " " + quote(tree));
			writeFile(tree + "/common/defs.mk", "# shared settings\n");
			writeFile(tree + "/Makefile", c.makefile);
			names += " " + quote(c.directory);
		}
		commitNew("--depth infinity --" + names, "the programs");
		const std::string revision = clientRevision(wc);
		for (const auto& c : cases) {
			const std::string tree = wc + "/" + c.directory;
			const Outcome built = run("cd " + quote(tree) + " && env " + c.environment + "HOME=" + quote(home) +
			                          " sh -c 'export CDPATH; exec make -s WCSTAMP_FALLBACK=release'");
			CHECK_EQUAL_FOR(c.label, 0, built.status);
			if (built.status != 0)
				CHECK_EQUAL(c.label, built.out + built.err);
			CHECK_EQUAL_FOR(c.label, says(revision), ran(tree + "/app"));
			CHECK_EQUAL_FOR(c.label, stampFor(revision), stampIn(tree));
			CHECK_EQUAL_FOR(c.label, false, exists(tree + "/common/svninfo.cpp"));
		}
		CHECK_EQUAL(false, exists(home + "/svninfo.cpp"));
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
		CHECK_CONTAINS(refused.err, "wcstamp.mk: included a second time; one Makefile stamps one working copy");

		// A Makefile that exports everything to the make it runs below, which
		// includes the fragment once itself.
		run("mkdir " + quote(wc + "/sub") + " && cp " + quote(wc + "/main.cpp") + " " + quote(wc + "/sub"));
		writeFile(wc + "/sub/Makefile", "include " + fragment + "\nall: $(WCSTAMP_COPY)\n");
		writeFile(wc + "/parent.mk", "export\ninclude " + fragment + "\nall: $(WCSTAMP_COPY)\n\t$(MAKE) -s -C " +
		                                 quote(wc + "/sub") + "\n");
		const Outcome below = run("cd " + quote(wc) + " && make -s -f parent.mk");
		CHECK_EQUAL(0, below.status);
		CHECK_EQUAL("", below.err);
		CHECK_EQUAL(stampFor(clientRevision(wc)), readFile(wc + "/sub/wcstamp-svninfo.cpp"));

		// Names left empty, as an export of them before the include leaves them.
		for (const char* name : {"WCSTAMP_COPY", "WCSTAMP_OBJECT"}) {
			writeFile(path("empty.mk"), std::string(name) + " =\ninclude " + fragment + "\nall: ; @:\n");
			const Outcome empty = run("cd " + quote(wc) + " && make -f " + quote(path("empty.mk")));
			CHECK_EQUAL_FOR(name, 2, empty.status);
			CHECK_CONTAINS(empty.err, "wcstamp.mk: " + std::string(name) + " is empty");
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
	// twice with an update between: the working copy's svninfo.cpp is never
	// among them.
	TEST_FIXTURE(MadeProject, AWildcardLeavesTheStampOut)
	{
		const std::string tree = wc + "/globbed";
		run("mkdir " + quote(tree) + " && cp " + quote(wc + "/main.cpp") + " " + quote(tree));
		writeFile(tree + "/Makefile", replaced(block("docs/make.md", "make", "$(wildcard *.cpp)"),
		                                       "/usr/share/wcstamp/", stage + "/share/wcstamp/"));
		commitNew("globbed", "a program of globbed sources");
		for (int round = 0; round < 2; ++round) {
			const Outcome built = make(tree);
			CHECK_EQUAL(0, built.status);
			CHECK_EQUAL(says(clientRevision(wc)), ran(tree + "/app"));
			CHECK_EQUAL(true, exists(tree + "/svninfo.cpp"));
			commitElsewhere();
		}
		CHECK_EQUAL(false, exists(tree + "/svninfo.o"));
	}
}

SUITE(MakeLock)
{
	// A build that finds the lock on the working copy's svninfo.cpp held says
	// so and waits; a holder that is killed leaves no lock behind.
	TEST_FIXTURE(MadeProject, ABuildWaitsForALiveHolderOnly)
	{
		REQUIRE CHECK_EQUAL(0, make(wc, "wcstamp-svninfo.cpp").status);
		const std::string held = path("held"), holder = path("holder.pid"), log = path("build.log");
		run("sh -c " + quote("exec 9<" + quote(wc + "/svninfo.cpp") + "; flock 9; echo $$ >" + quote(holder) +
		                     "; exec sleep 300") + " >/dev/null 2>&1 &");
		REQUIRE CHECK(eventually([&] { return readFile(holder).size() > 1; }));
		run("(cd " + quote(wc) + " && HOME=" + quote(home) + " XDG_CACHE_HOME= make wcstamp-svninfo.cpp >" + quote(log) +
		    " 2>&1; echo $? >" + quote(held) + ") &");
		CHECK(eventually([&] { return contains(readFile(log), "wcstamp: waiting for another build of " + wc); }));
		CHECK(!exists(held));
		run("kill -9 " + readFile(holder));
		CHECK(eventually([&] { return exists(held) && readFile(held) == "0\n"; }));
		CHECK_EQUAL(1u, count(readFile(log), "waiting"));
	}

	// Two build directories of one working copy building at once, with
	// REQUIRED (a torn stamp would fail it), while the working copy moves
	// back and forth between two revisions.  The tool empties the stamp just
	// before it writes it; here the stamp stays empty for a tenth of a second
	// after the tool has run, so that a build that did not wait for the other
	// would read it empty.
	TEST_FIXTURE(MadeProject, TwoBuildsOfOneWorkingCopyWhileUpdating)
	{
		const std::string first = path("first"), second = path("second"), slow = path("slow-wcstamp");
		writeScript(slow, quote(stage + "/bin/wcstamp") + " \"$@\" || exit\n"
		                  "stamp=\"$1/svninfo.cpp\"; content=$(cat \"$stamp\"); : >\"$stamp\"; sleep 0.1\n"
		                  "printf '%s\\n' \"$content\" >\"$stamp\"\n");
		const std::string settings = "WCSTAMP_REQUIRED=yes WCSTAMP=" + quote(slow);
		for (const std::string& build : {first, second})
			REQUIRE CHECK_EQUAL(0, makeOutOfTree(build, wc, settings).status);
		commitElsewhere();
		const std::string head = clientRevision(wc), previous = std::to_string(std::stoi(head) - 1);
		const std::string start = "cd " + quote(first) + " && env HOME=" + quote(home) + " XDG_CACHE_HOME= make -f " +
		                          quote(wc + "/Makefile") + " srcdir=" + quote(wc) + " " + settings;
		for (int round = 0; round < 20; ++round) {
			const Outcome both = run("(" + start + " >" + quote(first + ".log") + " 2>&1; echo $? >" +
			                         quote(first + ".status") + ") & (" +
			                         replaced(start, quote(first), quote(second)) + " >" + quote(second + ".log") +
			                         " 2>&1; echo $? >" + quote(second + ".status") + ") & "
			                         "cd " + quote(wc) + " && svn update -q -r " + (round % 2 ? head : previous) +
			                         "; wait");
			REQUIRE CHECK_EQUAL(0, both.status);
			for (const std::string& build : {first, second}) {
				CHECK_EQUAL_FOR(std::to_string(round), "0\n", readFile(build + ".status"));
				if (readFile(build + ".status") != "0\n")
					CHECK_EQUAL("", readFile(build + ".log"));
			}
		}
		for (const std::string& build : {first, second}) {
			CHECK_EQUAL(0, makeOutOfTree(build, wc, "WCSTAMP_REQUIRED=yes").status);
			CHECK_EQUAL(says(clientRevision(wc)), ran(build + "/app"));
		}
	}
}

SUITE(MesonRecipe)
{
	// The example's meson.build, which docs/meson.md quotes: the revision
	// after each update, and at the same revision the copy's time stamp
	// stays, so that Ninja's restat compiles and links nothing.
	TEST_FIXTURE(WorkingCopy, RebuildsOnlyOnANewRevision)
	{
		const std::string stage = stagedInstall(*this), build = path("build");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		const std::string environment = "HOME=" + quote(path("home")) + " XDG_CACHE_HOME= PATH=" +
		                                quote(stage + "/bin") + ":\"$PATH\" ";
		const Outcome configured = run("cd " + quote(wc) + " && " + environment + quote(MESON) + " setup " + quote(build));
		REQUIRE CHECK_EQUAL(0, configured.status);
		const std::string ninja = environment + quote(NINJA) + " -C " + quote(build);

		const Outcome first = run(ninja);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(2u, count(first.out, "Compiling C++ object"));
		CHECK_EQUAL(says("3"), run(quote(build + "/about")).out);

		run("rm " + quote(wc + "/svninfo.cpp"));
		const Outcome noop = run(ninja);
		CHECK_EQUAL(0, noop.status);
		CHECK_CONTAINS(noop.out, "Generating wcstamp-svninfo");
		CHECK_LACKS(noop.out, "Compiling");
		CHECK_LACKS(noop.out, "Linking");
		CHECK_EQUAL(stampFor("3"), stampIn(wc));

		commitElsewhere();
		const Outcome updated = run(ninja);
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, "Compiling C++ object"));
		CHECK_CONTAINS(updated.out, "wcstamp-svninfo.cpp.o");
		CHECK_EQUAL(1u, count(updated.out, "Linking target about"));
		CHECK_EQUAL(says("4"), run(quote(build + "/about")).out);
	}

	// A wcstamp in a prefix that is not on PATH after the setup, named in a
	// native file: the build and a regeneration (meson.build changed) find
	// it with PATH down to the system's.
	TEST_FIXTURE(WorkingCopy, ANativeFileNamesTheToolForEveryRegeneration)
	{
		const std::string stage = stagedInstall(*this), build = path("build"), native = path("wcstamp.ini");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		writeFile(native, "[binaries]\nwcstamp = '" + stage + "/bin/wcstamp'\n");
		const std::string environment = "env HOME=" + quote(path("home")) + " PATH=" +
		                                quote(searchPathWithout("wcstamp", *this)) + " ";
		REQUIRE CHECK_EQUAL("", run(environment + "sh -c 'command -v wcstamp'").out);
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
	// them: REQUIRED fails an exported tree, FALLBACK builds it, and the two
	// together are refused at setup.
	TEST_FIXTURE(WorkingCopy, TheOptionsAreTheStampsSettings)
	{
		const std::string stage = stagedInstall(*this), exported = path("export");
		for (const char* file : {"about.cpp", "meson.build", "meson_options.txt"})
			run("cp " + quote(EXAMPLE_SOURCE_DIR "/" + std::string(file)) + " " + quote(wc));
		commitNew("about.cpp meson.build meson_options.txt", "the program");
		svn("export -q . " + quote(exported));
		const std::string environment = "env HOME=" + quote(path("home")) + " PATH=" + quote(stage + "/bin") +
		                                ":\"$PATH\" ";
		const struct {
			std::string options, outcome;  // what about prints, the build's message, or the setup's
			int stage;  // 0 built, 1 the build fails, 2 the setup fails
		} cases[] = {
			{"-Dwcstamp_fallback='1.2.0 \\ \"final\"'", says("1.2.0 \\ \"final\""), 0},
			{"-Dwcstamp_required=true", "wcstamp: " + exported + " is no working copy (no .svn in it or above it), and "
			                            "its stamp is REQUIRED\n", 1},
			{"-Dwcstamp_required=true -Dwcstamp_fallback=1.2.0", "wcstamp_fallback and wcstamp_required exclude each other",
			 2},
		};
		for (const auto& c : cases) {
			const std::string build = path("build");
			run("rm -rf " + quote(build));
			const Outcome set = run("cd " + quote(exported) + " && " + environment + quote(MESON) + " setup " + c.options +
			                        " " + quote(build));
			if (c.stage == 2) {
				CHECK_EQUAL_FOR(c.options, true, set.status != 0);
				CHECK_CONTAINS(set.out + set.err, c.outcome);
				continue;
			}
			REQUIRE CHECK_EQUAL_FOR(c.options, 0, set.status);
			const Outcome built = run(environment + quote(NINJA) + " -C " + quote(build));
			if (c.stage == 1) {
				CHECK_EQUAL_FOR(c.options, true, built.status != 0);
				CHECK_EQUAL_FOR(c.options, 1u, count(built.out + built.err, c.outcome));
			} else {
				CHECK_EQUAL_FOR(c.options, 0, built.status);
				CHECK_EQUAL_FOR(c.options, c.outcome, run(quote(build + "/about")).out);
			}
			CHECK_EQUAL_FOR(c.options, false, exists(exported + "/svninfo.cpp"));
		}
	}
}
