// The record that keeps the stamp while the working copy's database is
// unchanged: after a client run that could be trusted, the step records
// beside the build's copy (<copy>.record) what the client's answer depended
// on, and the next build whose every part matches leaves the copy as it is
// and starts no process.  These are its rules, pure functions the tests
// call; keep.h reads the system and writes the record.
#ifndef WCSTAMP_STEP_RECORD_H
#define WCSTAMP_STEP_RECORD_H

#include <string>
#include <utility>
#include <vector>

#include "answer.h"
#include "settings.h"
#include "working_copy.h"

// What a record's text means.  A change to what a record holds, or to what
// a record that matches lets the step skip, moves it on, so that every
// older record misses, within one release of the program too.
const unsigned recordVersion = 4;

// What the step records of a file: its device and number, its size, and its
// modification and change times in nanoseconds since 1970.  present is
// false for a name that nothing has.
struct FileState {
	bool present;
	unsigned long long device, inode, size;
	long long modified, changed;
};

typedef std::vector<std::pair<nativeString, nativeString>> Variables;

// What a client's answer about a working copy depends on, as read at one
// moment.  told is false when any of it could not be read: no record is
// then made or matched.
struct StampFacts {
	bool told;
	std::string settings;      // recordSetting's
	nativeString directory;    // the stamped directory's real path
	FileState directoryState;  // only its device and number count
	nativeString decided;      // the .svn that holds the working copy
	FileState database[3];     // wc.db, wc.db-wal, wc.db-journal in it
	nativeString client, clientReal;  // svn as the interpreter finds it, and its real path (recorded)
	FileState clientState;            // of the real path
	Variables environment;            // keptVariables of the client's
};
// The names of the database's files in the .svn, in StampFacts' order.
extern const nativeChar* const databaseFiles[3];

// The settings as the record holds them: the mode, and the FALLBACK text.
std::string recordSetting(const Settings& settings);

// The variables of environment that are the client's (isClientVariable):
// those that can change what the client prints, where it looks, or what the
// command interpreter runs, but PATH, whose client the record holds itself;
// sorted by name.
Variables keptVariables(const Variables& environment);

// What the record holds of a template the build fills: its path and bytes,
// so that an edited template is filled again, and its output's path and
// bytes, so that an output changed or removed is filled again.
struct TemplateRecord {
	nativeString source;
	std::string bytes;
	nativeString output;
	std::string filled;
};

// The record's whole text for facts, the copy's bytes and the templates':
// what is compared byte for byte with the record file, so that a record of
// another version, or of anything else, or cut short, is a miss.
std::string recordText(const StampFacts& facts, const std::string& copy,
                       const std::vector<TemplateRecord>& templates);

// Whether a file system of this type (fileSystemOf's names) keeps change
// times that move on every change of a file: local ones only.
bool isTrustedFileSystem(const std::string& type);

// How old the database's times must be, against the clock, before a record
// of them is trusted: coarse time stamps (one second, two) then cannot hide
// a change made in the same tick.
const long long marginNanoseconds = 2000000000LL;

// Why a record of the facts read before the client ran (before) and after it
// (after) must not be trusted, at now (nanoseconds since 1970), given what
// the client answered and said (saidWhole: whether all it said was kept)
// and the file systems of the database and of the client; empty when it
// may be.  A database whose times carry no fraction of a second is on a
// file system of coarse times (ext4 with small inodes, FAT), where an update
// within the recorded second, or after the clock was set back, can leave
// them as recorded: it is never trusted.
struct ClientRun {
	Answer answer;
	std::string said;
	bool saidWhole;
	std::string databaseSystem, clientSystem;
	long long now;
};
std::string untrusted(const StampFacts& before, const StampFacts& after, const ClientRun& run);

// Why a build with these settings, of the working copy test found, asks the
// client whatever a record holds; empty when a record may keep its stamp.
// REQUIRED and CLEAN always ask, NO-KEEP does, so does a build while a .svn
// is passed over on the way to the working copy, and one with a template
// that uses svnversion's keywords (usesTree): local changes, which they
// tell, do not touch the working copy's database.
std::string unkeptBecause(const Settings& settings, const WorkingCopyTest& test, bool usesTree);

// Where the record of copy is.
nativeString recordNameOf(const nativeString& copy);

#endif
