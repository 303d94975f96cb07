/*
 * Turns the text that svn and svnversion print into values, and those into either the content of
 * the stamp or the message that fails the build. readInfo sends one output through the probe's
 * parser for the revision and through fieldOf and utcDate for the rest; verdictOf then weighs the
 * revision against the settings. For CLEAN, readTreeVersion parses svnversion's answer and
 * uncleanTree turns it into complaints. The functions share no state, and an empty failure text
 * means that nothing is wrong.
 */
#include "answer.h"

#include "revision_probe.h"
#include "stamp_file.h"
#include "system.h"

bool isRevisionNumber(const std::string& revision)
{
	// The search alone finds no wrong character in an empty text, so emptiness is tested apart.
	return !revision.empty() && revision.find_first_not_of("0123456789") == std::string::npos;
}

Answer readAnswer(FILE* query)
{
	// The line carries the match from the scan to the extraction, so the scan runs first; without
	// a match the revision stays empty. The stream stays open for the caller to close.
	char line[lineBufferSize] = {0};
	Answer answer{scanForRevision(query, line), ""};
	if (answer.found)
		answer.revision = extractRevision(line);
	return answer;
}

Output readOutput(FILE* stream, size_t limit)
{
	Output output{"", true};
	char buffer[4096];
	for (size_t got; (got = fread(buffer, 1, sizeof buffer, stream)) > 0;) {
		// The text never grows past limit, so this cannot wrap. With a limit of 65536, exactly
		// that many bytes leave whole true; one more arrives with room 0 and makes it false.
		const size_t room = limit - output.text.size();
		output.text.append(buffer, got < room ? got : room);
		if (got > room)
			output.whole = false;
	}
	return output;
}

