// Writes "svninfo.cpp", the source file that carries the revision into a
// wxWidgets program as SvnRevision.
#ifndef WCSTAMP_STAMP_FILE_H
#define WCSTAMP_STAMP_FILE_H

#include <cstdio>
#include <string>

// Creates or empties "svninfo.cpp" in the current directory, never through a
// symbolic link in its place; NULL on failure.
FILE* createStampFile();

// Each writer returns false when the stream reports a write error.
bool writeHead(FILE* out);
bool writeRevision(FILE* out, const std::string& revision);
bool writeTail(FILE* out);

#endif
