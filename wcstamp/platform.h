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
// Subversion checks symbolic links out as plain files here, so a stamp in
// the working copy cannot lead elsewhere.
inline FILE* createForUpdate(const char* name) { return fopen(name, "w+"); }

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
// fopen(name, "w+") of a regular file only: a symbolic link in name's place
// is not followed (Subversion checks links out as links, so a working copy
// can carry one that leads anywhere the user can write), and a FIFO, which
// opens for update at once, would take the stamp and keep nothing.
inline FILE* createForUpdate(const char* name)
{
	const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
	if (fd < 0)
		return NULL;
	struct stat st;
	FILE* stream = NULL;
	if (fstat(fd, &st) == 0) {
		if (S_ISREG(st.st_mode))
			stream = fdopen(fd, "w+");
		else
			errno = EINVAL;
	}
	if (stream == NULL) {
		const int error = errno;  // for the caller's message, past close
		close(fd);
		errno = error;
	}
	return stream;
}

#endif

#endif
