// What the record is read from: a file's state, the client the shell would
// run and its real file, and file systems by the names the allow-list
// takes, each against what coreutils says of the same file.
#include <UnitTest++/UnitTest++.h>

#include <cstdlib>
#include <string>

#include "facts.h"
#include "sandbox.h"

namespace {

// PATH set to path while it lives, then put back.
struct SearchPath {
	explicit SearchPath(const std::string& path) : saved(getenv("PATH") ? getenv("PATH") : "")
	{
		setenv("PATH", path.c_str(), 1);
	}
	~SearchPath() { setenv("PATH", saved.c_str(), 1); }
	std::string saved;
};

}  // namespace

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

SUITE(FileStates)
{
	// The state of a name itself, a link's own and not its target's: its
	// device, number, size and times, as stat tells them.
	TEST_FIXTURE(Scratch, AFilesStateIsItsOwn)
	{
		writeFile(path("file"), "twelve bytes");
		run("ln -s file " + quote(path("link")));
		for (const char* name : {"file", "link"}) {
			FileState state;
			REQUIRE CHECK_EQUAL_FOR(name, true, fileStateOf(path(name), state));
			const std::string shown = std::to_string(state.device) + " " + std::to_string(state.inode) + " " +
			                          std::to_string(state.size) + " " + std::to_string(state.modified / 1000000000) +
			                          " " + std::to_string(state.changed / 1000000000) + "\n";
			CHECK_EQUAL_FOR(name, run("stat -c '%d %i %s %Y %Z' " + quote(path(name))).out, shown);
			CHECK_EQUAL_FOR(name, true, state.present);
		}
		FileState none;
		CHECK_EQUAL(true, fileStateOf(path("none"), none));
		CHECK_EQUAL(false, none.present);
	}

	// The client as the shell finds it: the first entry that holds a
	// program of that name this user may run, a link to one included; a
	// file it may not run, or a directory, is passed over.  Its real file is
	// the link's target.
	TEST_FIXTURE(Scratch, TheClientIsTheOneTheShellRuns)
	{
		run("mkdir " + quote(path("plain")) + " " + quote(path("linked")) + " " + quote(path("real")) + " " +
		    quote(path("dir")) + " " + quote(path("dir/svn")));
		writeFile(path("plain/svn"), "not a program\n");
		writeScript(path("real/svn"), "exit 0\n");
		run("ln -s ../real/svn " + quote(path("linked/svn")));
		const struct {
			std::string path, found, real;
		} cases[] = {
			{path("plain") + ":" + path("linked") + ":" + path("real"), path("linked/svn"), path("real/svn")},
			{path("dir") + ":" + path("real"), path("real/svn"), path("real/svn")},
			{path("plain") + ":" + path("dir"), "", ""},
		};
		for (const auto& c : cases) {
			const Outcome shell = run("env PATH=" + quote(c.path) + " /bin/sh -c 'command -v svn'");
			const SearchPath searched(c.path);
			const std::string found = programOnPath("svn");
			CHECK_EQUAL_FOR(c.path, c.found, found);
			CHECK_EQUAL_FOR(c.path, shell.out, c.found.empty() ? "" : found + "\n");
			if (!c.found.empty())
				CHECK_EQUAL_FOR(c.path, c.real, realFile(found));
		}
	}
}
