#include "system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool realDirectory(const nativeString& path, nativeString& real, std::string& why)
{
	// Given NULL, realpath allocates the result itself, so it is freed as soon as it is copied.
	char* resolved = realpath(path.c_str(), NULL);
	if (resolved == NULL) {
		why = strerror(errno);
		return false;
	}
	real = resolved;
	free(resolved);
	struct stat st;
	// realpath resolves a regular file just as readily, so the type is asked for separately. stat
	// succeeds on such a file and sets no error, which is why ENOTDIR is named outright.
	if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
		why = strerror(ENOTDIR);
		return false;
	}
	return true;
}

nativeString absolutePath(const nativeString& path)
{
	if (!path.empty() && path[0] == '/')
		return path;
	char* here = getcwd(NULL, 0);
	if (here == NULL)
		return nativeString();
	const nativeString absolute = joined(here, path);
	free(here);
	return absolute;
}

nativeString parentOf(const nativeString& path)
{
	// "/a/b" gives "/a". "/a" has its only slash at 0 and gives "/", and "/" gives itself, so a
	// walk upwards can stop when the parent equals the path.
	const size_t slash = path.find_last_of('/');
	if (slash == nativeString::npos || slash == 0)
		return "/";
	return path.substr(0, slash);
}

nativeString joined(const nativeString& directory, const nativeString& name)
{
	// The root already ends in its separator: "/" and "x" give "/x", not "//x".
	return directory == "/" ? "/" + name : directory + "/" + name;
}

std::string printable(const nativeString& text) { return text; }
nativeString fromUtf8(const std::string& text) { return text; }
unsigned long processId() { return static_cast<unsigned long>(getpid()); }

Entry entryOf(const nativeString& path)
{
	struct stat st;
	// Any failure of lstat, not just a missing name, is reported as an entry that does not exist.
	if (lstat(path.c_str(), &st) != 0)
		return Entry{false, false, false, false, ""};
	return Entry{true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), S_ISREG(st.st_mode), std::to_string(st.st_uid)};
}

bool isSystemOwner(const std::string& owner) { return owner == "0"; }

bool isProgram(const nativeString& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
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
	// O_NOFOLLOW refuses a link only as the last part of path; links among the directories before
	// it are still followed. The mode counts only with O_CREAT, and the umask narrows it.
	const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
	if (fd < 0) {
		why = strerror(errno);
		return false;
	}
	handle = fd;
	return true;
}

}  // namespace

bool File::openExisting(const nativeString& path, std::string& why)
{
	return openFlags(handle, path, O_RDONLY, why);
}

bool File::create(const nativeString& path, bool& exists, std::string& why)
{
	// O_EXCL with O_CREAT also fails on a link that leads nowhere, so nothing is ever created
	// through one.
	const bool made = openFlags(handle, path, O_WRONLY | O_CREAT | O_EXCL, why);
	exists = !made && errno == EEXIST;
	return made;
}

