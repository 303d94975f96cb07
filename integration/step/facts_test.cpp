// What the record is read from: file systems by the names the allow-list
// takes, as coreutils' stat names them too.
#include <UnitTest++/UnitTest++.h>

#include <string>

#include "facts.h"
#include "sandbox.h"

SUITE(FileSystems)
{
	// Each path's file system by its kernel number, against stat's name for
	// the same number; where the two name one differently, the row says so.
	TEST_FIXTURE(Scratch, EachFileSystemByItsName)
	{
		const struct {
			std::string stat, ours;
		} named[] = {
			{"ext2/ext3", "ext2/ext3/ext4"}, {"overlayfs", "overlay"}, {"msdos", "msdos"}, {"fuseblk", "fuse"},
		};
		for (const std::string& at : {std::string("/proc"), std::string("/sys"), std::string("/dev/shm"),
		                              std::string("/"), dir, std::string("/dev")}) {
			const Outcome told = run("stat -f -c %T " + quote(at));
			if (told.status != 0)
				continue;
			std::string expected = told.out.substr(0, told.out.find('\n'));
			for (const auto& n : named)
				if (expected == n.stat)
					expected = n.ours;
			CHECK_EQUAL_FOR(at, expected, fileSystemOf(at));
		}
		CHECK_EQUAL("proc", fileSystemOf("/proc"));
		CHECK_EQUAL("", fileSystemOf(path("none")));
	}
}
