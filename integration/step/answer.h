// What the client answers about a working copy ("svn info", and svnversion
// for CLEAN), and what the build's copy gets for it under the settings.
#ifndef WCSTAMP_STEP_ANSWER_H
#define WCSTAMP_STEP_ANSWER_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "settings.h"

// Whether a revision text is a revision number: digits only.
bool isRevisionNumber(const std::string& revision);

// What the client answered: whether its output held a revision line, and
// the revision text cut out of it.
struct Answer {
	bool found;
	std::string revision;
};
Answer readAnswer(FILE* query);

// The most of "svn info"'s output that the step reads: far more than the
// client prints for one directory.
const size_t infoLimit = 65536;

// A client's whole standard output, up to limit bytes; whole is false when
// it gave more (the rest is read and dropped, so that the client is not left
// waiting to write it).
struct Output {
	std::string text;
	bool whole;
};
Output readOutput(FILE* stream, size_t limit);

// What "svn info" answered, every field that the build reads, from its one
// output: the revision as the probe takes it (readAnswer over the same
// bytes, so that the stamp and a template never disagree), then the first
// line of each other field, its text after the field's name trimmed; an
// empty text for a field the output lacks.  lastChangedDate is in UTC, ISO
// 8601 (utcDate); empty when the client's date cannot be read as one.
struct Info {
	Answer answer;
	std::string lastChangedRevision, lastChangedDate, url, relativeUrl;
};
// False, with why set, when the output cannot be read back (a system
// without memory for it).
bool readInfo(const std::string& output, Info& info, std::string& why);

// The client's local time with its offset ("2027-01-03 22:55:27 +0100 (Sun,
// 03 Jan 2027)") as UTC in ISO 8601 ("2027-01-03T21:55:27Z"); empty for any
// other text.
std::string utcDate(const std::string& local);

// The copy's content that settings give for what the client answered about
// the working copy named, and said on its standard error; or why the build
// fails, and the copy is left as it is.
struct Verdict {
	std::string failure, content;
};
Verdict verdictOf(const Settings& settings, const std::string& named, const Answer& answer, const std::string& said);

// The first line that stream gives, its line end kept, or its first limit
// bytes when the line is longer; the rest stays unread.
std::string readLine(FILE* stream, size_t limit);

// What svnversion answered about a tree, as it prints it: a revision, or
// the lowest and highest of a tree at mixed revisions ("13:14"), then M for
// local modifications, S for switched subtrees, P for a sparse checkout, in
// that order.  form is false for any other answer ("Unversioned directory",
// "Uncommitted local addition, copy or move", nothing at all).  Blanks and
// line ends around the answer are not its.
struct TreeVersion {
	bool form;
	std::string low, high;  // high is empty at one revision
	bool modified, switched, sparse;
};
TreeVersion readTreeVersion(const std::string& answer);

// Why a CLEAN build of the working copy named fails, "svn info" having given
// it revision and svnversion having answered answer (and said on its
// standard error said): one line for each thing wrong, mixed revisions
// first, then local modifications, then switched subtrees, joined so that
// each reads as one of the step's messages.  Empty when the tree is at
// revision alone, unmodified and unswitched; a sparse checkout is that too.
std::string uncleanTree(const std::string& named, const std::string& revision, const std::string& answer,
                        const std::string& said);

#endif
