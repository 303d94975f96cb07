// wcstamp.targets as MSBuild runs it: xbuild evaluates it in a project that
// imports it, with a stand-in for the C++ targets (msbuild/cpp-stand-in.targets:
// a ClCompile that compiles what is out of date with g++, and a link), the
// real step (named by WcstampStep, since on Linux it has no .exe) and the
// real client.  The project's defaults are a precompiled header and
// warnings as errors, which the stamp must not take.  The example project,
// examples/about-msbuild, is built the same way from the zip's layout, with
// stand-ins for the files of Visual Studio and wxWidgets that it imports.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>

#include <string>

#include "sandbox.h"

namespace {

const std::string targets = WCSTAMP_MSBUILD_TARGETS;
const std::string compiledMain = "stand-in: compiling main.cpp (PrecompiledHeader Use, TreatWarningAsError true)";
const std::string compiledStamp =
	"stand-in: compiling wcstamp-svninfo.cpp (PrecompiledHeader NotUsing, TreatWarningAsError false)";
const std::string linked = "\tstand-in: linking";
// The line xbuild logs when it runs the step.
const std::string ranStep = "Executing: \"$WCSTAMP_STEP\"";
// What the stand-in says it compiled, as it says it rather than as xbuild
// logs the command that says it.
const std::string compiledAny = "\tstand-in: compiling";

std::string wxConfig(const std::string& arguments)
{
	std::string out = run(quote(WX_CONFIG) + " " + arguments).out;
	out.erase(out.find_last_not_of("\n") + 1);
	return out;
}

// xbuild bounded, so that no build waits on Mono's own exit once it has
// ended (msbuild/run-xbuild says why), and on no build for more than five
// minutes.
const std::string xbuild = "timeout 300 sh " + quote(RUN_XBUILD) + " " + quote(XBUILD);

// The settings of the targets, which MSBuild would take from the
// environment: the builds start without them, whatever the caller exports.
const char* const settings[] = {"WcstampWorkingCopy", "WcstampFallback", "WcstampRequired", "WcstampClean",
                                "WcstampKeep", "WcstampStep"};

std::string withoutSettings()
{
	std::string command = "env";
	for (const char* name : settings)
		command += std::string(" -u ") + name;
	return command + " ";
}

// A console program that prints its SvnRevision, as a .vcxproj of its own in
// the directory "my app" of a working copy (or of its directory sub),
// committed: the working copy is at revision 3.
struct Project : WorkingCopy {
	explicit Project(const std::string& name = "my app") : project(wc + "/" + name), home(path("home"))
	{
		mkdir(project.c_str(), 0755);
		mkdir(home.c_str(), 0755);
		writeFile(project + "/pch.h", "#include <cstdio>\n");
		writeFile(project + "/main.cpp",
		          "#include \"pch.h\"\n#include <wx/string.h>\n\nextern const wxChar* SvnRevision;\n\n"
		          "int main()\n{\n\tstd::printf(\"revision %s\\n\", wxString(SvnRevision).utf8_str().data());\n"
		          "\treturn 0;\n}\n");
		write();
		commitNew(quote(name), "the project");
	}

	// The project file, with properties (XML) of its own after the
	// defaults, and the items and targets of extra.
	void write(const std::string& properties = "", bool imported = true) const
	{
		writeFile(project + "/app.vcxproj",
		          "<Project DefaultTargets=\"Build\" xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
		          "  <PropertyGroup>\n"
		          "    <IntDir>obj\\Debug\\</IntDir>\n"
		          "    <StandInPrecompiledHeader>Use</StandInPrecompiledHeader>\n"
		          "    <StandInTreatWarningAsError>true</StandInTreatWarningAsError>\n"
		          "    <StandInCxxFlags>" + wxConfig("--cxxflags base") + "</StandInCxxFlags>\n"
		          "    <StandInLibraries>" + wxConfig("--libs base") + "</StandInLibraries>\n"
		          "    <WcstampStep>" WCSTAMP_REFRESH "</WcstampStep>\n" + properties +
		          "  </PropertyGroup>\n"
		          "  <ItemGroup>\n    <ClCompile Include=\"main.cpp\" />\n  </ItemGroup>\n" + extra +
		          "  <Import Project=\"" MSBUILD_STAND_IN "\" />\n" +
		          (imported ? "  <Import Project=\"" + targets + "\" />\n" : std::string()) + "</Project>\n");
	}

	// Builds the project file (by default the working copy's, from its
	// directory) with xbuild, which keeps what Mono writes in a home of the
	// test's own, with the environment's assignments (already quoted).
	Outcome build(const std::string& arguments = "", const std::string& directory = "",
	              const std::string& environment = "", const std::string& file = "app.vcxproj") const
	{
		return run("cd " + quote(directory.empty() ? project : directory) + " && " + withoutSettings() +
		           environment + " HOME=" + quote(home) + " XDG_CONFIG_HOME=" + quote(home) +
		           " " + xbuild + " /nologo /v:normal " + quote(file) + " " + arguments + " 2>&1");
	}

	std::string says(const std::string& directory = "") const
	{
		return run("timeout 60 " + quote((directory.empty() ? project : directory) + "/obj/Debug/app")).out;
	}

	// The times of what the build compiled and linked.
	std::string built() const
	{
		return run("cd " + quote(project + "/obj/Debug") +
		           " && stat -c '%n %y' wcstamp-svninfo.cpp wcstamp-svninfo.o main.o app").out;
	}

	std::string project, home, extra;
};

}  // namespace

