// The few facilities wcstamp needs from the operating system, as thin
// wrappers over what each C run-time calls them.  Nothing else in the tool
// calls the platform directly.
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
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

typedef wchar_t nativeChar;
typedef std::wstring nativeString;
#define NATIVE(text) L##text
// The wide entry point; MinGW-w64 links it with -municode.
#define WCSTAMP_MAIN wmain

inline int changeDirectory(const nativeChar* path) { return _wchdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return _popen(command, mode); }
inline int closeCommand(FILE* stream) { return _pclose(stream); }
inline const nativeChar* getEnvironment(const nativeChar* name) { return _wgetenv(name); }
inline int setEnvironment(const nativeChar* name, const nativeChar* value) { return _wputenv_s(name, value); }
// An empty value removes the variable from the Windows environment.
inline int unsetEnvironment(const nativeChar* name) { return _wputenv_s(name, L""); }
inline const nativeChar* setLocale(int category, const nativeChar* locale) { return _wsetlocale(category, locale); }
// Files by descriptor, opened in text mode as fopen opens them, so that a
// line feed is written as CR LF.  The run-time has no flag against following
// a link.
const int noLinkFollowed = 0;
typedef struct _stat fileStatus;
inline int openFile(const char* name, int flags) { return _open(name, flags | _O_TEXT, _S_IREAD | _S_IWRITE); }
inline int statusOf(int fd, fileStatus* status) { return _fstat(fd, status); }
inline bool isRegular(const fileStatus& status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
inline FILE* streamOf(int fd, const char* mode) { return _fdopen(fd, mode); }
inline int closeFile(int fd) { return _close(fd); }

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

typedef char nativeChar;
typedef std::string nativeString;
#define NATIVE(text) text
#define WCSTAMP_MAIN main

inline int changeDirectory(const nativeChar* path) { return chdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return popen(command, mode); }
inline int closeCommand(FILE* stream) { return pclose(stream); }
inline const nativeChar* getEnvironment(const nativeChar* name) { return getenv(name); }
inline int setEnvironment(const nativeChar* name, const nativeChar* value) { return setenv(name, value, 1); }
inline int unsetEnvironment(const nativeChar* name) { return unsetenv(name); }
inline const nativeChar* setLocale(int category, const nativeChar* locale) { return setlocale(category, locale); }
// The standard utility path that the system is configured with; empty when
// it says none.
inline nativeString configuredSearchPath()
{
	char path[1024];
	const size_t size = confstr(_CS_PATH, path, sizeof path);
	return size > 0 && size <= sizeof path ? nativeString(path) : nativeString();
}
// Files by descriptor.
const int noLinkFollowed = O_NOFOLLOW;
typedef struct stat fileStatus;
inline int openFile(const char* name, int flags) { return open(name, flags, 0666); }
inline int statusOf(int fd, fileStatus* status) { return fstat(fd, status); }
inline bool isRegular(const fileStatus& status) { return S_ISREG(status.st_mode); }
inline FILE* streamOf(int fd, const char* mode) { return fdopen(fd, mode); }
inline int closeFile(int fd) { return close(fd); }

#endif

#endif
