/*
 * Gives the tests disposable directories and repositories, and drives shell tools in them.
 * Commands are built as strings, their variable parts passed through quote(), and run() turns each
 * into an Outcome by way of two temporary files. The Subversion helpers layer on that: svnIn()
 * reports a failure in its Outcome, while runClient() throws, so fixtures stop at once. The
 * reachability and mount helpers run a probe command and turn its failure into a text, where empty
 * means no obstacle. The check and skip counters are plain process-wide state without locking.
 */
#include "sandbox.h"

#include <UnitTest++/CurrentTest.h>
#include <UnitTest++/TestDetails.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// An unset and an empty TMPDIR both fall back to /tmp.
static std::string temporaryDirectory()
{
	const char* tmp = getenv("TMPDIR");
	return tmp && *tmp ? tmp : "/tmp";
}

Scratch::Scratch()
{
	std::string pattern = temporaryDirectory() + "/wcstamp-test-XXXXXX";
	// mkdtemp replaces the six X's in place, so pattern holds the real name only after the call.
	if (mkdtemp(&pattern[0]) == NULL)
		throw std::runtime_error("mkdtemp: cannot make " + pattern);
	dir = pattern;
	// mkdtemp creates the directory with mode 0700, which would shut out the unprivileged user.
	chmod(dir.c_str(), 0755);
}

Scratch::~Scratch()
{
	// Tests take access away from directories; give it back before removing.
	// A destructor has no one to tell that this failed.
	if (std::system(("chmod -R u+rwX " + quote(dir) + " 2>/dev/null; rm -rf " + quote(dir)).c_str()) != 0)
		return;
}

std::string listing(const std::string& directory)
{
	// The C locale sorts by byte value, so two listings compare equal whatever locale the tests
	// run in.
	return run("cd " + quote(directory) + " && find . | LC_ALL=C sort").out;
}

std::string listingWithTimes(const std::string& directory)
{
	return run("cd " + quote(directory) + " && find . -printf '%p %y %s %T@ %U\\n' | LC_ALL=C sort").out;
}

Outcome svnIn(const std::string& directory, const std::string& arguments)
{
	// The variables are exported rather than set before svn alone, so they also hold for commands
	// chained on inside arguments.
	return run("cd " + quote(directory) + " && export LC_ALL=C.UTF-8 LANGUAGE= && svn " + arguments);
}

// The client's output; a fixture that cannot get it cannot go on.
static std::string runClient(const std::string& directory, const std::string& arguments)
{
	const Outcome outcome = svnIn(directory, arguments);
	if (outcome.status != 0)
		throw std::runtime_error("svn " + arguments + ": " + outcome.err);
	return outcome.out;
}

WorkingCopy::WorkingCopy(const std::string& wcName)
    : repository(path("repo")), wc(path(wcName))
{
	if (run("svnadmin create " + quote(repository)).status != 0)
		throw std::runtime_error("cannot make a repository in " + dir);
	runClient(dir, "checkout -q " + quote("file://" + repository) + " " + quote(wc));
	writeFile(wc + "/README", "first\n");
	// svn mkdir also schedules sub for addition, so the add below names only the file in it.
	runClient(wc, "mkdir -q sub");
	writeFile(wc + "/sub/notes", "first\n");
	runClient(wc, "add -q README sub/notes");
	runClient(wc, "commit -q -m first");
	writeFile(wc + "/README", "second\n");
	runClient(wc, "commit -q -m second");
	// A commit moves only the committed items: after the second one README is at 2 and the rest
	// still at 1. This update brings all to 2, and the next takes sub back to 1.
	runClient(wc, "update -q");
	runClient(wc, "update -q -r 1 sub");
}

void WorkingCopy::svn(const std::string& arguments) const
{
	runClient(wc, arguments);
}

void WorkingCopy::commitNew(const std::string& paths, const std::string& message) const
{
	svn("add -q " + paths);
	svn("commit -q -m " + quote(message));
	// Without the update, only the committed paths would be at the new revision.
	svn("update -q");
}

void WorkingCopy::commitElsewhere() const
{
	// The text names the current revision, so it differs from the previous call's and there is
	// something to commit: at revision 2 it is "changed at 2", next time "changed at 3".
	writeFile(wc + "/README", "changed at " + clientRevision(wc) + "\n");
	svn("commit -q -m 'another change'");
	svn("update -q");
}

std::string clientRevision(const std::string& directory)
{
	const std::string out = runClient(directory, "info --show-item revision");
	// For output of line ends alone the search gives npos, and npos + 1 wraps to 0, so the result
	// is empty.
	return out.substr(0, out.find_last_not_of("\r\n") + 1);
}

std::string stampIn(const std::string& directory)
{
	return readFile(directory + "/svninfo.cpp");
}

// mkstemp creates the file, and it stays after the close, which keeps the name taken. The caller
// has to unlink it.
static std::string temporaryName()
{
	std::string name = temporaryDirectory() + "/wcstamp-output-XXXXXX";
	const int fd = mkstemp(&name[0]);
	if (fd < 0)
		throw std::runtime_error("mkstemp: cannot make " + name);
	close(fd);
	return name;
}

