// What cmake --install and the Debian package put on a user's machine: the
// install tree (the examples' own files, the documents, whose links lead to
// installed files), the man page (its version, date and diagnostics, and
// the documents it points to), the CMake package as consumers find it
// (32-bit, naming an old minimum, by version, by major version) and as a
// build tree configured with an earlier version meets it, a program
// linked position-independent with a stack protector, the Debian package
// (its files, its fields and what it depends on, lintian, the changelog's
// date and how it is computed, the copyright file), and the Windows zip's
// README.txt (what it says, and its make lines built).
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <iterator>
#include <set>
#include <sstream>

#include <stdexcept>
#include <string>
#include <vector>

#include "adoption.h"
#include "documents.h"
#include "messages.h"
#include "sandbox.h"

namespace {

// "0" for a command that succeeded, else its status and all it said, so
// that a failed check shows why.
std::string howItEnded(const Outcome& outcome)
{
	return outcome.status == 0 ? "0" : std::to_string(outcome.status) + "\n" + outcome.out + outcome.err;
}

// What an install puts into its prefix: these, and each of docs/*.md in
// share/doc/wcstamp/docs.
const std::vector<std::string> installedFiles = [] {
	std::vector<std::string> files = {
		"bin/wcstamp",
		"bin/wcstamp-refresh",
		"share/man/man1/wcstamp.1.gz",
		"share/man/man1/wcstamp-refresh.1.gz",
		"share/doc/wcstamp/copyright",
		"share/doc/wcstamp/changelog.gz",
		"share/doc/wcstamp/README.md",
		"share/doc/wcstamp/CONTRIBUTING.md",
		"share/doc/wcstamp/CHANGELOG.md",
		"share/doc/wcstamp/LICENSE",
		"share/doc/wcstamp/docs/images/about-box.png",
		"share/doc/wcstamp/bench/results.md",
		"share/doc/wcstamp/bench/results.png",
		"share/doc/wcstamp/examples/about/CMakeLists.txt",
		"share/doc/wcstamp/examples/about/Makefile",
		"share/doc/wcstamp/examples/about/meson.build",
		"share/doc/wcstamp/examples/about/meson_options.txt",
		"share/doc/wcstamp/examples/about/about.cpp",
		"share/doc/wcstamp/examples/about-box/CMakeLists.txt",
		"share/doc/wcstamp/examples/about-box/about-box.cpp",
		"share/doc/wcstamp/examples/about-msbuild/about.vcxproj",
		"share/wcstamp/wcstamp.mk",
		"lib/cmake/wcstamp/wcstampConfig.cmake",
		"lib/cmake/wcstamp/wcstampConfigVersion.cmake",
		"lib/cmake/wcstamp/wcstampTargets.cmake",
		"lib/cmake/wcstamp/wcstampAddStamp.cmake",
		"lib/cmake/wcstamp/wcstampRefreshStamp.cmake",
	};
	std::istringstream documents(run("cd " + quote(WCSTAMP_SOURCE_DIR) + "/docs && ls *.md").out);
	for (std::string document; std::getline(documents, document);)
		files.push_back("share/doc/wcstamp/docs/" + document);
	return files;
}();

// The build tree installed into a staging directory.
struct Staged : Scratch {
	Staged() : stage(stagedInstall(*this)) {}

	// Configures a consumer made of these lines against the staged package.
	Outcome consume(const std::string& lines, const std::string& environment = "") const
	{
		const std::string consumer = path("consumer");
		run("mkdir -p " + quote(consumer));
		writeFile(consumer + "/CMakeLists.txt", "cmake_minimum_required(VERSION 3.21)\n" + lines);
		return configureConsumer(*this, consumer, consumer + "/build", "", environment);
	}
	std::string stage;
};

// A program in directory that prints its stamp, with a stand-in for
// wxWidgets' header, and a CMakeLists.txt of these lines.
void writeStandIn(const std::string& directory, const std::string& cmakeLists)
{
	if (run("mkdir -p " + quote(directory + "/wx")).status != 0)
		throw std::runtime_error("cannot make " + directory + "/wx");
	writeFile(directory + "/wx/string.h",
	          "// Stands in for wxWidgets' header: the two names a stamp uses.\n"
	          "typedef char wxChar;\n"
	          "#define wxT(text) text\n");
	writeFile(directory + "/main.cpp",
	          "#include <cstdio>\n"
	          "#include <wx/string.h>\n"
	          "extern const wxChar* SvnRevision;\n"
	          "int main() { std::puts(SvnRevision); return 0; }\n");
	if (!cmakeLists.empty())
		writeFile(directory + "/CMakeLists.txt", cmakeLists);
}

// The packages a relationship field such as Depends names, without their
// versions, one to a line.
std::string packagesNamed(const std::string& field)
{
	std::set<std::string> names;
	std::istringstream entries(field);
	for (std::string entry; std::getline(entries, entry, ',');) {
		const size_t start = entry.find_first_not_of(' ');
		if (start != std::string::npos)
			names.insert(entry.substr(start, entry.find_first_of(" (", start) - start));
	}
	return lines(names);
}

// The Debian package made from the build tree, once for all the tests here.
struct Package : Scratch {
	Package() : deb(path(std::string("wcstamp_") + WCSTAMP_VERSION + "_" + architecture() + ".deb"))
	{
		const Outcome outcome = run(quote(CPACK_COMMAND) + " -G DEB --config " +
		                            quote(std::string(WCSTAMP_BUILD_DIR) + "/CPackConfig.cmake") +
		                            " -B " + quote(dir));
		if (outcome.status != 0 || !exists(deb))
			throw std::runtime_error("cpack made no " + deb + ": " + outcome.out + outcome.err);
	}
	static std::string architecture()
	{
		const std::string out = run("dpkg --print-architecture").out;
		return out.substr(0, out.find('\n'));
	}
	std::string deb;
};

struct Packed {
	Packed()
	{
		static const Package package;
		deb = package.deb;
	}
	std::string field(const std::string& name) const
	{
		const std::string out = run(quote(DPKG_DEB) + " -f " + quote(deb) + " " + name).out;
		return out.substr(0, out.find_last_not_of('\n') + 1);
	}
	std::string deb;
};

}  // namespace

