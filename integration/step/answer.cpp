#include "answer.h"

#include "revision_probe.h"
#include "stamp_file.h"

bool isRevisionNumber(const std::string& revision)
{
	return !revision.empty() && revision.find_first_not_of("0123456789") == std::string::npos;
}

Answer readAnswer(FILE* query)
{
	char line[lineBufferSize] = {0};
	Answer answer{scanForRevision(query, line), ""};
	if (answer.found)
		answer.revision = extractRevision(line);
	return answer;
}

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

TreeVersion readTreeVersion(const std::string& answer)
{
	const std::string text = trimmed(answer);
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
