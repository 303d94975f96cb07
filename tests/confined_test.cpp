// The tests that need a mount namespace or a second user, run where the
// system refuses them: in a chroot of the system's own root (a chroot
// refuses user namespaces), as an ordinary user, and as root without the
// right to change its user or to mount.  They pass, and say what they
// skipped.  Setting that up takes root and a mount namespace; without them
// this test says so, checks nothing and is reported as skipped.
#include <UnitTest++/UnitTest++.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "sandbox.h"

namespace {

// The system's own root bound onto a directory of a scratch one, in a mount
// namespace of the command's own, with a home for whoever runs in it.
struct Confinement : Scratch {
	Confinement() : root(path("root")), home(path("home"))
	{
		run("mkdir " + quote(root) + " " + quote(home) + " && chown 65534:65534 " + quote(home));
	}

	// Runs command chrooted there, as drop (a setpriv that changes who runs it).
	// What it skips is this test's to check, not the suite's to count.
	Outcome confined(const std::string& drop, const std::string& command) const
	{
		return run("unshare --mount sh -c " +
		           quote("mount --rbind / " + quote(root) + " && exec " + quote(CHROOT) + " " + quote(root) + " " + drop +
		                 " env -u WCSTAMP_SKIP_LOG HOME=" + quote(home) + " " + command));
	}

	std::string root, home;
};

}  // namespace

SUITE(Confined)
{
	TEST_FIXTURE(Confinement, NamespaceAndSecondUserTestsSkipWhereRefused)
	{
		if (geteuid() != 0) {
			skipped("the tests where namespaces and a second user are refused", "setting that up needs root");
			return;
		}
		const std::string ordinaryUser = "setpriv --reuid=65534 --regid=65534 --clear-groups";
		const std::string powerlessRoot = "setpriv --bounding-set=-setuid,-setgid,-sys_admin";
		const std::string unprivileged = "a directory without the right to enter it", cannotStart = "a query that cannot start",
		                  unwritable = "an unwritable directory", fullDisk = "a full disk",
		                  bash = "bash as /bin/sh with nothing absolute in PATH";
		const struct {
			std::string who, drop, program;
			bool ordinary;
			std::vector<std::string> skips;
		} cases[] = {
			{"an ordinary user", ordinaryUser, TOOL_TEST, true, {fullDisk}},
			{"an ordinary user", ordinaryUser, SVN_CLIENT_TEST, true, {bash}},
			{"root that may not change its user or mount", powerlessRoot, TOOL_TEST, false,
			 {unprivileged, cannotStart, unwritable, fullDisk}},
			{"root that may not change its user or mount", powerlessRoot, SVN_CLIENT_TEST, false, {bash}},
		};
		// The chroot is made once, for every row, or not at all.
		const Outcome chrooted = confined("", "true");
		if (chrooted.status != 0) {
			skipped("the tests where namespaces and a second user are refused",
			        "cannot chroot: " + chrooted.err.substr(0, chrooted.err.find('\n')));
			return;
		}
		for (const auto& c : cases) {
			const std::string label = c.who + ", " + c.program.substr(c.program.rfind('/') + 1);
			// What the ordinary user runs, and its temporary directory, must be
			// within its reach; the chroot's root is the system's own, so its
			// reach is the same.  These programs need their build tree: no copy
			// of them would do.
			const std::string refused = c.ordinary ? outOfReach({c.program, WCSTAMP_TOOL, dir}) : "";
			if (!refused.empty()) {
				skipped(label, refused);
				continue;
			}
			const Outcome outcome = confined(c.drop, quote(c.program));
			CHECK_EQUAL_FOR(label + ": " + outcome.out + outcome.err, 0, outcome.status);
			for (const std::string& skip : c.skips)
				CHECK_CONTAINS(outcome.out, "skipped: " + skip + ": ");
		}
	}
}
