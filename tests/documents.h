// What the tests of the documents share, in the source tree and where they
// are installed: where a Markdown document's relative links lead.
#ifndef WCSTAMP_TESTS_DOCUMENTS_H
#define WCSTAMP_TESTS_DOCUMENTS_H

#include <string>
#include <vector>

#include "sandbox.h"

// The relative links of document, a path under root ("](target)", pictures
// included), each as the path under root that it leads to, without its
// anchor.  Links to an anchor of the document itself, to a URL and to a mail
// address are not followed.
inline std::vector<std::string> relativeLinks(const std::string& root, const std::string& document)
{
	const std::string text = readFile(root + "/" + document);
	const size_t slash = document.rfind('/');
	const std::string base = slash == std::string::npos ? "" : document.substr(0, slash + 1);
	std::vector<std::string> found;
	for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
		const std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
		if (target.empty() || target[0] == '#' || contains(target, "://") || contains(target, "mailto:"))
			continue;
		found.push_back(base + target.substr(0, target.find('#')));
	}
	return found;
}

#endif