namespace {

// The text after name on the first line of output that starts with it,
// trimmed; empty when no line does.
std::string fieldOf(const std::string& output, const std::string& name)
{
	for (size_t at = 0; at < output.size();) {
		size_t end = output.find('\n', at);
		if (end == std::string::npos)
			end = output.size();
		// Since at is always the start of a line, "URL: " does not match inside "Relative URL: ".
		if (output.compare(at, name.size(), name) == 0)
			return trimmed(output.substr(at + name.size(), end - at - name.size()));
		at = end + 1;
	}
	return "";
}

// The number of digits at text's at, or -1 when any of them is no digit.
long digitsAt(const std::string& text, size_t at, size_t count)
{
	// Tested before any character is read, so utcDate may ask for positions beyond a short text.
	if (at + count > text.size())
		return -1;
	long value = 0;
	for (size_t i = at; i < at + count; ++i) {
		if (text[i] < '0' || text[i] > '9')
			return -1;
		value = value * 10 + (text[i] - '0');
	}
	return value;
}

// Days from 1970-01-01 to the date, in the proleptic Gregorian calendar.
long long daysOf(long long year, unsigned month, unsigned day)
{
	// Years run from March here, which puts a leap day last: January and February count to the
	// year before.
	year -= month <= 2;
	const long long era = (year >= 0 ? year : year - 399) / 400;
	const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
	// Days before the month, counted from March: April gives (153 * 1 + 2) / 5 = 31, May (153 * 2
	// + 2) / 5 = 61. The -3 wraps as an unsigned number, and the sum wraps back.
	const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
	const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
	// An era is 400 years, 146097 days; 719468 days lie between 0000-03-01 and 1970-01-01. For the
	// latter, era 4 and day 135080 give 584388 + 135080 - 719468 = 0.
	return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

std::string twoDigits(long long value)
{
	return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

bool readInfo(const std::string& output, Info& info, std::string& why)
{
	// Cleared first, so that a failure leaves nothing of an earlier reading. An empty output needs
	// no stream and still succeeds, with every field empty.
	info = Info{Answer{false, ""}, "", "", "", ""};
	if (!output.empty()) {
		FILE* stream = memoryStream(output, why);
		if (stream == NULL)
			return false;
		info.answer = readAnswer(stream);
		fclose(stream);
	}
	info.lastChangedRevision = fieldOf(output, "Last Changed Rev: ");
	info.lastChangedDate = utcDate(fieldOf(output, "Last Changed Date: "));
	info.url = fieldOf(output, "URL: ");
	info.relativeUrl = fieldOf(output, "Relative URL: ");
	return true;
}

std::string utcDate(const std::string& local)
{
	// "YYYY-MM-DD hh:mm:ss +hhmm", then the client's words for the date.
	const long year = digitsAt(local, 0, 4), month = digitsAt(local, 5, 2), day = digitsAt(local, 8, 2),
	           hour = digitsAt(local, 11, 2), minute = digitsAt(local, 14, 2), second = digitsAt(local, 17, 2),
	           offsetHours = digitsAt(local, 21, 2), offsetMinutes = digitsAt(local, 23, 2);
	// The length is tested first, which keeps the indexing below within the text. A 26th character
	// must be a blank, so "+01000" is refused.
	const bool form = local.size() >= 25 && local[4] == '-' && local[7] == '-' && local[10] == ' ' &&
	                  local[13] == ':' && local[16] == ':' && local[19] == ' ' &&
	                  (local[20] == '+' || local[20] == '-') && (local.size() == 25 || local[25] == ' ');
	if (!form || year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
	    minute > 59 || second < 0 || second > 60 || offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 ||
	    offsetMinutes > 59)
		return "";
	// The day must be one of its month's: a date the calendar lacks is no
	// date of the client's.
	const long long days = daysOf(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
	// Compared with the first day of the next month: 2027-02-29 gets the same number as 2027-03-01
	// and is refused.
	if (days >= (month == 12 ? daysOf(year + 1, 1, 1) : daysOf(year, static_cast<unsigned>(month) + 1, 1)))
		return "";
	const long long offset = (local[20] == '+' ? 1 : -1) * (offsetHours * 3600LL + offsetMinutes * 60);
	// A leap second stays the 60th of its minute, as the client printed it.
	const long long leap = second == 60 ? 1 : 0;
	// The offset is how far local time is ahead of UTC, so it is subtracted: 22:55:27 +0100
	// becomes 21:55:27. A second of 60 is reckoned as 59, and leap is added back when printing.
	const long long seconds = days * 86400 + hour * 3600LL + minute * 60 + (second - leap) - offset;
	// Division truncates towards zero, so times before 1970 are shifted to round down: -1 second
	// is day -1 with rest 86399.
	const long long utcDays = (seconds >= 0 ? seconds : seconds - 86399) / 86400, rest = seconds - utcDays * 86400;
	// The civil date of utcDays, the inverse of daysOf.
	const long long z = utcDays + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
	const long long dayOfEra = z - era * 146097;
	// Takes out the leap days before dividing by 365. Day 135080 of its era gives (135080 - 92 + 3
	// - 0) / 365 = 369.
	const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
	const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
	// mp counts months from March as 0. Day 306 of the year gives mp 10 and day 1, which is 1
	// January, and the year below goes up by one.
	const long long mp = (5 * dayOfYear + 2) / 153, utcDay = dayOfYear - (153 * mp + 2) / 5 + 1;
	const long long utcMonth = mp < 10 ? mp + 3 : mp - 9, utcYear = yearOfEra + era * 400 + (utcMonth <= 2);
	// The offset can carry a date out of the four-digit years at either end; the padding below
	// relies on at most four digits.
	if (utcYear < 0 || utcYear > 9999)
		return "";
	std::string yearText = std::to_string(utcYear);
	yearText.insert(0, 4 - yearText.size(), '0');
	return yearText + "-" + twoDigits(utcMonth) + "-" + twoDigits(utcDay) + "T" + twoDigits(rest / 3600) + ":" +
	       twoDigits(rest / 60 % 60) + ":" + twoDigits(rest % 60 + leap) + "Z";
}

Verdict verdictOf(const Settings& settings, const std::string& named, const Answer& answer, const std::string& said)
{
	// Plain passes any text on to the stamp, even an empty one; every other mode needs digits. The
	// verdict holds a failure or a content, not both.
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

std::string readLine(FILE* stream, size_t limit)
{
	std::string line;
	// The size is tested before reading, so the byte after the limit stays in the stream. An int
	// keeps EOF apart from every byte value.
	for (int c; line.size() < limit && (c = fgetc(stream)) != EOF;) {
		line += static_cast<char>(c);
		if (c == '\n')
			break;
	}
	return line;
}

TreeVersion readTreeVersion(const std::string& answer)
{
	const std::string text = trimmed(answer);
	TreeVersion version{false, "", "", false, false, false};
	const std::string digits = "0123456789";
	// For "13:14MS" this is 2, the colon: low is 13, high 14, and the letters start at 5. It is
	// npos when the text is all digits.
	size_t at = text.find_first_not_of(digits);
	version.low = text.substr(0, at);
	if (at != text.npos && text[at] == ':') {
		const size_t end = text.find_first_not_of(digits, at + 1);
		version.high = text.substr(at + 1, end == text.npos ? text.npos : end - at - 1);
		// Without this, "13:" would pass for the single revision 13, as an empty high means one
		// revision.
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
		// Searching from next refuses repeats and wrong order: in "SM", S moves next to 2, and M
		// is not found from there.
		const size_t place = std::string("MSP").find(flag, next);
		if (place == std::string::npos)
			return TreeVersion{false, "", "", false, false, false};
		(place == 0 ? version.modified : place == 1 ? version.switched : version.sparse) = true;
		next = place + 1;
	}
	version.form = true;
	return version;
}

std::string uncleanTree(const std::string& named, const std::string& revision, const std::string& answer,
                        const std::string& said)
{
	const std::string client = said.empty() ? "the client said nothing" : "the client said: " + said;
	const std::string says = trimmed(answer);
	const TreeVersion version = readTreeVersion(says);
	// This case and the next have no form either, so they are told apart before the general
	// message.
	if (says.empty())
		return "CLEAN needs the client's svnversion, which gave no answer for the working copy " + named + "; " +
		       client;
	if (says == "Uncommitted local addition, copy or move")
		return "the working copy " + named + " is a local addition, copy or move, not committed (svnversion says \"" +
		       says + "\"): commit it, or build without CLEAN";
	if (!version.form)
		return "svnversion gave no revision for the working copy " + named + " (it says \"" + says +
		       "\"), and its stamp is CLEAN" + (said.empty() ? "" : "; " + client);
	std::vector<std::string> wrong;
	// Only a single revision is compared with the one from svn info; a range is already wrong by
	// itself.
	if (!version.high.empty())
		wrong.push_back("the working copy " + named + " is at mixed revisions " + version.low + ":" + version.high +
		                ": run svn update");
	else if (version.low != revision)
		wrong.push_back("the working copy " + named + " moved from revision " + revision + " to " + version.low +
		                " while it was checked (svnversion says " + says + "): build again");
	// Tested whatever was found above, so "13:14MS" yields three messages.
	if (version.modified)
		wrong.push_back("the working copy " + named + " has local modifications (svnversion says " + says +
		                "): commit or revert them, or build without CLEAN");
	if (version.switched)
		wrong.push_back("the working copy " + named + " has switched subtrees (" + says +
		                "): switch them back, or build without CLEAN");
	std::string failure;
	// The prefix goes between messages only; the first one starts without it.
	for (const std::string& line : wrong)
		failure += (failure.empty() ? "" : "\nwcstamp: ") + line;
	return failure;
}
