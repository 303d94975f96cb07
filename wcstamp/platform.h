// The few facilities wcstamp needs from the operating system, under the names
// each C run-time gives them.  Nothing else in the tool depends on the platform.
#ifndef WCSTAMP_PLATFORM_H
#define WCSTAMP_PLATFORM_H

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <direct.h>

inline int changeDirectory(const char* path) { return _chdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return _popen(command, mode); }
inline int closeCommand(FILE* stream) { return _pclose(stream); }
inline int setEnvironment(const char* name, const char* value) { return _putenv_s(name, value); }
// An empty value removes the variable from the Windows environment.
inline int unsetEnvironment(const char* name) { return _putenv_s(name, ""); }

#else
#include <unistd.h>

inline int changeDirectory(const char* path) { return chdir(path); }
inline FILE* openCommand(const char* command, const char* mode) { return popen(command, mode); }
inline int closeCommand(FILE* stream) { return pclose(stream); }
inline int setEnvironment(const char* name, const char* value) { return setenv(name, value, 1); }
inline int unsetEnvironment(const char* name) { return unsetenv(name); }

#endif

#endif