SUITE(MSBuildTargets)
{
	// The step runs before the compile on every build; a no-op build
	// compiles and links nothing, and an update compiles the copy alone,
	// once, and links once.  Nothing is written into the working copy but
	// the build's own $(IntDir).
	TEST_FIXTURE(Project, EveryBuildRunsTheStepAndCompilesOnlyWhatMoved)
	{
		const Outcome first = build();
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK(first.out.find("Target WcstampStamp:") < first.out.find("Target ClCompile:"));
		CHECK_EQUAL(1u, count(first.out, ranStep));
		CHECK_EQUAL(1u, count(first.out, compiledMain));
		CHECK_EQUAL(1u, count(first.out, compiledStamp));
		CHECK_EQUAL(1u, count(first.out, linked));
		CHECK_EQUAL("revision 3\n", says());
		CHECK_EQUAL(stampFor("3"), readFile(project + "/obj/Debug/wcstamp-svninfo.cpp"));
		CHECK_EQUAL("?       my app/obj\n", svnIn(wc, "status").out);

		const std::string before = built();
		const Outcome again = build();
		CHECK_EQUAL(0, again.status);
		CHECK(again.out.find("Target WcstampStamp:") < again.out.find("Target ClCompile:"));
		CHECK_EQUAL(1u, count(again.out, ranStep));
		CHECK_EQUAL(0u, count(again.out, compiledAny));
		CHECK_EQUAL(0u, count(again.out, linked));
		CHECK_EQUAL(before, built());

		commitElsewhere();
		const Outcome updated = build();
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, ranStep));
		CHECK_EQUAL(0u, count(updated.out, compiledMain));
		CHECK_EQUAL(1u, count(updated.out, compiledStamp));
		CHECK_EQUAL(1u, count(updated.out, linked));
		CHECK_EQUAL("revision 4\n", says());
		CHECK_EQUAL("?       my app/obj\n", svnIn(wc, "status").out);
	}

	// Visual Studio reads the property from the project as MSBuild
	// evaluates it, the import included, wherever the project sets its own.
	TEST_FIXTURE(Scratch, TheFastUpToDateCheckIsOff)
	{
		mkdir(path("home").c_str(), 0755);
		writeFile(path("show.proj"), "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
		                             "  <PropertyGroup><DisableFastUpToDateCheck>false</DisableFastUpToDateCheck>"
		                             "</PropertyGroup>\n"
		                             "  <Import Project=\"" + targets + "\" />\n"
		                             "  <Target Name=\"Show\">\n"
		                             "    <WriteLinesToFile File=\"shown.txt\" Lines=\"$(DisableFastUpToDateCheck)\" "
		                             "Overwrite=\"true\" />\n  </Target>\n</Project>\n");
		const Outcome shown = run("cd " + quote(dir) + " && HOME=" + quote(path("home")) +
		                          " timeout 120 " XBUILD " /nologo /v:quiet /t:Show show.proj 2>&1");
		CHECK_EQUAL(0, shown.status);
		CHECK_EQUAL("true\n", exists(path("shown.txt")) ? readFile(path("shown.txt")) : shown.out);
	}

	// $(IntDir) as the C++ targets have it, with its trailing backslash or
	// without, inside the project or outside it, with blanks.
	TEST_FIXTURE(Project, TheCopyIsKeptUnderIntDir)
	{
		const std::string outside = path("int dir");
		const struct {
			std::string intDir, copy;
		} cases[] = {
			{"", project + "/obj/Debug/wcstamp-svninfo.cpp"},
			{"/p:IntDir=" + quote("out dir\\x64\\"), project + "/out dir/x64/wcstamp-svninfo.cpp"},
			{"/p:IntDir=" + quote("out dir/Release"), project + "/out dir/Release/wcstamp-svninfo.cpp"},
			{"/p:IntDir=" + quote(outside + "/"), outside + "/wcstamp-svninfo.cpp"},
		};
		for (const auto& c : cases) {
			const Outcome outcome = build(c.intDir);
			CHECK_EQUAL_FOR(c.intDir, 0, outcome.status);
			CHECK_EQUAL_FOR(c.intDir, stampFor("3"), exists(c.copy) ? readFile(c.copy) : "no " + c.copy);
			CHECK_EQUAL_FOR(c.intDir, 1u, count(outcome.out, compiledStamp));
		}
	}

	// A relative WcstampWorkingCopy is the project directory's, whichever
	// directory the build starts in, with or without a trailing separator;
	// the copy stays in $(IntDir).  The project is in sub of the working
	// copy, each directory at a revision of its own: "." is at 3, ".." at
	// 4, "..\.." at 5.
	struct Nested : Project {
		Nested() : Project("sub/my app")
		{
			commitElsewhere();
			commitElsewhere();
			svn("update -q -r 4 sub");
			svn("update -q -r 3 " + quote("sub/my app"));
		}
	};

	TEST_FIXTURE(Nested, ARelativeWorkingCopyIsTheProjectDirectorys)
	{
		REQUIRE CHECK_EQUAL("3 4 5", clientRevision(project) + " " + clientRevision(wc + "/sub") + " " +
		                                 clientRevision(wc));
		const struct {
			std::string properties, arguments, start, revision;  // start: where the build starts
		} cases[] = {
			{"", "", "", "3"},
			{"", "/p:WcstampWorkingCopy=.", "", "3"},
			{"", quote("/p:WcstampWorkingCopy=.\\"), "", "3"},
			{"", "/p:WcstampWorkingCopy=..", "", "4"},
			{"", quote("/p:WcstampWorkingCopy=..\\"), "", "4"},
			{"", "/p:WcstampWorkingCopy=../", "", "4"},
			{"", quote("/p:WcstampWorkingCopy=..\\.."), "", "5"},
			{"", quote("/p:WcstampWorkingCopy=..\\..\\"), "", "5"},
			{"", "/p:WcstampWorkingCopy=../../", "", "5"},
			{"<WcstampWorkingCopy>..</WcstampWorkingCopy>", "", "", "4"},
			{"<WcstampWorkingCopy>..\\..\\</WcstampWorkingCopy>", "", "", "5"},
			{"", "/p:WcstampWorkingCopy=.", wc, "3"},
			{"", "/p:WcstampWorkingCopy=..", wc, "4"},
			{"", quote("/p:WcstampWorkingCopy=..\\..\\"), path("home"), "5"},
			{"<WcstampWorkingCopy>.</WcstampWorkingCopy>", "/p:IntDir=" + quote(path("int dir") + "/"), "", "3"},
		};
		for (const auto& c : cases) {
			const std::string label = c.properties + c.arguments + " from " + (c.start.empty() ? "." : c.start);
			write(c.properties);
			run("rm -rf " + quote(project + "/obj/Debug/wcstamp-svninfo.cpp") + " " + quote(path("int dir")));
			const Outcome outcome = build(c.arguments, c.start, "", project + "/app.vcxproj");
			CHECK_EQUAL_FOR(label, 0, outcome.status);
			const std::string copy = contains(c.arguments, "IntDir") ? path("int dir/wcstamp-svninfo.cpp")
			                                                         : project + "/obj/Debug/wcstamp-svninfo.cpp";
			CHECK_EQUAL_FOR(label, stampFor(c.revision), exists(copy) ? readFile(copy) : outcome.out);
			CHECK_EQUAL_FOR(label, "", outcome.out.find("warning") == std::string::npos ? "" : outcome.out);
			CHECK_EQUAL_FOR(label, copy + "\n",
			                run("find " + quote(dir) + " -name wcstamp-svninfo.cpp").out);
		}
	}

}

