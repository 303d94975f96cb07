// The stamp kept while the working copy's database is unchanged: after a
// client run that could be trusted, the step records beside the build's copy
// (<copy>.record) what the client's answer depended on, and the next build
// whose every part matches leaves the copy as it is and starts no process.
// The rules are pure functions, so that the tests can call them; KeptStamp
// reads the system and writes the record.
#ifndef WCSTAMP_STEP_RECORD_H
#define WCSTAMP_STEP_RECORD_H

#include <string>
#include <utility>
#include <vector>

#include "step.h"

typedef std::vector<std::pair<nativeString, nativeString>> Variables;

// What a client's answer about a working copy depends on, as read at one
// moment.  told is false when any of it could not be read: no record is
// then made or matched.
struct StampFacts {
	bool told;
	std::string settings;      // the mode, and the FALLBACK text
	nativeString directory;    // the stamped directory's real path
	FileState directoryState;  // only its device and number count
	nativeString decided;      // the .svn that holds the working copy
	FileState database[3];     // wc.db, wc.db-wal, wc.db-journal in it
	nativeString client, clientReal;  // svn as the interpreter finds it, and its real path
	FileState clientState;            // of the real path
	Variables environment;            // keptVariables of the client's
};
// The names of the database's files in the .svn, in StampFacts' order.
extern const nativeChar* const databaseFiles[3];

// The variables of environment that can change what the client prints or
// where it looks, sorted by name: PATH, HOME and the locale's, the
// loader's, and on Windows the interpreter's and the client's own settings.
Variables keptVariables(const Variables& environment);

// The record's whole text for facts and the copy's bytes: what is compared
// byte for byte with the record file, so that a record of another version,
// or of anything else, or cut short, is a miss.
std::string recordText(const StampFacts& facts, const std::string& copy);

// Whether a file system of this type (fileSystemOf's names) keeps change
// times that move on every change of a file: local ones only.
bool isTrustedFileSystem(const std::string& type);

// How old the database's times must be, against the clock, before a record
// of them is trusted: coarse time stamps (one second, two) then cannot hide
// a change made in the same tick.
const long long marginNanoseconds = 2000000000LL;

// Why a record of the facts read before the client ran (before) and after it
// (after) must not be trusted, at now (nanoseconds since 1970), given what
// the client answered and said and the file systems of the database and of
// the client; empty when it may be.
struct ClientRun {
	Answer answer;
	std::string said;
	std::string databaseSystem, clientSystem;
	long long now;
};
std::string untrusted(const StampFacts& before, const StampFacts& after, const ClientRun& run);

// The stamp of one build: whether its record matches, and the record made
// once the client has answered.  Nothing is kept for REQUIRED and CLEAN,
// which always ask, nor with NO-KEEP, nor while a .svn is passed over.  With WCSTAMP_VERBOSE set (not empty)
// it says on standard error, in a line, that it kept the stamp, or why the
// client runs and why it records nothing.
class KeptStamp {
public:
	// Reads the facts now (after giving this process the client's
	// environment) and compares them with the record beside copy; a record
	// that does not match is removed.
	KeptStamp(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
	          const nativeString& copy);
	// Whether the copy holds the stamp the client would give: nothing else
	// is to be done.
	bool kept() const { return matched; }
	// After the client answered, said what it said, and the copy was given
	// content: records it all when it can be trusted.
	void record(const Answer& answer, const std::string& said, const std::string& content) const;

private:
	const Settings& settings;
	const WorkingCopyTest& test;
	const nativeString directory, copy, recordName;
	const bool keeping, verbose;
	bool matched;
	StampFacts before;
};

#endif
