#include "sandbox.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

static std::string temporaryDirectory()
{
	const char* tmp = getenv("TMPDIR");
	return tmp && *tmp ? tmp : "/tmp";
}

Scratch::Scratch()
{
	std::string pattern = temporaryDirectory() + "/wcstamp-test-XXXXXX";
	if (mkdtemp(&pattern[0]) == NULL)
		throw std::runtime_error("mkdtemp: cannot make " + pattern);
	dir = pattern;
	chmod(dir.c_str(), 0755);
}

Scratch::~Scratch()
{
	// Tests take access away from directories; give it back before removing.
	std::system(("chmod -R u+rwX " + quote(dir) + " 2>/dev/null; rm -rf " + quote(dir)).c_str());
}

WorkingCopy::WorkingCopy(const std::string& wcName)
    : repository(path("repo")), wc(path(wcName))
{
	if (run("svnadmin create " + quote(repository) + " && svn checkout -q " +
	        quote("file://" + repository) + " " + quote(wc)).status != 0)
		throw std::runtime_error("cannot make a repository and working copy in " + dir);
	writeFile(wc + "/README", "first\n");
	svn("mkdir -q sub");
	writeFile(wc + "/sub/notes", "first\n");
	svn("add -q README sub/notes");
	svn("commit -q -m first");
	writeFile(wc + "/README", "second\n");
	svn("commit -q -m second");
	svn("update -q");
	svn("update -q -r 1 sub");
}

std::string WorkingCopy::svn(const std::string& arguments)
{
	// The path may hold non-ASCII letters: give the client a UTF-8 locale.
	const Outcome outcome =
	    run("cd " + quote(wc) + " && LC_ALL=C.UTF-8 LANGUAGE= svn " + arguments);
	if (outcome.status != 0)
		throw std::runtime_error("svn " + arguments + ": " + outcome.err);
	return outcome.out;
}

std::string clientRevision(const std::string& directory)
{
	const Outcome outcome = run("cd " + quote(directory) +
	                            " && LC_ALL=C.UTF-8 LANGUAGE= svn info --show-item revision");
	if (outcome.status != 0)
		throw std::runtime_error("svn info --show-item revision: " + outcome.err);
	return outcome.out.substr(0, outcome.out.find_last_not_of("\r\n") + 1);
}

static std::string temporaryName()
{
	std::string name = temporaryDirectory() + "/wcstamp-output-XXXXXX";
	const int fd = mkstemp(&name[0]);
	if (fd < 0)
		throw std::runtime_error("mkstemp: cannot make " + name);
	close(fd);
	return name;
}

Outcome run(const std::string& command)
{
	const std::string out = temporaryName(), err = temporaryName();
	const int raw = std::system(("(" + command + ") </dev/null >" + out + " 2>" + err).c_str());
	Outcome outcome;
	if (raw == -1)
		outcome.status = -1;
	else if (WIFEXITED(raw))
		outcome.status = WEXITSTATUS(raw);
	else
		outcome.status = 128 + WTERMSIG(raw);
	outcome.out = readFile(out);
	outcome.err = readFile(err);
	unlink(out.c_str());
	unlink(err.c_str());
	return outcome;
}

std::string quote(const std::string& text)
{
	std::string quoted = "'";
	for (char c : text) {
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

std::string unprivileged()
{
	return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream content;
	content << in.rdbuf();
	return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	if (!out)
		throw std::runtime_error("cannot write " + path);
}

void writeScript(const std::string& path, const std::string& body)
{
	writeFile(path, "#!/bin/sh\n" + body);
	chmod(path.c_str(), 0755);
}

bool exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

std::string stampFor(const std::string& revision)
{
	return "#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"" + revision + "\");\n";
}