SUITE(MSBuildSettings)
{
	// The settings as a project or the command line gives them, on the
	// working copy and on an exported tree; a release switch wins over a
	// FALLBACK, saying so; a step that fails, or settings that are refused,
	// fail the build before the compile with the message as an error of the
	// targets file.
	TEST_FIXTURE(Project, TheSettingsComeFromTheProjectOrTheCommandLine)
	{
		// A ; in a path or the text is no end of a line.
		const std::string exported = path("exported; app");
		svnIn(wc, "export -q " + quote(project) + " " + quote(exported));
		const std::string noWorkingCopy =
			"wcstamp: " + exported + " is no working copy (no .svn in it or above it), and its stamp is ";
		const std::string notUsed = "wcstamp: WcstampFallback \"1.2.0\" is not used: ";
		// The step's own path reaches it whole too, as a zip unzipped there has it.
		const std::string tools = path("tools; bin");
		run("mkdir " + quote(tools) + " && cp " + quote(WCSTAMP_REFRESH) + " " + quote(tools));
		const std::string stepWithASemicolon = "/p:WcstampStep=" + quote(path("tools%3B bin/wcstamp-refresh"));
		const struct {
			std::string what, directory, properties, arguments;
			int status;
			std::string stamp, error, said;  // said: a message the build shows once
		} cases[] = {
			{"plain, exported", exported, "", "", 0, stampFor(""), "",
			 "wcstamp: " + exported + " is built with no revision: it is in no working copy (no .svn in it or above it)"},
			{"FALLBACK, exported", exported, "", "/p:WcstampFallback=1.2.0", 0, stampFor("1.2.0"), "", ""},
			{"FALLBACK with blanks, exported", exported, "", quote("/p:WcstampFallback=1.2 beta & co"), 0,
			 stampFor("1.2 beta & co"), "", ""},
			{"FALLBACK with a ;, exported", exported, "", quote("/p:WcstampFallback=1.2%3Bbeta"), 0,
			 stampFor("1.2;beta"), "", ""},
			{"the project's FALLBACK, exported", exported, "<WcstampFallback>2.0</WcstampFallback>", "", 0,
			 stampFor("2.0"), "", ""},
			{"REQUIRED, exported", exported, "", "/p:WcstampRequired=true", 1, "", noWorkingCopy + "REQUIRED", ""},
			{"the project's REQUIRED, exported", exported, "<WcstampRequired>true</WcstampRequired>", "", 1, "",
			 noWorkingCopy + "REQUIRED", ""},
			{"CLEAN, exported", exported, "", "/p:WcstampClean=true", 1, "", noWorkingCopy + "CLEAN", ""},
			{"the project's CLEAN, exported", exported, "<WcstampClean>true</WcstampClean>", "", 1, "",
			 noWorkingCopy + "CLEAN", ""},
			{"CLEAN and REQUIRED, exported", exported, "", "/p:WcstampRequired=true /p:WcstampClean=true", 1, "",
			 noWorkingCopy + "CLEAN", ""},
			{"another working copy, exported", exported, "", "/p:WcstampWorkingCopy=" + quote(wc), 0, stampFor("3"), "",
			 ""},
			{"REQUIRED, working copy", project, "", "/p:WcstampRequired=true", 0, stampFor("3"), "", ""},
			{"CLEAN, working copy", project, "", "/p:WcstampClean=true", 0, stampFor("3"), "", ""},
			{"FALLBACK, working copy", project, "", "/p:WcstampFallback=1.2.0", 0, stampFor("3"), "", ""},
			{"release switch and FALLBACK, working copy", project, "",
			 "/p:WcstampRequired=true /p:WcstampFallback=1.2.0", 0, stampFor("3"), "",
			 notUsed + "WcstampRequired makes the stamp REQUIRED"},
			{"release switch and the project's FALLBACK, exported", exported, "<WcstampFallback>1.2.0</WcstampFallback>",
			 "/p:WcstampRequired=true", 1, "", noWorkingCopy + "REQUIRED",
			 notUsed + "WcstampRequired makes the stamp REQUIRED"},
			{"CLEAN and FALLBACK, working copy", project, "", "/p:WcstampClean=true /p:WcstampFallback=1.2.0", 0,
			 stampFor("3"), "", notUsed + "WcstampClean makes the stamp CLEAN"},
			{"CLEAN and the project's FALLBACK, exported", exported, "<WcstampFallback>1.2.0</WcstampFallback>",
			 "/p:WcstampClean=true", 1, "", noWorkingCopy + "CLEAN", notUsed + "WcstampClean makes the stamp CLEAN"},
			{"not a switch", project, "", "/p:WcstampRequired=maybe", 1, "",
			 "wcstamp: WcstampRequired is \"maybe\"; it takes true or false", ""},
			{"not a CLEAN switch", project, "", "/p:WcstampClean=maybe", 1, "",
			 "wcstamp: WcstampClean is \"maybe\"; it takes true or false", ""},
			{"not a keep switch", project, "", "/p:WcstampKeep=sometimes", 1, "",
			 "wcstamp: WcstampKeep is \"sometimes\"; it takes true or false", ""},
			{"a step in a folder with a ;", project, "", stepWithASemicolon, 0, stampFor("3"), "", ""},
			{"no step", project, "", "/p:WcstampStep=/nowhere/wcstamp-refresh", 1, "",
			 "wcstamp: no build step at /nowhere/wcstamp-refresh; set WcstampStep to the wcstamp-refresh.exe of the "
			 "zip's bin folder", ""},
		};
		for (const auto& c : cases) {
			write(c.properties);
			run("cp " + quote(project + "/app.vcxproj") + " " + quote(exported));
			const Outcome outcome = build(c.arguments, c.directory);
			CHECK_EQUAL_FOR(c.what, c.status, outcome.status);
			const std::string copy = c.directory + "/obj/Debug/wcstamp-svninfo.cpp";
			if (c.status == 0) {
				CHECK_EQUAL_FOR(c.what, c.stamp, exists(copy) ? readFile(copy) : "no copy");
				CHECK_EQUAL_FOR(c.what, "", outcome.out.find("error : ") == std::string::npos ? "" : outcome.out);
			} else {
				// xbuild names the file but not the line, as MSBuild does.
				const std::string error = targets + ": error : " + c.error + "\n";
				CHECK_EQUAL_FOR(c.what, error, contains(outcome.out, error) ? error : outcome.out);
				CHECK_EQUAL_FOR(c.what, 0u, count(outcome.out, compiledAny));
			}
			CHECK_EQUAL_FOR(c.what, c.said.empty() ? 0u : 1u,
			                count(outcome.out, c.said.empty() ? "is not used" : "\t" + c.said + "\n"));
		}
		CHECK_EQUAL("obj\n", run("ls -A " + quote(exported) + " | grep -v -x -e app.vcxproj -e main.cpp -e pch.h").out);
	}

	// None of the five settings comes from an environment variable of its
	// name, which MSBuild makes a property: one that holds the
	// environment's value is refused, naming it, before the step runs; a
	// value of the project's or /p:'s own is used over it.
	TEST_FIXTURE(Project, NoSettingComesFromTheEnvironment)
	{
		const std::string exported = path("exported");
		svnIn(wc, "export -q " + quote(project) + " " + quote(exported));
		const std::string other = path("other");
		run("svnadmin create " + quote(path("other repository")) + " && svn checkout -q file://" +
		    quote(path("other repository")) + " " + quote(other));
		const std::string refused = "is set in the environment, which MSBuild takes for a property of every "
		                            "project; unset it there, and give the setting in the project, a property "
		                            "sheet or /p:";
		const struct {
			std::string environment, properties, arguments, directory;
			std::string refusedSetting, stamp;  // the setting refused, else the stamp
		} cases[] = {
			{"WcstampWorkingCopy=" + quote(other), "", "", project, "WcstampWorkingCopy", ""},
			{"WcstampWorkingCopy=.", "", "", project, "WcstampWorkingCopy", ""},
			{"WcstampFallback=9.9", "", "", exported, "WcstampFallback", ""},
			{"WcstampRequired=true", "", "", project, "WcstampRequired", ""},
			{"WcstampRequired=false", "", "", exported, "WcstampRequired", ""},
			{"WcstampClean=true", "", "", project, "WcstampClean", ""},
			{"WcstampKeep=false", "", "", project, "WcstampKeep", ""},
			{"WcstampKeep=true", "", "", project, "WcstampKeep", ""},
			// The same value from /p: or the project cannot be told from
			// the environment's.
			{"WcstampFallback=9.9", "", "/p:WcstampFallback=9.9", exported, "WcstampFallback", ""},
			{"WcstampWorkingCopy=" + quote(other), "<WcstampWorkingCopy>" + other + "</WcstampWorkingCopy>", "",
			 project, "WcstampWorkingCopy", ""},
			// Another value is the project's or the command line's.
			{"WcstampWorkingCopy=" + quote(other), "", "/p:WcstampWorkingCopy=.", project, "", stampFor("3")},
			{"WcstampFallback=9.9", "", "/p:WcstampFallback=1.2.0", exported, "", stampFor("1.2.0")},
			{"WcstampFallback=9.9", "<WcstampFallback>2.0</WcstampFallback>", "", exported, "", stampFor("2.0")},
			{"WcstampRequired=true", "<WcstampRequired>false</WcstampRequired>", "", exported, "", stampFor("")},
			{"WcstampClean=true", "", "/p:WcstampClean=false", project, "", stampFor("3")},
			{"WcstampKeep=false", "", "/p:WcstampKeep=true", project, "", stampFor("3")},
			// Other names are not the targets' settings.
			{"WCSTAMP_FALLBACK=9.9 WCSTAMP_REQUIRED=yes", "", "", exported, "", stampFor("")},
		};
		for (const auto& c : cases) {
			const std::string label = c.environment + " " + c.properties + c.arguments;
			write(c.properties);
			const std::string copy = c.directory + "/obj/Debug/wcstamp-svninfo.cpp",
			                  arguments = c.directory + "/obj/Debug/wcstamp-arguments.txt";
			run("cp " + quote(project + "/app.vcxproj") + " " + quote(exported) + " && rm -f " + quote(copy) + " " +
			    quote(arguments));
			const Outcome outcome = build(c.arguments, c.directory, c.environment);
			if (c.refusedSetting.empty()) {
				CHECK_EQUAL_FOR(label, 0, outcome.status);
				CHECK_EQUAL_FOR(label, c.stamp, exists(copy) ? readFile(copy) : outcome.out);
			} else {
				const std::string error = targets + ": error : wcstamp: " + c.refusedSetting + " " + refused + "\n";
				CHECK_EQUAL_FOR(label, 1, outcome.status);
				CHECK_EQUAL_FOR(label, error, contains(outcome.out, error) ? error : outcome.out);
				CHECK_EQUAL_FOR(label, 0u, count(outcome.out, ranStep) + count(outcome.out, compiledAny));
				CHECK_EQUAL_FOR(label, false, exists(copy) || exists(arguments));
			}
		}
	}

	// A line end (LF or CR) in a setting would be another argument line of
	// the step's (a working copy followed by a file to write the stamp
	// over, or a FALLBACK text cut short and followed by NO-KEEP): each is
	// refused, naming the setting, and nothing is written.
	TEST_FIXTURE(Project, ALineEndInASettingIsRefusedAndNothingWritten)
	{
		writeFile(project + "/notes.txt", "the user's own\n");
		const std::string notes = "stat -c '%s %y' " + quote(project + "/notes.txt");
		const std::string before = listing(wc) + run(notes).out;
		const struct {
			std::string setting, properties, arguments;
		} cases[] = {
			{"WcstampWorkingCopy", "",
			 "/p:WcstampWorkingCopy=" + quote(wc + "%0A" + project + "/notes.txt%0AFALLBACK")},
			{"WcstampWorkingCopy", "",
			 "/p:WcstampWorkingCopy=" + quote(wc + "%0D" + project + "/notes.txt%0DFALLBACK")},
			{"WcstampWorkingCopy", "<WcstampWorkingCopy>" + wc + "&#10;notes.txt</WcstampWorkingCopy>", ""},
			{"WcstampFallback", "", "/p:WcstampFallback=1.0%0ANO-KEEP"},
			{"WcstampFallback", "", "/p:WcstampFallback=1.0%0DNO-KEEP"},
			{"WcstampFallback", "<WcstampFallback>1.0&#13;&#10;NO-KEEP</WcstampFallback>", ""},
			{"WcstampRequired", "", "/p:WcstampRequired=true%0A"},
			{"WcstampRequired", "", "/p:WcstampRequired=true%0D"},
			{"WcstampClean", "", "/p:WcstampClean=%0Atrue"},
			{"WcstampClean", "", "/p:WcstampClean=%0Dtrue"},
			{"WcstampKeep", "", "/p:WcstampKeep=false%0AREQUIRED"},
			{"WcstampKeep", "", "/p:WcstampKeep=false%0DREQUIRED"},
		};
		for (const auto& c : cases) {
			const std::string label = c.properties + c.arguments;
			write(c.properties);
			const Outcome outcome = build(c.arguments);
			const std::string error = targets + ": error : wcstamp: " + c.setting +
			                          " holds a line end, which the step's argument lines cannot carry\n";
			CHECK_EQUAL_FOR(label, 1, outcome.status);
			CHECK_EQUAL_FOR(label, error, contains(outcome.out, error) ? error : outcome.out);
			CHECK_EQUAL_FOR(label, 0u, count(outcome.out, ranStep) + count(outcome.out, compiledAny));
			CHECK_EQUAL_FOR(label, before, listing(wc) + run(notes).out);
		}
	}

	// WcstampKeep reaches the step: false gives it NO-KEEP, after its mode
	// if any; true, or none, does not.
	TEST_FIXTURE(Project, TheKeepSwitchReachesTheStep)
	{
		const std::string given = project + "\nwcstamp-svninfo.cpp\n";
		const struct {
			std::string properties, arguments, lines;  // the lines after the copy's
		} cases[] = {
			{"", "", ""},
			{"", "/p:WcstampKeep=false", "NO-KEEP\n"},
			{"", "/p:WcstampKeep=true", ""},
			{"<WcstampKeep>false</WcstampKeep>", "", "NO-KEEP\n"},
			{"", "/p:WcstampKeep=false /p:WcstampRequired=true", "REQUIRED\nNO-KEEP\n"},
			{"", "/p:WcstampKeep=false /p:WcstampFallback=1.2%3Bbeta", "FALLBACK\n1.2;beta\nNO-KEEP\n"},
		};
		for (const auto& c : cases) {
			const std::string label = c.properties + c.arguments;
			write(c.properties);
			const Outcome outcome = build(c.arguments);
			CHECK_EQUAL_FOR(label, 0, outcome.status);
			CHECK_EQUAL_FOR(label, "revision 3\n", says());
			CHECK_EQUAL_FOR(label, given + c.lines, readFile(project + "/obj/Debug/wcstamp-arguments.txt"));
		}
	}
}

