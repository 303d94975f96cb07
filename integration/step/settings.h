// What a build asks of the step, and the command lines that say it: the
// step's own, the settings files that build tools write, and the forms of
// 0.3.0's builds.
#ifndef WCSTAMP_STEP_SETTINGS_H
#define WCSTAMP_STEP_SETTINGS_H

#include <string>
#include <vector>

#include "system.h"

// A template the step fills with what the client answered (templates.h),
// and the file it fills in the build tree.
struct Template {
	nativeString source, output;
};

// The working copy, the build's copy of its stamp, what a tree that gives no
// revision number gets (CLEAN is REQUIRED, and the tree must be at that one
// revision with no local change), whether the stamp may be kept while the
// working copy's database is unchanged, and the templates to fill.
struct Settings {
	nativeString directory, copy;
	enum Mode { Plain, Fallback, Required, Clean } mode;
	std::string fallback;  // UTF-8
	bool keep;
	std::vector<Template> templates;
};

// How messages name the mode: REQUIRED, CLEAN or FALLBACK and its text.
std::string settingOf(const Settings& settings);

// The arguments that a settings file holds, one to a line in hexadecimal, so
// that any byte reaches the step whatever the build tool's command lines
// can carry.  False when text is not such a file.
bool decodeSettings(const std::string& text, std::vector<std::string>& arguments);
// The arguments that a file of text lines holds, one to a line, as MSBuild's
// WriteLinesToFile writes them (UTF-8, with or without a byte order mark,
// LF or CR LF line ends): MSBuild has no way to write hexadecimal.  False
// when text is not UTF-8 or holds a NUL.
bool decodeArgumentLines(const std::string& text, std::vector<std::string>& arguments);

// The most a settings file holds: two hexadecimal digits a byte, for texts
// far longer than any path or FALLBACK, and for every stamp of a build of
// many thousands.
const size_t settingsLimit = 16777216;

// The stamps that the words after the program's name give, each with its
// settings, in order: the first after the step's option (or 0.3.0's
// wcstamp), each further one after a --working-copy of its own, in a
// settings file as on the command line; or why not:
// status 2 with the refused word named in message (the usage follows it),
// or 1 with message when a settings file cannot be read.  0.3.0's forms,
// which name a wcstamp before the working copy, are taken only where that
// word names a wcstamp program that exists; the wcstamp is not run.
struct CommandLine {
	int status;
	std::string message;
	std::vector<Settings> stamps;
};
CommandLine readCommandLine(const std::vector<nativeString>& words);

extern const char usage[];

#endif
