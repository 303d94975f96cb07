// Writes "svninfo.cpp", the source file that carries the revision into a
// wxWidgets program as SvnRevision.
#ifndef WCSTAMP_STAMP_FILE_H
#define WCSTAMP_STAMP_FILE_H

#include <cstdio>
#include <string>

// Creates or empties "svninfo.cpp" in the current directory, for update in
// text mode; NULL, with errno set, on failure.  Except on Windows, whose
// run-time cannot tell, a symbolic link in its place is not followed (ELOOP);
// anything else that is not a regular file is refused with EINVAL.
FILE* createStampFile();

// text as the contents of the C++ string literal that the stamp's second line
// opens, in plain ASCII: '"', '\\' and '?' after a backslash, control
// characters and DEL as three-digit octal escapes; from 0x80 up, a valid
// UTF-8 sequence (shortest form, no surrogate, at most U+10FFFF) as a
// universal character name ("\u00e9", "\U0001f600"), any other byte as a
// three-digit octal escape; every other byte as it is.  The build step
// writes a FALLBACK text with it too.
std::string stampLiteral(const std::string& text);

// Whether text is UTF-8 as a compiler reads a string literal's text: every
// sequence in its shortest form, no surrogate, nothing past U+10FFFF; the
// rule stampLiteral writes universal character names by.
bool isUtf8(const std::string& text);

// The whole stamp for revision, with line feeds for line ends: what the
// three writers below write in turn.
std::string stampText(const std::string& revision);

// Each writer returns false when the stream reports a write error.
bool writeHead(FILE* out);
// Writes stampLiteral(revision).
bool writeRevision(FILE* out, const std::string& revision);
bool writeTail(FILE* out);

#endif
