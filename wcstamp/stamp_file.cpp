#include "stamp_file.h"

#include <cerrno>

#include "platform.h"

// fopen("svninfo.cpp", "w+") of a regular file only.  Subversion checks
// symbolic links out as links, so a working copy can carry one in the
// stamp's place that leads anywhere the user can write: it is not followed.
// A FIFO opens for update at once, and would take the stamp and keep
// nothing: anything but a regular file is refused with EINVAL.
FILE* createStampFile()
{
	const int fd = openFile("svninfo.cpp", O_RDWR | O_CREAT | O_TRUNC | noLinkFollowed);
	if (fd < 0)
		return NULL;
	fileStatus status;
	FILE* stream = NULL;
	if (statusOf(fd, &status) == 0) {
		if (isRegular(status))
			stream = streamOf(fd, "w+");
		else
			errno = EINVAL;
	}
	if (stream == NULL) {
		const int error = errno;  // for the caller's message, past the close
		closeFile(fd);
		errno = error;
	}
	return stream;
}

namespace {
const char headLine[] = "#include <wx/string.h>\n";
const char revisionOpening[] = "const wxChar* SvnRevision = wxT(\"";
const char tail[] = "\");\n";
}  // namespace

bool writeHead(FILE* out)
{
	return fputs(headLine, out) != EOF && fputs(revisionOpening, out) != EOF;
}

std::string stampLiteral(const std::string& text)
{
	// The revision comes from text that a repository controls (a checkout's
	// path can hold the marker), so it must never end the literal or begin a
	// trigraph.  Control characters are written in octal: a hex escape would
	// take the digits after it as well.  A revision of digits is written as
	// it stands.
	std::string literal;
	for (const char c : text) {
		const unsigned char byte = static_cast<unsigned char>(c);
		if (c == '"' || c == '\\' || c == '?') {
			literal += '\\';
			literal += c;
		} else if (byte < 0x20 || byte == 0x7f) {
			char escape[5];
			snprintf(escape, sizeof escape, "\\%03o", byte);
			literal += escape;
		} else {
			literal += c;
		}
	}
	return literal;
}

std::string stampText(const std::string& revision)
{
	return headLine + std::string(revisionOpening) + stampLiteral(revision) + tail;
}

bool writeRevision(FILE* out, const std::string& revision)
{
	return fputs(stampLiteral(revision).c_str(), out) != EOF;
}

bool writeTail(FILE* out)
{
	return fputs(tail, out) != EOF;
}