bool File::regular(unsigned long long& size) const
{
	struct stat st;
	// Asked of the open descriptor, so the answer is about the file opened, even if its name has
	// since passed to another.
	if (fstat(static_cast<int>(handle), &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	size = static_cast<unsigned long long>(st.st_size);
	return true;
}

namespace {

// Up to limit bytes of fd from its start into content; false on a read
// error.
// The buffer grows as the file gives more, so that a limit far above what
// files hold (a settings file's) costs a small file nothing.
bool readFromStartOf(int fd, size_t limit, std::string& content)
{
	content.clear();
	size_t got = 0;
	while (got < limit) {
		if (got == content.size())
			content.resize(std::min<size_t>(limit, std::max<size_t>(2 * got, 4096)));
		const ssize_t n = pread(fd, &content[got], content.size() - got, static_cast<off_t>(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			content.resize(got);
			return false;
		}
		if (n == 0)
			break;
		got += static_cast<size_t>(n);
	}
	content.resize(got);
	return true;
}

}  // namespace

bool File::readFromStart(size_t limit, std::string& content) const
{
	return readFromStartOf(static_cast<int>(handle), limit, content);
}

bool File::write(const std::string& content, size_t& written, std::string& why)
{
	written = 0;
	while (written < content.size()) {
		// One call may take only part: if 4 of 10 bytes go, the next call starts at byte 4 with 6
		// left. Empty content makes no call and succeeds.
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
	// Cleared before the close, so that the destructor does not close the same number again, even
	// when this close fails.
	handle = -1;
	if (::close(fd) != 0) {
		why = strerror(errno);
		return false;
	}
	return true;
}

FILE* memoryStream(const std::string& text, std::string& why)
{
	// Read only, so the text is never written; it outlives the stream.
	FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
	if (stream == NULL)
		why = strerror(errno);
	return stream;
}

bool removeFile(const nativeString& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool replaceFile(const nativeString& from, const nativeString& to, std::string& why)
{
	// rename swaps the name in one go but fails between file systems, so from has to be on the
	// same one as to.
	if (rename(from.c_str(), to.c_str()) != 0) {
		why = strerror(errno);
		return false;
	}
	return true;
}

ErrorCapture::~ErrorCapture()
{
	if (saved != -1)
		stop();
}

namespace {

// Whether fd has room for its first limit bytes, made now.
bool roomFor(int fd, size_t limit)
{
	return posix_fallocate(fd, 0, static_cast<off_t>(limit)) == 0;
}

}  // namespace

bool ErrorCapture::start(const nativeString& path, size_t keep, bool& exists, std::string& why)
{
	// Read back from the start: nothing the stream still holds.
	fflush(stderr);
	exists = false;
	limit = keep;
	room = false;
	// In the temporary directory (TMPDIR's, or the system's), unnamed at once,
	// where it has room: a build tree that cannot be written still builds when its
	// copy is right.  Else beside the copy, where it has room; else in
	// whichever takes it, and what the client says is not known whole.
	const char* temporary = getenv("TMPDIR");
	std::string unnamed = std::string(temporary != NULL && *temporary == '/' ? temporary : P_tmpdir) +
	                      "/wcstamp-said-XXXXXX";
	const int made = mkstemp(&unnamed[0]);
	if (made >= 0) {
		unlink(unnamed.c_str());
		file = fcntl(made, F_DUPFD_CLOEXEC, 3);
		::close(made);
		room = file >= 0 && roomFor(file, limit);
	}
	if (!room) {
		const int beside = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		const int error = errno;
		if (beside < 0 && (file < 0 || error == EEXIST)) {
			// The next name is tried where a killed step left this one.
			if (file >= 0)
				::close(file);
			file = -1;
			exists = error == EEXIST;
			why = strerror(error);
			return false;
		}
		if (beside >= 0) {
			unlink(path.c_str());
			room = roomFor(beside, limit);
			if (room || file < 0) {
				if (file >= 0)
					::close(file);
				file = beside;
			} else {
				::close(beside);
			}
		}
	}
	saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
	if (saved < 0 || dup2(file, STDERR_FILENO) < 0) {
		why = strerror(errno);
		if (saved >= 0)
			::close(saved);
		::close(file);
		saved = file = -1;
		return false;
	}
	return true;
}

std::string ErrorCapture::stop()
{
	std::string said;
	if (saved == -1)
		return said;
	fflush(stderr);
	dup2(saved, STDERR_FILENO);
	::close(saved);
	saved = -1;
	// The client wrote from the start, through the offset it shares; what
	// lies past it is the room made.  What was read before an error is shown
	// all the same.
	const off_t written = lseek(file, 0, SEEK_CUR);
	readFromStartOf(file, written < 0 ? limit : std::min(limit, static_cast<size_t>(written)), said);
	::close(file);
	file = -1;
	return said;
}