SUITE(Install)
{
	TEST_FIXTURE(Staged, PutsTheToolManPageAndCMakePackageInPlace)
	{
		for (const std::string& file : installedFiles)
			CHECK_EQUAL_FOR(file + " installed", true, exists(stage + "/" + file));
		struct stat st;
		for (const char* program : {"bin/wcstamp", "bin/wcstamp-refresh"})
			CHECK_EQUAL_FOR(program, true, stat((stage + "/" + program).c_str(), &st) == 0 && (st.st_mode & S_IXOTH));
	}

	// The documents where they are installed: every relative link of each
	// leads to a file or directory installed beside it, as in the source
	// tree.
	TEST_FIXTURE(Staged, InstalledDocumentsLinksLeadToInstalledFiles)
	{
		const std::string doc = stage + "/share/doc/wcstamp";
		std::istringstream names(run("cd " + quote(doc) + " && find . -name '*.md' | sort").out);
		std::set<std::string> documents;
		for (std::string name; std::getline(names, name);)
			documents.insert(name.substr(name.find_first_not_of("./")));
		REQUIRE CHECK_EQUAL(1u, documents.count("README.md"));
		for (const std::string& document : documents) {
			const std::vector<std::string> links = relativeLinks(doc, document);
			for (const std::string& link : links)
				CHECK_EQUAL_FOR(document + ": " + link + " installed", true, exists(doc + "/" + link));
			if (document == "README.md")
				CHECK(!links.empty());
		}
	}

	// The documents that the man page sends a user to are installed where it
	// says, and one of them says which CMake the package needs.
	TEST_FIXTURE(Staged, ManPageNamesInstalledDocumentsThatSayWhichCMakeItNeeds)
	{
		const std::string page = run("MANWIDTH=200 LC_ALL=C.UTF-8 " + quote(MAN) + " -l " +
		                             quote(stage + "/share/man/man1/wcstamp.1.gz")).out;
		const std::string doc = "share/doc/wcstamp";
		const size_t start = page.find(doc), end = page.find("\nSEE ALSO\n");
		REQUIRE CHECK(start < end && end != std::string::npos);
		// The names it gives in that paragraph: documents, and directories
		// ("examples/").
		std::set<std::string> named;
		std::istringstream words(page.substr(start + doc.size(), end - start - doc.size()));
		for (std::string word; words >> word;) {
			word = word.substr(word.find_first_not_of("(\""));
			word.erase(word.find_last_not_of(".,;:)\"") + 1);
			if (word.size() > 3 && (word.compare(word.size() - 3, 3, ".md") == 0 || word.back() == '/'))
				named.insert(word);
		}
		REQUIRE CHECK(!named.empty());
		const std::string config = readFile(stage + "/lib/cmake/wcstamp/wcstampConfig.cmake");
		const size_t version = config.find("VERSION_LESS ") + 13;
		REQUIRE CHECK(version > 13);
		const std::string minimum = "CMake " + config.substr(version, config.find_first_not_of("0123456789.", version) - version) +
		                            " or later";
		std::string saysWhichCMake;
		for (const std::string& name : named) {
			const std::string installed = stage + "/" + doc + "/" + name;
			CHECK_EQUAL_FOR(name + " installed", true, exists(installed));
			if (name.back() != '/' && exists(installed) && contains(readFile(installed), minimum))
				saysWhichCMake += name;
		}
		CHECK_EQUAL_FOR(minimum + " said", false, saysWhichCMake.empty());
	}

	// A source tree in which the README's make was run holds the program and
	// its objects beside the example's own files.
	TEST_FIXTURE(Scratch, ShipsOnlyTheExamplesOwnFiles)
	{
		const std::string source = path("source"), build = path("build"), stage = path("stage");
		const char* const leftovers[] = {"about", "about.o", "wcstamp-svninfo.o", "wcstamp-svninfo.cpp", "svninfo.cpp"};
		std::string strays;
		for (const char* leftover : leftovers)
			strays += " " + quote(source + "/examples/about/" + leftover);
		REQUIRE CHECK_EQUAL(0, run("mkdir " + quote(source) + " && tar -C " + quote(WCSTAMP_SOURCE_DIR) +
		                           " --exclude='./build*' --exclude=./.git -cf - . | tar -C " + quote(source) +
		                           " -xf - && touch" + strays).status);
		REQUIRE CHECK_EQUAL(0, run(cmake("-S " + quote(source) + " -B " + quote(build) + " -DBUILD_TESTING=OFF") + " && " +
		                           cmake("--build " + quote(build)) + " && " +
		                           cmake("--install " + quote(build) + " --prefix " + quote(stage))).status);
		CHECK_EQUAL_FOR("about.cpp installed", true, exists(stage + "/share/doc/wcstamp/examples/about/about.cpp"));
		for (const char* leftover : leftovers) {
			const std::string installed = stage + "/share/doc/wcstamp/examples/about/" + leftover;
			CHECK_EQUAL_FOR(std::string(leftover) + " shipped", false, exists(installed));
		}
	}

	TEST_FIXTURE(Staged, InstalledToolStampsAWorkingCopy)
	{
		const WorkingCopy copy;
		const Outcome outcome = run(quote(stage + "/bin/wcstamp") + " " + quote(copy.wc));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(stampFor(clientRevision(copy.wc)), stampIn(copy.wc));
	}

	TEST_FIXTURE(Staged, ManPageRendersWithoutWarningsAndCarriesTheVersionAndDate)
	{
		const Outcome outcome = run("MANWIDTH=80 LC_ALL=C.UTF-8 " + quote(MAN) + " --warnings -l " +
		                            quote(stage + "/share/man/man1/wcstamp.1.gz"));
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.err);
		CHECK_CONTAINS(outcome.out, WCSTAMP_RELEASE_DATE);
		CHECK_CONTAINS(outcome.out, std::string("wcstamp ") + WCSTAMP_VERSION);
	}

	// Its DIAGNOSTICS name the messages the tool's tests check, each as an
	// entry of its own, and no others.
	TEST_FIXTURE(Staged, ManPageListsTheToolsMessages)
	{
		const std::string page = run("MANWIDTH=200 LC_ALL=C.UTF-8 " + quote(MAN) + " -l " +
		                             quote(stage + "/share/man/man1/wcstamp.1.gz")).out;
		REQUIRE CHECK_CONTAINS(page, "\nDIAGNOSTICS\n");
		REQUIRE CHECK_CONTAINS(page, "\nENVIRONMENT\n");
		const size_t start = page.find("\nDIAGNOSTICS\n"), end = page.find("\nENVIRONMENT\n");
		// An entry is its message, indented once, over its text, indented twice.
		std::istringstream diagnostics(page.substr(start, end - start));
		std::set<std::string> entries;
		std::string previous;
		for (std::string line; std::getline(diagnostics, line); previous = line)
			if (line.compare(0, 14, std::string(14, ' ')) == 0 && previous.compare(0, 7, std::string(7, ' ')) == 0 &&
			    previous[7] != ' ')
				entries.insert(previous.substr(7, previous.find(": error") == std::string::npos
				                                      ? std::string::npos
				                                      : previous.find(": error") - 7));
		std::set<std::string> messages(std::begin(allMessages), std::end(allMessages));
		CHECK_EQUAL(lines(messages), lines(entries));
	}

	// The package holds a program: a consumer that compiles for another
	// architecture takes it all the same.  Only the staged package is looked
	// at: a wcstamp installed on this machine must not stand in for it.
	TEST_FIXTURE(Staged, A32BitConsumerFindsThePackage)
	{
		const Outcome outcome = consume("project(consumer LANGUAGES CXX)\n"
		                                "if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)\n"
		                                "  message(FATAL_ERROR \"not a 32-bit build\")\n"
		                                "endif()\n"
		                                "find_package(wcstamp REQUIRED PATHS \"" + stage + "\" NO_DEFAULT_PATH)\n",
		                                "CXXFLAGS=-m32 ");
		CHECK_EQUAL("", outcome.err);
		CHECK_EQUAL(0, outcome.status);
	}

	// The package needs CMake 3.21 to run it, but nothing of the consumer's
	// policies: a consumer that names an old minimum (wxWidgets' samples name
	// 2.8.12) gets what one naming 3.21 gets, a WCSTAMP_REQUIRED it sets
	// before finding the package kept (configuring says it wins over each
	// call's FALLBACK) and a FALLBACK that names a variable taken as its
	// text, and CMake warns of nothing in the package's files.  A second
	// program, in a directory of its own, stamps the same tree: the copy is
	// the step's output in the first directory only, and the second finds
	// it only as a file the build makes.
	TEST_FIXTURE(Staged, AConsumerThatNamesAnOldMinimumGetsThePackagesPolicies)
	{
		const WorkingCopy copy;  // at revision 2
		const std::string exported = path("exported");
		const struct {
			std::string label, tree, before, arguments, expected, said;  // said: what configuring says of each call
		} cases[] = {
			{"a working copy", copy.wc, "", "", "2\n", ""},
			{"WCSTAMP_REQUIRED set before the package", copy.wc, "set(WCSTAMP_REQUIRED ON)\n", " FALLBACK 1.0", "2\n",
			 "FALLBACK \"1.0\" is not used: WCSTAMP_REQUIRED makes every stamp of this build REQUIRED"},
			{"a FALLBACK that names an empty variable", exported, "set(release \"\")\n", " FALLBACK release",
			 "release\n", ""},
		};
		for (const char* minimum : {"2.8.12", "3.21"})
			for (const auto& c : cases) {
				const std::string label = std::string(minimum) + ", " + c.label, build = path("build");
				writeStandIn(c.tree, "cmake_minimum_required(VERSION " + std::string(minimum) + ")\n"
				             "project(consumer CXX)\n" + c.before +
				             "find_package(wcstamp REQUIRED PATHS \"" + stage + "\" NO_DEFAULT_PATH)\n"
				             "add_executable(app main.cpp)\n"
				             "target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})\n"
				             "wcstamp_add_stamp(app" + c.arguments + ")\n"
				             "add_subdirectory(second)\n");
				run("mkdir -p " + quote(c.tree + "/second"));
				writeFile(c.tree + "/second/CMakeLists.txt",
				          "add_executable(second ../main.cpp)\n"
				          "target_include_directories(second PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/..)\n"
				          "wcstamp_add_stamp(second DIRECTORY .." + c.arguments + ")\n");
				run("rm -rf " + quote(build));
				const Outcome configured = configureConsumer(*this, c.tree, build);
				// Nothing from the package's files.
				CHECK_LACKS(labelled(label, configured.err), "cmake/wcstamp");
				REQUIRE CHECK_EQUAL_FOR(label, 0, configured.status);
				const std::string said = flattened(configured.out);
				CHECK_EQUAL_FOR(label, c.said.empty() ? 0u : 2u, count(said, "is not used"));
				if (!c.said.empty())
					for (const char* target : {"app", "second"})
						CHECK_EQUAL_FOR(label, 1u, count(said, "wcstamp: wcstamp_add_stamp(" + std::string(target) +
						                                           "): " + c.said));
				REQUIRE CHECK_EQUAL_FOR(label, 0, run(cmake("--build " + quote(build))).status);
				CHECK_EQUAL_FOR(label, c.expected, run(quote(build + "/app")).out);
				CHECK_EQUAL_FOR(label, c.expected, run(quote(build + "/second/second")).out);
			}
		// The consumer's own policies stay as it set them, even where it takes
		// the helper in with no policy scope of its own.
		writeFile(exported + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 2.8.12)\n"
		          "project(consumer NONE)\n"
		          "include(\"" + stage + "/lib/cmake/wcstamp/wcstampAddStamp.cmake\" NO_POLICY_SCOPE)\n"
		          "cmake_policy(GET CMP0054 setting)\n"
		          "message(STATUS \"CMP0054 is '${setting}'\")\n");
		run("rm -rf " + quote(path("build")));
		const Outcome kept = configureConsumer(*this, exported, path("build"));
		CHECK_EQUAL(0, kept.status);
		CHECK_CONTAINS(kept.out, "-- CMP0054 is ''\n");
	}

	TEST_FIXTURE(Staged, CMakePackageHasTheProjectsVersion)
	{
		const Outcome outcome = consume("project(probe NONE)\n"
		                                "find_package(wcstamp " + std::string(WCSTAMP_VERSION) + " EXACT REQUIRED)\n"
		                                "get_target_property(tool wcstamp::wcstamp LOCATION)\n"
		                                "message(STATUS \"tool=${tool}\")\n");
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL("", outcome.err);
		CHECK_CONTAINS(outcome.out, "tool=" + stage + "/bin/wcstamp\n");
	}

	// A consumer that asks for a version gets this one wherever the major
	// version is the same and the request not newer, and only there.
	TEST_FIXTURE(Staged, CMakePackageTakesRequestsOfItsMajorVersion)
	{
		int major = -1, minor = -1;
		REQUIRE CHECK_EQUAL(2, sscanf(WCSTAMP_VERSION, "%d.%d", &major, &minor));
		const struct {
			std::string requested;
			bool found;
		} cases[] = {
			{std::to_string(major) + ".0", true},
			{std::to_string(major) + "." + std::to_string(minor), true},
			{std::to_string(major) + "." + std::to_string(minor + 1), false},
			{std::to_string(major + 1) + ".0", false},
		};
		for (const auto& c : cases) {
			run("rm -rf " + quote(path("consumer/build")));
			const Outcome outcome = consume("project(probe NONE)\n"
			                                "find_package(wcstamp " + c.requested + " QUIET PATHS \"" + stage +
			                                "\" NO_DEFAULT_PATH)\n"
			                                "if(wcstamp_FOUND)\n"
			                                "  message(STATUS \"found=1\")\n"
			                                "else()\n"
			                                "  message(STATUS \"found=0\")\n"
			                                "endif()\n");
			CHECK_EQUAL_FOR(c.requested + ": " + outcome.err, 0, outcome.status);
			const std::string said = contains(outcome.out, "-- found=1\n")   ? "found"
			                         : contains(outcome.out, "-- found=0\n") ? "not found"
			                                                                  : outcome.out;
			CHECK_EQUAL_FOR(c.requested, c.found ? "found" : "not found", said);
		}
	}
}

