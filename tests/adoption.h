// What the tests that take wcstamp as its users do have in common: CMake,
// and wcstamp's build tree installed into a prefix of their own, which
// consumers are configured against.  The build defines CMAKE_COMMAND and
// WCSTAMP_BUILD_DIR for them.
#ifndef WCSTAMP_TESTS_ADOPTION_H
#define WCSTAMP_TESTS_ADOPTION_H

#include <stdexcept>
#include <string>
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

// What examples/about's program prints when built from revision (app and cli
// of the tests' consumers are that program).
inline std::string says(const std::string& revision)
{
	return revision.empty() ? "built from an unknown revision\n" : "built from revision " + revision + "\n";
}

// What a checkout can leave in svninfo.cpp's place that a build step must
// not take for a stamp: what it is, and a shell command that makes it at
// "$S".  One of them links to a stamp in scratch.
struct NotAStamp {
	std::string what, make;
};
inline std::vector<NotAStamp> notStamps(const Scratch& scratch)
{
	writeFile(scratch.path("elsewhere.cpp"), stampFor("1"));
	return {
		{"a link to a stamp", "ln -s " + quote(scratch.path("elsewhere.cpp")) + " \"$S\""},
		{"a directory", "mkdir \"$S\""},
		{"empty", ": >\"$S\""},
		{"larger than a stamp", "head -c 70000 /dev/zero | tr '\\0' x >\"$S\""},
		{"a pipe", "mkfifo \"$S\""},
		{"a link to a device", "ln -s /dev/zero \"$S\""},
	};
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
