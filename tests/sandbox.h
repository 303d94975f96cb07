// What the tests need to run wcstamp and the Subversion client as a user
// would: a scratch directory, shell commands with their output, and files.
#ifndef WCSTAMP_TESTS_SANDBOX_H
#define WCSTAMP_TESTS_SANDBOX_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check_for.h"

// A fresh directory, world-readable so an unprivileged user can enter it,
// removed with all it holds at the end of the test.
struct Scratch {
	Scratch();
	~Scratch();
	std::string path(const std::string& name) const { return dir + "/" + name; }
	std::string dir;
};

// A repository made with svnadmin and a working copy of it, named wcName, in
// a scratch directory, after two commits and an update: the working copy is
// at revision 2, its subdirectory "sub" at revision 1.
struct WorkingCopy : Scratch {
	explicit WorkingCopy(const std::string& wcName = "wc");
	// Runs the client with arguments (already quoted) in the working copy;
	// throws when it fails.
	void svn(const std::string& arguments) const;
	// Adds paths (already quoted), commits them with message and updates, so
	// that the whole working copy is at the new revision.
	void commitNew(const std::string& paths, const std::string& message) const;
	// Commits a change to README and updates: a new revision for the whole
	// working copy, and no other file changed.
	void commitElsewhere() const;
	std::string repository, wc;
};

struct Outcome {
	int status;  // exit status, or 128 + signal number
	std::string out;
	std::string err;
};

// Runs command through /bin/sh with its standard output and error captured;
// standard input is empty.
Outcome run(const std::string& command);

// Polls for done every tenth of a second, for five minutes at most: a build
// that has to wait, or has to finish, gets minutes.  Whether it came.
bool eventually(const std::function<bool()>& done);

// Quotes text as one shell word.
std::string quote(const std::string& text);

// Prefix for a command that must not run with root's privileges; empty when
// the tests already run as an ordinary user.
std::string unprivileged();
// Why this system refuses what unprivileged() does, running a command as
// user 65534 (a container may map root alone, or take root's right to change
// its user away), or empty where it allows it or the tests run as an
// ordinary user already.  Asked once.
std::string unprivilegedRefused();

// Why the user of unprivileged() cannot reach each of paths, to enter a
// directory, run a program or read a file: this system refuses that user
// (unprivilegedRefused()), or a directory on the way is closed to it (a
// build tree or a temporary directory in a home of mode 700, say), or the
// path itself is; empty where it can reach them all, and where the tests
// run as an ordinary user already.  Each test that runs something as that
// user asks first, of what it runs and of what it makes for it to work on.
std::string outOfReach(const std::vector<std::string>& paths);

// A program that a test runs as the user of unprivileged() (the build
// tree's step, say), where that user can run it, and why it cannot work in
// scratch at all (outOfReach(), empty where it can).  The program is the
// build tree's own where that user can reach it, else a copy in a directory
// of scratch's own, mode 755: for a program that needs nothing of its build
// tree but itself.
struct Reachable {
	std::string program, refused;
};
Reachable withinReach(const std::string& program, const Scratch& scratch);

// Prefix for a command that meets what never ends (a link to a device, a
// FIFO) where a guard keeps it from reading it: should the guard fail, the
// command is stopped after two minutes, and none of its processes can take
// more than 1 GiB, rather than block or fill the machine's memory.
std::string bounded();

// Prefix for a command that mounts what it needs where only it sees it: a
// mount namespace of its own (as an ordinary user, in a user namespace).
std::string privateMounts();
// Why this system refuses what privateMounts() makes, a tmpfs mounted where
// only the command sees it (chroots, many containers and hardened CI runners
// refuse namespaces), or empty where it allows it.  Asked once.
std::string privateMountsRefused();
// Says on standard output that what needs something this system refuses is
// skipped, and why; the test goes on with what it can check.  Where CTest
// runs the program, the skip is also a line of the build tree's
// tests/skipped.txt (the test, what, why; tab-separated), which
// scripts/test sums up.  A program that skipped something and made no check
// at all (checksMade(), check_for.h) ends with skippedStatus, which CTest
// reports as skipped; one that checked anything passes or fails on what it
// checked, its skips in the log.
void skipped(const std::string& what, const std::string& why);
// How many skips this program has said so far.
size_t skipsSaid();
const int skippedStatus = 77;

// This process's PATH with program taken out: each entry that holds it is
// replaced by a directory in scratch of links to all its other files.  For
// tests that need a machine without wcstamp on the one that has it.
std::string searchPathWithout(const std::string& program, const Scratch& scratch);

// A file's number and modification time, itself, a link not followed: what
// moves when it is replaced or written (all zero when there is none).
struct FileStatus {
	unsigned long long inode;
	long long seconds, nanoseconds;
	bool operator==(const FileStatus& o) const
	{
		return inode == o.inode && seconds == o.seconds && nanoseconds == o.nanoseconds;
	}
};
FileStatus statusOf(const std::string& path);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// A shell script, executable by everyone.
void writeScript(const std::string& path, const std::string& body);
bool exists(const std::string& path);
bool contains(const std::string& text, const std::string& part);
// text with each run of blanks and line ends made one blank, as CMake's
// messages are read once it has wrapped them.
std::string flattened(const std::string& text);
// The entries one to a line, in order, for a readable failure.
std::string lines(const std::set<std::string>& entries);
// Every path under directory, sorted: what a build wrote into it shows.
std::string listing(const std::string& directory);
// The same with each entry's type, size, modification time and owner: what
// a build wrote or touched in it shows.
std::string listingWithTimes(const std::string& directory);
// How many times part occurs in text, without overlaps.
size_t count(const std::string& text, const std::string& part);

// Runs the client with arguments (already quoted) in directory.  The path may
// hold non-ASCII letters, whatever locale the tests were started with, so the
// client gets a UTF-8 one, with untranslated messages: every client that
// arguments chain on ("add -q f && svn commit ...") too.
Outcome svnIn(const std::string& directory, const std::string& arguments);

// What the client itself says is the revision of directory.
std::string clientRevision(const std::string& directory);

// The generated file for a given revision text.
std::string stampFor(const std::string& revision);
// What the tool wrote into directory.
std::string stampIn(const std::string& directory);

// What a checkout can hold in svninfo.cpp's place that a build must leave
// alone: what it is, and a shell command that makes it at "$S".  One of them
// links to a stamp in scratch.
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

#endif