SUITE(Upgrade)
{
	// A consumer's build tree configured against an earlier version's
	// package, then this build installed over the same prefix with cmake
	// --install, its files keeping the times they install with, then the
	// consumer built.  tests/earlier_versions holds each version's CMake files
	// as it installed them; its programs are stand-ins that say so, should a
	// build run one.  The files installed are older than the build tree, so
	// the build runs what was configured with the earlier version: 0.3.0's,
	// 0.4.0's or 0.5.0's step line, which this step takes, or 0.2.0's script, which
	// now fails, saying once to run cmake again, after which the build
	// stamps.  Newer
	// files (a wcstamp built just before it is installed) have the build run
	// cmake again itself.  Either way the program has the working copy's
	// revision, and nothing of the build is in the working copy or the home.
	TEST(AConsumerConfiguredWithAnEarlierVersionBuildsOrSaysToConfigureAgain)
	{
		const struct {
			std::string version, generator;
			bool newer, configureAgain;
		} cases[] = {
			{"0.2.0", "Ninja", false, true},
			{"0.2.0", "Unix Makefiles", false, true},
			{"0.3.0", "Ninja", false, false},
			{"0.3.0", "Unix Makefiles", false, false},
			{"0.2.0", "Ninja", true, false},
			{"0.3.0", "Unix Makefiles", true, false},
			{"0.4.0", "Ninja", false, false},
			{"0.4.0", "Unix Makefiles", true, false},
			{"0.5.0", "Ninja", false, false},
			{"0.5.0", "Unix Makefiles", true, false},
		};
		const std::string earlierProgram = "a program of an earlier version ran";
		for (const auto& c : cases) {
			const std::string label = c.version + ", " + c.generator + (c.newer ? ", newer files" : "");
			const WorkingCopy copy;
			const std::string prefix = copy.path("prefix"), build = copy.path("build"), home = copy.path("home");
			REQUIRE CHECK_EQUAL_FOR(label, 0, run("mkdir -p " + quote(prefix + "/bin") + " " + quote(home) + " && cp -R " +
			                                      quote(WCSTAMP_SOURCE_DIR "/tests/earlier_versions/" + c.version + "/lib") +
			                                      " " + quote(prefix)).status);
			for (const char* program : {"wcstamp", "wcstamp-refresh"})
				writeScript(prefix + "/bin/" + program, "echo \"" + earlierProgram + ": $0\" >&2\nexit 3\n");
			writeStandIn(copy.wc, "cmake_minimum_required(VERSION 3.21)\n"
			                      "project(consumer CXX)\n"
			                      "find_package(wcstamp REQUIRED PATHS \"" + prefix + "\" NO_DEFAULT_PATH)\n"
			                      "add_executable(app main.cpp)\n"
			                      "target_include_directories(app PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})\n"
			                      "wcstamp_add_stamp(app)\n");
			const std::string environment = "env HOME=" + quote(home) + " XDG_CACHE_HOME= ";
			const Outcome configured = run(environment + cmake("-S " + quote(copy.wc) + " -B " + quote(build) + " -G " +
			                                                   quote(c.generator)));
			REQUIRE CHECK_EQUAL_FOR(label, "0", howItEnded(configured));

			const Outcome installed = run(cmake("--install " + quote(WCSTAMP_BUILD_DIR) + " --prefix " + quote(prefix)));
			REQUIRE CHECK_EQUAL_FOR(label, "0", howItEnded(installed));
			if (c.newer)
				REQUIRE CHECK_EQUAL_FOR(label, 0, run("find " + quote(prefix) + " -type f -exec touch {} +").status);
			else
				REQUIRE CHECK_EQUAL_FOR(label, "", run("find " + quote(prefix) + " -type f -newer " +
				                                       quote(build + "/CMakeCache.txt")).out);
			copy.commitElsewhere();
			const std::string before = listing(copy.wc);

			Outcome built = run(environment + cmake("--build " + quote(build)));
			std::string said = flattened(built.out + built.err);
			if (c.configureAgain) {
				CHECK_EQUAL_FOR(label, true, built.status != 0);
				CHECK_EQUAL_FOR(label, 1, static_cast<long>(count(said, "configured with an earlier wcstamp")));
				CHECK_CONTAINS(labelled(label, said),
				               "wcstamp: " + build + " was configured with an earlier wcstamp, whose build step this one "
				               "no longer has; run cmake on it again (cmake \"" + build + "\"), then build");
				REQUIRE CHECK_EQUAL_FOR(label, 0, run(environment + cmake(quote(build))).status);
				built = run(environment + cmake("--build " + quote(build)));
				said += flattened(built.out + built.err);
			}
			CHECK_LACKS(labelled(label, said), earlierProgram);
			REQUIRE CHECK_EQUAL_FOR(label, "0", howItEnded(built));
			CHECK_EQUAL_FOR(label, clientRevision(copy.wc) + "\n", run(quote(build + "/app")).out);
			CHECK_EQUAL_FOR(label, before, listing(copy.wc));
			// Where 0.2.0's step kept its lock.
			CHECK_LACKS(labelled(label, listing(home)), "wcstamp");
		}
	}
}

