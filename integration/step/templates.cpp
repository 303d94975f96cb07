/*
 * Checks templates and fills in their keywords. readTemplate refuses what is no regular file of a
 * fit size and passes the bytes to checkTemplate; fillTemplate scans those bytes again with the
 * same placesOf, so both passes share one grammar and no positions are kept between them. For each
 * place, keywordOf splits the name from its escape, valueOf picks the text out of Values, and the
 * escape decides how it is written.
 */
#include "templates.h"

#include "answer.h"
#include "stamp_file.h"
#include "system.h"

namespace {

// How a keyword's value may be written: a text that the repository or the
// build controls, bare only in the safe set or escaped (_C, _RC); or a
// number, digits only, which needs neither.
enum Kind { Text, Number };

struct Keyword {
	const char* name;
	Kind kind;
	bool tree;  // svnversion's
};

// valueOf compares against these same names, and its last return takes whatever no earlier test
// matched for SWITCHED, so a row added here needs a branch there.
const Keyword keywords[] = {
	{"REVISION", Text, false},
	{"REVISION_16", Number, false},
	{"REVISION_HIGH", Number, false},
	{"REVISION_LOW", Number, false},
	{"LAST_CHANGED_REVISION", Number, false},
	{"LAST_CHANGED_DATE", Text, false},
	{"URL", Text, false},
	{"RELATIVE_URL", Text, false},
	{"TREE_VERSION", Text, true},
	{"MODIFIED", Number, true},
	{"MIXED", Number, true},
	{"SWITCHED", Number, true},
};

enum Escape { Bare, C, Resource };

// The keyword that name (between the @s) names, and how it is escaped; NULL
// for none.  Only a text has the escaped forms.
const Keyword* keywordOf(const std::string& name, Escape& escape)
{
	// The strict > keeps a suffix from being a whole name: _C alone stays Bare and is looked up,
	// and not found, as _C.
	const auto ends = [&](const std::string& suffix) {
		return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
	};
	escape = ends("_RC") ? Resource : ends("_C") ? C : Bare;
	const std::string base = name.substr(0, name.size() - (escape == Resource ? 3 : escape == C ? 2 : 0));
	// A suffixed number matches no row: MODIFIED_RC is cut to MODIFIED, whose kind is Number, so
	// the result is NULL.
	for (const Keyword& keyword : keywords)
		if (base == keyword.name && (escape == Bare || keyword.kind == Text))
			return &keyword;
	return NULL;
}

bool isNameCharacter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One @...@ of a template: where it starts, its name (empty for @@), and the
// line it is on.
struct Place {
	// at is the opening @, end the byte after the closing one.
	size_t at, end;
	std::string name;
	unsigned line;
};

// The template's keywords, in order; or why it is refused.
std::string placesOf(const std::string& named, const std::string& bytes, std::vector<Place>& places)
{
	unsigned line = 1;
	for (size_t at = 0; at < bytes.size(); ++at) {
		if (bytes[at] == '\n')
			++line;
		if (bytes[at] != '@')
			continue;
		size_t end = at + 1;
		// A line end is no name character, so a keyword cannot span lines and the jump to end
		// below skips no line in the count.
		while (end < bytes.size() && isNameCharacter(bytes[end]))
			++end;
		if (end == bytes.size() || bytes[end] != '@')
			return "the template " + named + " has an @ at line " + std::to_string(line) +
			       " that opens no keyword (an @ of its own is written @@)";
		const std::string name = bytes.substr(at + 1, end - at - 1);
		Escape escape;
		if (!name.empty() && keywordOf(name, escape) == NULL)
			return "the template " + named + " has an unknown keyword @" + name + "@ at line " + std::to_string(line);
		places.push_back(Place{at, end + 1, name, line});
		// Lands on the closing @, which ++at then passes, so it cannot open the next place:
		// @@@REVISION@@@ is read as @@, @REVISION@, @@.
		at = end;
	}
	return "";
}

// The revision as a number, when it is digits that one holds.
bool revisionNumber(const std::string& revision, unsigned long long& number)
{
	if (!isRevisionNumber(revision))
		return false;
	// Leading zeros are dropped before the digits are counted. Nineteen digits stay below 2^64
	// (about 1.8e19), so stoull cannot overflow; a longer number is refused.
	const size_t first = revision.find_first_not_of('0');
	if (first != std::string::npos && revision.size() - first > 19)
		return false;
	number = first == std::string::npos ? 0 : std::stoull(revision.substr(first));
	return true;
}

std::string flag(bool set)
{
	return set ? "1" : "0";
}

// The keyword's value among values; empty where there is none.  failure is
// set when there is one that the keyword cannot give.
std::string valueOf(const Keyword& keyword, const Values& values, std::string& failure)
{
	const std::string name = keyword.name;
	unsigned long long number = 0;
	const bool numbered = revisionNumber(values.revision, number);
	if (name == "REVISION")
		return values.revision;
	if (name == "REVISION_16") {
		if (numbered && number > 65535)
			failure = "revision " + values.revision + " is above 65535, the most a version resource's number holds: "
			          "write @REVISION_HIGH@ and @REVISION_LOW@ (the revision / 65536 and % 65536) as two of its numbers";
		// Written from the number, not the text, so 0070 gives 70.
		return numbered ? std::to_string(number) : "";
	}
	if (name == "REVISION_HIGH")
		return numbered ? std::to_string(number / 65536) : "";
	if (name == "REVISION_LOW")
		return numbered ? std::to_string(number % 65536) : "";
	if (name == "LAST_CHANGED_REVISION")
		return isRevisionNumber(values.lastChangedRevision) ? values.lastChangedRevision : "";
	if (name == "LAST_CHANGED_DATE")
		return values.lastChangedDate;
	if (name == "URL")
		return values.url;
	if (name == "RELATIVE_URL")
		return values.relativeUrl;
	// Just the tree keywords reach this point. Without an answer MODIFIED is empty, not 0, so an
	// unknown state does not read as an unmodified one.
	if (!values.tree)
		return "";
	if (name == "TREE_VERSION")
		return values.treeVersion;
	return flag(name == "MODIFIED" ? values.modified : name == "MIXED" ? values.mixed : values.switched);
}

}  // namespace

