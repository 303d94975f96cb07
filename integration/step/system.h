// What the build step needs from the operating system: paths, the entries
// of a directory, files opened without following a link, and the client's
// standard error kept in a file of its own.  One file per platform
// implements it; nothing else in the step calls the platform directly but
// facts_posix.cpp, which reads what a record is made of.
#ifndef WCSTAMP_STEP_SYSTEM_H
#define WCSTAMP_STEP_SYSTEM_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform.h"

// The directory's absolute path with every link and ".." resolved, which
// names one working copy one way; false, with why set, when it cannot be
// entered.
bool realDirectory(const nativeString& path, nativeString& real, std::string& why);
// path made absolute from the current directory, links and ".." left as
// they are; empty when the current directory cannot be told.
nativeString absolutePath(const nativeString& path);
// The directory that holds path, or path itself at the root.
nativeString parentOf(const nativeString& path);
nativeString joined(const nativeString& directory, const nativeString& name);
// text in UTF-8, for messages and the stamp, and back.
std::string printable(const nativeString& text);
nativeString fromUtf8(const std::string& text);
// This process's number, which no other running process has.
unsigned long processId();

// What a name in a directory is, itself, not what a link leads to.
struct Entry {
	bool exists, isDirectory, isLink, isRegular;
	// Who owns it: the user's number; on Windows the owner's security
	// identifier, or empty where the file system reports none.
	std::string owner;
};
Entry entryOf(const nativeString& path);
// Whether path is a file this user may run, a link followed.
bool isProgram(const nativeString& path);
// Whether owner is the system's own (root; on Windows the system or the
// administrators), which may own anything of a user's.
bool isSystemOwner(const std::string& owner);

// An open file, closed when this ends.
class File {
public:
	File() : handle(-1) {}
	~File();
	File(const File&) = delete;
	File& operator=(const File&) = delete;
	bool isOpen() const { return handle != -1; }

	// Opens an existing path for reading, without following a link or
	// waiting on a FIFO; false, with why set, when it cannot.
	bool openExisting(const nativeString& path, std::string& why);
	// Creates path, which must not exist (no link followed), for writing;
	// false, with exists set when something has that name already.
	bool create(const nativeString& path, bool& exists, std::string& why);

	// Whether it is a regular file, and its size.
	bool regular(unsigned long long& size) const;
	// Reads up to limit bytes from the start into content; false on a read
	// error.
	bool readFromStart(size_t limit, std::string& content) const;
	// Writes content whole; false, with why set, on a short write.
	bool write(const std::string& content, size_t& written, std::string& why);
	// Closes the file; false, with why set, when the system reports a failed
	// write only then.
	bool close(std::string& why);

private:
	long long handle;
};

// A stream that reads text, for what reads a client's output from a stream
// (the probe); NULL, with why set, when the system gives none.
FILE* memoryStream(const std::string& text, std::string& why);

bool removeFile(const nativeString& path);
// Moves from over to; a link at to is replaced, never followed.
bool replaceFile(const nativeString& from, const nativeString& to, std::string& why);

// While it is started, this process's standard error, which the client
// started through the command interpreter inherits, is a file of its own,
// named only while it is made, so that what the client says is kept however
// much it says, and nothing the client leaves running can hold the build.
class ErrorCapture {
public:
	ErrorCapture() : saved(-1), file(-1), limit(0), room(true) {}
	~ErrorCapture();
	ErrorCapture(const ErrorCapture&) = delete;
	ErrorCapture& operator=(const ErrorCapture&) = delete;
	// Makes the file, in the temporary directory or else at path, which must
	// not exist (exists is set when it does), and moves standard error
	// there, to keep up to limit bytes; false, with why set, when it cannot.
	bool start(const nativeString& path, size_t limit, bool& exists, std::string& why);
	// Puts standard error back and returns up to limit bytes of what was
	// written to it meanwhile.
	std::string stop();
	// Whether the file had room for limit bytes, so that what was written to
	// it, up to them, is all there: a full disk fails the client's writes,
	// and the client goes on without a word.  (Windows reserves none.)
	bool whole() const { return room; }

private:
	int saved, file;
	size_t limit;
	bool room;
};

#endif
