/*
 * Works out from the client's answers what a build's stamp is to hold, and writes it only when
 * that differs from the copy on disk. The step first looks for the working copy's .svn, then turns
 * the output of svn info into an Answer and a Verdict, checks the output of svnversion for CLEAN,
 * and refreshes the copy last. The functions share no state: each gets what it needs as arguments.
 * Those that can refuse a build return the message as text, and empty text means success.
 */
#include "step.h"

#include "revision_probe.h"
#include "stamp_file.h"

WorkingCopyTest findWorkingCopy(const nativeString& directory)
{
	WorkingCopyTest test{false, nativeString(), {nativeString(), ""}, {}};
	for (nativeString at = directory;; at = parentOf(at)) {
		const nativeString administrative = joined(at, NATIVE(".svn"));
		const Entry entry = entryOf(administrative);
		// The client follows a link, and would read what it leads to.
		if (entry.exists && entry.isLink) {
			test.ignored = {administrative, "a link"};
			return test;
		}
		if (entry.exists) {
			const Entry database = entryOf(joined(administrative, NATIVE("wc.db")));
			if (!entry.isDirectory) {
				test.passedOver.push_back({administrative, "no directory"});
			} else if (!database.exists) {
				test.passedOver.push_back({administrative, "without a working copy's database (wc.db)"});
			} else if (!database.isRegular) {
				test.ignored = {administrative, "a directory whose wc.db is no regular file"};
				return test;
			} else if (entry.owner != entryOf(at).owner && !isSystemOwner(entry.owner)) {
				// The owner is compared with that of the directory holding the .svn, not with the
				// user who builds, so building a tree that wholly belongs to someone else still
				// works.
				test.ignored = {administrative, "another user's"};
				return test;
			} else {
				test.found = true;
				test.decided = administrative;
				return test;
			}
		}
		// The root is its own parent. Testing this after the look at .svn means that the root's
		// own .svn is examined too.
		if (parentOf(at) == at)
			return test;
	}
}