SUITE(MSBuildExample)
{
	// The example .vcxproj in a working copy, with examples/about beside it,
	// built against the zip's layout (the step found in bin beside
	// build\native, as a Linux program under the .exe name) and stand-ins
	// for the C++ targets' files and for wxwidgets.props: it says its
	// revision, and a no-op build compiles and links nothing.
	TEST_FIXTURE(WorkingCopy, TheExampleProjectSaysItsRevision)
	{
		const std::string layout = path("wcstamp zip"), vc = path("vc targets"), wx = path("wx"), home = path("home");
		run("mkdir -p " + quote(layout + "/build/native") + " " + quote(layout + "/bin") + " " + quote(vc) + " " +
		    quote(wx) + " " + quote(home) + " && cp " + quote(targets) + " " + quote(layout + "/build/native") +
		    " && cp " + quote(WCSTAMP_REFRESH) + " " + quote(layout + "/bin/wcstamp-refresh.exe") + " && cp -R " +
		    quote(EXAMPLES_DIR "/about") + " " + quote(EXAMPLES_DIR "/about-msbuild") + " " + quote(wc));
		commitNew("about about-msbuild", "the examples");
		const std::string project = "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n";
		writeFile(vc + "/Microsoft.Cpp.Default.props",
		          project + "  <PropertyGroup>\n    <IntDir>$(Platform)\\$(Configuration)\\</IntDir>\n"
		                    "  </PropertyGroup>\n</Project>\n");
		writeFile(vc + "/Microsoft.Cpp.props", project + "</Project>\n");
		writeFile(vc + "/Microsoft.Cpp.targets", project + "  <Import Project=\"" MSBUILD_STAND_IN "\" />\n</Project>\n");
		writeFile(wx + "/wxwidgets.props",
		          project + "  <PropertyGroup>\n    <StandInCxxFlags>" + wxConfig("--cxxflags base") +
		              "</StandInCxxFlags>\n    <StandInLibraries>" + wxConfig("--libs base") +
		              "</StandInLibraries>\n  </PropertyGroup>\n</Project>\n");

		const std::string build = "cd " + quote(wc + "/about-msbuild") + " && " + withoutSettings() +
		                          "HOME=" + quote(home) + " XDG_CONFIG_HOME=" + quote(home) + " " + xbuild +
		                          " /nologo /v:normal about.vcxproj /p:Configuration=Debug /p:Platform=x64"
		                          " /p:VCTargetsPath=" + quote(vc) + " /p:WXWIN=" + quote(wx) +
		                          " /p:WcstampRoot=" + quote(layout + "/") + " 2>&1";
		const Outcome first = run(build);
		CHECK_EQUAL(0, first.status);
		CHECK_EQUAL(1u, count(first.out, linked));
		CHECK_EQUAL("built from revision 3\n", run("timeout 60 " + quote(wc + "/about-msbuild/x64/Debug/about")).out);
		// Its version resource, filled and compiled as a ResourceCompile item.
		CHECK_EQUAL(1u, count(first.out, "\tstand-in: compiling resource version.rc"));
		const std::string resource = wc + "/about-msbuild/x64/Debug/version.rc";
		const std::string filled = exists(resource) ? readFile(resource) : "no " + resource;
		for (const char* line : {"FILEVERSION 1,0,0,3\n", "PRODUCTVERSION 1,0,0,3\n",
		                         "VALUE \"FileVersion\", \"1.0.0.3\"\n", "VALUE \"ProductVersion\", \"1.0.0.3\"\n",
		                         "VALUE \"Comments\", \"built from 3\"\n"})
			CHECK_CONTAINS(filled, line);
		const Outcome again = run(build);
		CHECK_EQUAL(0, again.status);
		CHECK_EQUAL(1u, count(again.out, ranStep));
		CHECK_EQUAL(0u, count(again.out, compiledAny) + count(again.out, linked));

		// Unzipped where the docs say, this version's folder.
		CHECK_CONTAINS(readFile(EXAMPLES_DIR "/about-msbuild/about.vcxproj"),
		               std::string(">C:\\tools\\wcstamp-") + WCSTAMP_VERSION + "-win64\\<");
	}
}

