#include <UnitTest++/UnitTest++.h>
#include <UnitTest++/TestReporterStdout.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox.h"

namespace {

// Reports as TestReporterStdout does, and counts the tests that ran and
// those of them that could check nothing here: each skipped something and
// made no check.  One that skipped some rows and checked others ran.
class SkipCounter : public UnitTest::TestReporter {
public:
	int ran = 0, skipped = 0;

private:
	void ReportTestStart(const UnitTest::TestDetails& test) override
	{
		skipsBefore = skipsSaid();
		checksBefore = checksMade();
		out().ReportTestStart(test);
	}
	void ReportFailure(const UnitTest::TestDetails& test, const char* failure) override
	{
		out().ReportFailure(test, failure);
	}
	void ReportTestFinish(const UnitTest::TestDetails& test, float seconds) override
	{
		++ran;
		if (skipsSaid() > skipsBefore && checksMade() == checksBefore)
			++skipped;
		out().ReportTestFinish(test, seconds);
	}
	void ReportSummary(int total, int failedTests, int failures, float seconds) override
	{
		out().ReportSummary(total, failedTests, failures, seconds);
	}
	UnitTest::TestReporter& out() { return stdoutReporter; }

	UnitTest::TestReporterStdout stdoutReporter;
	size_t skipsBefore = 0, checksBefore = 0;
};

}  // namespace

// Runs every suite, or only the suites named as arguments, so that CTest can
// run the slow suites of one program side by side.  The status is 1 when a
// test failed, skippedStatus when no test could check anything here, else
// 0, whatever some of them skipped.
int main(int argc, char* argv[])
{
	const std::set<std::string> suites(argv + 1, argv + argc);
	std::set<std::string> found;
	for (const UnitTest::Test* test = UnitTest::Test::GetTestList().GetHead(); test; test = test->m_nextTest)
		if (suites.count(test->m_details.suiteName))
			found.insert(test->m_details.suiteName);
	for (const std::string& suite : suites) {
		if (!found.count(suite)) {
			std::fprintf(stderr, "%s: no suite named %s\n", argv[0], suite.c_str());
			return 2;
		}
	}

	// What the programs a test runs leave in the temporary directory
	// (lintian's databases, a build's files) goes with this program: it gets
	// one of its own, open to all as the system's is, since tests run
	// commands as another user, and removed at its end with all it holds.
	const Scratch temporary;
	if (chmod(temporary.dir.c_str(), 01777) != 0 || setenv("TMPDIR", temporary.dir.c_str(), 1) != 0) {
		std::perror(temporary.dir.c_str());
		return 2;
	}

	// Whatever a test leaves out, nothing it runs (the client's settings,
	// a build's caches) writes into the home of the user running the suite.
	const Scratch home;
	setenv("HOME", home.dir.c_str(), 1);
	for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
		unsetenv(name);

	// What a user exports for wcstamp's own builds (WCSTAMP_VERBOSE, say) is
	// not a test's: each sets those it checks.  The skip log is CTest's.
	std::vector<std::string> settings;
	for (char** variable = environ; *variable; ++variable) {
		const std::string name(*variable, std::strcspn(*variable, "="));
		if (name.compare(0, 8, "WCSTAMP_") == 0 && name != "WCSTAMP_SKIP_LOG")
			settings.push_back(name);
	}
	for (const std::string& name : settings)
		unsetenv(name.c_str());

	// A PATH entry that is not absolute (".", "bin", an empty one) names
	// another directory wherever a test runs a command, a working copy's
	// own: the tests search only the absolute ones, and a test that checks
	// the others puts them in its own PATH.
	if (const char* value = getenv("PATH")) {
		std::string path, entry;
		for (std::istringstream entries(value); std::getline(entries, entry, ':');)
			if (!entry.empty() && entry[0] == '/')
				path += (path.empty() ? "" : ":") + entry;
		setenv("PATH", path.c_str(), 1);
	}

	SkipCounter reporter;
	UnitTest::TestRunner runner(reporter);
	const int failures = runner.RunTestsIf(
		UnitTest::Test::GetTestList(), NULL,
		[&](const UnitTest::Test* test) { return suites.empty() || suites.count(test->m_details.suiteName) > 0; }, 0);
	if (failures > 0)
		return 1;
	if (reporter.ran > 0 && reporter.skipped == reporter.ran) {
		std::printf("Skipped: none of the %d tests could check anything here.\n", reporter.ran);
		return skippedStatus;
	}
	return 0;
}
