#include "system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

bool realDirectory(const nativeString& path, nativeString& real, std::string& why)
{
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL) {
		why = strerror(errno);
		return false;
	}
	real = resolved;
	free(resolved);
	struct stat st;
	if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
		why = strerror(ENOTDIR);
		return false;
	}
	return true;
}

nativeString parentOf(const nativeString& path)
{
	const size_t slash = path.find_last_of('/');
	if (slash == nativeString::npos || slash == 0)
		return "/";
	return path.substr(0, slash);
}

nativeString joined(const nativeString& directory, const nativeString& name)
{
	return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string printable(const nativeString& text) { return text; }
nativeString fromUtf8(const std::string& text) { return text; }

Entry entryOf(const nativeString& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return Entry{false, false, false, false, 0};
	return Entry{true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), S_ISREG(st.st_mode),
	             static_cast<unsigned long>(st.st_uid)};
}

File::~File()
{
	if (isOpen())
		::close(static_cast<int>(handle));
}

namespace {

// O_NONBLOCK: a FIFO opens at once instead of waiting for a writer.
bool openFlags(long long& handle, const nativeString& path, int flags, std::string& why)
{
	const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
	if (fd < 0) {
		why = strerror(errno);
		return false;
	}
	handle = fd;
	return true;
}

}  // namespace

bool File::openOrCreate(const nativeString& path, std::string& why)
{
	return openFlags(handle, path, O_RDONLY | O_CREAT, why);
}

bool File::openExisting(const nativeString& path, std::string& why)
{
	return openFlags(handle, path, O_RDONLY, why);
}

bool File::create(const nativeString& path, std::string& why)
{
	return openFlags(handle, path, O_WRONLY | O_CREAT | O_EXCL, why);
}

bool File::state(FileState& state) const
{
	struct stat st;
	if (fstat(static_cast<int>(handle), &st) != 0)
		return false;
	state.regular = S_ISREG(st.st_mode);
	state.size = static_cast<unsigned long long>(st.st_size);
#ifdef __APPLE__
	state.modified = st.st_mtimespec.tv_sec, state.modifiedNano = st.st_mtimespec.tv_nsec;
	state.changed = st.st_ctimespec.tv_sec, state.changedNano = st.st_ctimespec.tv_nsec;
#else
	state.modified = st.st_mtim.tv_sec, state.modifiedNano = st.st_mtim.tv_nsec;
	state.changed = st.st_ctim.tv_sec, state.changedNano = st.st_ctim.tv_nsec;
#endif
	return true;
}

bool File::readFromStart(size_t limit, std::string& content) const
{
	content.assign(limit, '\0');
	size_t got = 0;
	while (got < limit) {
		const ssize_t n = pread(static_cast<int>(handle), &content[got], limit - got, static_cast<off_t>(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			break;
		got += static_cast<size_t>(n);
	}
	content.resize(got);
	return true;
}

bool File::write(const std::string& content, size_t& written, std::string& why)
{
	written = 0;
	while (written < content.size()) {
		const ssize_t n = ::write(static_cast<int>(handle), content.data() + written, content.size() - written);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			why = n < 0 ? strerror(errno) : "nothing written";
			return false;
		}
		written += static_cast<size_t>(n);
	}
	return true;
}

bool File::close(std::string& why)
{
	const int fd = static_cast<int>(handle);
	handle = -1;
	if (::close(fd) != 0) {
		why = strerror(errno);
		return false;
	}
	return true;
}

bool File::isAt(const nativeString& path) const
{
	struct stat open, named;
	return fstat(static_cast<int>(handle), &open) == 0 && lstat(path.c_str(), &named) == 0 &&
	       open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// flock, not fcntl: an fcntl lock would go with the first close of any
// descriptor of the file in this process.  Once locked the descriptor is
// inherited by the tool, so that the lock outlives this step should it be
// killed while the tool still writes.
bool File::tryLock()
{
	const int fd = static_cast<int>(handle);
	if (flock(fd, LOCK_EX | LOCK_NB) != 0)
		return false;
	const int flags = fcntl(fd, F_GETFD);
	if (flags >= 0)
		fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
	return true;
}

bool removeFile(const nativeString& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool replaceFile(const nativeString& from, const nativeString& to, std::string& why)
{
	if (rename(from.c_str(), to.c_str()) != 0) {
		why = strerror(errno);
		return false;
	}
	return true;
}

void pauseBriefly()
{
	const struct timespec pause = {0, 50 * 1000 * 1000};
	nanosleep(&pause, NULL);
}

ToolRun runTool(const nativeString& tool, const nativeString& directory)
{
	ToolRun ran = {false, "", false, 0, ""};
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0) {
		ran.why = strerror(errno);
		return ran;
	}
	fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
	posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
	char* const argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(directory.c_str()), NULL};
	pid_t pid;
	// A name without a slash is looked for on PATH, as a shell would.
	const int spawned = posix_spawnp(&pid, tool.c_str(), &actions, NULL, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	close(pipeEnds[1]);
	if (spawned != 0) {
		close(pipeEnds[0]);
		ran.why = strerror(spawned);
		return ran;
	}
	ran.started = true;
	// All of it is read, so that the tool never blocks on a full pipe; a
	// stamp's worth of text is kept.
	const size_t kept = 65536;
	char buffer[4096];
	for (;;) {
		const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		if (ran.said.size() < kept)
			ran.said.append(buffer, std::min(static_cast<size_t>(n), kept - ran.said.size()));
	}
	close(pipeEnds[0]);
	int status;
	while (waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR) {
			ran.exited = false;
			ran.status = 0;
			return ran;
		}
	}
	ran.exited = WIFEXITED(status);
	ran.status = ran.exited ? WEXITSTATUS(status) : WTERMSIG(status);
	return ran;
}
