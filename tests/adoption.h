// What the tests that take wcstamp as its users do have in common: CMake,
// and wcstamp's build tree installed into a prefix of their own, which
// consumers are configured against.  The build defines CMAKE_COMMAND and
// WCSTAMP_BUILD_DIR for them.
#ifndef WCSTAMP_TESTS_ADOPTION_H
#define WCSTAMP_TESTS_ADOPTION_H

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sandbox.h"

inline std::string cmake(const std::string& arguments)
{
	return quote(CMAKE_COMMAND) + " " + arguments;
}

// The staged install of scratch: wcstamp's build tree installed into its
// directory "stage" on first use.
inline std::string stagedInstall(const Scratch& scratch)
{
	const std::string stage = scratch.path("stage");
	if (!exists(stage)) {
		const Outcome installed = run(cmake("--install " + quote(WCSTAMP_BUILD_DIR) + " --prefix " + quote(stage)));
		if (installed.status != 0)
			throw std::runtime_error("cannot install wcstamp into " + stage + ": " + installed.err);
	}
	return stage;
}

// Configures the consumer in source into build, finding wcstamp's package in
// the staged install of scratch first; options go last, environment (NAME=value
// words) before cmake.
inline Outcome configureConsumer(const Scratch& scratch, const std::string& source, const std::string& build,
                                 const std::string& options = "", const std::string& environment = "")
{
	return run(environment + cmake("-S " + quote(source) + " -B " + quote(build) + " -DCMAKE_PREFIX_PATH=" +
	                               quote(stagedInstall(scratch)) + " " + options));
}

// The Meson recipe of the example in directory example (its meson.build)
// written into tree with the example's options beside it: each text of
// changes, which the recipe must hold once, replaced by its own, and more
// appended.  A recipe that no longer holds a text cannot be changed so, and
// the fixture cannot go on.
inline void writeExampleRecipe(const std::string& example, const std::string& tree,
                               const std::vector<std::pair<std::string, std::string>>& changes,
                               const std::string& more = "")
{
	std::string recipe = readFile(example + "/meson.build");
	for (const auto& [from, to] : changes) {
		if (count(recipe, from) != 1)
			throw std::runtime_error("no one " + from + " in the example's meson.build");
		recipe.replace(recipe.find(from), from.size(), to);
	}
	writeFile(tree + "/meson.build", recipe + more);
	run("cp " + quote(example + "/meson_options.txt") + " " + quote(tree));
}

// The stamps that the step of a CMake build tree is given, in order, from
// its settings file (each argument a line of hexadecimal): each stamp's
// words, its working copy and its copy first; the --working-copy that
// opens each after the first is left out.  None where there is no file.
inline std::vector<std::vector<std::string>> stampsGiven(const std::string& build)
{
	const std::string settings = build + "/CMakeFiles/wcstamp/settings";
	std::vector<std::vector<std::string>> stamps;
	if (!exists(settings))
		return stamps;
	std::istringstream lines(readFile(settings));
	for (std::string hex; std::getline(lines, hex);) {
		std::string word;
		for (size_t at = 0; at + 1 < hex.size(); at += 2)
			word += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
		if (stamps.empty() || word == "--working-copy")
			stamps.emplace_back();
		if (word != "--working-copy")
			stamps.back().push_back(word);
	}
	return stamps;
}

// What examples/about's program prints when built from revision (app and cli
// of the tests' consumers are that program).
inline std::string says(const std::string& revision)
{
	return revision.empty() ? "built from an unknown revision\n" : "built from revision " + revision + "\n";
}

// A working copy holding a copy of the example in source, committed as name,
// and a directory for its build outside the working copy, as most builds are.
struct CommittedExample : WorkingCopy {
	CommittedExample(const std::string& source, const std::string& name)
	    : example(wc + "/" + name), build(path("build"))
	{
		if (run("cp -R " + quote(source) + " " + quote(example)).status != 0)
			throw std::runtime_error("cannot copy " + source + " into " + wc);
		commitNew(quote(name), "the example");
	}
	std::string example, build;
};

#endif
