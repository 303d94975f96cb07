// The few facilities wcstamp needs from the operating system, under the names
// each C run-time gives them.  Nothing else in the tool depends on the platform.
//
// Windows hands programs their command line and environment in UTF-16, and
// the narrow forms lose every character outside the ANSI code page.  So the
// directory argument and the environment are taken in the platform's native
// characters (nativeChar, written NATIVE("...")): wchar_t on Windows, char
// elsewhere.
#ifndef WCSTAMP_PLATFORM_H
#define WCSTAMP_PLATFORM_H

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <direct.h>

typedef wchar_t nativeChar;
#define NATIVE(text) L##text
// The wide entry point; MinGW-w64 links it with -municode.
#define WCSTAMP_MAIN wmain
typedef std::wstring nativeString;

inline int changeDirectory(const nativeChar* path) { return _wchdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return _popen(command, mode); }
inline int closeCommand(FILE* stream) { return _pclose(stream); }
inline const nativeChar* getEnvironment(const nativeChar* name) { return _wgetenv(name); }
inline int setEnvironment(const nativeChar* name, const nativeChar* value) { return _wputenv_s(name, value); }
// An empty value removes the variable from the Windows environment.
inline int unsetEnvironment(const nativeChar* name) { return _wputenv_s(name, L""); }

const nativeChar searchPathSeparator = L';';
// cmd takes a PATH entry in double quotes whole, separators and all.
const nativeChar searchPathQuote = L'"';
// A drive and its root ("C:\", "C:/") or a network share ("\\server\share");
// "C:bin" and "\bin" depend on the current drive's directory.  cmd accepts
// an entry in double quotes.
inline bool isAbsolutePath(const std::wstring& entry)
{
	const std::wstring path = entry.size() > 0 && entry[0] == L'"' ? entry.substr(1) : entry;
	const auto slash = [](wchar_t c) { return c == L'\\' || c == L'/'; };
	const bool drive = path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
	                   path[1] == L':' && slash(path[2]);
	return drive || (path.size() >= 2 && slash(path[0]) && slash(path[1]));
}
// cmd looks for a command in the current directory before PATH unless this
// is set (any value).
inline void keepCommandSearchOutOfCurrentDirectory()
{
	_wputenv_s(L"NoDefaultCurrentDirectoryInExePath", L"1");
}
inline const nativeChar* setLocale(int category, const nativeChar* locale) { return _wsetlocale(category, locale); }
// The client takes its character set from the system, not the environment.
const nativeChar* const utf8Locale = NULL;
// Without PATH, cmd finds only its own commands: nothing to put in its place.
inline nativeString standardSearchPath() { return nativeString(); }
// Subversion checks symbolic links out as plain files here, so a stamp in
// the working copy cannot lead elsewhere.
inline FILE* createForUpdate(const char* name) { return fopen(name, "w+"); }

#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

typedef char nativeChar;
#define NATIVE(text) text
#define WCSTAMP_MAIN main
typedef std::string nativeString;

inline int changeDirectory(const nativeChar* path) { return chdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return popen(command, mode); }
inline int closeCommand(FILE* stream) { return pclose(stream); }
inline const nativeChar* getEnvironment(const nativeChar* name) { return getenv(name); }
inline int setEnvironment(const nativeChar* name, const nativeChar* value) { return setenv(name, value, 1); }
inline int unsetEnvironment(const nativeChar* name) { return unsetenv(name); }

const nativeChar searchPathSeparator = ':';
// POSIX shells take PATH's entries as they stand.
const nativeChar searchPathQuote = '\0';
inline bool isAbsolutePath(const std::string& entry) { return !entry.empty() && entry[0] == '/'; }
// The shell looks in the current directory only through PATH's empty and
// relative entries.
inline void keepCommandSearchOutOfCurrentDirectory() {}
inline const nativeChar* setLocale(int category, const nativeChar* locale) { return setlocale(category, locale); }
// The client takes its character set from LC_CTYPE: this locale gives it UTF-8.
const nativeChar* const utf8Locale = "C.UTF-8";
// The system's standard utility path (/bin:/usr/bin), where every POSIX
// system keeps its installed commands.
inline nativeString standardSearchPath()
{
	char path[1024];
	const size_t size = confstr(_CS_PATH, path, sizeof path);
	return size > 0 && size <= sizeof path ? nativeString(path) : nativeString("/bin:/usr/bin");
}
// fopen(name, "w+") without following a symbolic link in name's place:
// Subversion checks links out as links, so a working copy can carry one that
// leads anywhere the user can write.
inline FILE* createForUpdate(const char* name)
{
	const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
	if (fd < 0)
		return NULL;
	FILE* stream = fdopen(fd, "w+");
	if (stream == NULL) {
		const int error = errno;  // for the caller's message, past close
		close(fd);
		errno = error;
	}
	return stream;
}

#endif

#endif
