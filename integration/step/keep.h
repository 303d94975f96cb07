// The record read and written: whether a build may keep its stamp without
// asking the client, and the record made once the client has answered.  The
// rules are record.h's; a Windows step keeps nothing (keep_windows.cpp).
#ifndef WCSTAMP_STEP_KEEP_H
#define WCSTAMP_STEP_KEEP_H

#include <string>

#include <vector>

#include "record.h"
#include "templates.h"

// What a build found of its record.  kept: the copy holds the stamp the
// client would give, and nothing else is to be done.  Otherwise why says
// why the client is asked, and always whether it is asked on every build
// (then nothing is recorded).
struct Keep {
	bool kept, always;
	std::string why;
	StampFacts before;
};

// Reads what the client's answer depends on now (in the client's
// environment, which this process has been given) and compares it, the
// copy's bytes, and the templates' and their outputs', with the record
// beside copy; a record that does not match is removed.
Keep checkRecord(const Settings& settings, const nativeString& directory, const WorkingCopyTest& test,
                 const nativeString& copy, const std::vector<TemplateText>& templates);

// After the client answered, said what it said (all of it, or not:
// saidWhole), and the copy was given content and the templates' outputs
// theirs (filled): records it all when it can be trusted.  Returns why
// nothing was recorded, or an empty text.
std::string recordAnswer(const Keep& keep, const Settings& settings, const nativeString& directory,
                         const WorkingCopyTest& test, const nativeString& copy, const Answer& answer,
                         const std::string& said, bool saidWhole, const std::string& content,
                         const std::vector<TemplateRecord>& filled);

#endif