namespace {

const std::string windowsReadme = readFile(WCSTAMP_SOURCE_DIR "/docs/windows-readme.txt.in");

// The indented line of the zip's README.txt that starts with prefix, without
// its indent, or "".
std::string windowsReadmeLine(const std::string& prefix)
{
	std::istringstream in(windowsReadme);
	for (std::string line; std::getline(in, line);) {
		const size_t start = line.find_first_not_of(' ');
		if (start > 0 && start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
			return line.substr(start);
	}
	return "";
}

}  // namespace

SUITE(WindowsReadme)
{
	// The zip's README.txt, for someone who has only the zip: plain text that
	// sends them to nothing outside it, tells them the client has to be on
	// PATH as well and how to get one, says what FALLBACK and REQUIRED do,
	// and shows the program's side, the line a Visual Studio project
	// imports, its release switch, and what make needs.
	TEST(SaysWhatAUserWithOnlyTheZipNeeds)
	{
		for (const std::string markdown : {"](", "```", ".md"})
			CHECK_LACKS(windowsReadme, markdown);
		for (const std::string named : {"svn.exe", "PATH", "\"command line client tools\"", "CMAKE_PREFIX_PATH",
		                                "wcstamp_add_stamp", "LICENSE.txt", "extern const wxChar* SvnRevision;",
		                                "SvnRevision);", "build\\native\\wcstamp.targets\" />",
		                                "/p:WcstampRequired=true", "WcstampFallback", "FALLBACK \"1.2.0\"  \"1.2.0\"",
		                                "fails a FALLBACK build", "wcstamp.mk", "pacman -S make", "8.3",
		                                "WCSTAMP_CXXFLAGS = ", "$(WCSTAMP_OBJECT)", "svn:ignore", "WCSTAMP_REQUIRED=yes",
		                                "WCSTAMP_KEEP=no", "switches take yes or no"})
			CHECK_CONTAINS(windowsReadme, named);
	}

	// Its make lines, with the zip's folder where the staged install is,
	// build a generated Makefile's program in a working copy, which leaves
	// there what the README says to ignore; without its WCSTAMP_CXXFLAGS the
	// build fails as it says.
	TEST_FIXTURE(WorkingCopy, ItsMakeLinesBuildAGeneratedMakefile)
	{
		const std::string stage = stagedInstall(*this), zip = std::string("/c/tools/wcstamp-@PROJECT_VERSION@-win64");
		std::string include = windowsReadmeLine("include " + zip + "/");
		const std::string flags = windowsReadmeLine("WCSTAMP_CXXFLAGS = "), program = windowsReadmeLine("myapp.exe: ");
		REQUIRE CHECK(!include.empty() && !flags.empty() && !program.empty());
		include.replace(include.find(zip), zip.size(), stage);
		// The program, committed, with a stand-in for wxWidgets' header.
		const std::string app = wc + "/app", home = path("home");
		REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(home)).status);
		writeStandIn(app, "");
		writeFile(app + "/Makefile", "");
		commitNew("app", "the program");
		const struct {
			const char* name;
			std::string flags;
		} cases[] = {{"without WCSTAMP_CXXFLAGS", ""}, {"with them", flags}};
		for (const auto& c : cases) {
			writeFile(app + "/Makefile", "MYAPP_CXXFLAGS = -I.\n" + include + "\n" + c.flags + "\n" + program +
			                                 "\n\t$(CXX) -o $@ $^\n"
			                                 "main.o: main.cpp\n\t$(CXX) $(MYAPP_CXXFLAGS) -c -o $@ main.cpp\n");
			const Outcome built = run("env HOME=" + quote(home) + " XDG_CACHE_HOME= make -C " + quote(app) + " myapp.exe");
			if (c.flags.empty()) {
				CHECK_EQUAL_FOR(c.name, 2, built.status);
				CHECK_CONTAINS(built.err, "wx/string.h: No such file or directory");
				continue;
			}
			REQUIRE CHECK_EQUAL_FOR(c.name, 0, built.status);
			CHECK_EQUAL_FOR(c.name, clientRevision(app) + "\n", run(quote(app + "/myapp.exe")).out);
			// Left beside the Makefile's own files: the build's copy and its
			// object, which the README says to ignore.
			std::istringstream status(svnIn(app, "status --no-ignore").out);
			std::set<std::string> left;
			for (std::string line; std::getline(status, line);)
				if (line.size() > 8 && (line[0] == '?' || line[0] == 'I'))
					left.insert(line.substr(8));
			for (const char* own : {"main.o", "myapp.exe"})
				left.erase(own);
			CHECK_EQUAL(lines({"wcstamp-svninfo.cpp", "wcstamp-svninfo.o"}), lines(left));
			const size_t ignore = windowsReadme.find("svn:ignore", windowsReadme.find("GNU make\n"));
			REQUIRE CHECK(ignore != std::string::npos);
			const std::string paragraph = windowsReadme.substr(windowsReadme.rfind("\n\n", ignore), 200);
			for (const std::string& name : left)
				CHECK_CONTAINS(flattened(paragraph), name);
		}
	}
}

