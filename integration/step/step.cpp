#include "step.h"

#include <algorithm>

WorkingCopyTest findWorkingCopy(const nativeString& directory)
{
	const unsigned long owner = entryOf(directory).owner;
	for (nativeString at = directory;; at = parentOf(at)) {
		const nativeString administrative = joined(at, NATIVE(".svn"));
		const Entry entry = entryOf(administrative);
		if (entry.exists) {
			if (entry.isLink)
				return WorkingCopyTest{false, administrative, "a link"};
			if (!entry.isDirectory)
				return WorkingCopyTest{false, administrative, "no directory"};
			if (entry.owner != owner)
				return WorkingCopyTest{false, administrative, "another user's"};
			return WorkingCopyTest{true, nativeString(), ""};
		}
		if (parentOf(at) == at)
			return WorkingCopyTest{false, nativeString(), ""};
	}
}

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
		if (text.size() - at < length)
			return false;
		for (size_t i = 1; i < length; ++i) {
			const unsigned char next = static_cast<unsigned char>(text[at + i]);
			if ((next & 0xc0) != 0x80)
				return false;
			code = code << 6 | (next & 0x3f);
		}
		const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
		if (code < shortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
			return false;
		at += length;
	}
	return true;
}

bool isRevisionNumber(const std::string& literal)
{
	return !literal.empty() && literal.find_first_not_of("0123456789") == std::string::npos;
}

namespace {

// Takes line, then a line end, from the start of text at at.
bool takeLine(const std::string& text, size_t& at, const std::string& line)
{
	if (text.compare(at, line.size(), line) != 0)
		return false;
	at += line.size();
	if (text.compare(at, 2, "\r\n") == 0)
		at += 2;
	else if (text.compare(at, 1, "\n") == 0)
		at += 1;
	else
		return false;
	return true;
}

}  // namespace

bool stampRevision(const std::string& content, std::string& literal)
{
	const std::string opening = "const wxChar* SvnRevision = wxT(\"", closing = "\");";
	size_t at = 0;
	if (!takeLine(content, at, "#include <wx/string.h>") || content.compare(at, opening.size(), opening) != 0)
		return false;
	at += opening.size();
	// The literal ends where the last line does: an escaped quote inside it
	// can be followed by what looks like the end.
	size_t end = content.size();
	if (content.compare(end - std::min<size_t>(end, 2), 2, "\r\n") == 0)
		end -= 2;
	else if (end > 0 && content[end - 1] == '\n')
		end -= 1;
	else
		return false;
	if (end < at + closing.size() || content.compare(end - closing.size(), closing.size(), closing) != 0)
		return false;
	end -= closing.size();
	if (content.find('\n', at) < end)
		return false;
	literal = content.substr(at, end - at);
	return true;
}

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

StampRead readStamp(const File& stamp, std::string& content)
{
	FileState before, after;
	if (!stamp.state(before) || !before.regular)
		return StampRead::NotAStamp;
	// What a writer between its truncation and its write leaves, or a stamp
	// torn between two reads, shows as a change soon after.
	const auto settled = [&](const FileState& seen) {
		FileState later;
		pauseBriefly();
		return stamp.state(later) && later == seen;
	};
	if (before.size == 0 || before.size > stampLimit)
		return settled(before) ? StampRead::NotAStamp : StampRead::Changed;
	if (!stamp.readFromStart(stampLimit + 1, content) || !stamp.state(after) || after != before ||
	    content.size() != before.size)
		return StampRead::Changed;
	std::string literal;
	if (!stampRevision(content, literal) && !settled(after))
		return StampRead::Changed;
	return StampRead::Read;
}

std::string refreshCopy(const nativeString& copy, const std::string& content)
{
	const nativeString fresh = copy + NATIVE(".new");
	// Only a file is replaced (or a link, never followed): a device or a pipe
	// named as the copy (/dev/null, say) is the system's.
	const Entry entry = entryOf(copy);
	if (entry.exists && !entry.isLink && !entry.isRegular)
		return printable(copy) + " is not a file the build can replace; name another copy, or remove it";
	// One a killed step left behind.
	removeFile(fresh);
	{
		File current;
		FileState state;
		std::string why, held;
		if (current.openExisting(copy, why) && current.state(state) && state.regular && state.size == content.size() &&
		    current.readFromStart(content.size() + 1, held) && held == content)
			return "";
	}

	File out;
	std::string why;
	if (!out.create(fresh, why))
		return "cannot write " + printable(fresh) + ": " + why;
	size_t written = 0;
	const bool whole = out.write(content, written, why);
	if (!out.close(why) || !whole) {
		removeFile(fresh);
		return "writing " + printable(fresh) + " failed: it holds " + std::to_string(written) + " of " +
		       std::to_string(content.size()) + " bytes (no space left on the device?)";
	}
	if (!replaceFile(fresh, copy, why)) {
		removeFile(fresh);
		return "cannot replace " + printable(copy) + ": " + why;
	}
	return "";
}
