// The README as a newcomer pastes it: its first screen names the tree's
// scripts that run and test wcstamp; its sessions (and those of docs/) run
// as they stand, with wcstamp installed and a home of their own; its
// commands do what it says; the example files it quotes are the ones the
// other tests build; and the documents' links lead to files in the tree.
#include <UnitTest++/UnitTest++.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adoption.h"
#include "documents.h"
#include "sandbox.h"

namespace {

const std::string readme = readFile(WCSTAMP_SOURCE_DIR "/README.md");

// A "$ " line of a console block and the output shown under it.
struct Step {
	std::string command, output;
};

// The documents a user reads, by their path in the source tree: the README,
// CONTRIBUTING.md, CHANGELOG.md and docs/*.md.
std::vector<std::string> documents()
{
	std::vector<std::string> found = {"README.md", "CONTRIBUTING.md", "CHANGELOG.md"};
	std::istringstream names(run("cd " + quote(WCSTAMP_SOURCE_DIR) + " && ls docs/*.md").out);
	for (std::string name; std::getline(names, name);)
		found.push_back(name);
	return found;
}

// The console blocks of the README and docs/*.md, in their order, as steps.
std::vector<std::vector<Step>> sessions()
{
	std::vector<std::vector<Step>> found;
	for (const std::string& document : documents()) {
		if (document != "README.md" && document.compare(0, 5, "docs/") != 0)
			continue;
		std::istringstream lines(readFile(WCSTAMP_SOURCE_DIR "/" + document));
		bool inSession = false;
		for (std::string line; std::getline(lines, line);) {
			if (!inSession && line == "```console") {
				inSession = true;
				found.emplace_back();
			} else if (inSession && line == "```") {
				inSession = false;
			} else if (inSession && line.compare(0, 2, "$ ") == 0) {
				found.back().push_back({line.substr(2), ""});
			} else if (inSession && !found.back().empty()) {
				found.back().back().output += line + "\n";
			}
		}
	}
	return found;
}

// The one line of the README that starts with prefix.
std::string lineStartingWith(const std::string& prefix)
{
	const size_t at = readme.find("\n" + prefix);
	if (at == std::string::npos)
		return "";
	return readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
}

// The plain code blocks (a fence without a language) of text, in order.
std::vector<std::string> plainBlocks(const std::string& text)
{
	std::vector<std::string> found;
	std::istringstream in(text);
	bool inBlock = false, plain = false;
	for (std::string line; std::getline(in, line);) {
		if (line.compare(0, 3, "```") == 0) {
			plain = !inBlock && line == "```";
			inBlock = !inBlock;
			if (plain)
				found.emplace_back();
		} else if (inBlock && plain) {
			found.back() += line + "\n";
		}
	}
	return found;
}

// The first plain code block of the README that holds part, or "".
std::string blockHolding(const std::string& part)
{
	for (const std::string& block : plainBlocks(readme))
		if (contains(block, part))
			return block;
	return "";
}

// A user with wcstamp's package installed (on PATH and CMAKE_PREFIX_PATH)
// and a home of their own, in wcstamp's source tree.
struct Newcomer : Scratch {
	Newcomer() : home(path("home")), stage(stagedInstall(*this))
	{
		run("mkdir " + quote(home));
	}

	Outcome paste(const std::string& command, const std::string& directory = WCSTAMP_SOURCE_DIR)
	{
		return run("cd " + quote(directory) + " && HOME=" + quote(home) + " PATH=" + quote(stage + "/bin") +
		           ":\"$PATH\" CMAKE_PREFIX_PATH=" + quote(stage) + " LANG=C.UTF-8 bash -c " + quote(command));
	}

	std::string home, stage;
};

}  // namespace

