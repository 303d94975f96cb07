#include "settings.h"

#include <map>
#include <set>

#include "stamp_file.h"

const char usage[] =
	"usage: wcstamp-refresh --working-copy <directory> <copy> [FALLBACK <text> | FALLBACK-FROM <variable> | "
	"REQUIRED | CLEAN] [NO-KEEP]\n"
	"                       [TEMPLATE <template> <output>]... [--working-copy <directory> <copy> ...]...\n"
	"       wcstamp-refresh --settings <file>\n"
	"       wcstamp-refresh --argument-lines <file>\n";

std::string settingOf(const Settings& settings)
{
	return settings.mode == Settings::Required ? "REQUIRED"
	       : settings.mode == Settings::Clean  ? "CLEAN"
	                                           : "FALLBACK \"" + settings.fallback + "\"";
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
		at = end + 1;
	}
	return true;
}

namespace {

CommandLine refused(const std::string& why)
{
	return CommandLine{2, why, {}};
}

// Takes one stamp's mode, and NO-KEEP, from the words after its copy, each
// at most once, and its templates, in any order, up to the --working-copy
// that starts the next stamp or the end; at is left on that word.  An empty
// message when they are taken.
std::string takeMode(const std::vector<nativeString>& words, size_t& at, Settings& settings)
{
	settings.mode = Settings::Plain;
	settings.keep = true;
	bool moded = false;
	for (; at < words.size() && words[at] != NATIVE("--working-copy"); ++at) {
		const std::string word = printable(words[at]);
		const bool text = at + 1 < words.size() && !words[at + 1].empty();
		if (word == "TEMPLATE") {
			if (at + 2 >= words.size() || words[at + 1].empty() || words[at + 2].empty())
				return "TEMPLATE is not followed by a template and an output";
			settings.templates.push_back(Template{words[at + 1], words[at + 2]});
			at += 2;
			continue;
		}
		if (word == "NO-KEEP") {
			if (!settings.keep)
				return "NO-KEEP is given twice";
			settings.keep = false;
			continue;
		}
		const bool mode = word == "REQUIRED" || word == "CLEAN" || word == "FALLBACK" || word == "FALLBACK-FROM";
		if (!mode)
			return "\"" + word + "\" is none of FALLBACK, FALLBACK-FROM, REQUIRED, CLEAN, NO-KEEP and TEMPLATE";
		if (moded)
			return word + " follows another of FALLBACK, FALLBACK-FROM, REQUIRED and CLEAN, which exclude each other";
		moded = true;
		if (word == "REQUIRED") {
			settings.mode = Settings::Required;
		} else if (word == "CLEAN") {
			settings.mode = Settings::Clean;
		} else if (word == "FALLBACK") {
			if (!text)
				return "FALLBACK is not followed by a text";
			settings.mode = Settings::Fallback;
			settings.fallback = printable(words[++at]);
		} else {
			// From the environment, which carries any text where a build
			// tool's command line would not (make's ends at a line end,
			// Meson's turns backslashes into slashes).
			if (!text || words[at + 1].find(NATIVE('=')) != nativeString::npos)
				return "FALLBACK-FROM is not followed by the name of a variable";
			const nativeString name = words[++at];
			const nativeChar* value = getEnvironment(name.c_str());
			if (value == NULL || *value == 0)
				return "FALLBACK-FROM " + printable(name) + ": no such variable in the environment, or it is empty";
			settings.mode = Settings::Fallback;
			settings.fallback = printable(value);
		}
	}
	return "";
}

// Takes every stamp from words: the first one's working copy and copy, its
// settings, then each further stamp after a --working-copy of its own, as
// opener names the first.  An empty message when they are taken.
std::string takeStamps(const std::vector<nativeString>& words, std::string opener, std::vector<Settings>& stamps)
{
	for (size_t at = 0;;) {
		if (at + 1 >= words.size())
			return opener + " is not followed by a working copy and a copy";
		stamps.push_back(Settings{words[at], words[at + 1], Settings::Plain, "", true, {}});
		at += 2;
		const std::string why = takeMode(words, at, stamps.back());
		if (!why.empty() || at == words.size())
			return why;
		++at;
		// A later stamp is always opened so.
		opener = "--working-copy";
	}
}

// Whether word names a wcstamp program, as 0.3.0's command lines name the
// tool before the working copy: wcstamp or wcstamp.exe, and there.
bool isTool(const nativeString& word)
{
	const size_t slash = word.find_last_of(NATIVE("/\\"));
	const std::string name = printable(slash == nativeString::npos ? word : word.substr(slash + 1));
	return (name == "wcstamp" || name == "wcstamp.exe") && isProgram(word);
}

std::string joinedWords(const std::vector<nativeString>& words, size_t from)
{
	std::string line;
	for (size_t at = from; at < words.size(); ++at)
		line += " " + printable(words[at]);
	return line;
}

// Why the stamps' files cannot all be written: a copy that two stamps
// refresh, or a template's output that two templates fill, or that is a
// copy or a template, would be written twice in a build, or over what the
// build reads.  Named as given, and compared as absolute paths, so that
// "./a.h" is "a.h".
std::string outputClash(const std::vector<Settings>& stamps)
{
	// Absolute, without "." or doubled slashes (links and ".." are left
	// as they are: they are the file system's to resolve); each made once,
	// for a build of many stamps.
	const auto plain = [](const nativeString& path) {
		nativeString whole = absolutePath(path);
		for (size_t at; (at = whole.find(NATIVE("/./"))) != nativeString::npos;)
			whole.erase(at, 2);
		for (size_t at; (at = whole.find(NATIVE("//"))) != nativeString::npos;)
			whole.erase(at, 1);
		return whole.empty() ? path : whole;
	};
	std::map<nativeString, size_t> copies;  // each copy's stamp
	for (size_t stamp = 0; stamp < stamps.size(); ++stamp)
		if (!copies.emplace(plain(stamps[stamp].copy), stamp).second)
			return "the copy " + printable(stamps[stamp].copy) + " is given to two stamps";
	std::set<nativeString> sources, outputs;
	for (const Settings& stamp : stamps)
		for (const Template& given : stamp.templates)
			sources.insert(plain(given.source));
	for (size_t stamp = 0; stamp < stamps.size(); ++stamp) {
		for (const Template& given : stamps[stamp].templates) {
			const nativeString output = plain(given.output);
			const std::string named = "the output " + printable(given.output);
			const auto copy = copies.find(output);
			if (copy != copies.end())
				return named + " of TEMPLATE is " + (copy->second == stamp ? "the" : "another stamp's") + " copy";
			if (sources.count(output) != 0)
				return named + " of TEMPLATE is a template too";
			if (!outputs.insert(output).second)
				return named + " is given to TEMPLATE twice";
		}
	}
	return "";
}

}  // namespace

