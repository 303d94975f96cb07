// The templates a build has the step fill: each read whole and checked
// before the client is asked, then filled with what the client answered,
// its keywords in one form, @NAME@, which the step's man page lists.  Text
// that the repository controls (a URL can hold quotes, backslashes, "*/",
// line ends) reaches an output bare only in a set of characters that breaks
// out of nothing, or escaped for where the template puts it: @NAME_C@ in a
// C or C++ string literal, @NAME_RC@ in a resource script's string.
#ifndef WCSTAMP_STEP_TEMPLATES_H
#define WCSTAMP_STEP_TEMPLATES_H

#include <cstddef>
#include <string>
#include <vector>

#include "settings.h"

// The most a template holds, far more than any header or resource script
// that carries a revision; and the most an output is filled to.
const size_t templateLimit = 262144;
const size_t outputLimit = 4194304;

// A template read and found well formed: its names, its bytes, and whether
// a keyword of svnversion's is in it (the step then runs svnversion, on
// every build).
struct TemplateText {
	Template names;
	std::string bytes;
	bool usesTree;
};

// Whether any of templates uses a keyword of svnversion's.
bool anyUsesTree(const std::vector<TemplateText>& templates);

// Reads the template that names give: a regular file (not a link, which is
// not followed, nor a FIFO or a device, which are not waited on), at most
// templateLimit bytes, UTF-8 with no NUL, each @ opening a keyword the step
// knows or written @@ for an @ of its own.  Returns why it is refused,
// naming it (and the line), or an empty text.
std::string readTemplate(const Template& names, TemplateText& text);
// The same rules for bytes already read, the template named printed.
std::string checkTemplate(const std::string& named, const std::string& bytes, bool& usesTree);

// What the keywords are filled with.  revision is the stamp's (the client's
// text, or the FALLBACK text outside a working copy); the fields of "svn
// info" and svnversion's answer are empty where nothing gave them (tree is
// false without an answer of svnversion's in its form).
struct Values {
	std::string revision, lastChangedRevision, lastChangedDate, url, relativeUrl;
	bool tree;
	std::string treeVersion;
	bool modified, mixed, switched;
};

// The text of template filled with values, in filled; or why not (a value
// that cannot be written where the template puts it, a revision a version
// resource cannot hold, or an empty value where none may be: strict is the
// stamp's setting, "REQUIRED" or "CLEAN", or empty).  The keywords left
// empty are added to empty, each once, in the template's order.
std::string fillTemplate(const TemplateText& text, const Values& values, const std::string& strict,
                         std::string& filled, std::vector<std::string>& empty);

// The safe set of a bare text keyword: ASCII letters, digits and -._~/:+@%^,
// which end no string, comment or line in C, C++ or a resource script.
bool isBareSafe(const std::string& value);
// value as a resource script string's contents (windres and rc.exe): a
// quote doubled, a backslash doubled, any control character, DEL or byte
// from 0x80 up as a three-digit octal escape.
std::string resourceLiteral(const std::string& value);

#endif