Outcome run(const std::string& command)
{
	const std::string out = temporaryName(), err = temporaryName();
	// The parentheses make the redirections cover the whole of command, not just the last part of
	// a list such as "cd x && svn info".
	const int raw = std::system(("(" + command + ") </dev/null >" + out + " 2>" + err).c_str());
	Outcome outcome;
	// system() gives a wait status, not an exit code: exit 3 comes out as 3, a shell killed by
	// signal 9 as 137, and a failure to start one as -1.
	if (raw == -1)
		outcome.status = -1;
	else if (WIFEXITED(raw))
		outcome.status = WEXITSTATUS(raw);
	else
		outcome.status = 128 + WTERMSIG(raw);
	outcome.out = readFile(out);
	outcome.err = readFile(err);
	unlink(out.c_str());
	unlink(err.c_str());
	return outcome;
}

bool eventually(const std::function<bool()>& done)
{
	// 3000 waits of 100 ms make the five minutes; the call after the loop looks once more after
	// the last wait.
	for (int tenth = 0; tenth < 3000; ++tenth) {
		if (done())
			return true;
		usleep(100000);
	}
	return done();
}

std::string quote(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		// A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
		// quote added and the word reopened: it's becomes 'it'\''s'.
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

std::string unprivileged()
{
	// Root's supplementary groups are dropped too, or they could still open what user and group
	// 65534 may not.
	return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Why a probe failed, in the first line it said, or empty when it did not.
static std::string refusal(const Outcome& probe)
{
	const std::string said = probe.err.substr(0, probe.err.find('\n'));
	return probe.status == 0 ? std::string() : said.empty() ? "status " + std::to_string(probe.status) : said;
}

std::string unprivilegedRefused()
{
	static const std::string why = geteuid() == 0 ? refusal(run(unprivileged() + "true")) : std::string();
	return why;
}

std::string outOfReach(const std::vector<std::string>& paths)
{
	if (geteuid() != 0)
		return std::string();
	if (!unprivilegedRefused().empty())
		return unprivilegedRefused();
	// Each directory on the way to each path is to be entered, then the path
	// itself entered, run or read: the first that the user may not names
	// what is closed to it.
	std::string tests;
	// Runs parallel to paths: verbs[n] is the kind of access tested for paths[n].
	std::vector<std::string> verbs;
	for (const std::string& path : paths) {
		// The search starts at 1 to pass over the root's slash: /a/b/c adds tests of /a and /a/b
		// here, and of itself below.
		for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
			tests += " -x " + quote(path.substr(0, slash));
		struct stat st;
		// This stat runs as root, so it tells what the path is even where user 65534 would be
		// refused.
		const bool found = stat(path.c_str(), &st) == 0;
		verbs.push_back(!found ? "find" : S_ISDIR(st.st_mode) ? "enter" : (st.st_mode & 0111) ? "run" : "read");
		tests += (verbs.back() == "read" ? " -r " : " -x ") + quote(path);
	}
	// The word sh after the script becomes $0, so the operator and path pairs start at $1. The
	// path is printed without a line end, so probe.out can be compared with it directly.
	const Outcome probe = run(unprivileged() + "sh -c 'while [ $# -gt 0 ]; do test \"$1\" \"$2\" || "
	                                           "{ printf %s \"$2\"; exit 1; }; shift 2; done' sh" + tests);
	if (probe.status == 0)
		return std::string();
	for (size_t n = 0; n < paths.size(); ++n)
		if (probe.out == paths[n])
			return "user 65534 may not " + verbs[n] + " " + paths[n];
	// The appended slash keeps /a/b from passing as a directory on the way to /a/bc.
	for (const std::string& path : paths)
		if (path.compare(0, probe.out.size() + 1, probe.out + "/") == 0)
			return "user 65534 may not enter " + probe.out + ", on the way to " + path;
	return "user 65534 cannot look: " + refusal(probe);
}

Reachable withinReach(const std::string& program, const Scratch& scratch)
{
	const std::string refused = outOfReach({scratch.dir});
	// Scratch is asked about first, as a copy placed there would be no use if the user cannot
	// enter it.
	if (!refused.empty() || outOfReach({program}).empty())
		return Reachable{program, refused};
	const std::string copy = scratch.path("within-reach/" + program.substr(program.rfind('/') + 1));
	// A later call with the same scratch and program name reuses the copy.
	if (!exists(copy)) {
		const Outcome made = run("mkdir -p -m 755 " + quote(scratch.path("within-reach")) + " && cp " + quote(program) +
		                         " " + quote(copy) + " && chmod 755 " + quote(copy));
		if (made.status != 0)
			throw std::runtime_error("cannot copy " + program + " into " + scratch.dir + ": " + made.err);
	}
	return Reachable{copy, outOfReach({copy})};
}

std::string bounded()
{
#ifdef WCSTAMP_SANITIZED
	// AddressSanitizer reserves terabytes of address space, which a limit on
	// it refuses: the sanitizer bounds the memory itself.
	return "timeout -k 5 120 env ASAN_OPTIONS=hard_rss_limit_mb=1024 ";
#else
	return "timeout -k 5 120 prlimit --as=1073741824 ";
#endif
}

std::string privateMounts()
{
	return geteuid() == 0 ? "unshare --mount " : "unshare --map-root-user --mount ";
}

std::string privateMountsRefused()
{
	// The mount goes away with the namespace when the command ends, so scratch can be removed as
	// usual.
	static const std::string why = [] {
		Scratch scratch;
		return refusal(run(privateMounts() + "mount -t tmpfs -o size=16k wcstamp-probe " + quote(scratch.dir)));
	}();
	return why;
}

static size_t checks = 0;

void countCheck()
{
	++checks;
}

size_t checksMade()
{
	return checks;
}

static size_t skips = 0;

size_t skipsSaid()
{
	return skips;
}

// A field of a skip's line in the log: no tab or line end of its own, nor
// blanks at its end.
static std::string field(std::string text)
{
	for (char& c : text)
		if (c == '\t' || c == '\n' || c == '\r')
			c = ' ';
	return text.substr(0, text.find_last_not_of(' ') + 1);
}

void skipped(const std::string& what, const std::string& why)
{
	printf("skipped: %s: %s\n", what.c_str(), why.c_str());
	fflush(stdout);
	++skips;
	// Tests run side by side append to the one log: a line is one write.
	const char* log = getenv("WCSTAMP_SKIP_LOG");
	if (log == NULL || *log == '\0')
		return;
	const UnitTest::TestDetails* test = UnitTest::CurrentTest::Details();
	// Outside a test the name part ends in a blank, which field() cuts off.
	const std::string line = field(std::string(program_invocation_short_name) + " " +
	                               (test ? std::string(test->suiteName) + "." + test->testName : std::string())) +
	                         "\t" + field(what) + "\t" + field(why) + "\n";
	const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd == -1)
		throw std::runtime_error(std::string("cannot open ") + log + ": " + strerror(errno));
	const ssize_t written = write(fd, line.data(), line.size());
	// Kept before close(), which may change errno.
	const int error = errno;
	close(fd);
	if (written != static_cast<ssize_t>(line.size()))
		throw std::runtime_error(std::string("cannot write to ") + log + ": " +
		                         (written == -1 ? strerror(error) : "short write"));
}

std::string searchPathWithout(const std::string& program, const Scratch& scratch)
{
	const char* value = getenv("PATH");
	std::istringstream entries(value ? value : "");
	std::string path;
	int shadows = 0;
	for (std::string entry; std::getline(entries, entry, ':');) {
		if (!entry.empty() && access((entry + "/" + program).c_str(), X_OK) == 0) {
			// The counter keeps the names apart when several entries of PATH hold the program.
			const std::string shadow = scratch.path("path-without-" + program + "-" + std::to_string(++shadows));
			const Outcome made = run("mkdir " + quote(shadow) + " && for f in " + quote(entry) + "/*; do [ \"${f##*/}\" = " +
			                         quote(program) + " ] || ln -s \"$f\" " + quote(shadow) + "/; done");
			if (made.status != 0)
				throw std::runtime_error("cannot make " + shadow + ": " + made.err);
			entry = shadow;
		}
		path += (path.empty() ? "" : ":") + entry;
	}
	return path;
}

FileStatus statusOf(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return FileStatus{0, 0, 0};
	return FileStatus{st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream content;
	// A file that is missing or cannot be opened reads as empty, just like an empty one.
	content << in.rdbuf();
	return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

void writeScript(const std::string& path, const std::string& body)
{
	writeFile(path, "#!/bin/sh\n" + body);
	chmod(path.c_str(), 0755);
}

bool exists(const std::string& path)
{
	struct stat st;
	// lstat makes a link whose target is missing count as existing.
	return lstat(path.c_str(), &st) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

std::string flattened(const std::string& text)
{
	std::string flat;
	for (char c : text) {
		const bool blank = c == ' ' || c == '\n';
		// Blanks at the front are dropped, but a run at the end leaves one: "\n a \n b\n" becomes
		// "a b ".
		if (!blank || (!flat.empty() && flat.back() != ' '))
			flat += blank ? ' ' : c;
	}
	return flat;
}

std::string lines(const std::set<std::string>& entries)
{
	std::string text;
	for (const std::string& entry : entries)
		text += entry + "\n";
	return text;
}

size_t count(const std::string& text, const std::string& part)
{
	size_t n = 0;
	// Resuming behind the match keeps matches apart, so "aaaa" holds "aa" twice, not three times.
	// part must not be empty, as at would then stand still.
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++n;
	return n;
}

std::string stampFor(const std::string& revision)
{
	// revision goes into the literal as it is, so a caller passes it already escaped for C++.
	return "#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"" + revision + "\");\n";
}