// An empty value passes, which lets a keyword left empty be written bare.
bool isBareSafe(const std::string& value)
{
	for (const char c : value)
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		      std::string("-._~/:+@%^").find(c) != std::string::npos))
			return false;
	return true;
}

std::string resourceLiteral(const std::string& value)
{
	std::string literal;
	for (const char c : value) {
		// Plain char may be signed, and a negative value would shift to wrong digits.
		const unsigned char byte = static_cast<unsigned char>(c);
		if (c == '"')
			literal += "\"\"";
		else if (c == '\\')
			literal += "\\\\";
		else if (byte < 0x20 || byte >= 0x7f) {
			// Byte 0xc3 is 195: 195 >> 6 is 3, 195 >> 3 & 7 is 0, 195 & 7 is 3, giving \303. The
			// array has no terminator, hence the length given to append.
			const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + (byte >> 3 & 7)),
			                       static_cast<char>('0' + (byte & 7))};
			literal.append(digits, sizeof digits);
		} else
			literal += c;
	}
	return literal;
}

bool anyUsesTree(const std::vector<TemplateText>& templates)
{
	for (const TemplateText& text : templates)
		if (text.usesTree)
			return true;
	return false;
}

std::string checkTemplate(const std::string& named, const std::string& bytes, bool& usesTree)
{
	if (bytes.size() > templateLimit)
		return "the template " + named + " is larger than " + std::to_string(templateLimit) + " bytes";
	if (bytes.find('\0') != std::string::npos)
		return "the template " + named + " holds a NUL byte, which no text does";
	if (!isUtf8(bytes))
		return "the template " + named + " is not UTF-8";
	std::vector<Place> places;
	const std::string failure = placesOf(named, bytes, places);
	// The returns above leave usesTree as the caller had it; readTemplate starts it at false.
	usesTree = false;
	for (const Place& place : places) {
		Escape escape;
		const Keyword* keyword = place.name.empty() ? NULL : keywordOf(place.name, escape);
		usesTree = usesTree || (keyword != NULL && keyword->tree);
	}
	return failure;
}

