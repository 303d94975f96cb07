// The example program as a user builds it: in a working copy, with
// wcstamp_add_stamp from the installed package or from wcstamp built beside
// it, showing the revision it was built from after each commit.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "adoption.h"
#include "sandbox.h"

namespace {

struct ExampleCheckout : CommittedExample {
	ExampleCheckout() : CommittedExample(EXAMPLE_SOURCE_DIR, "about") {}

	void configure(const std::string& source, const std::string& options)
	{
		const Outcome outcome = run(cmake("-S " + quote(source) + " -B " + quote(build) + " " + options));
		CHECK_EQUAL("", outcome.err);
		REQUIRE CHECK_EQUAL(0, outcome.status);
	}

	// Builds (never configures again) and runs the program.
	std::string buildAndRun(const std::string& program)
	{
		const Outcome built = run(cmake("--build " + quote(build)));
		REQUIRE CHECK_EQUAL(0, built.status);
		const Outcome ran = run(quote(build + "/" + program));
		CHECK_EQUAL(0, ran.status);
		return ran.out;
	}

	std::string expected() { return "built from revision " + clientRevision(example) + "\n"; }
};

// The same two builds, whichever way wcstamp reached the example.
void showsEachNewRevision(ExampleCheckout& checkout, const std::string& program)
{
	const std::string first = checkout.buildAndRun(program);
	CHECK_EQUAL(checkout.expected(), first);
	CHECK_EQUAL("built from revision 3\n", first);

	checkout.commitElsewhere();
	const std::string second = checkout.buildAndRun(program);
	CHECK_EQUAL(checkout.expected(), second);
	CHECK_EQUAL("built from revision 4\n", second);
}

}  // namespace

SUITE(Example)
{
	TEST_FIXTURE(ExampleCheckout, BuiltAgainstTheInstalledPackage)
	{
		const Outcome configured = configureConsumer(*this, example, build);
		CHECK_EQUAL("", configured.err);
		REQUIRE CHECK_EQUAL(0, configured.status);
		// The package's tool, not one found on PATH.
		CHECK_CONTAINS(readFile(build + "/CMakeCache.txt"), "wcstamp_DIR:PATH=" + stagedInstall(*this));
		showsEachNewRevision(*this, "about");
	}

	// The example's Makefile, as a user of GNU make takes it, with the
	// fragment installed beside the wcstamp on PATH: relinked only when the
	// revision moves, and no svninfo.cpp made in the working copy.
	TEST_FIXTURE(ExampleCheckout, BuiltWithItsMakefile)
	{
		const std::string home = path("home");
		run("mkdir " + quote(home));
		const std::string make = "cd " + quote(example) + " && HOME=" + quote(home) + " PATH=" +
		                         quote(stagedInstall(*this) + "/bin") + ":\"$PATH\" make";
		const std::string link = " -o about about.o wcstamp-svninfo.o ";
		const Outcome first = run(make);
		REQUIRE CHECK_EQUAL(0, first.status);
		CHECK_CONTAINS(first.out, link);
		CHECK_EQUAL("built from revision 3\n", run(quote(example + "/about")).out);

		const Outcome noop = run(make);
		CHECK_EQUAL(0, noop.status);
		CHECK_EQUAL("", noop.out + noop.err);
		CHECK_EQUAL(false, exists(example + "/svninfo.cpp"));

		commitElsewhere();
		const Outcome rebuilt = run(make);
		CHECK_EQUAL(0, rebuilt.status);
		CHECK_CONTAINS(rebuilt.out, "-c -o wcstamp-svninfo.o wcstamp-svninfo.cpp");
		CHECK_CONTAINS(rebuilt.out, link);
		CHECK_EQUAL("built from revision 4\n", run(quote(example + "/about")).out);

		// The build made nothing that clean leaves.
		CHECK_EQUAL(0, run(make + " clean").status);
		CHECK_EQUAL("", svnIn(example, "status").out);
	}

	// Without wcstamp-refresh on PATH the Makefile cannot find the fragment,
	// and says what it needs rather than which file is missing.
	TEST_FIXTURE(ExampleCheckout, ItsMakefileSaysTheStepMustBeOnPath)
	{
		const std::string without = searchPathWithout("wcstamp-refresh", *this);
		REQUIRE CHECK_EQUAL("", run("PATH=" + quote(without) + " sh -c 'command -v wcstamp-refresh'").out);
		const Outcome refused = run("cd " + quote(example) + " && HOME=" + quote(path("home")) + " PATH=" +
		                            quote(without) + " make");
		CHECK_EQUAL(2, refused.status);
		CHECK_CONTAINS(refused.err, "*** wcstamp: wcstamp-refresh must be on PATH, where this Makefile finds the make "
		                            "fragment installed beside it.  Stop.\n");
		CHECK_LACKS(refused.err, "No such file");
		CHECK_EQUAL("", svnIn(example, "status").out);
	}

	TEST_FIXTURE(ExampleCheckout, BuiltBesideWcstampWithoutInstalling)
	{
		const std::string top = path("app");
		run("mkdir -p " + quote(top));
		writeFile(top + "/CMakeLists.txt",
		          "cmake_minimum_required(VERSION 3.21)\n"
		          "project(app LANGUAGES CXX)\n"
		          "add_subdirectory(" + std::string(WCSTAMP_SOURCE_DIR) + " wcstamp)\n"
		          "add_subdirectory(" + example + " about)\n");
		configure(top, "");
		// wcstamp comes in as a part, without its tests or install rules.
		CHECK(!exists(build + "/wcstamp/tests"));
		CHECK(!exists(build + "/CPackConfig.cmake"));
		showsEachNewRevision(*this, "about/about");
	}
}