CommandLine readCommandLine(const std::vector<nativeString>& words)
{
	CommandLine line{0, "", {}};
	std::vector<nativeString> stamps;
	std::string opener = "--working-copy";
	const auto is = [&](size_t at, const nativeChar* word) { return at < words.size() && words[at] == word; };
	if (words.empty())
		return refused("");
	if (is(0, NATIVE("--settings")) || is(0, NATIVE("--argument-lines"))) {
		const bool lines = is(0, NATIVE("--argument-lines"));
		// 0.3.0's builds name their wcstamp after the settings file.
		if (words.size() < 2 || words.size() > (lines ? 2 : 3))
			return refused(printable(words[0]) + " takes one file" + (lines ? "" : " (and 0.3.0's wcstamp after it)"));
		if (words.size() == 3 && !isTool(words[2]))
			return refused("\"" + printable(words[2]) + "\" after the settings file is no wcstamp program, "
			               "which only 0.3.0's command lines name there");
		File file;
		std::string why, text;
		const std::string named = printable(words[1]);
		if (!file.openExisting(words[1], why) || !file.readFromStart(settingsLimit + 1, text))
			return CommandLine{1, "cannot read the settings " + named + ": " + (why.empty() ? "not a file" : why), {}};
		if (text.size() > settingsLimit)
			return CommandLine{1, "the settings " + named + " are larger than " + std::to_string(settingsLimit) +
			                          " bytes", {}};
		std::vector<std::string> arguments;
		if (!(lines ? decodeArgumentLines(text, arguments) : decodeSettings(text, arguments)) || arguments.size() < 2)
			return CommandLine{1, "the settings " + named + " are not the step's", {}};
		for (const std::string& argument : arguments)
			stamps.push_back(fromUtf8(argument));
	} else if (is(0, NATIVE("--working-copy")) || isTool(words[0])) {
		// --working-copy, or the wcstamp of 0.3.0's form: the working copy
		// and the copy follow either.
		opener = printable(words[0]);
		stamps.assign(words.begin() + 1, words.end());
	} else if (!words[0].empty() && words[0][0] == NATIVE('-')) {
		return refused("\"" + printable(words[0]) + "\" is no option of the step's");
	} else {
		return refused("\"" + printable(words[0]) + "\" is no wcstamp program, which only 0.3.0's command lines "
		               "name first; name the working copy with --working-copy: wcstamp-refresh --working-copy" +
		               joinedWords(words, 0));
	}
	std::string why = takeStamps(stamps, opener, line.stamps);
	if (why.empty())
		why = outputClash(line.stamps);
	return why.empty() ? line : refused(why);
}
