// What the record is made of, read from the system: file states, file
// systems, the client on PATH and the environment.  POSIX only: a Windows
// step keeps nothing, and reads none of it.
#ifndef WCSTAMP_STEP_FACTS_H
#define WCSTAMP_STEP_FACTS_H

#include <string>

#include "record.h"

// The state of path itself, a link not followed; false when it cannot be
// told (an absent file can: it is not present).
bool fileStateOf(const nativeString& path, FileState& state);
// The type of the file system that holds path, as the system names it
// (Linux's magic numbers by their file systems' names); empty when it cannot
// be told.
std::string fileSystemOf(const nativeString& path);
// The program that the command interpreter runs for name in this process's
// environment; empty when it finds none.
nativeString programOnPath(const nativeString& name);
// path with every link and ".." resolved; empty when it cannot be.
nativeString realFile(const nativeString& path);
// The user this process runs as, as Entry names owners.
std::string thisUser();
// This process's environment, each variable's name and value.
Variables environmentVariables();

// What of the facts is the client's, the same for every stamp: the svn that
// the command interpreter finds, its real path and state, and the kept
// variables of the environment.  told is false when any of it could not be
// read.
struct ClientFacts {
	bool told;
	nativeString client, clientReal;
	FileState clientState;
	Variables environment;
};
ClientFacts readClientFacts();

// The facts of the working copy test found for directory, with settings
// and the client's facts, as they are now.
StampFacts readFacts(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
                     const ClientFacts& client);

#endif
