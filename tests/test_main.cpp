#include <UnitTest++/UnitTest++.h>
#include <UnitTest++/TestReporterStdout.h>

#include <cstdio>
#include <set>
#include <string>

// Runs every suite, or only the suites named as arguments, so that CTest can
// run the slow suites of one program side by side.
int main(int argc, char* argv[])
{
	if (argc < 2)
		return UnitTest::RunAllTests();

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

	UnitTest::TestReporterStdout reporter;
	UnitTest::TestRunner runner(reporter);
	return runner.RunTestsIf(UnitTest::Test::GetTestList(), NULL,
	                         [&](const UnitTest::Test* test) { return suites.count(test->m_details.suiteName) > 0; },
	                         0);
}
