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

// The length of the UTF-8 sequence that starts text at at, and its code
// point in character; 0 unless it is valid: in its shortest form, no
// surrogate, at most U+10FFFF.
static size_t utf8Sequence(const std::string& text, size_t at, unsigned long* character)
{
	const unsigned char lead = static_cast<unsigned char>(text[at]);
	size_t length;
	unsigned long least;
	if (lead >= 0xc2 && lead <= 0xdf) {
		length = 2;
		least = 0x80;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		length = 3;
		least = 0x800;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		length = 4;
		least = 0x10000;
	} else {
		return 0;
	}
	if (text.size() - at < length)
		return 0;
	unsigned long code = lead & (0x7f >> length);
	for (size_t i = 1; i < length; ++i) {
		const unsigned char next = static_cast<unsigned char>(text[at + i]);
		if ((next & 0xc0) != 0x80)
			return 0;
		code = code << 6 | (next & 0x3f);
	}
	if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
		return 0;
	*character = code;
	return length;
}

std::string stampLiteral(const std::string& text)
{
	// The revision comes from text that a repository controls (a checkout's
	// path can hold the marker), so it must never end the literal or begin a
	// trigraph.  Control characters are written in octal: a hex escape would
	// take the digits after it as well.  Bytes from 0x80 up are escaped too:
	// a source character set other than UTF-8 reads them its own way, a
	// double-byte one taking a lead byte and the backslash after it as one
	// character.  A revision of digits is written as it stands.
	std::string literal;
	for (size_t at = 0; at < text.size();) {
		const char c = text[at];
		const unsigned char byte = static_cast<unsigned char>(c);
		unsigned long character = 0;
		const size_t sequence = byte >= 0x80 ? utf8Sequence(text, at, &character) : 0;
		char escape[11];
		if (c == '"' || c == '\\' || c == '?') {
			literal += '\\';
			literal += c;
		} else if (sequence != 0) {
			snprintf(escape, sizeof escape, character > 0xffff ? "\\U%08lx" : "\\u%04lx", character);
			literal += escape;
		} else if (byte < 0x20 || byte >= 0x7f) {
			snprintf(escape, sizeof escape, "\\%03o", byte);
			literal += escape;
		} else {
			literal += c;
		}
		at += sequence != 0 ? sequence : 1;
	}
	return literal;
}

bool isUtf8(const std::string& text)
{
	for (size_t at = 0; at < text.size();) {
		unsigned long character = 0;
		const size_t sequence = static_cast<unsigned char>(text[at]) >= 0x80 ? utf8Sequence(text, at, &character) : 1;
		if (sequence == 0)
			return false;
		at += sequence;
	}
	return true;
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