SUITE(Readme)
{
	TEST_FIXTURE(Newcomer, SessionsRunAsTheyStand)
	{
		const std::vector<std::vector<Step>> blocks = sessions();
		REQUIRE CHECK(!blocks.empty());
		for (const std::vector<Step>& block : blocks) {
			for (const Step& step : block) {
				const Outcome outcome = paste(step.command);
				CHECK_EQUAL("$ " + step.command + "\n" + step.output,
				            "$ " + step.command + "\n" + outcome.out + outcome.err);
				REQUIRE CHECK_EQUAL(0, outcome.status);
			}
		}
	}

	// The plain code blocks before the first section are the newcomer's two
	// commands, and each is a script of the tree's own.
	TEST(FirstScreenNamesTheScriptsThatRunAndTestIt)
	{
		std::set<std::string> commands;
		for (const std::string& block : plainBlocks(readme.substr(0, readme.find("\n## ")))) {
			std::istringstream in(block);
			for (std::string line; std::getline(in, line);)
				commands.insert(line);
		}
		CHECK_EQUAL(lines({"scripts/run", "scripts/test"}), lines(commands));
		for (const std::string& command : commands) {
			struct stat st;
			const std::string script = WCSTAMP_SOURCE_DIR "/" + command;
			CHECK_EQUAL_FOR(command + " is an executable file", true,
			                stat(script.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(script.c_str(), X_OK) == 0);
		}
	}

	// What the README has a user run after scripts/setup run comes from the
	// Debian packages it installs: cmake (whose default generator runs make
	// and g++) to build wcstamp, svnadmin and svn in its session, and man for
	// the man page.
	// scripts/setup's targets install what the documents run with them: the
	// README's commands (run), and Meson and Ninja for docs/meson.md.
	TEST(SetupInstallsWhatTheDocumentsRun)
	{
		REQUIRE CHECK_CONTAINS(readme, "\nscripts/setup run\ncmake -S . -B build");
		REQUIRE CHECK_CONTAINS(readme, "`man wcstamp`");
		REQUIRE CHECK_CONTAINS(readFile(WCSTAMP_SOURCE_DIR "/docs/meson.md"), "`scripts/setup meson`");
		const std::string setup = readFile(WCSTAMP_SOURCE_DIR "/scripts/setup");
		const struct {
			std::string target;
			std::vector<std::string> programs;
		} targets[] = {
			{"run", {"cmake", "make", "g++", "svnadmin", "svn", "man"}},
			{"meson", {"meson", "ninja", "g++", "svn"}},
		};
		for (const auto& t : targets) {
			const size_t at = setup.find("\n" + t.target + ")"), start = setup.find("packages=(", at),
			             end = setup.find(')', start);
			REQUIRE CHECK(at != std::string::npos && start < setup.find('\n', at + 1) && end != std::string::npos);
			std::istringstream named(setup.substr(start + 10, end - start - 10));
			std::set<std::string> packages;
			for (std::string package; named >> package;)
				packages.insert(package);
			for (const std::string& program : t.programs) {
				const Outcome owner = run("dpkg-query -S \"$(command -v " + program + ")\"");
				if (owner.status != 0) {
					skipped("where " + t.target + "'s " + program + " comes from",
					        "not from a Debian package here: " + owner.err);
					continue;
				}
				const std::string package = owner.out.substr(0, owner.out.find_first_of(":,"));
				CHECK_EQUAL_FOR(t.target + " " + program, package, packages.count(package) ? package : lines(packages));
			}
		}
	}

	// The README's line adds svninfo.cpp to svn:ignore and keeps what is there.
	TEST_FIXTURE(Newcomer, IgnoringTheStampKeepsTheIgnoreList)
	{
		const std::string command = lineStartingWith("svn propset svn:ignore \"$(");
		REQUIRE CHECK(!command.empty());
		const WorkingCopy copy;
		const struct {
			const char* directory;
			std::string before, after;
		} cases[] = {
			{".", "build\n*.user\n", "build\n*.user\nsvninfo.cpp\n"},
			{"sub", "", "svninfo.cpp\n"},
		};
		for (const auto& c : cases) {
			const std::string directory = copy.wc + "/" + c.directory;
			if (!c.before.empty())
				REQUIRE CHECK_EQUAL(0, svnIn(directory, "propset -q svn:ignore " + quote(c.before) + " .").status);
			const Outcome outcome = paste(command, directory);
			CHECK_EQUAL(0, outcome.status);
			CHECK_EQUAL(c.after, svnIn(directory, "propget --no-newline svn:ignore .").out);
		}
	}

	// What the README says of the stamp after a commit: committing the
	// directory's svn:ignore, with the README's line, moves it; committing a
	// file does not.
	TEST_FIXTURE(Newcomer, OnlyACommitOfTheDirectorysPropertiesMovesTheStamp)
	{
		const std::string ignore = lineStartingWith("svn propset svn:ignore \"$(");
		const WorkingCopy copy;  // at revision 2, the newest
		REQUIRE CHECK_EQUAL(0, paste(ignore, copy.wc).status);
		copy.svn("commit -q -m 'ignore the stamp'");
		REQUIRE CHECK_EQUAL(0, paste("wcstamp .", copy.wc).status);
		CHECK_EQUAL_FOR("committed svn:ignore", stampFor("3"), stampIn(copy.wc));
		writeFile(copy.wc + "/README", "changed\n");
		copy.svn("commit -q -m 'a file'");
		REQUIRE CHECK_EQUAL(0, paste("wcstamp .", copy.wc).status);
		CHECK_EQUAL_FOR("committed a file", stampFor("3"), stampIn(copy.wc));
	}

	// The README's lines that undo an install from its manifest remove what
	// the install made and nothing else, whatever the prefix's and the
	// clone's names: the prefix is inside a clone named wcstamp, beside a
	// .git and a build tree whose empty directories are not the install's,
	// and the user's own empty directories lie beside the prefix and in it.
	// A prefix of the user's keeps the directories a fresh /usr/local has
	// (bin, lib, share, share/man); one laid out as such, shared with another
	// program, is left as it was, whatever the other program has there.
	TEST_FIXTURE(Scratch, UninstallingFromTheManifestRemovesOnlyTheInstall)
	{
		std::string uninstall = blockHolding("install_manifest.txt");
		REQUIRE CHECK_CONTAINS(uninstall, "rm -f");
		for (size_t at = uninstall.find("sudo "); at != std::string::npos; at = uninstall.find("sudo "))
			uninstall.erase(at, 5);
		const std::string clone = path("wcstamp"), here = "cd " + quote(clone) + " && ";
		run("mkdir -p " + quote(clone) + " && cd " + quote(clone) +
		    " && mkdir -p .git/branches .git/objects/info .git/refs/tags mine && echo 'ref: refs/heads/main' >.git/HEAD");
		REQUIRE CHECK_EQUAL(0, run(here + cmake("-S " + quote(WCSTAMP_SOURCE_DIR) + " -B build -DBUILD_TESTING=OFF") +
		                           " && " + cmake("--build build")).status);
		const auto entries = [&] {
			std::istringstream in(listing(clone));
			std::set<std::string> found;
			for (std::string entry; std::getline(in, entry);)
				if (entry != "./build/install_manifest.txt")
					found.insert(entry);
			return found;
		};
		const struct {
			const char* prefix;
			std::string before;  // made first, with mkdir -p and touch
			std::set<std::string> left;
		} cases[] = {
			{"_install", "mkdir -p mine",
			 {"./_install/bin", "./_install/lib", "./_install/share", "./_install/share/man"}},
			{"usr-local",
			 "mkdir -p bin etc games include lib/cmake/other sbin share/man/man1 src share/doc/other "
			 "share/doc/wcstamp/notes && touch lib/cmake/other/otherConfig.cmake share/man/man1/other.1",
			 {}},
		};
		for (const auto& c : cases) {
			const std::string prefix = clone + "/" + c.prefix;
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(prefix) + " && cd " + quote(prefix) + " && " + c.before).status);
			const std::set<std::string> before = entries();
			REQUIRE CHECK_EQUAL(0, run(here + cmake("--install build --prefix " + quote(prefix))).status);
			REQUIRE CHECK_CONTAINS(run("find " + quote(prefix) + " -type f").out, "/wcstamp");
			const Outcome outcome = run(here + uninstall);
			CHECK_EQUAL_FOR(c.prefix, "", outcome.err);
			CHECK_EQUAL_FOR(c.prefix, 0, outcome.status);
			const std::set<std::string> after = entries();
			std::set<std::string> removed, left;
			for (const std::string& entry : before)
				if (!after.count(entry))
					removed.insert(entry);
			for (const std::string& entry : after)
				if (!before.count(entry))
					left.insert(entry);
			CHECK_EQUAL_FOR(std::string(c.prefix) + ": removed, not installed", "", lines(removed));
			CHECK_EQUAL_FOR(std::string(c.prefix) + ": left of the install", lines(c.left), lines(left));
		}
	}

	// Every relative link ("](target)", an anchor after "#" aside) names a
	// file or directory in the tree.
	TEST(RelativeLinksPointIntoTheTree)
	{
		for (const std::string& document : documents()) {
			const std::vector<std::string> links = relativeLinks(WCSTAMP_SOURCE_DIR, document);
			for (const std::string& link : links)
				CHECK_EQUAL_FOR(document + ": " + link + " exists", true, exists(WCSTAMP_SOURCE_DIR "/" + link));
			if (document == "README.md")
				CHECK(!links.empty());
		}
	}

	TEST(ChangelogsNewestReleaseIsTheProjectsVersion)
	{
		// What is not released yet gathers above it.
		const std::string changelog = readFile(WCSTAMP_SOURCE_DIR "/CHANGELOG.md");
		const std::string heading = std::string("\n## ") + WCSTAMP_VERSION + " (" + WCSTAMP_RELEASE_DATE + ")\n";
		size_t newest = changelog.find("\n## ");
		const std::string unreleased = "\n## Unreleased\n";
		if (changelog.compare(newest, unreleased.size(), unreleased) == 0)
			newest = changelog.find("\n## ", newest + 1);
		CHECK_EQUAL(heading, changelog.substr(newest, heading.size()));
	}

	// What the README and docs/ quote of the example is the example the
	// tests build.
	TEST(QuotesTheExampleFilesWhole)
	{
		const struct {
			const char *file, *fence, *document;
		} quotes[] = {
			{"CMakeLists.txt", "cmake", "README.md"},
			{"Makefile", "make", "docs/make.md"},
			{"meson.build", "meson", "docs/meson.md"},
			{"meson_options.txt", "meson", "docs/meson.md"},
		};
		for (const auto& q : quotes) {
			const std::string quoted = std::string("```") + q.fence + "\n" +
			                           readFile(std::string(WCSTAMP_SOURCE_DIR "/examples/about/") + q.file) + "```\n";
			CHECK_CONTAINS(readFile(WCSTAMP_SOURCE_DIR "/" + std::string(q.document)), quoted);
		}
	}
}
