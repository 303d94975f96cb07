// What the build step needs from the operating system: paths, the entries
// of a directory, files opened without following a link, a lock, and the
// tool run as a program.  One file per platform implements it; nothing else
// in the step calls the platform directly.
#ifndef WCSTAMP_STEP_SYSTEM_H
#define WCSTAMP_STEP_SYSTEM_H

#include <cstddef>
#include <string>

#include "platform.h"

// The directory's absolute path with every link and ".." resolved, which
// names one working copy one way; false, with why set, when it cannot be
// entered.
bool realDirectory(const nativeString& path, nativeString& real, std::string& why);
// The directory that holds path, or path itself at the root.
nativeString parentOf(const nativeString& path);
nativeString joined(const nativeString& directory, const nativeString& name);
// text in UTF-8, for messages and the stamp, and back.
std::string printable(const nativeString& text);
nativeString fromUtf8(const std::string& text);

// What a name in a directory is, itself, not what a link leads to.
struct Entry {
	bool exists, isDirectory, isLink, isRegular;
	// Who owns it: the user's number, or on Windows, where ownership is an
	// access list, the same for every entry.
	unsigned long owner;
};
Entry entryOf(const nativeString& path);

// How a file looks from outside: a change to it changes one of these.
struct FileState {
	bool regular;
	unsigned long long size;
	long long modified, modifiedNano, changed, changedNano;
	bool operator==(const FileState& o) const
	{
		return regular == o.regular && size == o.size && modified == o.modified &&
		       modifiedNano == o.modifiedNano && changed == o.changed && changedNano == o.changedNano;
	}
	bool operator!=(const FileState& o) const { return !(*this == o); }
};

// An open file, closed when this ends.
class File {
public:
	File() : handle(-1) {}
	~File();
	File(const File&) = delete;
	File& operator=(const File&) = delete;
	bool isOpen() const { return handle != -1; }
	void swap(File& other)
	{
		const long long mine = handle;
		handle = other.handle, other.handle = mine;
	}

	// Opens path for reading, creating it when missing, without following a
	// link or waiting on a FIFO; false, with why set, when it cannot.
	bool openOrCreate(const nativeString& path, std::string& why);
	// Opens an existing path for reading, as openOrCreate does.
	bool openExisting(const nativeString& path, std::string& why);
	// Creates path, which must not exist (no link followed), for writing.
	bool create(const nativeString& path, std::string& why);

	bool state(FileState& state) const;
	// Reads up to limit bytes from the start into content; false on a read
	// error.
	bool readFromStart(size_t limit, std::string& content) const;
	// Writes content whole; false, with why set, on a short write.
	bool write(const std::string& content, size_t& written, std::string& why);
	// Closes the file; false, with why set, when the system reports a failed
	// write only then.
	bool close(std::string& why);

	// Whether path names this open file still, not one put in its place.
	bool isAt(const nativeString& path) const;

	// Locks the file against every other build that locks it, for as long
	// as it is open (and, on POSIX, open in the tool and its client, which
	// inherit it); fails at once where another holds it.
	bool tryLock();

private:
	long long handle;
};

bool removeFile(const nativeString& path);
// Moves from over to; a link at to is replaced, never followed.
bool replaceFile(const nativeString& from, const nativeString& to, std::string& why);
// A twentieth of a second.
void pauseBriefly();

// How the tool ended, and all it printed (standard output and error, in
// the order it wrote them), up to a bound.
struct ToolRun {
	bool started;
	std::string why;  // why it could not be started
	bool exited;      // false when a signal ended it
	int status;       // its exit status, or the signal
	std::string said;
};
ToolRun runTool(const nativeString& tool, const nativeString& directory);

#endif