SUITE(DebianPackage)
{
	TEST_FIXTURE(Packed, HoldsTheInstalledFilesUnderUsr)
	{
		const std::string listing = run(quote(DPKG_DEB) + " -c " + quote(deb)).out;
		for (const std::string& file : installedFiles)
			CHECK_CONTAINS(listing, " ./usr/" + file + "\n");
		CHECK_CONTAINS(listing, "-rwxr-xr-x root/root");
	}

	TEST_FIXTURE(Packed, ControlFieldsDescribeIt)
	{
		CHECK_EQUAL("wcstamp", field("Package"));
		CHECK_EQUAL(WCSTAMP_VERSION, field("Version"));
		CHECK_EQUAL("subversion", field("Recommends"));
		// The C library alone: the C++ run-time is linked in.
		CHECK_EQUAL("libc6\n", packagesNamed(field("Depends")));
		CHECK_CONTAINS(field("Maintainer"), "@");
		CHECK_CONTAINS(field("Description"), "svninfo.cpp\n ");
	}

	// No error or warning; and where the build is fortified, the program has
	// PIE, a stack protector, fortified calls, RELRO and BIND_NOW (the
	// hardening- tags are information).
	TEST_FIXTURE(Packed, LintianFindsNoErrorsOrWarnings)
	{
		const Outcome outcome = run(quote(LINTIAN) + " -I --fail-on error " + quote(deb));
		CHECK_EQUAL(0, outcome.status);
		for (const char* level : {"E: ", "W: "})
			CHECK_LACKS("\n" + outcome.out, std::string("\n") + level);
#ifdef WCSTAMP_FORTIFIED
		CHECK_LACKS(outcome.out, "hardening-");
#endif
	}

	// Lintian's hardening tags leave the stack protector out.  The packaged
	// program calls __stack_chk_fail, and so does the tool's own code: the
	// C++ run-time is linked in, and could bring the call alone.
	TEST_FIXTURE(Packed, ProgramHasAStackProtector)
	{
		const Scratch scratch;
		const std::string program = scratch.path("wcstamp");
		REQUIRE CHECK_EQUAL(0, run(quote(DPKG_DEB) + " --fsys-tarfile " + quote(deb) + " | tar -xOf - ./usr/bin/wcstamp >" +
		                           quote(program)).status);
		const Outcome symbols = run(quote(READELF) + " -W --dyn-syms " + quote(program));
		CHECK_EQUAL(0, symbols.status);
		CHECK_CONTAINS(symbols.out, " __stack_chk_fail");
		const Outcome own = run(quote(NM) + " " + quote(WCSTAMP_UNITS));
		CHECK_EQUAL(0, own.status);
		CHECK_CONTAINS(own.out, " U __stack_chk_fail\n");
	}

	// Whatever the compiler's own default: the link line asks for it.
	TEST_FIXTURE(Scratch, ProgramIsLinkedPositionIndependent)
	{
		const std::string build = path("build");
		REQUIRE CHECK_EQUAL(0, run(cmake("-S " + quote(WCSTAMP_SOURCE_DIR) + " -B " + quote(build) +
		                                 " -G Ninja -DBUILD_TESTING=OFF")).status);
		const Outcome commands = run(quote(NINJA) + " -C " + quote(build) + " -t commands wcstamp/wcstamp");
		REQUIRE CHECK_EQUAL(0, commands.status);
		const std::string link = commands.out.substr(commands.out.rfind('\n', commands.out.size() - 2) + 1);
		CHECK_CONTAINS(link, " -pie ");
	}


	// The date in the Debian changelog's trailer is the release date, the
	// one the man page and CHANGELOG.md carry.
	TEST_FIXTURE(Packed, ChangelogCarriesTheReleaseDate)
	{
		struct tm day = {};
		REQUIRE CHECK(strptime(WCSTAMP_RELEASE_DATE, "%Y-%m-%d", &day) != NULL);
		const time_t midnight = timegm(&day);
		char date[64];
		strftime(date, sizeof date, "%a, %d %b %Y 00:00:00 +0000", gmtime(&midnight));
		const std::string changelog = run(quote(DPKG_DEB) + " --fsys-tarfile " + quote(deb) +
		                                  " | tar -xOf - ./usr/share/doc/wcstamp/changelog.gz | gzip -dc").out;
		CHECK_CONTAINS(changelog, std::string(">  ") + date + "\n");
	}

	// The changelog's date is computed, not looked up: for each row the
	// computation (cmake/changelog_date.cmake, run with cmake -P) gives what
	// date says of the day, and it refuses what is no day.
	TEST_FIXTURE(Scratch, ChangelogDateIsTheCalendarsForEveryMonth)
	{
		std::vector<std::string> days = {"1969-12-31", "1970-01-01", "2000-02-29", "2026-12-24", "2038-01-19", "2038-01-20",
		                                  "2100-02-28", "2100-03-01", "2400-02-29"};
		// The first and the last day of each month of a common year and of a
		// leap year.
		for (const char* year : {"2027", "2028"})
			for (int month = 1; month <= 12; ++month) {
				char first[16];
				snprintf(first, sizeof first, "%s-%02d-01", year, month);
				days.push_back(first);
				days.push_back(run("date -u -d " + quote(std::string(first) + " +1 month -1 day") + " +%F").out.substr(0, 10));
			}
		std::string listed, expected;
		for (const std::string& day : days) {
			listed += (listed.empty() ? "" : ";") + day;
			expected += day + ": " + run("LC_ALL=C date -u -R -d " + quote(day)).out;
		}
		const std::string script = path("dates.cmake");
		writeFile(script, "include(\"" WCSTAMP_SOURCE_DIR "/cmake/changelog_date.cmake\")\n"
		                  "foreach(day IN LISTS DAYS)\n"
		                  "  wcstamp_changelog_date(formatted ${day})\n"
		                  "  message(\"${day}: ${formatted}\")\n"
		                  "endforeach()\n");
		const Outcome computed = run(cmake("-DDAYS=" + quote(listed) + " -P " + quote(script)));
		CHECK_EQUAL(0, computed.status);
		CHECK_EQUAL(expected, computed.err);

		for (const char* notADay : {"2026-02-29", "2026-04-31", "2026-13-01", "2026-1-5", "24.12.2026"}) {
			const Outcome refused = run(cmake("-DDAYS=" + quote(notADay) + " -P " + quote(script)));
			CHECK_EQUAL_FOR(notADay, 1, refused.status);
			CHECK_CONTAINS(refused.err, notADay);
		}
	}

	TEST_FIXTURE(Packed, CopyrightIsMachineReadableExpat)
	{
		const std::string copyright = run(quote(DPKG_DEB) + " --fsys-tarfile " + quote(deb) +
		                                  " | tar -xOf - ./usr/share/doc/wcstamp/copyright").out;
		CHECK_CONTAINS(copyright, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");
		CHECK_CONTAINS(copyright, "\nLicense: Expat\n Permission is hereby granted");
		CHECK_CONTAINS(copyright, "\n .\n THE SOFTWARE IS PROVIDED \"AS IS\"");
	}
}
