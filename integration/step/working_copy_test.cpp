// Which .svn is a directory's working copy, as the client finds one, and
// which it passes over.
#include <UnitTest++/UnitTest++.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox.h"
#include "working_copy.h"

SUITE(WorkingCopyTest)
{
	// The nearest .svn that holds a database decides, as it does for the
	// client; one without is passed over, as the client passes it.  Each row
	// makes its layout under "$T" and asks about "$T/a/b".
	TEST_FIXTURE(Scratch, TheNearestSvnWithADatabaseDecides)
	{
		const std::string database = " && : >\"$D/wc.db\"";
		const struct {
			std::string label, make;
			bool found;
			std::string ignored, why;          // relative to the row's directory
			std::vector<std::string> passed;   // likewise
		} cases[] = {
			{"none", "", false, "", "", {}},
			{"in the directory", "D=\"$T/a/b/.svn\" && mkdir \"$D\"" + database, true, "", "", {}},
			{"in a parent", "D=\"$T/.svn\" && mkdir \"$D\"" + database, true, "", "", {}},
			{"a link to a directory", "mkdir -p \"$T/real\" && : >\"$T/real/wc.db\" && ln -s \"$T/real\" \"$T/a/.svn\"",
			 false, "a/.svn", "a link", {}},
			{"a link nearer than a working copy", "D=\"$T/.svn\" && mkdir \"$D\"" + database + " && ln -s /tmp \"$T/a/.svn\"",
			 false, "a/.svn", "a link", {}},
			{"a database that is a directory", "mkdir -p \"$T/a/.svn/wc.db\"", false, "a/.svn",
			 "a directory whose wc.db is no regular file", {}},
			{"a file", ": >\"$T/a/b/.svn\"", false, "", "", {"a/b/.svn"}},
			{"empty", "mkdir \"$T/a/b/.svn\"", false, "", "", {"a/b/.svn"}},
			{"empty, a working copy above", "mkdir \"$T/a/b/.svn\" \"$T/a/.svn\" && D=\"$T/.svn\" && mkdir \"$D\"" + database,
			 true, "", "", {"a/b/.svn", "a/.svn"}},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string top = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			if (!c.make.empty())
				REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("T=" + quote(top) + "; " + c.make).status);
			const WorkingCopyTest test = findWorkingCopy(top + "/a/b");
			CHECK_EQUAL_FOR(c.label, c.found, test.found);
			CHECK_EQUAL_FOR(c.label, c.ignored.empty() ? "" : top + "/" + c.ignored, test.ignored.path);
			CHECK_EQUAL_FOR(c.label, c.why, test.ignored.why);
			std::string passed, expected;
			for (const auto& met : test.passedOver)
				passed += met.path + "\n";
			for (const auto& name : c.passed)
				expected += top + "/" + name + "\n";
			CHECK_EQUAL_FOR(c.label, expected, passed);
		}
	}

	// Ownership as a working copy has it: the .svn is its directory's
	// owner's, or root's (a checkout made with sudo); a directory that root
	// added to a user's working copy (sudo svn update) is still in it; a .svn
	// of another user's in a directory it does not own decides nothing, even
	// past an empty one of the tree's owner.  Only root can give a directory
	// to another user.
	TEST_FIXTURE(Scratch, ASvnCountsWhenItsDirectorysOwnerOrRootOwnsIt)
	{
		if (geteuid() != 0) {
			skipped("a .svn of another user's", "only root can give a directory to another user");
			return;
		}
		const struct {
			std::string label, make;
			bool found;
			std::string ignored;
		} cases[] = {
			{"another user's above", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T/.svn\"", false,
			 ".svn"},
			{"another user's above an empty one of the owner's",
			 "mkdir \"$T/.svn\" \"$T/a/b/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T/.svn\" \"$T/a\"", false,
			 ".svn"},
			{"a user's, root's directory below", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T\" && "
			                                     "chown 0 \"$T/a\" \"$T/a/b\"", true, ""},
			{"root's in a user's directory", "mkdir \"$T/.svn\" && : >\"$T/.svn/wc.db\" && chown -R 65534 \"$T\" && "
			                                 "chown -R 0 \"$T/.svn\"", true, ""},
			{"a user's in a directory of another", "mkdir \"$T/a/.svn\" && : >\"$T/a/.svn/wc.db\" && chown -R 65534 "
			                                       "\"$T/a/.svn\"", false, "a/.svn"},
		};
		int n = 0;
		for (const auto& c : cases) {
			const std::string top = path(std::to_string(++n));
			REQUIRE CHECK_EQUAL(0, run("mkdir -p " + quote(top + "/a/b")).status);
			REQUIRE CHECK_EQUAL_FOR(c.label, 0, run("T=" + quote(top) + "; " + c.make).status);
			const WorkingCopyTest test = findWorkingCopy(top + "/a/b");
			CHECK_EQUAL_FOR(c.label, c.found, test.found);
			CHECK_EQUAL_FOR(c.label, c.ignored.empty() ? "" : top + "/" + c.ignored, test.ignored.path);
		}
	}
}
