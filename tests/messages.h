// The tool's messages, as the tests check them; the man page must list these
// and no others.  The ones on standard error are followed by ": " and the
// system's error text.
#ifndef WCSTAMP_TESTS_MESSAGES_H
#define WCSTAMP_TESTS_MESSAGES_H

const char* const usageMessage = "usage: wcstamp <directory>";
const char* const enterFailure = "failed to enter directory";
const char* const executeFailure = "failed to execute svn";
const char* const createFailure = "failed to create output file";
const char* const writeFailure = "failed to write output file";

const char* const allMessages[] = {usageMessage, enterFailure, executeFailure, createFailure, writeFailure};

#endif
