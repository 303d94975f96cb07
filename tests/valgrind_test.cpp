// A whole run on a real working copy under valgrind's memory checker: no
// invalid access, no uninitialised value used, nothing lost.  (The C++
// run-time's emergency exception pool stays reachable to the end, by design.)
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "sandbox.h"

namespace {

Outcome stampUnderMemcheck(const std::string& directory)
{
	return run(quote(VALGRIND) + " -q --error-exitcode=1 --leak-check=full " + quote(WCSTAMP_TOOL) + " " +
	           quote(directory));
}

}  // namespace

SUITE(Valgrind)
{
	TEST_FIXTURE(WorkingCopy, RunIsClean)
	{
		const Outcome outcome = stampUnderMemcheck(wc);
		CHECK_EQUAL("", outcome.err);
		CHECK_EQUAL(0, outcome.status);
		CHECK_EQUAL(stampFor("2"), stampIn(wc));
	}

	// The client complains on the same stderr; valgrind's own lines start "==".
	TEST_FIXTURE(Scratch, RunWithoutWorkingCopyIsClean)
	{
		const Outcome outcome = stampUnderMemcheck(dir);
		CHECK_EQUAL(0, outcome.status);
		CHECK_LACKS(outcome.err, "==");
		CHECK_CONTAINS(outcome.err, "E155007");
		CHECK_EQUAL(stampFor(""), stampIn(dir));
	}
}