std::string readTemplate(const Template& names, TemplateText& text)
{
	text = TemplateText{names, "", false};
	const std::string named = printable(names.source);
	const Entry entry = entryOf(names.source);
	if (entry.isLink)
		return "the template " + named + " is a link, which the step does not follow: name the file it leads to";
	// A missing file passes on to openExisting, whose reason then ends the message.
	if (entry.exists && !entry.isRegular)
		return "the template " + named + " is not a regular file";
	// Opened without following a link or waiting on a FIFO, whatever took
	// the name since.
	File file;
	std::string why;
	unsigned long long size = 0;
	if (!file.openExisting(names.source, why))
		return "cannot read the template " + named + ": " + why;
	if (!file.regular(size))
		return "the template " + named + " is not a regular file";
	if (size > templateLimit)
		return "the template " + named + " is larger than " + std::to_string(templateLimit) + " bytes";
	// One byte more than allowed is asked for, so a file that grew after its size was taken is too
	// large for checkTemplate.
	if (!file.readFromStart(templateLimit + 1, text.bytes))
		return "cannot read the template " + named;
	return checkTemplate(named, text.bytes, text.usesTree);
}

// filled may hold part of the output after a failure. empty is added to, not cleared, so one list
// can serve several templates.
std::string fillTemplate(const TemplateText& text, const Values& values, const std::string& strict,
                         std::string& filled, std::vector<std::string>& empty)
{
	const std::string named = printable(text.names.source);
	std::vector<Place> places;
	std::string failure = placesOf(named, text.bytes, places);
	if (!failure.empty())
		return failure;
	filled.clear();
	// Start of the text not yet copied. For a@@b the place is 1 to 3: a is copied, @ added, and
	// the tail from 3 is b.
	size_t from = 0;
	for (const Place& place : places) {
		filled.append(text.bytes, from, place.at - from);
		from = place.end;
		if (place.name.empty()) {
			filled += '@';
			continue;
		}
		Escape escape;
		// Not NULL: placesOf has refused a name that keywordOf does not know.
		const Keyword& keyword = *keywordOf(place.name, escape);
		const std::string at = "the template " + named + " uses @" + place.name + "@ at line " +
		                       std::to_string(place.line);
		const std::string value = valueOf(keyword, values, failure);
		if (!failure.empty())
			return at + ", but " + failure;
		if (value.empty()) {
			if (!strict.empty())
				return at + ", which the client's answers leave empty, and its stamp is " + strict;
			bool listed = false;
			// Listed by base name, so @URL@ and @URL_C@ make one entry.
			for (const std::string& name : empty)
				listed = listed || name == keyword.name;
			if (!listed)
				empty.push_back(keyword.name);
		}
		if (escape == Bare && !isBareSafe(value))
			return at + " bare, and its value \"" + stampLiteral(value) +
			       "\" holds more than ASCII letters, digits and -._~/:+@%^: write @" + keyword.name +
			       "_C@ in a C or C++ string literal, @" + keyword.name + "_RC@ in a resource script's string";
		filled += escape == C ? stampLiteral(value) : escape == Resource ? resourceLiteral(value) : value;
		// Tested at each place to stop growth early: 262144 bytes can hold @URL@ 52428 times,
		// which a 100-byte URL would take to 5242800 bytes.
		if (filled.size() > outputLimit)
			return "the template " + named + " fills to more than " + std::to_string(outputLimit) + " bytes";
	}
	filled.append(text.bytes, from, std::string::npos);
	if (filled.size() > outputLimit)
		return "the template " + named + " fills to more than " + std::to_string(outputLimit) + " bytes";
	return "";
}