// Checks each sequence by its lead byte, its continuation bytes and the code they make. The bytes
// c3 a9 start with code 3, which becomes 3 << 6 | 0x29 = 0xe9, and pass. Empty text passes, and so
// does a NUL byte.
bool isUtf8(const std::string& text)
{
	for (size_t at = 0; at < text.size();) {
		const unsigned char lead = static_cast<unsigned char>(text[at]);
		size_t length;
		unsigned long code;
		if (lead < 0x80) {
			++at;
			continue;
		} else if (lead >= 0xc2 && lead <= 0xdf) {
			length = 2, code = lead & 0x1f;
		} else if (lead >= 0xe0 && lead <= 0xef) {
			length = 3, code = lead & 0x0f;
		} else if (lead >= 0xf0 && lead <= 0xf4) {
			length = 4, code = lead & 0x07;
		} else {
			return false;
		}
		// at is below the size here, so the subtraction cannot wrap, and a sequence cut off by the
		// end of the text is refused before its bytes are read.
		if (text.size() - at < length)
			return false;
		for (size_t i = 1; i < length; ++i) {
			const unsigned char next = static_cast<unsigned char>(text[at + i]);
			if ((next & 0xc0) != 0x80)
				return false;
			code = code << 6 | (next & 0x3f);
		}
		// Indexed by length: the smallest code that needs that many bytes. e0 80 80 gives 0, below
		// 0x800, and is refused as overlong. The upper limit is still needed, since a lead of f4
		// can reach past 0x10ffff.
		const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
		if (code < shortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
			return false;
		at += length;
	}
	return true;
}

// The digits are never converted to a number, so a revision of any length passes without overflow.
bool isRevisionNumber(const std::string& revision)
{
	return !revision.empty() && revision.find_first_not_of("0123456789") == std::string::npos;
}

// Each argument is pairs of lower-case hexadecimal digits ended by a line end, so it can hold any
// byte, even a line end: "6162\n\n" gives "ab" and an empty argument. A last argument without its
// line end is refused as cut short. After a false return, arguments may be partly filled.
bool decodeSettings(const std::string& text, std::vector<std::string>& arguments)
{
	arguments.clear();
	std::string argument;
	for (size_t at = 0; at < text.size(); ++at) {
		if (text[at] == '\n') {
			arguments.push_back(argument);
			argument.clear();
			continue;
		}
		const std::string digits = "0123456789abcdef";
		const size_t high = digits.find(text[at]), low = at + 1 < text.size() ? digits.find(text[at + 1]) : digits.npos;
		if (high == digits.npos || low == digits.npos)
			return false;
		argument += static_cast<char>(high << 4 | low);
		++at;
	}
	return argument.empty();
}

// Takes one argument a line, as plain UTF-8: "a\r\n\nb" gives "a", an empty argument and "b". A
// byte order mark at the start is dropped. NUL is refused separately because isUtf8 accepts it.
bool decodeArgumentLines(const std::string& text, std::vector<std::string>& arguments)
{
	arguments.clear();
	const std::string mark = "\xef\xbb\xbf";
	const size_t start = text.compare(0, mark.size(), mark) == 0 ? mark.size() : 0;
	if (text.find('\0') != text.npos || !isUtf8(text.substr(start)))
		return false;
	for (size_t at = start; at < text.size();) {
		size_t end = text.find('\n', at);
		if (end == text.npos)
			end = text.size();
		std::string line = text.substr(at, end - at);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		arguments.push_back(line);
		// Without a final line end this steps past the size and ends the loop; with one, at equals
		// the size and no extra empty argument is added.
		at = end + 1;
	}
	return true;
}

Answer readAnswer(FILE* query)
{
	char line[lineBufferSize] = {0};
	Answer answer{scanForRevision(query, line), ""};
	if (answer.found)
		answer.revision = extractRevision(line);
	return answer;
}

// Not for Plain, which would read as a FALLBACK: callers test for that mode first.
std::string settingOf(const Settings& settings)
{
	return settings.mode == Settings::Required ? "REQUIRED"
	       : settings.mode == Settings::Clean  ? "CLEAN"
	                                           : "FALLBACK \"" + settings.fallback + "\"";
}

// Plain stamps whatever revision was found, even an empty one. The other modes fail unless it is
// all digits; the FALLBACK text is not used here, since it stands for a tree without a working
// copy.
Verdict verdictOf(const Settings& settings, const std::string& named, const Answer& answer, const std::string& said)
{
	const std::string revision = answer.found ? answer.revision : "";
	if (settings.mode != Settings::Plain && !isRevisionNumber(revision)) {
		// A directory added and not yet committed gives no complaint at all.
		const std::string client = said.empty() ? "the client said nothing" : "the client said: " + said;
		return Verdict{"the svn client gave no revision number for the working copy " + named + " (the stamp holds \"" +
		                   stampLiteral(revision) + "\"), and its stamp is " + settingOf(settings) + "; " + client,
		               ""};
	}
	return Verdict{"", stampText(revision)};
}

namespace {

// text without the blanks and line ends around it.
std::string withoutBlanksAround(const std::string& text)
{
	const std::string blanks = " \t\r\n";
	const size_t start = text.find_first_not_of(blanks);
	return start == text.npos ? "" : text.substr(start, text.find_last_not_of(blanks) + 1 - start);
}

}  // namespace

// Keeps the line end. The limit is tested before each read, so no byte beyond it is taken from the
// stream.
std::string readLine(FILE* stream, size_t limit)
{
	std::string line;
	for (int c; line.size() < limit && (c = fgetc(stream)) != EOF;) {
		line += static_cast<char>(c);
		if (c == '\n')
			break;
	}
	return line;
}

// Splits low, an optional :high, and flags. "4123:4168MS" gives low 4123, high 4168, modified and
// switched. Anything that does not fit this shape comes back with form false and empty fields.
TreeVersion readTreeVersion(const std::string& answer)
{
	const std::string text = withoutBlanksAround(answer);
	TreeVersion version{false, "", "", false, false, false};
	const std::string digits = "0123456789";
	size_t at = text.find_first_not_of(digits);
	version.low = text.substr(0, at);
	if (at != text.npos && text[at] == ':') {
		const size_t end = text.find_first_not_of(digits, at + 1);
		version.high = text.substr(at + 1, end == text.npos ? text.npos : end - at - 1);
		if (version.high.empty())
			return TreeVersion{false, "", "", false, false, false};
		at = end;
	}
	if (version.low.empty())
		return TreeVersion{false, "", "", false, false, false};
	const std::string flags = at == text.npos ? "" : text.substr(at);
	// Each letter at most once, in svnversion's order.
	size_t next = 0;
	for (const char flag : flags) {
		// Searching from next enforces the order: in "SM", S is at place 1, so M is sought from 2
		// on and not found. A repeated letter fails likewise.
		const size_t place = std::string("MSP").find(flag, next);
		if (place == std::string::npos)
			return TreeVersion{false, "", "", false, false, false};
		(place == 0 ? version.modified : place == 1 ? version.switched : version.sparse) = true;
		next = place + 1;
	}
	version.form = true;
	return version;
}

// Returns empty text for a clean tree. A sparse one counts as clean: its flag is parsed but not
// held against it.
std::string uncleanTree(const std::string& named, const std::string& revision, const std::string& answer,
                        const std::string& said)
{
	const std::string client = said.empty() ? "the client said nothing" : "the client said: " + said;
	const std::string says = withoutBlanksAround(answer);
	const TreeVersion version = readTreeVersion(says);
	if (says.empty())
		return "CLEAN needs the client's svnversion, which gave no answer for the working copy " + named + "; " +
		       client;
	// An answer worded otherwise falls through to the form test below, which fails the build as
	// well.
	if (says == "Uncommitted local addition, copy or move")
		return "the working copy " + named + " is a local addition, copy or move, not committed (svnversion says \"" +
		       says + "\"): commit it, or build without CLEAN";
	if (!version.form)
		return "svnversion gave no revision for the working copy " + named + " (it says \"" + says +
		       "\"), and its stamp is CLEAN" + (said.empty() ? "" : "; " + client);
	// Collected so that one build reports every problem: "12:14M" gives both the mixed revisions
	// and the local modifications. The caller's fail() prefixes just the first line, so the join
	// adds the prefix to the others.
	std::vector<std::string> wrong;
	if (!version.high.empty())
		wrong.push_back("the working copy " + named + " is at mixed revisions " + version.low + ":" + version.high +
		                ": run svn update");
	else if (version.low != revision)
		wrong.push_back("the working copy " + named + " moved from revision " + revision + " to " + version.low +
		                " while it was checked (svnversion says " + says + "): build again");
	if (version.modified)
		wrong.push_back("the working copy " + named + " has local modifications (svnversion says " + says +
		                "): commit or revert them, or build without CLEAN");
	if (version.switched)
		wrong.push_back("the working copy " + named + " has switched subtrees (" + says +
		                "): switch them back, or build without CLEAN");
	std::string failure;
	for (const std::string& line : wrong)
		failure += (failure.empty() ? "" : "\nwcstamp: ") + line;
	return failure;
}

nativeString temporaryName(const nativeString& base, unsigned long process, unsigned attempt)
{
	return base + fromUtf8("." + std::to_string(process) + "-" + std::to_string(attempt) + ".new");
}

// make reports a name already in use by leaving taken true, and the next of up to 100 names is
// tried. Any other failure must clear taken, which ends the search at once with its reason in why.
bool makeOwnFile(const nativeString& base,
                 const std::function<bool(const nativeString& name, bool& taken, std::string& why)>& make,
                 nativeString& name, std::string& why)
{
	bool taken = true;
	for (unsigned attempt = 0; taken && attempt < 100; ++attempt) {
		name = temporaryName(base, processId(), attempt);
		if (make(name, taken, why))
			return true;
		if (!taken)
			return false;
	}
	return false;
}

// Asks for one byte more than the size, so that a file that grew or shrank since it was measured
// is a failure, not a partial content.
bool readWhole(const nativeString& path, size_t limit, std::string& content)
{
	File file;
	unsigned long long size;
	std::string why;
	return file.openExisting(path, why) && file.regular(size) && size <= limit &&
	       file.readFromStart(static_cast<size_t>(size) + 1, content) && content.size() == size;
}

// On success the caller owns the file named by fresh and must move it into place or remove it.
std::string writeOwnFile(const nativeString& path, const std::string& content, nativeString& fresh)
{
	File out;
	std::string why;
	const auto create = [&](const nativeString& name, bool& taken, std::string& failure) {
		return out.create(name, taken, failure);
	};
	if (!makeOwnFile(path, create, fresh, why))
		return "cannot write a new " + printable(path) + ": " + why;
	size_t written = 0;
	const bool whole = out.write(content, written, why);
	// close comes first in the test so that it runs even after a failed write, and before the file
	// is removed.
	if (!out.close(why) || !whole) {
		removeFile(fresh);
		return "writing a new " + printable(path) + " failed: it holds " + std::to_string(written) + " of " +
		       std::to_string(content.size()) + " bytes: " + why;
	}
	return "";
}

// A copy that already holds content is not touched, so its modification time stays and the build
// compiles nothing.
std::string refreshCopy(const nativeString& copy, const std::string& content)
{
	// Only a file is replaced (or a link, never followed): a device or a pipe
	// named as the copy (/dev/null, say) is the system's.
	const Entry entry = entryOf(copy);
	if (entry.exists && !entry.isLink && !entry.isRegular)
		return printable(copy) + " is not a file the build can replace; name another copy, or remove it";
	std::string held;
	// A file longer than content cannot be equal to it, so the limit spares reading it.
	if (readWhole(copy, content.size(), held) && held == content)
		return "";

	nativeString fresh;
	const std::string failure = writeOwnFile(copy, content, fresh);
	if (!failure.empty())
		return failure;
	std::string why;
	if (!replaceFile(fresh, copy, why)) {
		removeFile(fresh);
		// Another build of this build tree may hold the copy open while it
		// puts the same bytes there (Windows refuses to replace it then).
		if (readWhole(copy, content.size(), held) && held == content)
			return "";
		return "cannot replace " + printable(copy) + ": " + why;
	}
	return "";
}