namespace {

// The project of Project, whose main.cpp prints what two headers were
// filled with: version.h, in $(IntDir) by default, and tree.hpp, an Output
// of its own in a directory of $(IntDir), with svnversion's keywords; the
// templates are committed at revision 4.  A
// version resource and a text file are filled too; a target of the
// project's own lists, after the step, what the outputs became.
struct Templated : Project {
	Templated()
	{
		extra = "  <ItemGroup>\n"
		        "    <WcstampTemplate Include=\"version.h.in\" />\n"
		        "    <WcstampTemplate Include=\"tree.hpp.in\"><Output>obj/Debug/include/tree.hpp</Output>"
		        "</WcstampTemplate>\n"
		        "    <WcstampTemplate Include=\"version.rc.in\" />\n"
		        "    <WcstampTemplate Include=\"notes.txt.in\" />\n"
		        "  </ItemGroup>\n"
		        "  <Target Name=\"ShowItems\" AfterTargets=\"WcstampStamp\">\n"
		        "    <WriteLinesToFile File=\"$(IntDir)items.txt\" Overwrite=\"true\" Lines=\""
		        "@(ClInclude->'ClInclude %(FullPath)');@(ResourceCompile->'ResourceCompile %(FullPath)');"
		        "@(ClCompile->'ClCompile %(Filename) %(AdditionalIncludeDirectories)')\" />\n"
		        "  </Target>\n";
		write();
		writeFile(project + "/main.cpp",
		          "#include \"pch.h\"\n#include \"version.h\"\n#include \"tree.hpp\"\n\n"
		          "int main()\n{\n\tstd::printf(\"%s %s %d %s %d\\n\", APP_REVISION, APP_URL, APP_LAST, APP_TREE, "
		          "APP_MODIFIED);\n\treturn 0;\n}\n");
		writeFile(project + "/version.h.in", "#define APP_REVISION \"@REVISION_C@\"\n#define APP_URL \"@URL_C@\"\n"
		                                     "#define APP_LAST @LAST_CHANGED_REVISION@\n");
		writeFile(project + "/tree.hpp.in",
		          "#define APP_TREE \"@RELATIVE_URL_C@ @LAST_CHANGED_DATE@\"\n#define APP_MODIFIED @MODIFIED@\n");
		writeFile(project + "/version.rc.in", "FILEVERSION 1,0,@REVISION_HIGH@,@REVISION_LOW@\n"
		                                      "PRODUCTVERSION 1,0,0,@REVISION_16@\n"
		                                      "VALUE \"FileVersion\", \"1.0.0.@REVISION_RC@\"\n"
		                                      "VALUE \"Comments\", \"@TREE_VERSION_RC@\"\n");
		writeFile(project + "/notes.txt.in", "revision @REVISION@\n");
		svn("add -q " + quote(name + "/version.h.in") + " " + quote(name + "/tree.hpp.in") + " " +
		    quote(name + "/version.rc.in") + " " + quote(name + "/notes.txt.in"));
		svn("commit -q -m templates");
		svn("update -q");
	}

	std::string info(const std::string& item) const
	{
		std::string out = svnIn(project, "info --show-item " + item).out;
		return out.substr(0, out.find('\n'));
	}

	// What main prints at revision: the client's own answers.
	std::string expected(const std::string& revision, const std::string& modified = "0") const
	{
		const std::string date = info("last-changed-date");
		return revision + " " + info("url") + " " + info("last-changed-revision") + " " + info("relative-url") + " " +
		       date.substr(0, 19) + "Z " + modified + "\n";
	}

	std::string output(const std::string& name) const
	{
		const std::string file = project + "/obj/Debug/" + name;
		return exists(file) ? readFile(file) : "no " + file;
	}

	const std::string name = "my app";
	const std::string compiledResource = "\tstand-in: compiling resource version.rc";
};

}  // namespace

SUITE(MSBuildTemplates)
{
	// Each template reaches the step, whole, from the project's directory;
	// each output is the item its extension says, a header's directory on
	// the compile's include path, and is filled from the working copy.  A
	// no-op build compiles, links and copies nothing after the step; an
	// update compiles the headers' user, the copy and the resource once and
	// links once; an edited template is filled again.
	TEST_FIXTURE(Templated, EachTemplateIsFilledAndJoinsTheProject)
	{
		const Outcome first = build();
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK(first.out.find("Target WcstampStamp:") < first.out.find("Target ClCompile:"));
		CHECK(first.out.find("Target WcstampStamp:") < first.out.find("Target ResourceCompile:"));
		CHECK_EQUAL(1u, count(first.out, ranStep));
		const std::string obj = project + "/obj/Debug/";
		CHECK_EQUAL(project + "\nwcstamp-svninfo.cpp\n"
		                      "TEMPLATE\n" + project + "/version.h.in\n" + obj + "version.h\n"
		                      "TEMPLATE\n" + project + "/tree.hpp.in\n" + obj + "include/tree.hpp\n"
		                      "TEMPLATE\n" + project + "/version.rc.in\n" + obj + "version.rc\n"
		                      "TEMPLATE\n" + project + "/notes.txt.in\n" + obj + "notes.txt\n",
		            output("wcstamp-arguments.txt"));
		CHECK_EQUAL("ClInclude " + obj + "version.h\nClInclude " + obj + "include/tree.hpp\n"
		            "ResourceCompile " + obj + "version.rc\n"
		            "ClCompile main " + obj.substr(0, obj.size() - 1) + ";" + obj + "include;\nClCompile wcstamp-svninfo\n",
		            output("items.txt"));
		CHECK_EQUAL(expected("4"), says());
		CHECK_EQUAL("FILEVERSION 1,0,0,4\nPRODUCTVERSION 1,0,0,4\nVALUE \"FileVersion\", \"1.0.0.4\"\n"
		            "VALUE \"Comments\", \"4\"\n",
		            output("version.rc"));
		CHECK_EQUAL("revision 4\n", output("notes.txt"));
		CHECK_EQUAL(1u, count(first.out, compiledResource));
		CHECK_EQUAL(1u, count(first.out, linked));
		CHECK_EQUAL("?       my app/obj\n", svnIn(wc, "status").out);

		const Outcome again = build();
		CHECK_EQUAL(0, again.status);
		CHECK_EQUAL(1u, count(again.out, ranStep));
		CHECK_EQUAL(0u, count(again.out, compiledAny));
		CHECK_EQUAL(0u, count(again.out, linked));

		commitElsewhere();
		const Outcome updated = build();
		CHECK_EQUAL(0, updated.status);
		CHECK_EQUAL(1u, count(updated.out, compiledMain));
		CHECK_EQUAL(1u, count(updated.out, compiledStamp));
		CHECK_EQUAL(1u, count(updated.out, compiledResource));
		CHECK_EQUAL(3u, count(updated.out, compiledAny));
		CHECK_EQUAL(1u, count(updated.out, linked));
		CHECK_EQUAL(expected("5"), says());
		CHECK_EQUAL("FILEVERSION 1,0,0,5\nPRODUCTVERSION 1,0,0,5\nVALUE \"FileVersion\", \"1.0.0.5\"\n"
		            "VALUE \"Comments\", \"5\"\n",
		            output("version.rc"));
		CHECK_EQUAL(0u, count(build().out, compiledAny));

		// The edit is a local modification too, which the resource and
		// tree.hpp show; the stamp is not compiled again.
		writeFile(project + "/version.h.in", "#define APP_REVISION \"r@REVISION_C@\"\n#define APP_URL \"\"\n"
		                                     "#define APP_LAST 7\n");
		const Outcome edited = build();
		CHECK_EQUAL(0, edited.status);
		CHECK_EQUAL(1u, count(edited.out, compiledMain));
		CHECK_EQUAL(1u, count(edited.out, compiledResource));
		CHECK_EQUAL(2u, count(edited.out, compiledAny));
		CHECK_EQUAL(1u, count(edited.out, linked));
		CHECK_EQUAL("r5  7 " + info("relative-url") + " " + info("last-changed-date").substr(0, 19) + "Z 1\n", says());
		CHECK_CONTAINS(output("version.rc"), "\"5M\"");
		CHECK_EQUAL(0u, count(build().out, compiledAny));
	}

	// A template that cannot be filled fails the build with the step's
	// message as an error, before any compile; no output, nor the copy, is
	// written; put right, it builds.
	TEST_FIXTURE(Templated, ABadTemplateFailsTheBuildAndWritesNothing)
	{
		REQUIRE CHECK_EQUAL(0, build().status);
		commitElsewhere();
		const std::string in = project + "/version.h.in", kept = readFile(in);
		const std::string outputs = "cd " + quote(project + "/obj/Debug") +
		                            " && stat -c '%n %s %y' version.h include/tree.hpp version.rc notes.txt "
		                            "wcstamp-svninfo.cpp && cat version.h version.rc";
		const std::string before = run(outputs).out;
		const struct {
			std::string text, failure;
		} cases[] = {
			{"#define A @REVISIONS@\n", "has an unknown keyword @REVISIONS@ at line 1"},
			{"\n// mail@example.org\n", "has an @ at line 2 that opens no keyword"},
			{"#define A \"\xff\"\n", "is not UTF-8"},
		};
		for (const auto& c : cases) {
			writeFile(in, c.text);
			const Outcome failed = build();
			CHECK_EQUAL_FOR(c.text, 1, failed.status);
			const std::string error = targets + ": error : wcstamp: the template " + in + " " + c.failure;
			CHECK_EQUAL_FOR(c.text, error, contains(failed.out, error) ? error : failed.out);
			CHECK_EQUAL_FOR(c.text, 0u, count(failed.out, compiledAny) + count(failed.out, linked));
			CHECK_EQUAL_FOR(c.text, before, run(outputs).out);
		}
		writeFile(in, kept);
		const Outcome right = build();
		CHECK_EQUAL(0, right.status);
		CHECK_EQUAL(expected("5"), says());
	}

	// A line end in a template's path or its Output would be another
	// argument line of the step's: each is refused, naming it, before the
	// step runs, and nothing is written.
	TEST_FIXTURE(Templated, ALineEndInATemplateIsRefusedAndNothingWritten)
	{
		const std::string before = listing(wc);
		const std::string setting = "WcstampTemplate", output = "WcstampTemplate's Output";
		const struct {
			std::string item, refused;
		} cases[] = {
			{"<WcstampTemplate Include=\"version.h.in&#10;notes.txt.in\" />", setting},
			{"<WcstampTemplate Include=\"version.h.in&#13;REQUIRED\" />", setting},
			{"<WcstampTemplate Include=\"version.h.in\"><Output>$(IntDir)v.h&#10;main.cpp</Output></WcstampTemplate>",
			 output},
			{"<WcstampTemplate Include=\"version.h.in\"><Output>v.h&#13;&#10;TEMPLATE</Output></WcstampTemplate>",
			 output},
		};
		for (const auto& c : cases) {
			extra = "  <ItemGroup>\n    " + c.item + "\n  </ItemGroup>\n";
			write();
			const Outcome outcome = build();
			const std::string error =
				targets + ": error : wcstamp: " + c.refused + " holds a line end, which the step's argument lines cannot carry\n";
			CHECK_EQUAL_FOR(c.item, 1, outcome.status);
			CHECK_EQUAL_FOR(c.item, error, contains(outcome.out, error) ? error : outcome.out);
			CHECK_EQUAL_FOR(c.item, 0u, count(outcome.out, ranStep) + count(outcome.out, compiledAny));
			CHECK_EQUAL_FOR(c.item, before, listing(wc));
		}
	}
}
